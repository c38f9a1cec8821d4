#!/usr/bin/python3
"""Reads a Tecplot ASCII file with VTK's own Tecplot reader and prints what it got.

    tecplot_read.py FILE [--meshio]

Prints, one item a line:
    message<TAB>TEXT          every warning or error VTK reported (line ends
                              turned into blanks)
    zone<TAB>TYPE<TAB>POINTS<TAB>CELLS
                              one line per zone (VTK data set class name)
    celltypes<TAB>T1 T2 ...   the distinct VTK cell types of the zone
    array<TAB>NAME<TAB>V1 V2 ...
                              every point array of the zone with its values
                              (first component)
With --meshio the file is also read by meshio after its coordinate names X1,
X2 and X3 are renamed X, Y and Z (meshio takes only those as coordinates) and
the other variables V4, V5, ...:
    meshio<TAB>POINTS<TAB>HEXAHEDRA

Exit code 0 when the file was read, 1 when a reader failed, 3 when VTK (or
meshio with --meshio) cannot be imported.
"""
import os
import sys
import tempfile

try:
    from vtkmodules.vtkCommonCore import vtkOutputWindow, vtkStringOutputWindow
    from vtkmodules.vtkIOGeometry import vtkTecplotReader
except ImportError as error:  # pragma: no cover - depends on the machine
    print("cannot import vtk in %s (%s): install the Debian package python3-vtk9" % (sys.executable, error))
    sys.exit(3)


def one_line(text):
    return " ".join(text.split())


def read_vtk(path):
    messages = vtkStringOutputWindow()
    vtkOutputWindow.SetInstance(messages)
    reader = vtkTecplotReader()
    reader.SetFileName(path)
    reader.Update()
    out = reader.GetOutput()
    # Each warning or error arrives as a paragraph "Warning: In FILE, line N"
    # followed by the text.
    for block in messages.GetOutput().split("\n\n"):
        lines = [line for line in block.strip().splitlines() if line.strip()]
        if lines and lines[0].lstrip().startswith(("Warning", "ERROR", "Error")):
            print("message\t" + one_line(" ".join(lines[1:]) or lines[0]))
    if out is None:
        return False
    for b in range(out.GetNumberOfBlocks()):
        data = out.GetBlock(b)
        if data is None:
            continue
        print("zone\t%s\t%d\t%d" % (type(data).__name__, data.GetNumberOfPoints(), data.GetNumberOfCells()))
        types = sorted({data.GetCellType(c) for c in range(data.GetNumberOfCells())})
        print("celltypes\t" + " ".join(str(t) for t in types))
        point_data = data.GetPointData()
        for k in range(point_data.GetNumberOfArrays()):
            array = point_data.GetArray(k)
            values = [repr(array.GetComponent(t, 0)) for t in range(array.GetNumberOfTuples())]
            print("array\t%s\t%s" % (point_data.GetArrayName(k), " ".join(values)))
    return True


def read_meshio(path):
    try:
        import meshio
    except ImportError as error:  # pragma: no cover - depends on the machine
        print("cannot import meshio in %s (%s): install the Debian package python3-meshio" % (sys.executable, error))
        sys.exit(3)
    with open(path, "r", encoding="ascii") as f:
        lines = f.read().split("\n")
    # meshio's parser of the VARIABLES line takes a name with at most one
    # blank in it, so the copy gives the variables after the coordinates
    # plain names; the grid is what meshio is asked to read.
    for n, line in enumerate(lines):
        if line.startswith("VARIABLES="):
            count = line.count('"') // 2
            lines[n] = 'VARIABLES="X","Y","Z"' + "".join(',"V%d"' % k for k in range(4, count + 1))
            break
    text = "\n".join(lines)
    handle, copy = tempfile.mkstemp(suffix=".dat")
    try:
        with os.fdopen(handle, "w", encoding="ascii") as f:
            f.write(text)
        mesh = meshio.read(copy, file_format="tecplot")
    finally:
        os.unlink(copy)
    hexahedra = sum(len(block.data) for block in mesh.cells if block.type == "hexahedron")
    print("meshio\t%d\t%d" % (len(mesh.points), hexahedra))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    ok = read_vtk(sys.argv[1])
    if "--meshio" in sys.argv[2:]:
        read_meshio(sys.argv[1])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
