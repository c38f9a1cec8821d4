#!/usr/bin/python3
"""The option sweep's judge against planted faults.

    judge_test.py --build BUILD

Runs the short erosion flume (its default and nothing else, a few seconds)
once in a folder under BUILD, then judges copies of its files, each with one
fault planted, as scripts/sweep.py judges a row: every planted fault must
fail, the unplanted copy must pass. Exit 0 when all cases hold, 1 otherwise.
"""
import argparse
import math
import os
import re
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import sweep  # noqa: E402


def edit(path, change):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    new = change(text)
    assert new != text, "the planted fault changed nothing in %s" % path
    with open(path, "wb") as f:
        f.write(new.encode("latin-1"))


def point_lines_passed(change):
    """A text edit of a legacy VTK file: its POINTS lines (x y z) passed
    through change(lines)."""
    def edit_points(text):
        lines = text.split("\n")
        at = next(k for k, l in enumerate(lines) if l.startswith("POINTS "))
        count = int(lines[at].split()[1])
        lines[at + 1:at + 1 + count] = change(lines[at + 1:at + 1 + count])
        return "\n".join(lines)
    return edit_points


def nth_field(text, record, field, change):
    """text with field `field` (0 = the record letter) of every line starting
    with `record` passed through change(line number among them, value)."""
    out, n = [], 0
    for line in text.split("\n"):
        w = line.split(" ")
        if w and w[0] == record and len(w) > field:
            n += 1
            w[field] = change(n, w[field])
            line = " ".join(w)
        out.append(line)
    return "\n".join(out)


class Case:
    """The files of the base run, copied and planted, and judged."""

    def __init__(self, work, base_folder, base):
        self.work, self.base_folder, self.base = work, base_folder, base
        self.count = 0

    def judge(self, plant=None, row_line="erosion+short | | ", code=0, terminal=None, base=None, same_files=False):
        self.count += 1
        folder = os.path.join(self.work, "case%02d" % self.count)
        shutil.copytree(self.base_folder, folder)
        if plant:
            plant(folder)
        fields = [x.strip() for x in row_line.split("|")]
        while len(fields) < 5:
            fields.insert(0, "")
        data_set, value, case, lines, notes = fields[-5:]
        row = sweep.Row(data_set, value, case, lines, notes, "test")
        control = [l for l in sweep.read_text(os.path.join(folder, "control")).splitlines() if l.strip()]
        control = sweep.apply_lines(control, [l for l in row.lines if not l.startswith("!")])
        koosurf = sweep.read_koosurf(os.path.join(folder, "koosurf"))
        s = sweep.summarise(folder, control, koosurf)
        s.update({"code": code, "folder": folder, "control": control, "koosurf": koosurf,
                  "terminal": terminal if terminal is not None else self.base["terminal"]})
        base = base or self.base
        if same_files:
            # The base's files as the planted copy's: the row is then judged as a byte-identical one.
            base = dict(base, digest=s["digest"])
        return sweep.judge(row, code, s["terminal"], s, base, sweep.doc_sections(), control, koosurf,
                           sweep.extent_of(koosurf))


def raise_water(rise):
    """The points of the 3-D ParaView file above the bed raised by `rise` m:
    the grid of water `rise` deeper (the bed, the lowest point of each
    plan position, stays)."""
    def change(lines):
        points = [[float(v) for v in l.split()] for l in lines]
        bed = {}
        for x, y, z in points:
            bed[(x, y)] = min(z, bed.get((x, y), z))
        return [("%f %f %f" % (x, y, z + rise)) if z > bed[(x, y)] else l for l, (x, y, z) in zip(lines, points)]
    return lambda folder: edit(os.path.join(folder, "ParaView3U.vtk"), point_lines_passed(change))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--batch", default="", help="the batch program (default BUILD/apps/floxa3-batch)")
    a = p.parse_args()
    batch = os.path.abspath(a.batch or os.path.join(a.build, "apps", "floxa3-batch"))
    os.makedirs(os.path.join(a.build, "tests"), exist_ok=True)
    work = tempfile.mkdtemp(prefix="sweep-judge-", dir=os.path.join(a.build, "tests"))
    try:
        return run(work, batch)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(work, batch):
    # The base: the short erosion flume, made and run as the sweep makes and
    # runs every case.
    base_folder = os.path.join(work, "base")
    _, s = sweep.job((0, "erosion+short", [], None, batch, base_folder, 600, None, False))
    s["log_lines"] = set(s["log"].splitlines())
    base_row = sweep.Row("base", "default", "erosion+short", "", "", "test")
    s["verdict"] = sweep.judge(base_row, s["code"], s["terminal"], s, None, sweep.doc_sections(), s["control"],
                               s["koosurf"], sweep.extent_of(s["koosurf"]))
    if not s["verdict"][0]:
        print("FAIL: the base run does not pass: %s" % s["verdict"][1])
        return 1
    case = Case(work, base_folder, s)

    def in_file(name, change):
        return lambda folder: edit(os.path.join(folder, name), change)

    def remove(pattern):
        def plant(folder):
            names = sorted(n for n in os.listdir(folder) if re.fullmatch(pattern, n))
            assert names, pattern
            os.remove(os.path.join(folder, names[-1]))
        return plant

    # The faces of one grid line of the flow result: every flux on the east
    # faces of the cells of column i = 8 halved (the judge's own sum must see
    # it, whatever the engine's "Discharge check" line says).
    def cells_of_line(grid):
        # Every cell of the columns of line i = 8, each column from its bottom up.
        b = grid["blocks"][1]
        for j in range(int(b[2]), int(b[3]) + 1):
            c = grid["columns"].get((8, j), 0)
            while c > 0:
                yield c
                c = grid["cells"][c][19]

    def halve_one_section(folder):
        grid = sweep.read_grid_file(folder)
        faces = {grid["cells"][c][9] for c in cells_of_line(grid)}
        edit(os.path.join(folder, "result.end"),
             lambda t: nth_field(t, "F", 2, lambda n, v: "%.16e" % (float(v) / 2) if n in faces else v))

    # The cells of column line i = 8 with their u times `factor`: the
    # sections by the cell velocities off there, the face fluxes exact.
    def scale_u_of_line(factor):
        def plant(folder):
            cells = set(cells_of_line(sweep.read_grid_file(folder)))
            edit(os.path.join(folder, "result.end"),
                 lambda t: nth_field(t, "C", 2, lambda n, v: "%.16e" % (float(v) * factor) if n in cells else v))
        return plant

    def halve_u(only_some):
        return in_file("result.end", lambda t: nth_field(
            t, "C", 2, lambda n, v: "%.16e" % (float(v) / 2) if (not only_some or 100 <= n < 140) else v))

    def bad_number(token, record="C", field=3):
        return in_file("result.end", lambda t: nth_field(t, record, field, lambda n, v: token if n == 17 else v))

    def def_pst(token):
        # Def,PST (the ninth number) of row 0 of the last continuity table.
        def change(text):
            lines = text.split("\n")
            last = max(k for k, l in enumerate(lines) if l.startswith("Size   Inflow (kg)"))
            w = lines[last + 1].split()
            w[8] = token
            lines[last + 1] = " ".join(w)
            return "\n".join(lines)
        return in_file("zidido", change)

    def no_table(folder):
        def change(text):
            out, skip = [], False
            for line in text.split("\n"):
                if line.startswith("Size   Inflow (kg)"):
                    skip = True
                    continue
                if skip and re.match(r"^\s*\d+\s", line):
                    continue
                skip = False
                out.append(line)
            return "\n".join(out)
        edit(os.path.join(folder, "zidido"), change)

    def diverged(folder):
        edit(os.path.join(folder, "zidido"),
             lambda t: t + "Error: the flow diverged at outer iteration 7; F 236 values make it unstable\n")

    def gate_line(folder):
        edit(os.path.join(folder, "zidido"),
             lambda t: t + "End check after letter S: cross-section 8 carries 0.075 of the inflow of 0.15 m3/s\n")

    def gate_and_halved(folder):
        gate_line(folder)
        halve_one_section(folder)

    # F 257 2 writes the result as "result.csh" and the grid as "unstruc.dbg":
    # the judge measures those files as it measures "result.end" and "unstruc".
    def as_f257(folder):
        os.rename(os.path.join(folder, "result.end"), os.path.join(folder, "result.csh"))
        os.rename(os.path.join(folder, "unstruc"), os.path.join(folder, "unstruc.dbg"))

    def f257_halved(folder):
        halve_one_section(folder)
        as_f257(folder)

    f257_row = "F 257 | 2 | erosion+short | F 257 2 |"
    term_gate = "Failed result: cross-section 8 carries 0.075 of 0.15 m3/s; the files written hold this failed result\n"
    gate_row = "F 33 | 10.0 1 | erosion+short | F 33 10.0 1 | gate=one step leaves the flow off the inflow"
    failed_base = dict(s, verdict=(False, "exit 2 after 7 outer iterations"))
    term_div = "Error: the flow diverged at outer iteration 7 (F 236)\n"
    doc_noop = "`X` stops the sequence, so at its end it has no effect."
    planted = [
        ("the fluxes of one grid line halved", halve_one_section, {}),
        ("u halved in one section", halve_u(True), {}),
        ("u of one grid line's cells 4 % high", scale_u_of_line(1.04), {}),
        ("u of one grid line's cells 4 % high, cell_sections= without a reason", scale_u_of_line(1.04),
         {"row_line": "F 2 | YWH | erosion+short | F 2 YWH | cell_sections=0.14..0.16"}),
        ("u halved everywhere", halve_u(False), {}),
        ("the default's files judged as F 70 2", None, {"row_line": "F 70 | 2 | erosion+short | F 70 2 |"}),
        ("the default's files judged as F 263 2 0", None, {"row_line": "F 263 | 2 0 | erosion+short | F 263 2 0 |"}),
        ("a noop quote that does not name the value", None,
         {"row_line": "F 70 | 2 | erosion+short | F 70 2 | noop=3 is the same as 0 and so has no effect against "
                      "the default."}),
        ("a noop quote of another data set's section", None,
         {"row_line": "F 70 | 2 | erosion+short | F 70 2 | noop=" + doc_noop}),
        ("a noop quote that is not in the reference", None,
         {"row_line": "F 70 | 2 | erosion+short | F 70 2 | noop=F 70 2 has no effect on a flume"}),
        ("the water 0.2 m deeper", raise_water(0.2), {}),
        ("the water 0.2 m deeper with a reason but no bounds", raise_water(0.2),
         {"row_line": "F 91 | 3 5 | erosion+short | F 91 3 5 | reason=a rougher bed"}),
        ("the water 0.2 m deeper outside the row's bounds", raise_water(0.2),
         {"row_line": "F 91 | 3 5 | erosion+short | F 91 3 5 | reason=a rougher bed; depth=0.29..0.31; "
                      "slope=-1..1"}),
        ("Def,PST nan", def_pst("nan"), {}),
        ("Def,PST ***", def_pst("***"), {}),
        ("1.2.3 in result.end", bad_number("1.2.3"), {}),
        ("*** in result.end", bad_number("***"), {}),
        ("-nan(ind) in result.end", bad_number("-nan(ind)"), {}),
        ("1.#INF in result.end", bad_number("1.#INF", "F", 2), {}),
        ("nan in the header of result.end", in_file("result.end", lambda t: t.replace("Residuals: ", "Residuals: nan ", 1)),
         {}),
        ("a pav2_*.vtk removed", remove(r"pav2_\d+\.vtk"), {}),
        ("ParaView3U.vtk of a sediment run removed", remove(r"ParaView3U\.vtk"), {}),
        ("koosurf.0000 removed", remove(r"koosurf\.\d{4}"), {}),
        ("unstruc removed", remove(r"unstruc"), {}),
        ("F 1 N: no continuity table", no_table, {"row_line": "F 1 | N | erosion+short | F 1 N |"}),
        ("a divergence mid-run counted as a refusal", diverged,
         {"row_line": "F 236 | 1 0 0 0.8 | erosion+short | F 236 1 0 0 0.8 |", "code": 2, "terminal": term_div}),
        ("a divergence whose quote is not in the reference", diverged,
         {"row_line": "F 236 | 1 0 0 0.8 | erosion+short | F 236 1 0 0 0.8 | diverges=F 236 1 diverges on the "
                      "flume", "code": 2, "terminal": term_div}),
        ("a refusal expected, a stop mid-run found", diverged,
         {"row_line": "F 236 | 1 0 0 0.8 | erosion+short | F 236 1 0 0 0.8 | refuse=not built", "code": 2,
          "terminal": term_div}),
        ("a row whose base fails", None, {"row_line": "F 103 | 1 | erosion+short | F 103 1; F 90 3 | partner=F 90 3",
                                          "base": failed_base}),
        ("a gate that fails a sound result", gate_line, {"row_line": gate_row, "code": 2, "terminal": term_gate}),
        ("a result the gate should fail, ended 0", None, {"row_line": gate_row}),
        ("a gate failure without its line", halve_one_section, {"row_line": gate_row, "code": 2,
                                                                "terminal": term_gate}),
        ("F 257 2's files with the fluxes of one grid line halved", f257_halved, {"row_line": f257_row}),
        # A run with a time step and no sediment says nothing of converging:
        # its end flow is measured all the same.
        ("a flow with a time step, the fluxes of one grid line halved", halve_one_section,
         {"row_line": "F 2 | YWH | erosion+short | F 2 YWH |"}),
        ("a flow with a time step off the inflow everywhere but inside the row's sections=", halve_one_section,
         {"row_line": "F 2 | YWH | erosion+short | F 2 YWH | reason=a planted fault; depth=0.1..1; slope=-1..1; "
                      "sections=0.1..0.12"}),
        ("the engine's discharge check disagrees with the fluxes",
         in_file("zidido", lambda t: re.sub(r"(Discharge check after letter \w: cross-section \d+ carries )(\S+)",
                                            lambda m: m.group(1) + "%g" % (float(m.group(2)) * 1.2), t)), {}),
    ]
    # The rule each planted fault must be failed by (a part of the verdict).
    expect = {
        "the fluxes of one grid line halved": r"grid line 8 carries .* \(face fluxes\)",
        "u halved in one section": r"by the cell velocities",
        "u halved everywhere": r"by the cell velocities",
        "u of one grid line's cells 4 % high": r"carries 0\.156\d* of 0\.15 m3/s by the cell velocities",
        "u of one grid line's cells 4 % high, cell_sections= without a reason":
            r"the row's cell_sections=0\.14\.\.0\.16 stands without a reason=",
        "the default's files judged as F 70 2": r"silent no-op",
        "the default's files judged as F 263 2 0": r"silent no-op",
        "a noop quote that does not name the value": r"does not name the value",
        "a noop quote that is not in the reference": r"noop quote is not in docs/control.md",
        "a noop quote of another data set's section": r"noop quote is not in the F 70 section",
        "the water 0.2 m deeper": r"water level 10\.5\d* m against the default's 10\.3",
        "the water 0.2 m deeper with a reason but no bounds": r"reason= without the depth=",
        "the water 0.2 m deeper outside the row's bounds": r"depth 0\.5\d* outside the row's depth=",
        "Def,PST nan": r"continuity table holds 'nan'",
        "Def,PST ***": r"continuity table holds '\*\*\*'",
        "1.2.3 in result.end": r"'1\.2\.3'",
        "*** in result.end": r"'\*\*\*'",
        "-nan(ind) in result.end": r"'-nan\(ind\)'",
        "1.#INF in result.end": r"'1\.#INF'",
        "nan in the header of result.end": r"line 3: 'nan'",
        "a pav2_*.vtk removed": r"missing: .*pav2_N\.vtk",
        "ParaView3U.vtk of a sediment run removed": r"missing: .*ParaView3U\.vtk",
        "koosurf.0000 removed": r"no numbered koosurf",
        "unstruc removed": r"no readable grid file",
        "F 1 N: no continuity table": r"without a continuity table",
        "a divergence mid-run counted as a refusal": r"stopped mid-run",
        "a divergence whose quote is not in the reference": r"diverges quote is not in docs/control.md",
        "a refusal expected, a stop mid-run found": r"not refused before the computation",
        "a row whose base fails": r"the base run \(erosion\+short \| F 90 3\) fails",
        "the engine's discharge check disagrees with the fluxes": r"discharge check says cross-section",
        "F 257 2's files with the fluxes of one grid line halved": r"grid line 8 carries .* \(face fluxes\)",
        "a flow with a time step, the fluxes of one grid line halved": r"grid line 8 carries .* \(face fluxes\)",
        "a flow with a time step off the inflow everywhere but inside the row's sections=":
            r"carries .* outside the row's sections=0\.1\.\.0\.12",
        "a gate that fails a sound result": r"failed a result the judge measures as sound",
        "a result the gate should fail, ended 0": r"exit 0; the end gate should fail",
        "a gate failure without its line": r"without an \"End check after letter\" line",
    }
    more, more_expect = quantity_and_file_plants(s)
    planted += more
    expect.update(more_expect)
    failures = 0
    passed, reason = case.judge()
    print("%-4s the unplanted copy: %s" % ("ok" if passed else "FAIL", reason))
    failures += not passed
    # The no-op rule on a byte-identical row: a refusal-free copy judged as
    # F 2 with X at its end passes with the reference's sentence quoted and
    # fails without it.
    with_quote = case.judge(row_line="F 2 | X | erosion+short | F 2 YSX | noop=" + doc_noop)
    without = case.judge(row_line="F 2 | X | erosion+short | F 2 YSX |")
    ok = with_quote[0] and not without[0]
    print("%-4s no-op with its quote: %s; without: %s" % ("ok" if ok else "FAIL", with_quote[1], without[1]))
    failures += not ok
    # A quote that says the value has no effect holds only where the files
    # equal the base's within round-off: one cell's u 1 mm/s off fails it,
    # the last printed digit does not.
    def nudge_u(by):
        return in_file("result.end", lambda t: nth_field(t, "C", 2, lambda n, v: "%.16e" % (float(v) + by)
                                                         if n == 50 else v))
    for name, by, fails in (("a cell's u 1 mm/s off", 1e-3, True), ("a cell's u off in its last digit", 1e-8, False)):
        passed, reason = case.judge(nudge_u(by), row_line="F 2 | X | erosion+short | F 2 YSX | noop=" + doc_noop)
        ok = (not passed and re.search(r"noop quote says X has no effect here, but result\.end: word \d+", reason)) \
            if fails else passed
        print("%-4s a no-op quote on a row whose files differ, %s: %s" % ("ok" if ok else "FAIL", name, reason[:150]))
        failures += not ok
    passed, reason = case.judge(as_f257, row_line=f257_row)
    print("%-4s F 257 2's result.csh and unstruc.dbg: %s" % ("ok" if passed else "FAIL", reason))
    failures += not passed
    # A file the row adds that its section names passes, its short number too:
    # F 389 30 writes the restart "alldata.0" beside the default's files.
    def restart_file(folder):
        with open(os.path.join(folder, "alldata.0"), "w") as f:
            f.write("1 2 3\n")
    passed, reason = case.judge(restart_file, row_line="F 389 | 30 | erosion+short | F 389 30 |")
    print("%-4s the default's files and the \"alldata.0\" F 389 names: %s" % ("ok" if passed else "FAIL", reason))
    failures += not passed
    # A value of a data set that writes to the log may change how often a line
    # is written, and nothing else (F 53 1: the convergence lines of every
    # iteration); a digit of a line is no such change (planted below).
    def iterations_twice(folder):
        edit(os.path.join(folder, "zidido"), lambda t: re.sub(r"^(Iter: [^\n]*\n)", r"\1\1", t, flags=re.M))
    passed, reason = case.judge(iterations_twice, row_line="F 53 | 1 | erosion+short | F 53 1 100 1 1 |",
                                same_files=True)
    print("%-4s the convergence lines written twice as often, judged as F 53 1: %s" % ("ok" if passed else "FAIL",
                                                                                       reason))
    failures += not passed
    # A data set in brackets illustrates a "Without" clause: F 36 0 is the run
    # without a free surface, where F 166 has no effect.
    passed, reason = case.judge(row_line="F 166 | 1 | erosion+short | F 166 1; F 36 0 | noop=Without a free surface "
                                "(F 36 0) it has no effect.", same_files=True)
    print("%-4s a Without clause's bracketed example met by the run: %s" % ("ok" if passed else "FAIL", reason))
    failures += not passed
    # A row whose reason names the discharges its sections carry passes with
    # them.
    passed, reason = case.judge(halve_one_section, row_line="F 2 | YWH | erosion+short | F 2 YWH | reason=a planted "
                                "fault; depth=0.1..1; slope=-1..1; sections=0.07..0.16")
    print("%-4s a halved grid line within the row's sections=: %s" % ("ok" if passed else "FAIL", reason))
    failures += not passed
    # A row whose reason names the discharges its sections carry by the cell
    # velocities passes with them (the face fluxes still exact).
    passed, reason = case.judge(scale_u_of_line(1.04), row_line="F 2 | YWH | erosion+short | F 2 YWH | reason=a "
                                "planted fault; depth=0.1..1; slope=-1..1; cell_sections=0.14..0.16")
    print("%-4s a grid line's cells 4 %% high within the row's cell_sections=: %s" % ("ok" if passed else "FAIL", reason))
    failures += not passed
    # A gate row passes where the gate's line stands and the judge's own sum
    # of the face fluxes finds the section it failed.
    passed, reason = case.judge(gate_and_halved, row_line=gate_row, code=2, terminal=term_gate)
    print("%-4s a gate failure the judge measures too: %s" % ("ok" if passed else "FAIL", reason))
    failures += not passed
    # The end bed's bounds pass what they allow: a point moved within a row's
    # own bed= bound, and a non-erodible level below every depth the flume
    # erodes to (6 mm at most).
    bed_passes = [
        ("a bed point dropped 3 cm within the row's bed= bound", bed_points({(6, 2): -0.03, (16, 2): 0.03}),
         "F 18 | 100 | erosion+short | F 18 100 | bed=0.04 m: a planted bound"),
        ("the default's eroded bed with the non-erodible level at 9.99 m", None,
         "F 42 | 9.99 | erosion+short | F 42 9.99 |"),
    ]
    for name, plant, row_line in bed_passes:
        passed, reason = case.judge(plant, row_line=row_line)
        # (The default's files judged as another value are a silent no-op: that verdict is not the bed's.)
        ok = passed or not re.search(r"bed", reason)
        print("%-4s %s: %s" % ("ok" if ok else "FAIL", name, reason[:150]))
        failures += not ok
    for name, plant, args in planted:
        passed, reason = case.judge(plant, **args)
        right = not passed and re.search(expect[name], reason)
        print("%-4s %s: %s" % ("ok" if right else "FAIL", name, reason[:150]))
        failures += not right
    print("%d of %d cases as expected" % (len(planted) + 12 - failures, len(planted) + 12))
    failures += restart_unreadable(work, base_folder, s)
    failures += extra_faces(work, batch)
    failures += water_with_time_step(work, batch)
    failures += water_on_each_outputs_grid(work, batch)
    failures += step_computation_cases() + transition_loss_cases() + shear_swing_cases() + river_judgement(
        work, batch) + bar_judgement(work, batch) + halved_columns_cases(work)
    return 1 if failures or restart_refusals(work) or refined_block(work, batch) else 0


def extra_faces(work, batch):
    """The channel under a fixed lid with F 137 1: cells with more than one
    neighbour on a side, whose extra faces cross a grid line beside the east
    faces. The judge's section at each grid line must be the sum over every
    face whose two cells' centres lie either side of the line's plane, here
    measured by plan position alone, less the stand-in faces: a top cell
    beside a taller column keeps its own face on that side, joined to one of
    the cells whose own faces join it as well, and carrying their sum once
    more (counted, the lines with such cells carried 4.6 m3/s more than the
    40 m3/s that enter). Every line carries the inflow."""
    folder = os.path.join(work, "extra-faces")
    _, s = sweep.job((0, "channel", ["-F 36", "F 137 1"], None, batch, folder, 900, None, False))
    grid = sweep.read_grid_file(folder)
    flux = s["result"]["flux"]
    if not grid or not s["faces"]:
        print("FAIL extra faces: no grid or no sections (exit %s)" % s["code"])
        return 1
    cells, faces = grid["cells"], grid["faces"]
    centre = {c: sweep.plan_centre(grid, cells[c][:8]) for c in range(1, len(cells))}
    worst, extra, stand_ins, off = 0.0, 0, 0, 0.0
    for i, q in s["faces"].items():
        c = grid["columns"].get((i, 2), 0)
        if not 0 < c < len(cells):
            continue
        plane = max(grid["points"][p][0] for p in cells[c][:8])
        crossing = [f for f in range(1, len(faces)) if faces[f][4] > 0 and faces[f][5] > 0 and
                    (centre[faces[f][4]][0] < plane) != (centre[faces[f][5]][0] < plane)]
        per_cell, per_pair = {}, {}
        for f in crossing:
            a, b = faces[f][4], faces[f][5]
            per_cell[a] = per_cell.get(a, 0) + 1
            per_cell[b] = per_cell.get(b, 0) + 1
            per_pair.setdefault((min(a, b), max(a, b)), []).append(f)
        skipped = set()
        for (a, b), fs in per_pair.items():
            if len(fs) > 1:
                top = a if per_cell[a] > per_cell[b] else b
                skipped.update(f for f in fs if f in cells[top][8:14])
        stand_ins += len(skipped)
        mine = 0.0
        for f in crossing:
            if f in skipped:
                continue
            a, b = faces[f][4], faces[f][5]
            mine += flux.get(f, 0.0) if centre[a][0] < plane else -flux.get(f, 0.0)
            extra += f not in {cells[x][9] for x in (a, b)}
        worst = max(worst, abs(mine * 1e-3 - q))
        off = max(off, abs(q - 40.0))
    ok = extra > 0 and stand_ins > 0 and worst < 1e-6 * 40 and off < 1e-4 * 40
    print("%-4s extra faces of F 137: %d faces besides the east faces cross the lines, %d stand-ins left out; the "
          "judge's sections differ from that sum by %.3g m3/s and from the inflow by %.3g m3/s at most"
          % ("ok" if ok else "FAIL", extra, stand_ins, worst, off))
    return not ok


def restart_unreadable(work, base_folder, s):
    """A restart row whose second half's continuity table holds "nan" in its
    Def,PST fails the row: the judge does not stop on it."""
    import sweep_wider
    folder = os.path.join(work, "restart-nan")
    shutil.copytree(base_folder, folder)
    half2 = os.path.join(folder, "half2")
    shutil.copytree(base_folder, half2)

    def change(text):
        lines = text.split("\n")
        last = max(k for k, l in enumerate(lines) if l.startswith("Size   Inflow (kg)"))
        w = lines[last + 1].split()
        w[8] = "nan"
        lines[last + 1] = " ".join(w)
        return "\n".join(lines)
    edit(os.path.join(half2, "zidido"), change)
    balance = sweep.balance_figures(half2, s["control"], s["koosurf"])
    info = {"steps": 10, "first": 5, "half1": {"code": 0}, "made": ["alldata"],
            "half2": {"code": 0, "balance": balance, "finite": True}}
    try:
        got = sweep_wider.restart_problems(info, folder, dict(s, code=0), sweep.Row("restart", "", "erosion", "",
                                                                                      "", "test"))
    except Exception as e:  # noqa: BLE001 - the fault this case looks for
        got = ["the judge stopped: %s: %s" % (type(e).__name__, e)]
    ok = any(re.search(r"second half: the continuity table holds 'nan'", p) for p in got)
    print("%-4s restart, Def,PST nan in the second half: %s" % ("ok" if ok else "FAIL", "; ".join(got)[:150]))
    return not ok


def cell_field(field, change):
    """result.end with field `field` of every cell record (2 u, 3 v, 4 w,
    5 k, 6 epsilon, 7 the pressure) passed through change(cell, value)."""
    return lambda folder: edit(os.path.join(folder, "result.end"), lambda t: nth_field(
        t, "C", field, lambda n, v: "%.16e" % change(n, float(v))))


def u_turned_over(folder):
    """u of every column's cells in the reverse order, the bed cell taking the
    top cell's: each column carries what it carried where its cells are of
    equal height, and the profile stands on its head."""
    grid = sweep.read_grid_file(folder)
    u = {n: c[0] for n, c in sweep.read_result(folder)["cells"].items()}
    mirror = {}
    for first in grid["columns"].values():
        stack, c = [], first
        while c > 0:
            stack.append(c)
            c = grid["cells"][c][19]
        mirror.update(zip(stack, reversed(stack)))
    cell_field(2, lambda n, v: u[mirror.get(n, n)])(folder)


def koosurf_rows(name, change):
    """A "koosurf" file with its rows (i, j, x, y, bed, water) passed through change(rows)."""
    def plant(folder):
        path = os.path.join(folder, name)
        rows = sweep.read_koosurf(path)
        change(rows)
        sweep.write_koosurf(path, rows)
    return plant


def bump_two(rows):
    # +1 cm at one inner node and -1 cm at another of the same area: the
    # bed's volume stays.
    inner = [r for r in rows if r[1] == 3]
    inner[5][4] += 0.01
    inner[12][4] -= 0.01


def scour_to_outlet(rows):
    # The end bed mirrored along the flume: the scour of the inlet at the
    # outlet, the same volume.
    by = {(r[0], r[1]): r[4] for r in rows}
    last = max(r[0] for r in rows)
    for r in rows:
        r[4] = by[(last + 1 - r[0], r[1])]


def plan_points(change):
    """The last plan file's POINTS lines (x y z) passed through change(lines)."""
    def plant(folder):
        name = sorted(n for n in os.listdir(folder) if re.fullmatch(r"pav2_\d+\.vtk", n))[-1]

        edit(os.path.join(folder, name), point_lines_passed(change))
    return plant


def plan_velocities_zeroed(folder):
    name = sorted(n for n in os.listdir(folder) if re.fullmatch(r"pav2_\d+\.vtk", n))[-1]

    def zero(text):
        lines = text.split("\n")
        at = next(k for k, l in enumerate(lines) if l.startswith("VECTORS "))
        k = at + 1
        while k < len(lines) and lines[k] and not lines[k][0].isalpha():
            lines[k] = "0.000000 0.000000 0.000000"
            k += 1
        return "\n".join(lines)
    edit(os.path.join(folder, name), zero)


def one_digit(folder):
    # The last digit of the size of the unstructured arrays ("22.45 Mbytes"),
    # or of the first figure of the log that has two decimals.
    edit(os.path.join(folder, "zidido"), lambda t: re.sub(
        r"(\d\.\d)(\d)(?= Mbytes)", lambda m: m.group(1) + str((int(m.group(2)) + 1) % 10), t, count=1))


def defect_digit(folder):
    edit(os.path.join(folder, "zidido"), lambda t: re.sub(
        r"(Defect[^\n]*?\d\.\d{5})(\d)", lambda m: m.group(1) + str((int(m.group(2)) + 1) % 10), t, count=1))


def stray(folder):
    with open(os.path.join(folder, "stray.dat"), "w") as f:
        f.write("1 2 3\n")


def not_converged_deeper(folder):
    edit(os.path.join(folder, "zidido"), lambda t: t + "Flow did not converge after 10 outer iterations\n")
    raise_water(0.2)(folder)


def tilt(folder):
    # The bed raised by 0.12 y across, at the start and at the end alike.
    for name in os.listdir(folder):
        if re.fullmatch(r"koosurf(\.\d+|\.t)?", name):
            koosurf_rows(name, lambda rows: [r.__setitem__(4, r[4] + 0.12 * r[3]) for r in rows])(folder)


def quantity_and_file_plants(s):
    """Faults in the quantities and files beyond u, the face fluxes and the
    log: each must fail. (name, plant, judge arguments), and the verdict each
    must be failed by."""
    noop = "F 70 | 2 | erosion+short | F 70 2 |"
    steady_quote = "F 54 | 1 | erosion+short | F 54 1 | noop=In a steady run it has no effect."
    channel_quote = ("F 383 | 2 | erosion+short | F 383 2 | noop=On a grid without a water's edge (the example channel) it "
                     "has no effect.")
    slope_quote = ("F 56 | 1 | erosion+short+slope | F 56 1 1 | noop=Where no slope between two points is steeper "
                   "than value 2 nothing slides, and it has no effect (the flat flume examples).")
    without_quote = ("F 109 | 2.46 | erosion+short | F 109 2.46 0.78 0.2; F 205 9 2 | noop=Without F 182 and without "
                     "F 205 9 it has no effect.")
    other_diverges = ("F 236 | 1 0 0 0.8 | erosion+short | F 236 1 0 0 0.8 | diverges=refused before the run: on the "
                      "example channel 2.5e10 and 5e10 diverged in the first outer iteration, 1000 did not converge "
                      "in 5,000 iterations and 100 converged.")
    term_div = "Error: the flow diverged at outer iteration 7 (F 236)\n"
    two_plans = dict(s, digest=dict(s["digest"], **{"pav2_00001.vtk": s["digest"].get("pav2_00000.vtk")}))
    four_plans = dict(s, digest=dict(s["digest"], **{"pav2_%05d.vtk" % n: s["digest"].get("pav2_00000.vtk")
                                                      for n in (1, 2, 3)}))
    planted = [
        ("a byte-identical row whose log differs in one digit of its array size", one_digit, {"row_line": noop}),
        ("a byte-identical row whose log differs in one digit of a Defect", defect_digit, {"row_line": noop}),
        ("a steady run's quote on a run with a time step", None, {"row_line": steady_quote}),
        ("the example channel's quote on the flume", None, {"row_line": channel_quote}),
        ("a flat bed's quote on a sloped bed", tilt, {"row_line": slope_quote, "same_files": True}),
        ("a quote without F 205 9 on a run with F 205 9", None, {"row_line": without_quote, "same_files": True}),
        ("did not converge, exit 0, the water 0.2 m deeper", not_converged_deeper, {}),
        ("v = 0.5 m/s everywhere", cell_field(3, lambda n, v: 0.5), {}),
        ("w = 0.3 m/s everywhere", cell_field(4, lambda n, v: 0.3), {}),
        ("w = 50 m/s in one cell", cell_field(4, lambda n, v: 50.0 if n == 100 else v), {}),
        ("u x 1.04 everywhere, the faces kept", cell_field(2, lambda n, v: 1.04 * v), {}),
        ("u turned over in every column, the faces kept", u_turned_over, {}),
        ("k = -0.01 everywhere", cell_field(5, lambda n, v: -0.01), {}),
        ("epsilon = -1 everywhere", cell_field(6, lambda n, v: -1.0), {}),
        ("the pressure + 981 kPa", cell_field(7, lambda n, v: v + 981000.0), {}),
        ("the pressure + 981 kPa beyond a capped row's pressure= bound", cell_field(7, lambda n, v: v + 981000.0),
         {"row_line": "K 1 | 1 | erosion+short | K 1 1 5000 | reason=a planted cap; depth=0.15; slope=0..1; "
                      "pressure=50 m: a planted bound"}),
        ("a pressure= bound without a reason=", cell_field(7, lambda n, v: v + 981000.0),
         {"row_line": "K 1 | 1 | erosion+short | K 1 1 5000 | pressure=200 m: a planted bound"}),
        ("the default's files and a stray one judged as F 70 2", stray, {"row_line": noop}),
        ("the default's files and a stray one judged as F 24 19", stray,
         {"row_line": "F 24 | 19 | erosion+short | F 24 19 |"}),
        ("nan in con2res.new", in_file_of("con2res.new", lambda t: t.replace(" ", " nan ", 1)), {}),
        ("nan in koosurf.t", in_file_of("koosurf.t", lambda t: t.replace("10.300000", "nan", 1)), {}),
        ("koosurf.0000's water levels +100 m", koosurf_rows("koosurf.0000", lambda rows: [
            r.__setitem__(5, r[5] + 100.0) for r in rows]), {}),
        ("the plan file's velocities zeroed", plan_velocities_zeroed, {}),
        ("the plan file's levels +5 m", plan_points(lambda ls: ["%s %s %.6f" % (
            l.split()[0], l.split()[1], float(l.split()[2]) + 5) for l in ls]), {}),
        ("a line of the plan file's points dropped", plan_points(lambda ls: ls[:-1]), {}),
        ("the last file of a numbered series removed", None, {"base": two_plans}),
        ("the end bed +-1 cm at two points of equal area", koosurf_rows("koosurf.0000", bump_two), {}),
        ("the scour moved from the inlet to the outlet", koosurf_rows("koosurf.0000", scour_to_outlet), {}),
        ("a line of points dropped in the second of four plan files", plan_series(lambda ls: ls[:-1]),
         {"base": four_plans}),
        ("the second of four plan files' levels + 5 m", plan_series(lambda ls: ["%s %s %.6f" % (
            l.split()[0], l.split()[1], float(l.split()[2]) + 5) for l in ls]), {"base": four_plans}),
        # One node 3 cm lower and another of the same area 3 cm higher, in the
        # end bed files and the grid alike: the bed's volume, the balance and
        # the grid's agreement with the files all hold.
        ("a bed point dropped 3 cm, another raised, the files agreeing", bed_points({(6, 2): -0.03, (16, 2): 0.03}),
         {}),
        ("the default's eroded bed judged with the non-erodible level 1 mm below the bed", None,
         {"row_line": "F 41 | 0.001 | erosion+short | F 41 0.001 |"}),
        ("a bed point dropped 3 cm beyond the row's bed= bound", bed_points({(6, 2): -0.03, (16, 2): 0.03}),
         {"row_line": "F 18 | 100 | erosion+short | F 18 100 | bed=0.02 m: a planted bound"}),
        ("a diverges quote of another data set's section", diverged_log,
         {"row_line": other_diverges, "code": 2, "terminal": term_div}),
    ]
    expect = {
        "a byte-identical row whose log differs in one digit of its array size": r"silent no-op",
        "a byte-identical row whose log differs in one digit of a Defect": r"silent no-op",
        "a steady run's quote on a run with a time step": r"does not name the value",
        "the example channel's quote on the flume": r"does not name the value",
        "a flat bed's quote on a sloped bed": r"does not name the value",
        "a quote without F 205 9 on a run with F 205 9": r"does not name the value",
        "did not converge, exit 0, the water 0.2 m deeper": r"water level 10\.5\d* m against the default's",
        "v = 0.5 m/s everywhere": r"^v differs|; v differs",
        "w = 0.3 m/s everywhere": r"w differs",
        "w = 50 m/s in one cell": r"a cell moves at 50",
        "u x 1.04 everywhere, the faces kept": r"u times their volume sums to 1\.04",
        "u turned over in every column, the faces kept": r"^u differs|; u differs",
        "k = -0.01 everywhere": r"k below 0",
        "epsilon = -1 everywhere": r"epsilon below 0",
        "the pressure + 981 kPa": r"pressure 9\.8\d*e\+05 Pa",
        "the pressure + 981 kPa beyond a capped row's pressure= bound": r"beyond the row's pressure=50 m",
        "a pressure= bound without a reason=": r"pressure=200 m: a planted bound stands without a reason=",
        "the default's files and a stray one judged as F 70 2": r"stray\.dat besides",
        "the default's files and a stray one judged as F 24 19": r"stray\.dat besides",
        "nan in con2res.new": r"con2res\.new: line 1: 'nan'",
        "nan in koosurf.t": r"koosurf\.t: line 1: 'nan'",
        "koosurf.0000's water levels +100 m": r"koosurf\.0000: node .* outside",
        "the plan file's velocities zeroed": r"pav2_00000\.vtk: mean speed 0 ",
        "the plan file's levels +5 m": r"pav2_00000\.vtk: levels 1\d\.",
        "a line of the plan file's points dropped": r"pav2_00000\.vtk: \d+ points of \d+ lines",
        "the last file of a numbered series removed": r"series pav2_N\.vtk holds 1 files, the base's 2",
        "the end bed +-1 cm at two points of equal area": r"grid's bed at .* from the end bed's",
        "the scour moved from the inlet to the outlet": r"grid's bed at .* from the end bed's",
        "a diverges quote of another data set's section": r"diverges quote is not in the F 236 section",
        "a line of points dropped in the second of four plan files": r"pav2_00001\.vtk: \d+ points of \d+ lines",
        "the second of four plan files' levels + 5 m": r"pav2_00001\.vtk: levels 1\d\.\d+\.\.1\d\.\d+ m outside",
        "a bed point dropped 3 cm, another raised, the files agreeing":
            r"end bed at x [27]\.50 y 0\.50 m changed by -?0\.0[23]\d+ m, the base's by -0\.00\d+: 0\.030\d m apart",
        "the default's eroded bed judged with the non-erodible level 1 mm below the bed":
            r"end bed at .* below the non-erodible level",
        "a bed point dropped 3 cm beyond the row's bed= bound": r"end bed at x [27]\.50 y 0\.50 m .* 0\.030\d m apart",
    }
    return planted, expect


def bed_points(moves, files=("koosurf.0000", "koosurf.t")):
    """The bed moved node by node ((i, j) -> metres) alike in the end bed
    files and in the grid (the lowest point of each plan position of the
    3-D ParaView file): the run's files agree with each other."""
    def plant(folder):
        at = {}
        for name in files:
            def change(rows):
                for r in rows:
                    if (r[0], r[1]) in moves:
                        r[4] += moves[(r[0], r[1])]
                        at[(round(r[2], 4), round(r[3], 4))] = moves[(r[0], r[1])]
            koosurf_rows(name, change)(folder)
        if not at:
            for r in sweep.read_koosurf(os.path.join(folder, "koosurf")):
                if (r[0], r[1]) in moves:
                    at[(round(r[2], 4), round(r[3], 4))] = moves[(r[0], r[1])]
        grid_points_moved(at)(folder)
    return plant


def grid_points_moved(at):
    """The lowest point of each plan position (x, y) of "ParaView3U.vtk"
    named in `at` moved by at[(x, y)] m."""
    def change(lines):
        points = [[float(v) for v in l.split()] for l in lines]
        low = {}
        for k, (x, y, z) in enumerate(points):
            key = (round(x, 4), round(y, 4))
            if key in at and (key not in low or z < points[low[key]][2]):
                low[key] = k
        assert set(low) == set(at), "no grid point at %s" % sorted(set(at) - set(low))
        lines = list(lines)
        for key, k in low.items():
            x, y, z = points[k]
            lines[k] = "%f %f %f" % (x, y, z + at[key])
        return lines
    return lambda folder: edit(os.path.join(folder, "ParaView3U.vtk"), point_lines_passed(change))


def plan_series(change):
    """The plan file copied to make a series of four, the second (which VTK's
    reader, taking a series' first, middle and last file, does not open)
    with its POINTS lines passed through change(lines)."""
    def plant(folder):
        for n in (1, 2, 3):
            shutil.copy(os.path.join(folder, "pav2_00000.vtk"), os.path.join(folder, "pav2_%05d.vtk" % n))

        edit(os.path.join(folder, "pav2_00001.vtk"), point_lines_passed(change))
    return plant


def in_file_of(name, change):
    return lambda folder: edit(os.path.join(folder, name), change)


def diverged_log(folder):
    edit(os.path.join(folder, "zidido"),
         lambda t: t + "Error: the flow diverged at outer iteration 7; F 236 values make it unstable\n")


def restart_refusals(work):
    """A restart row's second half that stops with a refusal passes only when
    the refusal names a data set of the row before any step and the data
    set's paragraph documents that restart as refused."""
    import sweep_wider
    refusal = 'Error for F 68 in control: a sediment run with F 68 4 cannot go on from "alldata" (letter B):\n'
    cases = [
        ("documented", ["F 68 4", "!restart"], refusal, True),
        ("a value the paragraph does not name", ["F 68 2", "!restart"],
         refusal.replace("F 68 4", "F 68 2"), False),
        ("after a step", ["F 68 4", "!restart"], "Time: 10.000000. Continuity: Bedchange 0 kg\n" + refusal, False),
        ("another data set's refusal", ["F 68 4", "!restart"], refusal.replace("F 68 in", "F 37 in"), False),
    ]
    failures = 0
    for name, lines, log, expected in cases:
        folder = os.path.join(work, "restart-" + name.replace(" ", "-").replace("'", ""))
        os.makedirs(os.path.join(folder, "half2"))
        with open(os.path.join(folder, "half2", "zidido"), "w") as f:
            f.write(log)
        row = sweep.Row("restart", "", "erosion", "; ".join(lines), "", "test")
        got = sweep_wider._documented_restart_refusal(folder, row)
        ok = bool(got) == expected
        print("%-4s restart refusal, %s: %s" % ("ok" if ok else "FAIL", name, got))
        failures += not ok
    return failures


REFINED = ["G 1 43 30 12 1", "F 65 40000 120000 60000 100 2000", "F 130 15 20 4 7"]


def refined_block(work, batch):
    """The channel with the refined block of F 130 (columns 15..20, rows
    4..7, and its ring, computed three times finer in a block of their own):
    across the hole in block 1 the sections' water runs through the refined
    block, so a sum over block 1's faces alone finds 7.8 of the 40 m3/s
    there. The unplanted copy must pass; with the refined block's faces
    across one grid line halved it must fail at that line."""
    base_folder = os.path.join(work, "refined")
    _, s = sweep.job((0, "channel", REFINED, None, batch, base_folder, 600, None, False))
    s["log_lines"] = set(s["log"].splitlines())
    s["verdict"] = sweep.judge(sweep.Row("base", "default", "channel", "", "", "test"), s["code"], s["terminal"], s,
                               None, sweep.doc_sections(), s["control"], s["koosurf"], sweep.extent_of(s["koosurf"]))
    failures = 0
    grid = sweep.read_grid_file(base_folder)
    first, last = sweep.joined_blocks(grid)[0][2:] if grid and sweep.joined_blocks(grid) else (0, -1)
    # The block-blind sum (block 1's faces alone) is short at line 17 (x 80 m).
    block_one = {f: v for f, v in s["result"]["flux"].items() if not first <= f <= last}
    blind = sweep.face_sections(dict(grid, blocks=grid["blocks"][:2]), block_one) if grid else {}
    ok = abs(s["faces"].get(17, 0) - 40.0) < 0.4 and blind.get(17, 40.0) < 30.0 if s["faces"] else False
    print("%-4s refined block: grid line 17 carries %s m3/s by every block's faces, %s by block 1's alone" % (
        "ok" if ok else "FAIL", s["faces"].get(17) if s["faces"] else None, blind.get(17)))
    failures += not ok
    case = Case(os.path.join(work, "refined-copies"), base_folder, s)

    def halve_refined_line(folder):
        g = sweep.read_grid_file(folder)
        across = set()
        for f in range(first, last + 1):
            pts = [g["points"][p] for p in g["faces"][f][:4]]
            xs = [p[0] for p in pts]
            if max(xs) - min(xs) < 1e-9 and abs(xs[0] - 80.0) < 1e-6 and min(g["faces"][f][4:6]) > 0:
                across.add(f)
        assert across, "no face of the refined block at x 80 m"
        edit(os.path.join(folder, "result.end"),
             lambda t: nth_field(t, "F", 2, lambda n, v: "%.16e" % (float(v) / 2) if n in across else v))

    passed, reason = case.judge(row_line="channel | | ")
    print("%-4s the refined block's unplanted copy: %s" % ("ok" if passed else "FAIL", reason))
    failures += not passed
    # A flow run leaves the bed it was given: one bed point of its grid 5 cm
    # lower, the water above it kept, fails at that point.
    bed = sweep.grid_bed(base_folder)
    key = sorted(bed)[len(bed) // 2]
    passed, reason = case.judge(grid_points_moved({key: -0.05}), row_line="channel | | ")
    right = not passed and re.search(r"grid's bed at x %.2f y %.2f m stands -0\.05\d* m from the bed the run was given"
                                     % key, reason)
    print("%-4s a bed point of a flow run's grid 5 cm lower: %s" % ("ok" if right else "FAIL", reason[:150]))
    failures += not right
    passed, reason = case.judge(halve_refined_line, row_line="channel | | ")
    right = not passed and re.search(r"grid line 17 carries .* \(face fluxes\)", reason)
    print("%-4s the refined block's faces across line 17 halved: %s" % ("ok" if right else "FAIL", reason[:150]))
    failures += not right
    return failures



def uniform_reach(depth_at_outlet, width=1000.0, strips=10, slope=0.0006, ks=0.05, depth=1.0):
    """A straight reach 200 m long on 41 x (strips + 1) points, its bed
    falling at `slope`, the outlet's reference column (F 91) started
    `depth_at_outlet` above the bed, and the discharge of the rough log law's
    uniform flow `depth` deep: q = h sqrt(g h S) (2.5 ln(h/ks) + 6.0) a metre
    of width (on 1,000 m the side walls take less than 0.1 % of the friction)."""
    q = depth * math.sqrt(9.81 * depth * slope) * (2.5 * math.log(depth / ks) + 6.0) * width
    koosurf = []
    for i in range(1, 42):
        x = 5.0 * (i - 1)
        bed = 10.0 + slope * (200.0 - x)
        for j in range(1, strips + 2):
            koosurf.append([i, j, x, width * (j - 1) / strips, bed, bed + depth_at_outlet])
    return ["F 237 1 %.6f" % q, "F 16 %g" % ks, "F 91 41 %d" % (strips // 2 + 1)], koosurf


def halved_columns_cases(work):
    """A shape put on columns half as long (case modifier halfx) keeps its
    bed: every point of the 5 m grid where it stood, a point between each
    two with their mean, and the grid's size and reference column numbered
    for the new points; a slip in any of them moves the bar it measures."""
    coarse, fine = os.path.join(work, "halfx-coarse"), os.path.join(work, "halfx-fine")
    failures = 0
    for folder, case in ((coarse, "channel+midbar"), (fine, "channel+midbar+halfx")):
        shutil.rmtree(folder, ignore_errors=True)
        sweep.make_case(folder, case, [], None)
    rows = {(r[0], r[1]): r for r in sweep.read_koosurf(os.path.join(coarse, "koosurf"))}
    halved = {(r[0], r[1]): r for r in sweep.read_koosurf(os.path.join(fine, "koosurf"))}
    last = max(i for i, _ in rows)
    kept = all(halved.get((2 * i - 1, j), [None, None])[2:] == r[2:] for (i, j), r in rows.items())
    means = all(all(abs(m - (a + b) / 2) < 1e-6 for m, a, b in zip(halved[(2 * i, j)][2:], r[2:], rows[(i + 1, j)][2:]))
                for (i, j), r in rows.items() if i < last and (2 * i, j) in halved)
    control = sweep.read_text(os.path.join(fine, "control")).splitlines()
    cases = (("every point of the 5 m grid kept", kept),
             ("a point between each two along x, their mean", means and len(halved) == (2 * last - 1) * 9),
             ("the grid's size numbered for the new points (G 1 83 11 12 1)", "G 1 83 11 12 1" in control),
             ("the reference column numbered for them (F 91 81 5)", "F 91 81 5" in control),
             ("the bar's crest still 1.1 m above the bed beside it at x 95 m",
              abs(halved[(39, 5)][4] - halved[(39, 1)][4] - 1.1) < 1e-6))
    for name, ok in cases:
        print("%-4s halved columns: %s" % ("ok" if ok else "FAIL", name))
        failures += not ok
    return failures


def step_computation_cases():
    """The judge's step computation of a reach against flows known without
    it: the uniform flow it must keep, and the backwater curve above an
    outlet held higher, whose depth falls upstream toward the uniform depth
    and stays above it (a step taken downstream, or the shooting branch of
    the energy balance, would not)."""
    failures = 0
    for name, outlet, check in (
            ("the uniform flow 1 m deep keeps its depth and the bed's slope", 1.0,
             lambda depths, slope: max(abs(d - 1.0) for d in depths) < 0.002 and abs(slope / 0.0006 - 1) < 0.005),
            ("above an outlet held 0.3 m high the depth falls upstream toward 1 m", 1.3,
             lambda depths, slope: all(a < b for a, b in zip(depths, depths[1:])) and 1.0 < depths[0] and
             slope < 0.0006)):
        control, koosurf = uniform_reach(outlet)
        reach = sweep.oned_reach(None, control, koosurf)
        lines = sorted(reach["levels"])
        bed = {i: reach["columns"][(i, 2)][3] for i in lines}
        depths = [reach["levels"][i] - bed[i] for i in lines]
        slope = sweep.fit_slope([(reach["x"][i], reach["levels"][i]) for i in lines])
        ok = check(depths, slope)
        print("%-4s step computation: %s: depths %.4f..%.4f m, slope %.6f" % (
            "ok" if ok else "FAIL", name, depths[0], depths[-1], slope))
        failures += not ok
    return failures


def transition_loss_cases():
    """Two sections 1 mm apart (no friction to speak of), 10 and 20 m wide,
    4 m3/s: the level upstream closes the energy balance with the loss
    coefficient times the change of the velocity head, the contraction's
    where the flow speeds up downstream (wide above narrow), the
    expansion's where it slows (narrow above wide); without losses the
    energy head alone carries over."""
    g, q, ks, level = 9.81, 4.0, 0.05, 1.0
    failures = 0
    for name, up, down, losses, coefficient in (
            ("the wide section above the narrow: the contraction's loss", 20.0, 10.0, (0.6, 0.8), 0.6),
            ("the narrow section above the wide: the expansion's loss", 10.0, 20.0, (0.1, 0.3), 0.3),
            ("no losses", 20.0, 10.0, (0.0, 0.0), 0.0)):
        sections = [(0.0, [(up, 0.0)]), (0.001, [(down, 0.0)])]
        z = sweep.step_profile(sections, q, ks, level, losses)[0][1]
        head = lambda width, zz: (q / (width * zz)) ** 2 / (2 * g)
        # The balance the level must close: z + h_up = level + h_down + c |h_down - h_up| (friction < 1e-7 m).
        miss = z + head(up, z) - level - head(down, level) - coefficient * abs(head(down, level) - head(up, z))
        ok = abs(miss) < 1e-6 and z > 0.9
        print("%-4s step computation: %s: upstream level %.6f m, balance off by %.1e m" % (
            "ok" if ok else "FAIL", name, z, miss))
        failures += not ok
    # The kinds of losses a note names, and the notes that do not read.
    for note, kinds in (("losses, depth 0.8..0.9, slope 0.001..0.002", ("gradual", "abrupt")),
                        ("losses none..gradual, slope 0.001..0.002", ("none", "gradual")),
                        ("losses none..none", None), ("losses steep..abrupt", None),
                        ("losses, depth 0.85", None), ("depth 0.8..0.9", None)):
        read = sweep.oned_note(note)
        ok = (read is None) if kinds is None else (read is not None and read[2] == kinds)
        print("%-4s oned=%s: %s" % ("ok" if ok else "FAIL", note, "does not read" if read is None else read[2]))
        failures += not ok
    return failures


def shear_swing_cases():
    """The odd-even measure of the bed shear on rows of 5 m columns: a
    saw-tooth is caught whatever it rides on; a ramp, a smooth rise onto a
    bar (one turn of the curvature) and the inflow's development are no
    swing, nor a saw-tooth beside a bed step (no flat columns there)."""
    xs = [2.5 + 5 * n for n in range(40)]
    saw = lambda n, a: a * (-1) ** n

    def flow(shear, bed=lambda x: 10.0, eddy=None):
        # Two rows of columns; with `eddy` the first row's shear that instead.
        return {"columns": {(x, y): [bed(x), bed(x) + 1.0] for x in xs for y in (2.5, 7.5)},
                "bed_shear": {(x, y): (eddy or shear)(n, x) if y == 2.5 else shear(n, x)
                              for n, x in enumerate(xs) for y in (2.5, 7.5)}}

    step = lambda x: 10.0 + 0.3 * (x > 100)
    failures = 0
    for name, f, caught in (
            ("a saw-tooth of 4 % on a level shear", flow(lambda n, x: 6.0 * (1 + saw(n, 0.04))), True),
            ("a saw-tooth of 4 % on a steep ramp", flow(lambda n, x: (4.0 + 0.05 * x) * (1 + saw(n, 0.04))), True),
            ("a straight ramp", flow(lambda n, x: 4.0 + 0.05 * x), False),
            ("a smooth rise onto a bar", flow(lambda n, x: 6.0 + 2.0 * math.tanh((x - 100) / 10)), False),
            ("the inflow's development", flow(lambda n, x: 6.0 - 0.6 * math.exp(-x / 15)), False),
            ("a saw-tooth of 8 % beside a bed step alone",
             flow(lambda n, x: 6.0 * (1 + saw(n, 0.08) * (abs(x - 100) < 10)), step), False),
            ("a saw-tooth of 0.02 Pa in an eddy of 0.2 Pa beside a flow of 6 Pa",
             flow(lambda n, x: 6.0, eddy=lambda n, x: 0.2 + saw(n, 0.02)), False),
            ("a saw-tooth of 4 % where the shear is a third of the reach's",
             flow(lambda n, x: 6.0, eddy=lambda n, x: 2.0 * (1 + saw(n, 0.04))), True)):
        swings = sweep.shear_swings(f)
        largest = swings[0][0] if swings else 0.0
        ok = (largest > sweep.SHEAR_SWING) == caught
        print("%-4s bed shear: %s: largest swing %.2f %%" % ("ok" if ok else "FAIL", name, 100 * largest))
        failures += not ok
    return failures


def planted_judge(work, case, lines, batch):
    """Runs `case` with control `lines` once and gives judge(name, plant,
    notes): a copy of that run, changed by plant(folder) (or not), judged as
    a row of the case with `notes`: (passed, reason)."""
    base_folder = os.path.join(work, case)
    _, s = sweep.job((0, case, lines, None, batch, base_folder, 600, None, False))

    def judge(name, plant, notes):
        folder = os.path.join(work, "%s-%s" % (case, re.sub(r"\W+", "-", name)))
        shutil.copytree(base_folder, folder)
        if plant:
            plant(folder)
        row = sweep.Row("base", "default", case, "", notes, "test")
        t = sweep.summarise(folder, s["control"], s["koosurf"])
        t.update({"code": 0, "folder": folder, "control": s["control"], "koosurf": s["koosurf"],
                  "terminal": s["terminal"]})
        return sweep.judge(row, 0, s["terminal"], t, None, sweep.doc_sections(), s["control"], s["koosurf"],
                           sweep.extent_of(s["koosurf"]))
    return judge


def tilt_surface(per_metre):
    """A plant raising the water's points of the 3-D file by per_metre times
    their distance from the outlet (x 200 m)."""
    def plant(folder):
        def change(lines):
            points = [[float(v) for v in l.split()] for l in lines]
            bed = {}
            for x, y, z in points:
                bed[(x, y)] = min(z, bed.get((x, y), z))
            return [("%f %f %f" % (x, y, z + per_metre * (200 - x))) if z > bed[(x, y)] else l
                    for l, (x, y, z) in zip(lines, points)]
        edit(os.path.join(folder, "ParaView3U.vtk"), point_lines_passed(change))
    return plant


def judged_cases(judge, cases):
    failures = 0
    for name, plant, notes, expect in cases:
        passed, reason = judge(name, plant, notes)
        ok = passed if expect is None else (not passed and re.search(expect, reason))
        print("%-4s %s: %s" % ("ok" if ok else "FAIL", name, reason[:170]))
        failures += not ok
    return failures


def river_judgement(work, batch):
    """The channel with the nearest-wall epsilon (F 409 2 0.001) judged
    against the step computation and for an odd-even bed shear: the run as
    it stands passes; a surface tilted 10 % steeper, a figure the step
    computation does not give and a saw-tooth of 5 % in the bed cells' k
    (the bed shear is 300 k) fail, a smooth ramp of 10 % in k passes. A
    departure from the step computation the row states (oned_off=) holds
    the run to it: the one it has passes, another or a tilted surface fails,
    and so does one without a reason or one that does not read."""
    judge = planted_judge(work, "channel", ["F 409 2 0.001"], batch)
    note = "oned=depth 0.9885, slope 0.000589"
    stated = "reason=the slope's departure; depth=0.9869; slope=0.000576; " + note

    def k_by_column(factor):
        # Every cell's k times factor(column number along x, x).
        def plant(folder):
            cells = sweep.vtk_cells(os.path.join(folder, "ParaView3U.vtk"))
            x = {k + 1: sum(p[0] for p in c) / len(c) for k, c in enumerate(cells)}
            edit(os.path.join(folder, "result.end"), lambda t: nth_field(
                t, "C", 5, lambda n, v: "%.16e" % (float(v) * factor(int(x[n] // 5), x[n]))))
        return plant

    return judged_cases(judge, (
        ("the channel with F 409 2 0.001 as it ran", None, note, None),
        ("a smooth ramp of 10 % in k", k_by_column(lambda n, x: 1 + 0.1 * x / 200), note, None),
        ("its surface tilted 10 % steeper", tilt_surface(0.0000576), note,
         r"slope 0\.000\d+ over x 41\.5\.\.158\.5 m against the step computation's 0\.00058\d+"),
        ("a depth the step computation does not give", None, "oned=depth 0.95, slope 0.000589",
         r"the step computation's depth over x 61\.\.139 m is 0\.988\d*, the row's oned= says 0\.95"),
        # A stated departure holds that measure to it instead of the 3 %.
        ("the slope's departure it has, stated", None, stated + "; oned_off=slope -3.2..-1.2", None),
        ("a departure it does not have, stated", None, stated + "; oned_off=slope -6..-4",
         r"slope 0\.000\d+ over x 41\.5\.\.158\.5 m against the step computation's 0\.00058\d+ \(-2\.\d %, "
         r"the row's oned_off= states -6\.\.-4 %\)"),
        ("its surface tilted 10 % steeper, the departure it had stated", tilt_surface(0.0000576),
         stated + "; oned_off=slope -3.2..-1.2", r"\(\+\d\.\d %, the row's oned_off= states -3\.2\.\.-1\.2 %\)"),
        ("a stated departure without a reason", None, note + "; oned_off=slope -3.2..-1.2",
         r"the row's oned_off=slope -3\.2\.\.-1\.2 stands without a reason="),
        ("a stated departure that does not read", None, stated + "; oned_off=slope -3.2",
         r"the row's oned_off=slope -3\.2 does not read"),
        ("a saw-tooth of 5 % in the bed cells' k", k_by_column(lambda n, x: 1 + 0.05 * (-1) ** n), note,
         r"the bed shear swings odd-even by 5\.\d %")))


def bar_judgement(work, batch):
    """The mid-channel bar with F 409 2 0.001 against the step computation
    with the transitions' losses: between the gradual and the abrupt
    coefficients the run passes; the step computation without losses (which
    it leaves 29 % behind), a surface tilted 15 % steeper than the abrupt
    losses give, and a range the computation does not give, fail."""
    judge = planted_judge(work, "channel+midbar", ["F 409 2 0.001"], batch)
    note = "oned=losses, depth 0.8653..0.9126, slope 0.002138..0.002957"
    return judged_cases(judge, (
        ("the mid-channel bar as it ran", None, note, None),
        ("the mid-channel bar without the transitions' losses", None, "oned=depth 0.8345, slope 0.001923",
         r"slope 0\.0024\d+ over x 41\.5\.\.158\.5 m against the step computation's 0\.00192\d+ \(\+2\d\.\d %\)"),
        ("its surface tilted 15 % steeper than the abrupt losses give", tilt_surface(0.0009), note,
         r"slope 0\.00\d+ over x 41\.5\.\.158\.5 m against the step computation's 0\.00213\d+\.\.0\.00295\d+ "
         r"\(\+1\d\.\d %\)"),
        ("a range the computation does not give", None, "oned=losses, depth 0.8653..0.9126, slope 0.0022..0.002957",
         r"the step computation's slope over x 41\.5\.\.158\.5 m is 0\.00213\d+\.\.0\.00295\d+, "
         r"the row's oned= says 0\.0022\.\.0\.002957")))


def water_with_time_step(work, batch):
    """The example channel filled from rest by an inflow rising from 40 to
    60 m3/s over 100 s (120 s of 0.5 s steps): its water, weighed from the
    files the run writes at its times against the inflow of its "timei" and
    the outflow its cells carry, must close; a later file whose levels stand
    5 cm higher (water made), and the outflow halved in every file (water
    kept that left), must fail by that balance."""
    base_folder = os.path.join(work, "hydrograph")
    rising = "!file timei I 0 40 40 -1 11.0\\nI 100 60 60 -1 11.0"
    _, s = sweep.job((0, "channel+transient", ["K 1 240 240", rising], None, batch, base_folder, 900, None, False))
    s["log_lines"] = set(s["log"].splitlines())
    case = Case(os.path.join(work, "hydrograph-copies"), base_folder, s)
    failures = 0
    series = sorted(n for n in os.listdir(base_folder) if re.fullmatch(r"paru3_\d+\.vtk", n))
    ok = s["code"] == 0 and len(series) >= 20 and s["water"] and "error" not in s["water"]
    print("%-4s the rising inflow with a time step: exit %s, %d outputs, water %s" % (
        "ok" if ok else "FAIL", s["code"], len(series),
        "%.1f m3 of %.0f" % (s["water"]["balance"][s["water"]["worst"]], s["water"]["passed"])
        if ok else s.get("water")))
    failures += not ok
    if not ok:
        return failures

    def later_file_raised(folder):
        later = series[2 * len(series) // 3]
        raise_points = raise_water(0.05)
        os.rename(os.path.join(folder, later), os.path.join(folder, "ParaView3U.vtk"))
        raise_points(folder)
        os.rename(os.path.join(folder, "ParaView3U.vtk"), os.path.join(folder, later))

    def outflow_halved(folder):
        for name in series:
            cells = sweep.paraview_cells(os.path.join(folder, name))
            centres = [sum(p[0] for p in c) / len(c) for c in cells]
            last = {k + 1 for k, x in enumerate(centres) if x > max(centres) - 1e-6}
            edit(os.path.join(folder, "result.%04d" % int(name[6:-4])),
                 lambda t: nth_field(t, "C", 2, lambda n, v: "%.16e" % (float(v) / 2) if n in last else v))

    # (The end flow of a channel still filling is off the inflow at its
    # sections: that verdict is not the water balance's.)
    passed, reason = case.judge(row_line="channel+transient | | ")
    ok = passed or "water balance" not in reason
    print("%-4s the rising inflow's unplanted copy: no water balance fault: %s" % ("ok" if ok else "FAIL",
                                                                                   reason[:150]))
    failures += not ok
    for name, plant, expect in (
            ("the levels of a later file 5 cm higher", later_file_raised, r"water balance of its files: \S+ m3 made"),
            ("the outflow halved in every file", outflow_halved, r"water balance of its files: \S+ m3 lost"),
            ("the levels 5 cm higher within the row's water= bound", later_file_raised, None)):
        row_line = "channel+transient | | " + ("water=25 %: a planted bound" if expect is None else "")
        passed, reason = case.judge(plant, row_line=row_line)
        right = ("water balance" not in reason) if expect is None else (not passed and re.search(expect, reason))
        print("%-4s %s: %s" % ("ok" if right else "FAIL", name, reason[:200]))
        failures += not right
    # The end gate's water balance: a gate row passes only where the judge's
    # own balance of the files finds the water made too.
    gate_row = ("channel+transient | | gate=a planted gate; reason=a hydrograph still filling; depth=0.1..3; "
                "slope=-1..1; sections=0..100")
    term = "Failed result: the water balance does not close; the files written hold this failed result\n"

    def gate_line(folder):
        edit(os.path.join(folder, "zidido"), lambda t: t + "End check after letter W: the water balance does not "
             "close: 353 m3 made, 5.7 % of the 6165 m3 that passed\n")

    def gate_and_raised(folder):
        gate_line(folder)
        later_file_raised(folder)
    for name, plant, expect in (("a water balance gate the judge measures too", gate_and_raised, True),
                                ("a water balance gate on water the files keep", gate_line, False)):
        passed, reason = case.judge(plant, row_line=gate_row, code=2, terminal=term)
        right = (passed and "water balance of its files" in reason) if expect else \
            (not passed and "measures as sound" in reason)
        print("%-4s %s: %s" % ("ok" if right else "FAIL", name, reason[:200]))
        failures += not right
    return failures

def water_on_each_outputs_grid(work, batch):
    """The example channel filled from rest with a tracking variant (15) and
    its outlet held: its grid changes cell count in the first steps, so the
    faces of its early results fit no grid file but their own copies (F 101).
    The water balance with the outlet held must read the outflow from those
    faces on every output and close; without the copies it falls back to the
    cells' velocities before the outlet, which carried more than the faces;
    a copy that does not hold its result's cells must not be read."""
    folder = os.path.join(work, "own-grids")
    rising = "!file timei I 0 40 40 -1 11.0\\nI 100 60 60 -1 11.0"
    lines = ["F 36 15", "F 353 5", "F 179 1 1", "W 1 38.35 40.0 11.0", "K 1 60 60", "F 33 1 5", "P 10 1",
             "F 101 1 0 0 0", "F 2 YWMH", rising]
    _, s = sweep.job((0, "channel", lines, None, batch, folder, 900, None, False))
    failures = 0
    results = sorted(n for n in os.listdir(folder) if re.fullmatch(r"result\.\d+", n))
    end_counts = sweep.read_grid_file(folder)["counts"]
    def counts(name):
        w = next(l for l in sweep.read_text(os.path.join(folder, name)).splitlines() if l.startswith("U ")).split()
        return int(w[2]), int(w[3])
    off_end = sum(counts(n) != end_counts for n in results)
    water = sweep.water_balance(folder, s["control"], outlet_held=True)
    ok = s["code"] == 0 and off_end > 0 and water and water.get("outflow_by") == "faces" and \
        abs(water["balance"][water["worst"]]) <= 1e-3 * water["passed"]
    print("%-4s the tracking variant's water on each output's own grid (%d of %d results off the end grid): %s" % (
        "ok" if ok else "FAIL", off_end, len(results),
        "by %s, %.2f m3 of %.0f" % (water["outflow_by"], water["balance"][water["worst"]], water["passed"])
        if water and "error" not in water else (s["code"], water)))
    failures += not ok
    if not ok:
        return failures
    copies = sorted((n for n in os.listdir(folder) if re.fullmatch(r"unstruc\.\d+", n)), key=lambda n: int(n[8:]))
    kept = os.path.join(work, "own-grids-kept")
    os.makedirs(kept)
    for name in copies:
        shutil.move(os.path.join(folder, name), os.path.join(kept, name))
    by_cells = sweep.water_balance(folder, s["control"], outlet_held=True)
    ok = by_cells["outflow_by"] == "cells" and by_cells["outflow_passed"] > water["outflow_passed"]
    print("%-4s without the copies the outflow is by the cells' velocities: %.1f m3 against %.1f by the faces" % (
        "ok" if ok else "FAIL", by_cells["outflow_passed"], water["outflow_passed"]))
    failures += not ok
    # The copy of the first result (before the cell count changed) put in
    # place of one after it: its faces are not that result's.
    for name in copies:
        shutil.copy(os.path.join(kept, name), os.path.join(folder, name))
    shutil.copy(os.path.join(kept, copies[0]), os.path.join(folder, copies[10]))
    swapped = sweep.water_balance(folder, s["control"], outlet_held=True)
    ok = swapped["outflow_by"] == "cells" and counts(results[10]) != counts(results[0])
    print("%-4s a copy that does not hold its result's cells is not read: by %s" % ("ok" if ok else "FAIL",
                                                                                    swapped["outflow_by"]))
    failures += not ok
    return failures


if __name__ == "__main__":
    sys.exit(main())
