#!/usr/bin/python3
"""Reads a legacy VTK file with VTK's own reader and checks what a viewer needs.

    vtk_check.py FILE [--points N] [--cells M] [--field NAME]... [--hexahedra [--flat-ok]]
                      [--polygons N] [--measures]

The file must be read without any error or warning from VTK; every field the
file declares (SCALARS and VECTORS lines) must arrive in the point data (after
POINT_DATA) or the cell data (after CELL_DATA), with one tuple per point or
cell and only finite values; the numbers of points and cells must be the ones
the file declares. --points and --cells give the expected counts, each --field
a name that must be among the fields, and --hexahedra asks that every cell be
a hexahedron (type 12) of positive volume, or with --flat-ok of positive or
zero volume. --polygons asks for polygon data of N polygons and no other
cells. --measures prints one line "measure K VALUE" per cell K: the volume of
a hexahedron, the area of a polygon.

Exit code 0 when every check passes, 1 with the failed checks on standard
output, 2 for bad arguments and 3 when VTK cannot be imported.
"""
import argparse
import math
import sys

try:
    from vtkmodules.vtkCommonCore import vtkCommand, vtkOutputWindow, vtkStringOutputWindow
    from vtkmodules.vtkIOLegacy import vtkDataSetReader
    from vtkmodules.vtkCommonDataModel import vtkPolyData
except ImportError as error:  # pragma: no cover - depends on the machine
    print("cannot import vtk in %s (%s): install the Debian package python3-vtk9 "
          "(`make test` installs it)" % (sys.executable, error))
    sys.exit(3)

VTK_HEXAHEDRON = 12

# The faces of a VTK hexahedron with their corners ordered so that the normal
# points out of the cell: bottom 0 1 2 3 counter-clockwise seen from above, top
# 4 5 6 7 above them.
HEX_FACES = [(0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7)]


def signed_volume(points):
    """Volume of a hexahedron by the divergence theorem over its faces, each
    split into two triangles; positive for the VTK corner order."""
    def triple(a, b, c):
        return (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                + a[2] * (b[0] * c[1] - b[1] * c[0]))
    volume = 0.0
    for f in HEX_FACES:
        p = [points[k] for k in f]
        volume += triple(p[0], p[1], p[2]) + triple(p[0], p[2], p[3])
    return volume / 6.0


def polygon_area(points):
    """Area of a planar polygon in space (Newell's vector area)."""
    nx = ny = nz = 0.0
    for k, a in enumerate(points):
        b = points[(k + 1) % len(points)]
        nx += (a[1] - b[1]) * (a[2] + b[2])
        ny += (a[2] - b[2]) * (a[0] + b[0])
        nz += (a[0] - b[0]) * (a[1] + b[1])
    return 0.5 * math.sqrt(nx * nx + ny * ny + nz * nz)


def declared(path):
    """Point count, cell count and the fields (section, name) as the file's
    own lines give them."""
    points, cells, fields, section = None, None, [], "POINT_DATA"
    with open(path, "r", encoding="ascii", errors="replace") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "POINTS" and len(words) > 1:
                points = int(words[1])
            elif words[0] in ("CELLS", "POLYGONS") and len(words) > 1:
                cells = int(words[1])
            elif words[0] in ("POINT_DATA", "CELL_DATA"):
                section = words[0]
            elif words[0] in ("SCALARS", "VECTORS") and len(words) > 1:
                fields.append((section, words[1]))
    return points, cells, fields


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--points", type=int)
    parser.add_argument("--cells", type=int)
    parser.add_argument("--field", action="append", default=[])
    parser.add_argument("--hexahedra", action="store_true")
    parser.add_argument("--flat-ok", action="store_true")
    parser.add_argument("--polygons", type=int)
    parser.add_argument("--measures", action="store_true")
    args = parser.parse_args()

    messages = vtkStringOutputWindow()
    vtkOutputWindow.SetInstance(messages)
    events = []
    reader = vtkDataSetReader()
    for event in (vtkCommand.ErrorEvent, vtkCommand.WarningEvent):
        reader.AddObserver(event, lambda obj, name: events.append(name))
    reader.SetFileName(args.file)
    reader.ReadAllScalarsOn()
    reader.ReadAllVectorsOn()
    reader.ReadAllFieldsOn()
    reader.Update()
    data = reader.GetOutput()

    failures = []
    text = messages.GetOutput().strip()
    if events or text:
        failures.append("VTK reported %s: %s" % (", ".join(events) or "messages", text))
    if data is None:
        failures.append("no data set was read")
        print("\n".join(failures))
        return 1

    point_count, cell_count = data.GetNumberOfPoints(), data.GetNumberOfCells()
    declared_points, declared_cells, declared_fields = declared(args.file)
    if declared_points is not None and declared_points != point_count:
        failures.append("the file declares %d points, the reader found %d" % (declared_points, point_count))
    if declared_cells is not None and declared_cells != cell_count:
        failures.append("the file declares %d cells, the reader found %d" % (declared_cells, cell_count))
    if args.points is not None and args.points != point_count:
        failures.append("expected %d points, the reader found %d" % (args.points, point_count))
    if args.cells is not None and args.cells != cell_count:
        failures.append("expected %d cells, the reader found %d" % (args.cells, cell_count))

    attributes = {"POINT_DATA": (data.GetPointData(), point_count, "point"),
                  "CELL_DATA": (data.GetCellData(), cell_count, "cell")}
    read = {}
    for section, (attribute, _, _) in attributes.items():
        read[section] = [attribute.GetArrayName(k) for k in range(attribute.GetNumberOfArrays())]
    for section, (attribute, count, what) in attributes.items():
        names = [name for (where, name) in declared_fields if where == section]
        if len(read[section]) != len(names):
            failures.append("the file declares %d %s fields %s, the reader found %d %s"
                            % (len(names), what, names, len(read[section]), read[section]))
    wanted = declared_fields + [(None, name) for name in args.field]
    for section, name in wanted:
        found = [(where, attributes[where]) for where in attributes
                 if (section is None or where == section) and attributes[where][0].GetArray(name) is not None]
        if not found:
            failures.append("field '%s' is missing; the reader found %s" % (name, read))
            continue
        where, (attribute, count, what) = found[0]
        array = attribute.GetArray(name)
        if array.GetNumberOfTuples() != count:
            failures.append("field '%s' has %d values for %d %ss" % (name, array.GetNumberOfTuples(), count, what))
        for t in range(array.GetNumberOfTuples()):
            if not all(math.isfinite(v) for v in array.GetTuple(t)):
                failures.append("field '%s' has a value that is not finite at %s %d" % (name, what, t))
                break

    if args.polygons is not None:
        if not isinstance(data, vtkPolyData):
            failures.append("the data set is a %s, not polygon data" % data.GetClassName())
        else:
            polygons = data.GetPolys().GetNumberOfCells()
            if polygons != args.polygons or polygons != cell_count:
                failures.append("expected %d polygons and no other cells, the reader found %d polygons among %d cells"
                                % (args.polygons, polygons, cell_count))

    measures = []
    for c in range(cell_count if args.hexahedra or args.measures else 0):
        ids = data.GetCell(c).GetPointIds()
        corners = [data.GetPoint(ids.GetId(k)) for k in range(ids.GetNumberOfIds())]
        if data.GetCellType(c) == VTK_HEXAHEDRON:
            measures.append(signed_volume(corners))
        else:
            measures.append(polygon_area(corners) if len(corners) >= 3 else 0.0)

    if args.hexahedra:
        for c in range(cell_count):
            if data.GetCellType(c) != VTK_HEXAHEDRON:
                failures.append("cell %d has type %d, not a hexahedron" % (c, data.GetCellType(c)))
                continue
            volume = measures[c]
            if not (volume > 0 or (args.flat_ok and volume >= 0)):
                failures.append("hexahedron %d has the volume %g" % (c, volume))

    if failures:
        print("\n".join(failures))
        return 1
    if args.measures:
        for c, value in enumerate(measures):
            print("measure %d %.17g" % (c, value))
    print("%s: %d points, %d cells, fields %s" % (args.file, point_count, cell_count, read))
    return 0


if __name__ == "__main__":
    sys.exit(main())
