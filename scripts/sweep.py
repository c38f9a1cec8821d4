#!/usr/bin/python3
"""The option sweep: one change of "control" a row, run through floxa3-batch on
a copy of an example, judged the same way for every row.

    sweep.py --build build [--sample] [--jobs N] [--match TEXT] [--keep] [--batch PROGRAM]

Rows come from tests/sweep/rows*.txt, one a line:

    data set | value | case | control lines | notes

`case` is an example (channel, erosion, deposition) or a fixture of
tests/sweep/cases (trap, bank, basin), followed by modifiers joined with "+"
(two, slope, wide, bump, thin, crossslope, timei, transient, transient750, transient1500,
transient3000; see MODIFIERS).
`control lines` are separated by ";": each replaces the line of the same data
set and number in "control" (F 2 and F 24 by their number; S, N, M, H, Q, G 3
by their first values as well), or is added before the F 2 line. A line
"-F 91" removes that data set. `notes` are `key=value` pairs separated by ";":
`reason=...` the physical reason the depth or slope differs from the default's,
with `depth=LO..HI` and `slope=LO..HI` (or one value, within 3 %) the row
expects instead of the default's, `noop=TEXT` a sentence of docs/control.md
(checked to be there and to name the value) saying the value has no effect in
that combination, `diverges=TEXT` a sentence of docs/control.md (checked to be
there) saying the value diverges on the case, `refuse=WHY` an input the reference says is refused (the row
passes only with a refusal), `gate=WHY` a result the end gate must fail (exit
2 with its line; the judge's own measure of the files must find the fault), `sample` a row that `make test` runs, `iter=N` the outer
iterations (K 1 value 1) of the row, `timeout=S`, `oned=` the row's depth
and slope held besides to the judge's own one-dimensional step computation
of the reach (oned_reach): `oned=depth D, slope S` the whole reach stepped
from the outlet's held level, over the stretches the judge measures every
run on, `oned=X0..X1, slope S` the stretch x X0 to X1 m alone, stepped from
the run's own level at its end; D and S the step computation's figures,
which it must give within 0.5 %, the run within 3 % of them;
`oned=losses, depth LO..HI, slope LO..HI` the whole reach with the losses
of its transitions, stepped with the gradual and with the abrupt
coefficients (TRANSITION_LOSSES), the run between the two within 3 %;
`oned_off=slope LO..HI` (or depth; with a reason=) the departure (%) of that
measure from the step computation the row states instead of the 3 %.

The judgement (written once, in judge(); docs/sweep.md says it in full):
- the base runs first (each case's default, each case with a row's partner):
  a row whose base fails fails, naming it;
- exit not 0: a refusal (no outer iteration in "zidido", a line there and on
  the terminal naming a data set or a file) passes; a stop after the first
  outer iteration fails unless the row made a file unwritable and the run
  names it, or the row's diverges= quote stands in docs/control.md;
- exit 0: every number of the flow result readable and finite; every file
  the default run wrote written too (a numbered series as one); the water
  levels inside the grid's vertical extent; where the run says "Solution
  converged" (and at the end of a sediment run) the discharge through each
  grid line, the judge's own sum of the result's face fluxes on the grid the
  run wrote ("unstruc", letter H added to every run; "result.csh" and
  "unstruc.dbg" where F 257 2 writes those instead), within 1 % of the
  inflow, the engine's "Discharge check" agreeing with it and the cells' u
  times their cross-section within 3 % (or the row's cell_sections=); at the end of every run with a flow
  that does not say "did not converge", the depth (a sediment run: the water
  level) and slope within 3 % of the base's, or within the row's depth= and
  slope= where it gives a reason=; "did not converge" said at the end; in a
  sediment run (F 1 J added) a continuity table of finite numbers, its
  Def,PST and the defect against the grid's own bed change ("koosurf.NNNN")
  within 0.1 %; every VTK file read by VTK's reader without a complaint;
- where the row gives oned=, the depth and slope within 3 % of the judge's
  own step computation of the reach (the rough log law strip by strip,
  side walls as rough as the bed, standard steps up from the held outlet
  level; with losses the run between the gradual and the abrupt
  transitions' figures); in a base run, a row on a river shape or with oned= and a row
  whose plot files write the bed shear, no odd-even swing of the bed shear
  (300 k of each column's bed cell) above 3 % along a row of flat columns;
- no silent no-op: a row whose output files are all byte-identical to its
  base's passes only with a noop= quote of docs/control.md that names the
  value (or the combination), or a note of the run naming the data set and
  the value.

Output: build/sweep/table.txt (failing rows first) and, for the rows that
fail, their case folders under build/sweep/runs. The exit code is 1 when a
row fails that tests/sweep/known_failures.txt does not list.
"""
import argparse
import collections
import concurrent.futures
import copy
import hashlib
import math
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS_DIR = os.path.join(ROOT, "tests", "sweep")
VTK_CHECK = os.path.join(ROOT, "tests", "support", "vtk_check.py")
DOCS = os.path.join(ROOT, "docs", "control.md")

BASES = {
    "channel": os.path.join(ROOT, "examples", "channel"),
    "erosion": os.path.join(ROOT, "examples", "flume", "erosion"),
    "deposition": os.path.join(ROOT, "examples", "flume", "deposition"),
}
for name in ("trap", "bank", "basin"):
    BASES[name] = os.path.join(ROWS_DIR, "cases", name)

# Thresholds of the judgement.
SECTION_TOLERANCE = 0.01   # section discharge against the inflow
CELL_TOLERANCE = 0.03      # the same by the cell velocities, where the face fluxes decided
STEEP_SECTION = 0.02       # a bottom rising more along x leaves the section (and those beside it) unmeasured
DEPTH_TOLERANCE = 0.03     # depth and slope against the default's
BALANCE_TOLERANCE = 0.1    # percent of what passed through
# A number as the program writes it; anything else where a number stands
# ("nan", "-nan(ind)", "1.#INF", "***", "1.2.3") is unreadable.
NUMBER = re.compile(r"^[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?$")
NUMBER_IN_TEXT = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
# An outer iteration of the flow, or a time step of a sediment run, in "zidido".
OUTER_ITERATION = re.compile(r"^(?:Iter: \d+, Resid:|Time: [-+0-9.eE]+\. Continuity)", re.M)
LOGGED_ITERATION = re.compile(r"^Iter: (\d+), Resid:", re.M)
NAMES_DATA_SET = re.compile(r"\b(?:[FGKWPSNMQHILB] ?-?\d+|F 2 [A-Z]+|letter [A-Z])\b")
NAMES_FILE = re.compile(r"(?:['\"][\w./-]+['\"]|\b(?:control|koosurf|timei|result\.\w+|unstruc|alldata|bagger|"
                        r"bedres\.\w+|fracres\.\w+|zidido)\b)")


# ----------------------------------------------------------------------------
# Case folders: the examples, the fixtures and the modifiers of the issues.

def read_koosurf(path):
    rows = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) >= 6:
                rows.append([int(w[0]), int(w[1])] + [float(v) for v in w[2:6]])
    return rows


def write_koosurf(path, rows):
    with open(path, "w") as f:
        for r in rows:
            f.write("%d %d %.6f %.6f %.6f %.6f\n" % tuple(r))


def flume_grid(ni, nj, length=10.0, width=1.0, bed=10.0, water=10.3):
    return [[i, j, length * (i - 1) / (ni - 1), width * (j - 1) / (nj - 1), bed, water]
            for i in range(1, ni + 1) for j in range(1, nj + 1)]


def mod_two(folder):
    return ["G 1 23 5 10 2", "S 1 0.001 0.1", "S 2 0.0003 0.04", "N 0 1 0.5", "N 0 2 0.5"]


def tilt_bed(folder, rise):
    # The bed raised by rise * y across the flume's width.
    path = os.path.join(folder, "koosurf")
    rows = read_koosurf(path)
    for r in rows:
        r[4] += rise * r[3]
    write_koosurf(path, rows)


def mod_slope(folder):
    tilt_bed(folder, 0.12)
    return ["G 1 23 5 20 2", "F 33 10.0 400"]


def mod_crossslope(folder):
    # One size on a 5 % cross slope.
    tilt_bed(folder, 0.05)
    return []


def mod_wide(folder):
    # G 1 23 7: 21 x 5 points, 2 m wide, 0.3 m3/s and a 5 cm mound on the
    # middle line at i 9..12.
    rows = flume_grid(21, 5, width=2.0)
    for r in rows:
        if 9 <= r[0] <= 12 and r[1] == 3:
            r[4] += 0.05
    write_koosurf(os.path.join(folder, "koosurf"), rows)
    return ["G 1 23 7 10 1", "F 237 1 0.3", "F 237 2 0.3"]


def mod_bump(folder):
    path = os.path.join(folder, "koosurf")
    rows = read_koosurf(path)
    for r in rows:
        if 9 <= r[0] <= 11:
            r[4] += 0.1
    write_koosurf(path, rows)
    return []


def mod_thin(folder):
    return ["G 1 23 5 22 1", "F 237 1 0.3", "F 237 2 0.3"]


def mod_timei(folder):
    with open(os.path.join(folder, "timei"), "w") as f:
        f.write("H 0 -1 11.0\n")
    return []


def mod_transient(folder):
    # 600 s of 0.5 s steps. The channel starts at rest with its level flat
    # and takes its inflow at once: the surge that fills it runs to the held
    # outlet and back (about 260 s on the example channel), and friction
    # damps the swing slowly. An algorithm that keeps its water (the default
    # one with a time step moves each column by the water it gains) still
    # swings after 300 s: the sections carry 39.96 down to 38.06 of 40 m3/s;
    # after 600 s 39.95 to 40.03.
    return ["F 33 0.5 5", "K 1 1200 1200"]


def mod_transient750(folder):
    return ["F 33 0.5 5", "K 1 1500 1500"]


def mod_transient1500(folder):
    # For the algorithms that settle at the pace of their own relaxation
    # (the tracking variants 11 and 13 take F 175's share of each level
    # change): 1,500 s of 0.5 s steps.
    return ["F 33 0.5 5", "K 1 3000 3000"]


def mod_transient3000(folder):
    # 11 and 13 on the steep channel, where their slow settling swings past
    # the steady sections before it ends: 3,000 s of 0.5 s steps.
    return ["F 33 0.5 5", "K 1 6000 6000"]


def mod_steady(folder):
    return []


def mod_short(folder):
    # Ten sediment steps (100 s) instead of the flume's thirty: the bed moves
    # a third as far, enough to weigh the balance and the sections, at a
    # third of the cost.
    return ["K 1 10 5000"]


def mod_steep(folder):
    # The channel's bed slope ten times steeper, the start depth kept.
    path = os.path.join(folder, "koosurf")
    rows = read_koosurf(path)
    low = min(r[4] for r in rows)
    for r in rows:
        depth = r[5] - r[4]
        r[4] = low + 10.0 * (r[4] - low)
        r[5] = r[4] + depth
    write_koosurf(path, rows)
    return []


def mod_dry(folder):
    # Water below the bed everywhere.
    path = os.path.join(folder, "koosurf")
    rows = read_koosurf(path)
    for r in rows:
        r[5] = r[4] - 0.5
    write_koosurf(path, rows)
    return []


MODIFIERS = {"steep": mod_steep, "dry": mod_dry, "two": mod_two, "slope": mod_slope, "crossslope": mod_crossslope, "wide": mod_wide,
             "bump": mod_bump, "thin": mod_thin, "timei": mod_timei, "transient": mod_transient,
             "transient750": mod_transient750, "transient1500": mod_transient1500,
             "transient3000": mod_transient3000, "steady": mod_steady, "short": mod_short}

# ---- hook: the wider sweep (scripts/sweep_wider.py): its start states, shapes and fixtures.
import sweep_wider  # noqa: E402
MODIFIERS.update(sweep_wider.MODIFIERS)
BASES.update(sweep_wider.BASES)
# ---- end of hook


def line_key(line):
    """The part of a control line that a replacing line must match: the data
    set and its number, and for the per-item data sets their item."""
    w = line.split()
    if not w:
        return None
    letter = w[0].lstrip("-")
    if letter == "T" or len(letter) != 1 or not letter.isupper() or len(w) < 2:
        return (letter,) if letter == "T" else None
    items = {"S": 2, "N": 3, "M": 3, "I": 2, "H": 2, "Q": 3, "L": 1, "B": 1}
    if letter in items:
        return tuple([letter] + w[1:items[letter]])
    if letter == "F" and w[1] in ("131", "237", "263", "317", "318", "337") and len(w) > 2:
        return (letter, w[1], w[2])
    return (letter, w[1])


def apply_lines(control, lines):
    """Each line replaces the existing line of the same data set and number, or
    is added before the F 2 line; "-X n" removes that data set."""
    out = list(control)
    for line in lines:
        key = line_key(line)
        if key is None:
            raise ValueError("not a control line: %r" % line)
        found = [k for k, old in enumerate(out) if line_key(old) == key]
        if line.startswith("-"):
            out = [old for k, old in enumerate(out) if k not in found]
            continue
        if found:
            out[found[-1]] = line
            for k in reversed(found[:-1]):
                del out[k]
        else:
            at = next((k for k, old in enumerate(out) if line_key(old) == ("F", "2")), len(out))
            out.insert(at, line)
    return out


def unescape(line):
    """\\xHH in a row's line is that byte; \\n in a file's content a new line."""
    return re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), line).replace("\\n", "\n")


def apply_action(folder, action, default_folder):
    """Row lines that start with "!" change the case folder, not "control":
    !mkdir NAME (a directory where the run writes a file), !link NAME TARGET,
    !file NAME CONTENT, !from-default FILE NAME (a file of the case's default
    run, as a restart)."""
    w = action[1:].split(None, 2)
    path = os.path.join(folder, w[1])
    if w[0] in ("mkdir", "link", "file") and os.path.lexists(path):
        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
    if w[0] == "mkdir":
        os.mkdir(path)
    elif w[0] == "link":
        os.symlink(w[2], path)
    elif w[0] == "file":
        with open(path, "w", encoding="latin-1") as f:
            f.write(file_action_text(w[2]))
    elif w[0] == "from-default":
        if not default_folder:
            raise ValueError("no default run to take %s from" % w[1])
        shutil.copy(os.path.join(default_folder, w[1]), os.path.join(folder, w[2]))
    else:
        raise ValueError("unknown action %r" % action)


def parse_case(case):
    parts = case.split("+")
    if parts[0] not in BASES:
        raise ValueError("unknown case %r" % parts[0])
    for m in parts[1:]:
        if m not in MODIFIERS:
            raise ValueError("unknown modifier %r" % m)
    return parts[0], parts[1:]


def is_sediment(control):
    for line in control:
        w = line.split()
        if len(w) >= 3 and w[0] == "F" and w[1] == "2" and "S" in w[2]:
            return True
    return False


def with_grid_letter(control):
    """The run sequence with letter H (write "unstruc") after its last job, so
    that the judge finds the cells and faces the flow result's fluxes belong
    to. A sequence that has H last, or nine letters already (the most that
    run), stays as it is; letters after X are not run, so H goes before X."""
    out = []
    for line in control:
        m = re.match(r"^(\s*F\s+2\s+)([A-Z]+)(.*)$", line, re.S)
        if m and line_key(line) == ("F", "2"):
            letters = m.group(2)
            run = letters.split("X")[0]
            if run and not run.endswith("H") and len(run) < 9:
                letters = run + "H" + letters[len(run):]
            line = m.group(1) + letters + m.group(3)
        out.append(line)
    return out


def make_case(folder, case, lines, iterations, default_folder=None, generated=False):
    base, mods = parse_case(case)
    actions = [l for l in lines if l.startswith("!")]
    lines = [unescape(l) for l in lines if not l.startswith("!")]
    shutil.copytree(BASES[base], folder)
    for name in os.listdir(folder):
        if name.startswith("README"):
            os.remove(os.path.join(folder, name))
    path = os.path.join(folder, "control")
    with open(path, encoding="latin-1") as f:
        control = [l.rstrip("\n") for l in f if l.strip()]
    for m in mods:
        # A modifier gives the control lines it sets, or a function of the
        # control (one that renumbers the grid maps the lines that name points).
        made = MODIFIERS[m](folder)
        control = made(control) if callable(made) else apply_lines(control, made)
    control = apply_lines(control, lines)
    given = {line_key(l) for l in lines}
    # One thread a run: the sweep runs many cases at once.
    if ("F", "206") not in given:
        control = apply_lines(control, ["F 206 1"])
    # The channel converges in about 1,400 outer iterations; 3,000 leave room
    # for an option that converges more slowly and cut the ones that never do
    # (2,000 for the generated rows, so that the sweep ends in an afternoon:
    # a slower option there ends "did not converge", which is judged too).
    if iterations:
        k1 = next((l for l in control if line_key(l) == ("K", "1")), "K 1 3000 3000").split()
        control = apply_lines(control, ["K 1 %s %s" % (iterations, k1[3] if len(k1) > 3 else iterations)])
    elif base in ("channel", "trap", "bank", "basin") and ("K", "1") not in given and not any(
            m.startswith("transient") for m in mods):
        k1 = next((l for l in control if line_key(l) == ("K", "1")), None)
        most = 2000 if generated else 3000
        if k1 and int(k1.split()[2]) > most:
            control = apply_lines(control, ["K 1 %d %s" % (most, k1.split()[3])])
    control = with_grid_letter(control)
    # A run with a time step writes its results at regular times (P 10): the
    # judge weighs its water from them. A row that sets its own output
    # intervals keeps them.
    interval = output_interval(control)
    if interval and not given & {("P", "10"), ("P", "15")}:
        control = apply_lines(control, ["P 10 %d" % interval])
    if is_sediment(control):
        # Every sediment run is judged on its continuity table: F 1 J prints
        # it, unless the row sets F 1 itself (D and E print it too).
        if ("F", "1") not in given:
            control = apply_lines(control, ["F 1 J"])
        # The grid's own bed levels at the end: a numbered "koosurf" (F 329 value 15 = 6).
        flags = next((l for l in control if line_key(l) == ("F", "329")), "F 329 1 1").split()[2:]
        flags += ["0"] * (15 - len(flags))
        if flags[14] == "0":
            flags[14] = "6"
            control = apply_lines(control, ["F 329 " + " ".join(flags)])
    with open(path, "w", encoding="latin-1") as f:
        f.write("\n".join(control) + "\n")
    for action in actions:
        apply_action(folder, action, default_folder)
    return control


# ----------------------------------------------------------------------------
# What a finished run leaves.

def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except OSError:
        return ""


def result_name(folder):
    """The flow result a run ends with: "result.end", else the last numbered
    "result.NNNN" (P 10, P 15), else "result.csh" (F 257 2 writes every result
    under that name), else the binary "resultb" (F 48 15)."""
    if os.path.exists(os.path.join(folder, "result.end")):
        return "result.end"
    # Four digits at least: a series past 9999 files grows a fifth.
    numbered = [f for f in os.listdir(folder) if re.fullmatch(r"result\.\d{4,}", f)]
    if numbered:
        return max(numbered, key=lambda f: int(f[7:]))
    if os.path.exists(os.path.join(folder, "result.csh")):
        return "result.csh"
    return "resultb" if os.path.exists(os.path.join(folder, "resultb")) else "result.end"


def flow_vtk_name(folder):
    """The 3-D ParaView file a run ends with: "ParaView3U.vtk", else the last of
    the numbered series "paru3_NNNNN.vtk" that P 10 and P 15 write in its place
    (their last file is the end state); None without either."""
    if os.path.exists(os.path.join(folder, "ParaView3U.vtk")):
        return "ParaView3U.vtk"
    numbered = [f for f in os.listdir(folder) if re.fullmatch(r"paru3_\d+\.vtk", f)]
    return max(numbered, key=lambda f: int(f[6:-4])) if numbered else None


def result_cells(folder):
    """Velocity u of each cell record of the flow result, whether every number
    in it reads as a finite number (the first one that does not), and whether
    there is one."""
    r = read_result(folder)
    return r["u"], r["bad"] is None, r["bad"], r["exists"]



# ----------------------------------------------------------------------------
# The judge's own discharge: the solved face fluxes of the flow result summed
# over the faces of each cross-section, on the grid the run wrote ("unstruc",
# letter H, which the sweep adds to every case's run sequence).

# The grid file a run writes: "unstruc", "unstruc.dry" where the grid was
# written dry, and the debug copy "unstruc.dbg" that F 257 2 and above write
# instead of "unstruc".
GRID_FILE_NAMES = ("unstruc", "unstruc.dry", "unstruc.dbg")


def grid_file_version(folder):
    """The version on the first line of the grid file "unstruc" ("unstruc.dry",
    or the debug copy "unstruc.dbg" F 257 2 and above write in its place); None
    when there is none or its first line does not read."""
    for name in GRID_FILE_NAMES:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            try:
                return int(read_text(path).split("\n", 1)[0].split()[0])
            except (ValueError, IndexError):
                return None
    return None


def read_grid_file(folder, path=None):
    """Cells (east and west face, cell above), faces, blocks, face pairs and the
    bottom cell of each column of the grid file "unstruc" ("unstruc.dry",
    "unstruc.dbg") of versions 2 and 3, or of the file at `path` (also a
    numbered copy "unstruc.N" of version 1 without listed cells); None when
    there is none or it holds no cell topology (version 4), or cannot be
    read."""
    if path is None:
        for name in GRID_FILE_NAMES:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                break
        else:
            return None
    elif not os.path.isfile(path):
        return None
    lines = read_text(path).split("\n")
    try:
        head = [int(v) for v in lines[0].split()]
        version, ncells, nfaces, nblocks, nconn, npairs = head[:6]
        npoints = head[7]
        # A version-1 copy has the rows of version 2 without the grid sizes:
        # they fill the file's end, unless listed cells follow them.
        if version not in (1, 2, 3) or (version == 1 and head[6] != 0):
            return None
        points = [None] + [tuple(float(v) for v in lines[1 + p].split()[:3]) for p in range(npoints)]
        at = 1 + npoints
        cells = [None] + [[int(v) for v in lines[at + c].split()] for c in range(ncells)]
        at += ncells
        faces = [None] + [[int(v) for v in lines[at + s].split()] for s in range(nfaces)]
        at += nfaces
        blocks = [None] + [[float(v) for v in lines[at + b].split()] for b in range(nblocks)]
        at += nblocks + nconn
        pairs = [tuple(int(v) for v in lines[at + p].split()[:2]) for p in range(npairs)]
        at += npairs
        # Nine discharge groups (a line of counts, the faces, the points), ten scalar sources.
        for _ in range(9):
            w = lines[at].split()
            at += 2 + int(w[6])
        at += 10
        columns = {}
        if version in (1, 2):
            rows = head[8] + 1 if version == 2 else len([l for l in lines[at:] if l.strip()])
            for i in range(1, rows + 1):
                for j, v in enumerate(lines[at + i - 1].split(), 1):
                    columns[(i, j)] = int(v)
        else:
            for b in blocks[1:]:
                if b[0] < 1 or b[2] < 1:
                    continue  # a block off the structured arrays (the depth-averaged copy) has no lines here
                for i in range(int(b[0]) - 1, int(b[1]) + 1):
                    for j in range(int(b[2]) - 1, int(b[3]) + 1):
                        columns[(i, j)] = int(lines[at].split()[0])
                        at += 1
    except (ValueError, IndexError):
        return None
    if any(len(c) < 20 for c in cells[1:]) or any(len(f) < 6 for f in faces[1:]):
        return None
    return {"cells": cells, "faces": faces, "blocks": blocks, "pairs": pairs, "columns": columns,
            "points": points, "counts": (ncells, nfaces)}


HEADER_WORDS = {"seconds", "Results,", "iter", "=", "Residuals:", "Roughness", ":"}


def read_result(folder):
    """The flow result's records: its "U" counts, the cells' u and the faces'
    fluxes, and the first token that is not a finite number (None when every
    number reads). A text result only; None for a binary one or none."""
    name = result_name(folder)
    path = os.path.join(folder, name)
    out = {"name": name, "exists": os.path.isfile(path), "u": {}, "flux": {}, "counts": None, "bad": None,
           "cells": {}}
    if not out["exists"] or name == "resultb":
        return out
    text = read_text(path)
    for n, line in enumerate(text.splitlines(), 1):
        w = line.split()
        if n <= 4:
            # The header: the time (before "seconds"; the title before it is
            # free text), the iteration, the residuals and the roughness are
            # numbers too.
            values = w[-2:-1] if n == 1 else [v for v in w if v not in HEADER_WORDS]
            for v in values:
                if (not NUMBER.match(v) or not math.isfinite(float(v))) and out["bad"] is None:
                    out["bad"] = "line %d: %r" % (n, v)
            continue
        if not w or w[0] not in ("C", "F", "U"):
            continue
        for v in w[1:]:
            if not NUMBER.match(v) or not math.isfinite(float(v)):
                if out["bad"] is None:
                    out["bad"] = "line %d: %r" % (n, v)
        try:
            if w[0] == "U":
                out["counts"] = (int(w[2]), int(w[3]))
            elif w[0] == "C":
                out["u"][int(w[1])] = float(w[2])
                # u, v, w, k, epsilon and the pressure of the cell.
                out["cells"][int(w[1])] = tuple(float(v) for v in w[2:8])
            else:
                out["flux"][int(w[1])] = float(w[2])
        except (ValueError, IndexError):
            if out["bad"] is None:
                out["bad"] = "line %d: %r" % (n, line[:60])
    return out


def face_sections(grid, flux):
    """The discharge (m3/s, the fluxes are kg/s) through each grid line i
    across the water blocks: the east faces of the cells of the columns at i,
    summed over every block that reaches across line i; a block's end line
    counts only its faces joined to another block, and a joined pair of faces
    counts once."""
    cells, blocks, columns = grid["cells"], grid["blocks"], grid["columns"]
    partner = {}
    for a, b in grid["pairs"]:
        partner[a], partner[b] = b, a
    lines = {}
    for b in blocks[1:]:
        ifirst, ilast, jfirst, jlast = int(b[0]), int(b[1]), int(b[2]), int(b[3])
        level, aux = int(b[4]), int(b[16])
        if aux != 0 or level != 0:
            continue  # the depth-averaged copy, a multigrid level
        for i in range(ifirst - 1, ilast + 1):
            end = i in (ifirst - 1, ilast)
            column = ifirst if i == ifirst - 1 else i
            side = 11 if i == ifirst - 1 else 9  # west face, east face (file order of a cell line)
            faces = lines.setdefault(i, set())
            for j in range(jfirst, jlast + 1):
                c, seen = columns.get((column, j), 0), 0
                while 0 < c < len(cells) and seen < len(cells):
                    f = cells[c][side]
                    if f > 0 and (not end or f in partner):
                        if partner.get(f) not in faces:
                            faces.add(f)
                    c, seen = cells[c][19], seen + 1
    # A top cell beside a taller column (F 137) keeps its own face on that
    # side as a stand-in that names the middle of the cells beside it; the
    # faces of those cells name the top cell too and carry its water (the
    # stand-in carries their sum once more). Of two faces joining the same
    # two cells, the stand-in is the own face of the cell that several faces
    # join to the other cell's column.
    column_of = {}
    for (i, j), c in columns.items():
        seen = 0
        while 0 < c < len(cells) and seen < len(cells):
            column_of[c] = (i, j)
            c, seen = cells[c][19], seen + 1
    pair_faces, joins = {}, {}
    for f in range(1, len(grid["faces"])):
        a, b = grid["faces"][f][4], grid["faces"][f][5]
        if a > 0 and b > 0 and a in column_of and b in column_of and column_of[a] != column_of[b]:
            pair_faces.setdefault((min(a, b), max(a, b)), []).append(f)
            joins[(a, column_of[b])] = joins.get((a, column_of[b]), 0) + 1
            joins[(b, column_of[a])] = joins.get((b, column_of[a]), 0) + 1
    stand_ins = set()
    for (a, b), fs in pair_faces.items():
        if len(fs) < 2:
            continue
        for top, other in ((a, b), (b, a)):
            if joins.get((top, column_of[other]), 0) > 2:
                stand_ins.update(f for f in fs if f in cells[top][8:14])
    for faces in lines.values():
        faces.difference_update(stand_ins)
    out = {}
    for i, faces in lines.items():
        if faces:
            out[i] = sum(flux.get(f, 0.0) for f in faces) * 1e-3
    # A cell may have more than one neighbour on a side (F 137 keeps extra
    # face lists): every face whose two cells lie in columns either side of
    # the line crosses it, not only the east face of each cell.
    across = {}
    for b in blocks[1:]:
        if int(b[16]) != 0 or int(b[4]) != 0:
            continue
        for (i, j), c in columns.items():
            if int(b[0]) <= i <= int(b[1]) and int(b[2]) <= j <= int(b[3]):
                seen = 0
                while 0 < c < len(cells) and seen < len(cells):
                    across[c] = i
                    c, seen = cells[c][19], seen + 1
    for f in range(1, len(grid["faces"])):
        a, b = grid["faces"][f][4], grid["faces"][f][5]
        if f in stand_ins or a not in across or b not in across or across[a] == across[b]:
            continue
        for i in range(min(across[a], across[b]), max(across[a], across[b])):
            if i in out and f not in lines.get(i, ()):
                # A positive flux runs from the face's first cell to its second.
                out[i] += (flux.get(f, 0.0) if across[a] <= i else -flux.get(f, 0.0)) * 1e-3
    # A block that fills a hole of the main grid (the refined block of F 130)
    # carries the part of a section that crosses the hole: its faces count
    # where their two cells lie on either side of the grid line, which runs
    # on through the hole as the plane of its nearest face of the main grid.
    joined = joined_blocks(grid)
    if not joined:
        return out
    column_of = across  # the column line of every cell of the main grid
    fine_cells = [c for first, last, _, _ in joined for c in range(first, last + 1) if 0 < c < len(cells)]
    fine_faces = [f for _, _, first, last in joined for f in range(first, last + 1) if 0 < f < len(grid["faces"])]
    centre = {c: plan_centre(grid, cells[c][:8]) for c in fine_cells}
    for i, faces in lines.items():
        if i not in out:
            continue
        planes = section_planes(grid, faces, column_of, i)
        if not planes:
            continue
        downstream = {c: side_of(centre[c], planes) for c in fine_cells}
        extra = 0.0
        for f in fine_faces:
            if partner.get(f) in faces:
                continue  # the main grid's face of this joined pair is counted already
            a, b = grid["faces"][f][4], grid["faces"][f][5]
            if (a <= 0 or b <= 0) and f in partner:
                g = grid["faces"][partner[f]]
                far = g[4] if g[4] > 0 and g[4] not in (a, b) else g[5]
                a, b = (far, b) if a <= 0 else (a, far)
            sa = downstream.get(a, column_of[a] > i if a in column_of else None)
            sb = downstream.get(b, column_of[b] > i if b in column_of else None)
            if sa is None or sb is None or sa == sb:
                continue
            # A positive flux in the flow result runs from the face's first
            # cell to its second.
            extra += flux.get(f, 0.0) if sb else -flux.get(f, 0.0)
        out[i] += extra * 1e-3
    return out


def joined_blocks(grid):
    """(first cell, last cell, first face, last face) of each block of water
    beside the main grid that fills a hole of it, joined to it by face pairs
    (the refined block of F 130, level 2). A nested block (level 1) overlaps
    the main grid and a multigrid level copies it: their cells would count
    its water twice."""
    blocks = grid["blocks"]
    main = [(int(b[12]), int(b[13])) for b in blocks[1:] if int(b[16]) == 0 and int(b[4]) == 0]
    in_main = lambda f: any(lo <= f <= hi for lo, hi in main)
    out = []
    for b in blocks[1:]:
        if int(b[16]) != 0 or int(b[4]) != 2:
            continue
        first_face, last_face = int(b[12]), int(b[13])
        mine = lambda f: first_face <= f <= last_face
        if any((mine(f) and in_main(g)) or (mine(g) and in_main(f)) for f, g in grid["pairs"]):
            out.append((int(b[10]), int(b[11]), first_face, last_face))
    return out


def plan_centre(grid, corners):
    pts = [grid["points"][p] for p in corners if 0 < p < len(grid["points"])]
    if not pts:
        return (float("nan"), float("nan"))
    return (sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts))


def section_planes(grid, faces, column_of, i):
    """The faces of grid line i as vertical planes in plan: (midpoint, normal
    pointing downstream, away from the cells of columns up to i), one for
    the faces stacked at one place."""
    planes = {}
    for f in faces:
        face = grid["faces"][f]
        pts = [grid["points"][p] for p in face[:4] if 0 < p < len(grid["points"])]
        cell = next((c for c in face[4:6] if c in column_of), None)
        if len(pts) < 2 or cell is None:
            continue
        mid = (sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts))
        a, b = max(((p, q) for p in pts for q in pts),
                   key=lambda pq: (pq[0][0] - pq[1][0]) ** 2 + (pq[0][1] - pq[1][1]) ** 2)
        normal = (b[1] - a[1], a[0] - b[0])
        cx, cy = plan_centre(grid, grid["cells"][cell][:8])
        away = normal[0] * (mid[0] - cx) + normal[1] * (mid[1] - cy)
        if (away < 0) == (column_of[cell] <= i):
            normal = (-normal[0], -normal[1])
        if normal != (0.0, 0.0):
            planes[(round(mid[0], 6), round(mid[1], 6))] = (mid, normal)
    return list(planes.values())


def side_of(point, planes):
    """True when the point lies downstream of the plane of its nearest face."""
    mid, normal = min(planes, key=lambda pl: (pl[0][0] - point[0]) ** 2 + (pl[0][1] - point[1]) ** 2)
    return normal[0] * (point[0] - mid[0]) + normal[1] * (point[1] - mid[1]) > 0


def vtk_cells(path):
    """Corners of the cells of a 3-D VTK file, read by VTK."""
    from vtkmodules.vtkIOLegacy import vtkDataSetReader
    from vtkmodules.vtkCommonCore import vtkOutputWindow, vtkStringOutputWindow
    vtkOutputWindow.SetInstance(vtkStringOutputWindow())
    reader = vtkDataSetReader()
    reader.SetFileName(path)
    reader.Update()
    data = reader.GetOutput()
    cells = []
    if data is None:
        return cells
    for c in range(data.GetNumberOfCells()):
        ids = data.GetCell(c).GetPointIds()
        cells.append([data.GetPoint(ids.GetId(k)) for k in range(ids.GetNumberOfIds())])
    return cells


def hexa_volume(corners):
    """Volume of a hexahedron in VTK's corner order, as the VTK check computes it."""
    if os.path.dirname(VTK_CHECK) not in sys.path:
        sys.path.insert(0, os.path.dirname(VTK_CHECK))
    from vtk_check import signed_volume
    return signed_volume(corners)


def flow_figures(folder, grid=None):
    """Cross-section discharges (by the cell centres' x), and the columns'
    depth and surface slope, from the 3-D ParaView file and the flow result.
    The file holds block 1: the cells of a block that fills a hole of it
    (the grid file's joined blocks) add to the sections they reach across."""
    cells = vtk_cells(os.path.join(folder, flow_vtk_name(folder)))
    result = read_result(folder)
    u = result["u"]
    cells, u = turned_back(folder, cells, u)
    if not cells:
        return None
    sections, columns, steep = {}, {}, set()
    lowest = {}  # column -> (its lowest cell's bottom, the cell's number): the bed cell
    zmin, zmax = 1e300, -1e300
    uvol = 0.0
    for k, corners in enumerate(cells):
        if len(corners) != 8:
            continue
        xs = [p[0] for p in corners]
        zs = [p[2] for p in corners]
        zmin, zmax = min(zmin, min(zs)), max(zmax, max(zs))
        cx, cy = sum(xs) / 8, sum(p[1] for p in corners) / 8
        length = max(xs) - min(xs)
        volume = abs(hexa_volume(corners))
        if length <= 0:
            continue
        key = round(cx, 2)
        # u times the mean cross-section (volume over length) is the cell's
        # flux only where the cross-section does not change much along the
        # cell: a section through cells whose bottom rises more than 1 in 50
        # along x is not measured, nor the two sections either side of it.
        # There the cell velocities swing by 2-6 % from section to section
        # while the solved face fluxes carry the inflow to 0.7 % (the flume
        # with a 0.1 m bump, the scoured inlet of the wide flume, the
        # deposition wedge of two sizes: 1.5-2.6 % by this measure, 0.01-0.7 %
        # by the engine's fluxes after each flow solve; the basin's 0.9 m
        # step: 1.4 % two sections above it and 4.1 % two below, where the
        # engine's fluxes carry 1.000 of 1.000 m3/s in every section).
        bottom = sorted(corners[:4], key=lambda p: p[0])
        rise = abs((bottom[2][2] + bottom[3][2]) - (bottom[0][2] + bottom[1][2])) / 2 / length
        if rise > STEEP_SECTION:
            steep.add(key)
        sections[key] = sections.get(key, 0.0) + u.get(k + 1, 0.0) * volume / length
        uvol += u.get(k + 1, 0.0) * volume
        col = columns.setdefault((key, round(cy, 2)), [1e300, -1e300])
        col[0] = min(col[0], sum(zs[:4]) / 4)
        col[1] = max(col[1], sum(zs[4:]) / 4)
        lowest[(key, round(cy, 2))] = min(lowest.get((key, round(cy, 2)), (1e300, 0)), (sum(zs[:4]) / 4, k + 1))
    xs = sorted(sections)
    beside = {xs[k + d] for k, x in enumerate(xs) if x in steep for d in (-2, -1, 1, 2) if 0 <= k + d < len(xs)}
    # Where a block fills a hole of block 1 (the refined block of F 130) the
    # coarse cells beside the hole trade water with the fine cells along
    # their length, so a coarse cell's velocity at its centre does not carry
    # its share of the section there (on the channel with F 130 15 20 4 7 the
    # two bank rows' u times cross-section give 8.0 m3/s at x 77.5 m, while
    # the fine faces beside them carry 28.5 of the 40): the sections across
    # the hole are measured by the face fluxes of every block alone.
    hole = set()
    if grid:
        for first, last, _, _ in joined_blocks(grid):
            xs_hole = [grid["points"][p][0] for c in range(first, min(last, len(grid["cells"]) - 1) + 1)
                       for p in grid["cells"][c][:8] if 0 < p < len(grid["points"])]
            if xs_hole:
                low, high = min(xs_hole), max(xs_hole)
                hole.update(x for x in xs if low <= x <= high)
    sections = {x: q for x, q in sections.items() if x not in steep | hole and x not in beside} if u else {}
    x0, x1 = xs[0], xs[-1]
    mid = [(x, top - bot) for (x, _), (bot, top) in columns.items() if 0.3 <= (x - x0) / max(x1 - x0, 1e-9) <= 0.7]
    reach = [(x, top) for (x, _), (bot, top) in columns.items() if 0.2 <= (x - x0) / max(x1 - x0, 1e-9) <= 0.8]
    depth = sum(h for _, h in mid) / len(mid) if mid else float("nan")
    slope = float("nan")
    if len({x for x, _ in reach}) > 1:
        mx = sum(x for x, _ in reach) / len(reach)
        mz = sum(z for _, z in reach) / len(reach)
        sxx = sum((x - mx) ** 2 for x, _ in reach)
        slope = -sum((x - mx) * (z - mz) for x, z in reach) / sxx
    tops = [top for _, top in columns.values()]
    level = sum(top for (x, _), (bot, top) in columns.items()
                if 0.3 <= (x - x0) / max(x1 - x0, 1e-9) <= 0.7) / len(mid) if mid else float("nan")
    return {"sections": sections, "depth": depth, "slope": slope, "level": level, "zmin": zmin, "zmax": zmax,
            "top_min": min(tops), "top_max": max(tops), "uvol": uvol, "columns": columns,
            "bed_shear": {c: BED_SHEAR_PER_K * result["cells"][n][3] for c, (_, n) in lowest.items()
                          if len(result["cells"].get(n, ())) > 3}}


# The bed shear the program writes (letter m of G 24, "Bed_shear" of the
# plan files) is 300 k of a column's bed cell: the judge takes it from the
# flow result's k of the lowest cell of each column of the 3-D file.
BED_SHEAR_PER_K = 300.0
FLAT_BED = 1e-3            # m: a column whose bed bends less along x is flat (second difference)
SHEAR_SWING = 0.03         # the odd-even part of the bed shear of five flat columns, a share of their mean
SHEAR_FLOOR = 0.2          # ... or of this share of the run's median column, where that is more


def shear_swings(flow):
    """The odd-even swing of the bed shear along each row of columns (the
    same y), over every five neighbouring flat columns (each one's bed
    bending less than FLAT_BED against its two neighbours, equally spaced:
    the last column before a ramp, which stands 2 to 5 % off its neighbour
    by the resolved flow too (docs/flow.md), is not flat; the first and last
    column of the row left out: the inflow and outflow columns). Of the
    three second differences e1, e2, e3 of the five bed shears, where they
    alternate in sign, the least of them over 4: a saw-tooth of amplitude
    a gives -4a, +4a, -4a, whatever ramp or bend it rides on is taken off
    its least; a straight ramp gives 0, a smooth bend one sign, the turn from a rise to a fall (an S, where the flow
    contracts onto a bar) one change of sign: none of them a swing. As a
    share of the five columns' mean, or of a fifth of the run's median
    column where that is more: in an eddy or on a film over a bar, where
    the shear is a few hundredths of the reach's, a swing of a hundredth of
    a pascal is no share of the flow's (the sloping side bar on 20 levels:
    0.02 Pa in the eddy behind it, 10.8 % of the 0.19 Pa there, 1.4 % of a
    fifth of its median 7.5 Pa).
    [(share, x of the first, y, the five shears)], largest first."""
    shear, cols = flow.get("bed_shear") or {}, flow.get("columns") or {}
    ordered = sorted(shear.values())
    floor = SHEAR_FLOOR * ordered[len(ordered) // 2] if ordered else 0.0
    rows = {}
    for (x, y) in shear:
        rows.setdefault(y, []).append(x)
    out = []
    for y, xs in rows.items():
        xs = sorted(xs)
        # Each column's bed against its two neighbours (the row's ends have one).
        flat = {xs[k]: abs(cols[(xs[k - 1], y)][0] - 2 * cols[(xs[k], y)][0] + cols[(xs[k + 1], y)][0]) <= FLAT_BED
                and abs((xs[k + 1] - xs[k]) - (xs[k] - xs[k - 1])) <= 0.01 * (xs[k + 1] - xs[k])
                for k in range(1, len(xs) - 1)}
        xs = xs[1:-1]
        for n in range(len(xs) - 4):
            five = xs[n:n + 5]
            if not all(flat[x] for x in five):
                continue
            t = [shear[(x, y)] for x in five]
            mean = sum(t) / 5
            e = [t[k - 1] - 2 * t[k] + t[k + 1] for k in (1, 2, 3)]
            if e[0] * e[1] < 0 and e[1] * e[2] < 0 and max(mean, floor) > 0:
                out.append((min(abs(v) for v in e) / 4 / max(mean, floor), five[0], y, t))
    return sorted(out, reverse=True)


# The river shapes of issue 148 (scripts/sweep_wider.py): their rows are
# judged for an odd-even swing of the bed shear, with the bases.
RIVER_SHAPES = {"midbar", "slopedsidebar", "trapezoid", "narrowoutlet", "thinreach", "bedstep", "bedbump"}


def shear_judged(row, default, control):
    """Whether a row's bed shear is judged for an odd-even swing: a base run
    (judged by itself), a row on a river shape or with oned=, and a row
    whose plot files write the bed shear (letter m of G 24)."""
    if default is None or "oned" in row.notes:
        return True
    try:
        if set(parse_case(row.case)[1]) & RIVER_SHAPES:
            return True
    except ValueError:
        pass
    return any(line_key(l) and line_key(l)[:2] == ("G", "24") and "m" in l.split()[3:] for l in control)


def turned_back(folder, cells, u, result_text=None):
    """The cells' corners and velocities u of a case turned in plan (the
    file sweep_wider.TURNED_FILE holds the angle) turned back, so that the
    sections and the slope are measured along the unturned channel's x; the
    cells and u as they are for any other case. The velocities are those of
    `result_text` (the result of the cells' own time), else of the run's last
    result file: a run with a time step weighed output by output with the
    last one's velocities made 1,906 m3 by 59.5 s on the channel flowing
    north, where the same run flowing east closes within 17 m3."""
    path = os.path.join(folder, sweep_wider.TURNED_FILE)
    if not os.path.isfile(path):
        return cells, u
    a = -math.radians(float(read_text(path).split()[0]))
    c, s = math.cos(a), math.sin(a)
    cells = [[(c * p[0] - s * p[1], s * p[0] + c * p[1], p[2]) for p in corners] for corners in cells]
    if result_text is None:
        name = os.path.join(folder, result_name(folder))
        result_text = read_text(name) if os.path.isfile(name) else ""
    turned = {}
    for line in result_text.splitlines():
        w = line.split()
        if len(w) >= 4 and w[0] == "C":
            try:
                turned[int(w[1])] = c * float(w[2]) - s * float(w[3])
            except ValueError:
                pass
    return cells, {k: turned.get(k, v) for k, v in u.items()}


def control_values(control):
    v = {}
    for line in control:
        k = line_key(line)
        if k:
            v[k] = line.split()
    return v


def inflow_of(control):
    v = control_values(control)
    if ("F", "237", "1") in v:
        return float(v[("F", "237", "1")][3])
    if ("W", "1") in v and len(v[("W", "1")]) > 3:
        return float(v[("W", "1")][3])
    return float("nan")


# ----------------------------------------------------------------------------
# The judge's own one-dimensional flow of a reach: a standard-step backwater
# computation from the held outlet level upstream, over sections built from
# the case's own "koosurf" and "control" alone (no figure of the run).

ONED_TOLERANCE = 0.03      # depth and slope of the run against the step computation's
LOG_SLOPE = 2.5            # 1 / kappa (kappa 0.4) of the depth-mean rough log law
LOG_CONSTANT = 6.0         # U/u* = 2.5 ln(h/ks) + 6.0: the point law 2.5 ln(z/ks) + 8.5 averaged over the depth
LEAST_LOG_FACTOR = 1.0     # U/u* where a film lies within the roughness (h below ks e^-2)


def roughness_of(control):
    """The bed's ks (m) of F 16, the walls' too: a negative value takes it
    from the Strickler value of W 1, (26 / W1)^6; at least 1e-5."""
    v = control_values(control)
    ks = float(v.get(("F", "16"), ["F", "16", "-2"])[2])
    if ks <= 0:
        w = v.get(("W", "1"))
        strickler = float(w[2]) if w and len(w) > 2 else 50.0
        ks = (26.0 / strickler) ** 6
    return max(ks, 1e-5)


def unturned_points(folder, koosurf):
    """The grid points {(i, j): (x, y, bed, start level)} of "koosurf", a
    turned case's (sweep_wider.TURNED_FILE) turned back as turned_back()
    turns the cells."""
    path = os.path.join(folder, sweep_wider.TURNED_FILE) if folder else ""
    c, s = 1.0, 0.0
    if path and os.path.isfile(path):
        a = -math.radians(float(read_text(path).split()[0]))
        c, s = math.cos(a), math.sin(a)
    return {(int(r[0]), int(r[1])): (c * r[2] - s * r[3], s * r[2] + c * r[3], r[4], r[5]) for r in koosurf}


def reach_columns(points):
    """The grid's columns, one between point lines i-1, i and j-1, j, named
    (i, j) as the engine names a column by its corner of highest index:
    {(i, j): (x, y, width across, bed)}, the centre and the bed the mean of
    the four corners, the width the mean length of its two j-segments."""
    cols = {}
    for (i, j), p in points.items():
        corners = [points.get(k) for k in ((i - 1, j - 1), (i - 1, j), (i, j - 1), (i, j))]
        if i < 2 or j < 2 or None in corners:
            continue
        a, b, c, d = corners
        width = (math.hypot(b[0] - a[0], b[1] - a[1]) + math.hypot(d[0] - c[0], d[1] - c[1])) / 2
        cols[(i, j)] = (sum(q[0] for q in corners) / 4, sum(q[1] for q in corners) / 4, width,
                        sum(q[2] for q in corners) / 4)
    return cols


def log_factor(length, ks):
    """U/u* of the depth-mean rough log law over `length` (the depth above a
    bed, the width beside a wall)."""
    return max(LOG_SLOPE * math.log(length / ks) + LOG_CONSTANT, LEAST_LOG_FACTOR)


def strip_conveyance(strips, z, ks):
    """The sections' conveyance K (Q = K sqrt(Sf)), area and sum of K^3/A^2
    (for the energy coefficient) at level z. Each wet strip (a column's
    j-segment, dry where the level stands at or below its bed) carries the
    depth-mean rough log law, U = u* (2.5 ln(h/ks) + 6.0); where the strip
    ends at a side wall, or beside a dry strip the grid leaves as a wall,
    the wall (as rough as the bed, F 15 0) takes the bed's shear over its
    wetted height: g h b S = (U / c)^2 (b + walls h)."""
    wet = [z - bed > 0 for _, bed in strips]
    conv = area = cubes = 0.0
    for n, (b, bed) in enumerate(strips):
        if not wet[n]:
            continue
        h = z - bed
        walls = (n == 0 or not wet[n - 1]) + (n == len(strips) - 1 or not wet[n + 1])
        a = b * h
        k = a * math.sqrt(9.81 * a / (b / log_factor(h, ks) ** 2 + walls * h / log_factor(b, ks) ** 2))
        conv += k
        area += a
        cubes += k ** 3 / a ** 2
    return conv, area, cubes


def step_energy(strips, z, q, ks):
    """(friction slope, energy head, velocity head) of a section at level z."""
    conv, area, cubes = strip_conveyance(strips, z, ks)
    if conv <= 0:
        return math.inf, math.inf, math.inf
    alpha = cubes * area ** 2 / conv ** 3
    velocity_head = alpha * (q / area) ** 2 / (2 * 9.81)
    return (q / conv) ** 2, z + velocity_head, velocity_head


def step_profile(sections, q, ks, level, losses=(0.0, 0.0)):
    """The levels of a standard-step computation from the last section (held
    at `level`) upstream: sections [(x, strips)] in the flow's order, strips
    [(width, bed)] across; the energy head of each section is the next's plus
    the mean of their friction slopes over the distance, plus, with `losses`
    (contraction, expansion), that coefficient times the change of the
    velocity head between them (contraction where the velocity head grows
    downstream, expansion where it falls). Of two levels the subcritical one;
    where none closes the balance (critical flow) the level of least energy.
    [(x, level)] in the sections' order."""
    contraction, expansion = losses
    out = [(sections[-1][0], level)]
    sf, head, below = step_energy(sections[-1][1], level, q, ks)
    for x, strips in reversed(sections[:-1]):
        dx = abs(out[-1][0] - x)
        low = min(bed for _, bed in strips)
        target = head + dx * sf / 2

        def miss(z):
            f, e, v = step_energy(strips, z, q, ks)
            loss = (contraction if below > v else expansion) * abs(below - v) if math.isfinite(v) else 0.0
            return e - dx * f / 2 - loss - target
        # From above, down the depth geometrically, to the first level that
        # falls short: the highest root lies between it and the one before.
        hi = max(out[-1][1], low) + 1.0 + dx * sf
        while miss(hi) < 0:
            hi += 1.0 + (hi - low)
        z, best = hi, (miss(hi), hi)
        lo = None
        for _ in range(400):
            z = low + (z - low) * 0.97
            m = miss(z)
            if m > best[0]:
                # Past the least energy without closing: the section chokes
                # the flow; below lies only the shooting branch.
                break
            best = (m, z)
            if m <= 0:
                lo = z
                break
            hi = z
        if lo is None:
            z = best[1]
        else:
            for _ in range(60):
                mid = (lo + hi) / 2
                if miss(mid) <= 0:
                    lo = mid
                else:
                    hi = mid
            z = (lo + hi) / 2
        out.append((x, z))
        sf, head, below = step_energy(strips, z, q, ks)
    return out[::-1]


def oned_reach(folder, control, koosurf, flow=None, stretch=None, losses=(0.0, 0.0)):
    """The step computation of a case's reach: {"levels": {column line i:
    level}, "columns": reach_columns, "x": {i: x}}, or a reason it cannot be
    made. The discharge of F 237 and ks of F 16; the start at the reference
    column of F 91, whose level the engine holds at the level its top had at
    the start (the mean of its corners' start levels); without F 91 the
    run's own mean level of its last column line (the datum then floats
    with the run). With a stretch (x0, x1) only the column lines within it
    are stepped, from the run's own mean level of the last of them: the
    losses where the flow contracts and widens again beyond the stretch
    (the ends of a bar), which the step computation leaves out, stay out.
    `losses`: the coefficients (contraction, expansion) of step_profile."""
    q = inflow_of(control)
    if not (math.isfinite(q) and q > 0):
        return "no discharge (F 237) to step with"
    v = control_values(control)
    own_roughness = v.get(("F", "90"), ["F", "90", "0"])[2:3] != ["0"]
    if own_roughness or (folder and os.path.isfile(os.path.join(folder, "bedrough"))):
        return "a bed roughness of its own (F 90, \"bedrough\"): the step computation takes F 16's alone"
    points = unturned_points(folder, koosurf)
    cols = reach_columns(points)
    if not cols:
        return "no columns in koosurf"
    lines = sorted({i for i, _ in cols})
    xs = {i: sum(c[0] for (a, _), c in cols.items() if a == i) / sum(1 for a, _ in cols if a == i) for i in lines}

    def run_level(i):
        tops = [top for (x, _), (_, top) in (flow or {}).get("columns", {}).items() if abs(x - xs[i]) < 0.05]
        return sum(tops) / len(tops) if tops else None

    ref = v.get(("F", "91"))
    if stretch:
        lines = [i for i in lines if stretch[0] - 1e-6 <= xs[i] <= stretch[1] + 1e-6]
        if len(lines) < 2:
            return "fewer than two column lines within x %g..%g m" % stretch
        last = lines[-1]
        level = run_level(last)
        if level is None:
            return "no column of the run on the line at x %g m to start from" % xs[last]
    elif ref and len(ref) > 3 and (int(ref[2]), int(ref[3])) in cols:
        last = int(ref[2])
        corners = [points[(a, b)] for a in (last - 1, last) for b in (int(ref[3]) - 1, int(ref[3]))]
        level = sum(p[3] for p in corners) / 4
    else:
        last = lines[-1]
        level = run_level(last)
        if level is None:
            return "no reference column (F 91) and no level of the run's last column line"
    lines = [i for i in lines if i <= last]
    sections = [(xs[i], [(cols[(i, j)][2], cols[(i, j)][3]) for j in sorted(b for a, b in cols if a == i)])
                for i in lines]
    profile = step_profile(sections, q, roughness_of(control), level, losses)
    return {"levels": {i: z for i, (_, z) in zip(lines, profile)}, "columns": cols, "x": xs}


ONED_NOTE_TOLERANCE = 0.005  # the step computation's figures against those the row's oned= states


def span_text(low, high):
    """A figure, or the two ends of a range of them."""
    return "%.6g" % low if low == high else "%.6g..%.6g" % (low, high)


# The coefficients of the contraction and expansion losses (times the change
# of the velocity head between two sections) that one-dimensional river
# models take for transitions without loss, gradual ones and abrupt ones:
# where a bar, a step or a narrowed outlet changes the section, the step
# computation is made with the two kinds the row names (gradual to abrupt
# unless it names others: a smooth bump whose flow does not separate lies
# between none and gradual), and a run must lie between them (a coefficient
# fitted to the run would judge nothing).
TRANSITION_LOSSES = {"none": (0.0, 0.0), "gradual": (0.1, 0.3), "abrupt": (0.6, 0.8)}


def oned_note(note):
    """A note oned= read: (stretch, {measure: the step computation's figure
    the row states, or None}, losses). Its parts, separated by ",":
    "X0..X1" the stretch (m along the unturned reach; none for the whole
    reach), "depth D" and "slope S" the measures judged with the step
    computation's figure for each, "losses" the reach stepped with the
    gradual and with the abrupt transitions' losses (TRANSITION_LOSSES;
    "losses none..gradual" names two other kinds), its figures then "depth
    LO..HI" and "slope LO..HI", the two computations'. Without a measure
    named, both (a stretch: the slope). None when it does not read."""
    stretch, measures, losses = (), {}, ()
    for part in [p.strip() for p in note.split(",") if p.strip()]:
        m = re.fullmatch(r"([-+0-9.eE]+)\s*\.\.\s*([-+0-9.eE]+)", part)
        w = part.split()
        try:
            if m:
                stretch = tuple(sorted((float(m.group(1)), float(m.group(2)))))
            elif w[0] == "losses" and len(w) <= 2:
                losses = tuple(w[1].split("..")) if len(w) == 2 else ("gradual", "abrupt")
                if len(losses) != 2 or not all(k in TRANSITION_LOSSES for k in losses) or losses[0] == losses[1]:
                    return None
            elif len(w) in (1, 2) and w[0] in ("depth", "slope"):
                figure = None
                if len(w) == 2:
                    ends = w[1].split("..")
                    if len(ends) > 2:
                        return None
                    figure = tuple(sorted(float(e) for e in ends)) if len(ends) == 2 else float(w[1])
                measures[w[0]] = figure
            else:
                return None
        except ValueError:
            return None
    if not measures:
        measures = {"slope": None} if stretch else {"depth": None, "slope": None}
    if stretch and "depth" in measures:
        return None
    # A range for the reach with losses, one figure without.
    if any(f is not None and isinstance(f, tuple) != bool(losses) for f in measures.values()):
        return None
    return stretch, measures, losses


def oned_off_note(note):
    """A note oned_off= read: {measure: (LO, HI)}, the departures (%) from
    the step computation the row states, "slope LO..HI" or "depth LO..HI"
    separated by ","; None when it does not read."""
    out = {}
    for part in [p.strip() for p in note.split(",") if p.strip()]:
        m = re.fullmatch(r"(depth|slope)\s+([-+0-9.eE]+)\s*\.\.\s*([-+0-9.eE]+)", part)
        if not m or m.group(1) in out:
            return None
        try:
            out[m.group(1)] = tuple(sorted((float(m.group(2)), float(m.group(3)))))
        except ValueError:
            return None
    return out or None


def fit_slope(points):
    if len({round(x, 6) for x, _ in points}) < 2:
        return float("nan")
    mx = sum(x for x, _ in points) / len(points)
    mz = sum(z for _, z in points) / len(points)
    return -sum((x - mx) * (z - mz) for x, z in points) / sum((x - mx) ** 2 for x, _ in points)


def oned_figures(folder, control, koosurf, flow, note):
    """The run's depth and slope against the step computation's, over the
    run's columns that stand wet in the step computation too: {measure:
    (run, step, (x0, x1), the row's stated figure or None)} of the measures
    the note names, or a string saying why they cannot be had. The bare note (the whole reach
    stepped from the held outlet level) judges both, over the stretches
    flow_figures measures (0.3-0.7 of the columns' x range for the depth,
    0.2-0.8 for the slope); a stretch X0..X1, stepped from the run's own
    level at its end, the slope over it alone (its depth starts at the
    run's). With "losses" the step figure is the pair (least, greatest) of
    the computations with the two kinds of transitions' losses, over the
    columns wet in both."""
    read = oned_note(note)
    if read is None:
        return ("the row's oned=%s does not read (X0..X1, depth D, slope S; a stretch judges the slope; "
                "with losses [KIND..KIND of %s], depth LO..HI, slope LO..HI)" % (note, ", ".join(TRANSITION_LOSSES)))
    stretch, measures, losses = read
    reaches = []
    for pair in ([TRANSITION_LOSSES[k] for k in losses] if losses else [(0.0, 0.0)]):
        reach = oned_reach(folder, control, koosurf, flow, stretch, pair)
        if isinstance(reach, str):
            return reach
        reaches.append(reach)
    reach = reaches[0]
    if stretch:
        ranges = {"slope": stretch}
    else:
        x0, x1 = min(reach["x"].values()), max(reach["x"].values())
        ranges = {"depth": (x0 + 0.3 * (x1 - x0), x0 + 0.7 * (x1 - x0)),
                  "slope": (x0 + 0.2 * (x1 - x0), x0 + 0.8 * (x1 - x0))}
    ranges = {what: rng for what, rng in ranges.items() if what in measures}
    # Each column of the run (its centre, turned back) to the column of koosurf at its place.
    by_place = {(round(c[0], 1), round(c[1], 1)): key for key, c in reach["columns"].items()}
    matched = []
    for (x, y), (bot, top) in flow["columns"].items():
        key = by_place.get((round(x, 1), round(y, 1)))
        if key is None or key[0] not in reach["levels"]:
            continue
        bed = reach["columns"][key][3]
        levels = [r["levels"][key[0]] for r in reaches]
        if min(levels) > bed:
            matched.append((x, top - bot, top, [z - bed for z in levels], levels))
    out = {}
    for what, rng in ranges.items():
        inside = [m for m in matched if rng[0] - 1e-6 <= m[0] <= rng[1] + 1e-6]
        if not inside:
            return "no column of the run wet in the step computation within x %g..%g m" % rng
        if what == "depth":
            run = sum(m[1] for m in inside) / len(inside)
            steps = [sum(m[3][n] for m in inside) / len(inside) for n in range(len(reaches))]
        else:
            run = fit_slope([(m[0], m[2]) for m in inside])
            steps = [fit_slope([(m[0], m[4][n]) for m in inside]) for n in range(len(reaches))]
        out[what] = (run, (min(steps), max(steps)) if losses else steps[0], rng, measures[what])
    return out


def balance_figures(folder, control, koosurf):
    """The last continuity table's row 0 and the defect against the grid's own
    bed change (plan-view bed levels against the start levels of koosurf)."""
    log = read_text(os.path.join(folder, "zidido")).splitlines()
    rows, start, table_next, in_table, unreadable = [], 0.0, False, False, None
    for line in log:
        m = re.match(r"Suspended sediment at the start: (\S+) kg", line)
        if m:
            start = float(m.group(1))
        if table_next:
            w = line.split()
            if len(w) >= 10 and w[0] == "0":
                bad = [x for x in w[1:] if not NUMBER.match(x) or not math.isfinite(float(x))]
                if bad:
                    unreadable = unreadable or "%r in the row %s" % (bad[0], " ".join(w)[:90])
                    continue
                rows.append([float(x) for x in w[1:]])
        table_next = line.startswith("Size   Inflow (kg)")
        # Every size's row of every table reads as numbers too.
        if not table_next and re.match(r"^\s*\d+\s", line) and unreadable is None and in_table:
            w = line.split()
            bad = [x for x in w[1:] if not NUMBER.match(x) or not math.isfinite(float(x))]
            if bad:
                unreadable = "%r in the row %s" % (bad[0], " ".join(w)[:90])
        in_table = table_next or (in_table and re.match(r"^\s*\d+\s", line) is not None)
    if unreadable:
        return {"unreadable": unreadable}
    if not rows:
        return None
    last = rows[-1]
    inflow, outflow, suspended = last[0], last[1], last[2]
    printed = last[7]
    v = control_values(control)
    density = float(v.get(("F", "11"), ["F", "11", "2.65"])[2])
    solid = float(v.get(("F", "26"), ["F", "26", "0.6"])[2])
    through = max(abs(inflow), abs(outflow), 1e-12)
    out = {"printed": printed, "through": through, "grid": float("nan")}
    ends = sorted(n for n in os.listdir(folder) if re.match(r"koosurf\.\d+$", n))
    if ends and koosurf:
        end = {(r[0], r[1]): r[4] for r in read_koosurf(os.path.join(folder, ends[-1]))}
        nodes = {(r[0], r[1]): r for r in koosurf}
        # The numbered koosurf prints the bed to a micrometre; on a flume whose
        # bed moves a few tenths of a millimetre that rounding alone is 0.1 %
        # of the change. The grid file the run writes after its last step
        # holds the same bed points to every digit: each node whose printed
        # level its lowest grid point rounds to takes that point's level.
        grid = read_grid_file(folder)
        if grid:
            lowest = {}
            for point in grid["points"][1:]:
                key = (round(point[0], 5), round(point[1], 5))
                if key not in lowest or point[2] < lowest[key]:
                    lowest[key] = point[2]
            for key, r in nodes.items():
                z = lowest.get((round(r[2], 5), round(r[3], 5)))
                if key in end and z is not None and abs(z - end[key]) <= 5.1e-7:
                    end[key] = z
        if all(k in end for k in nodes):
            volume = 0.0
            for (i, j), r in nodes.items():
                q = [(i + a, j + b) for a, b in ((0, 0), (1, 0), (1, 1), (0, 1))]
                if not all(c in nodes for c in q):
                    continue
                p = [nodes[c] for c in q]
                # The quadrilateral's plan area (shoelace) times the mean change of its corners.
                area = plan_area([(r[2], r[3]) for r in p])
                volume += area * sum(end[c] - nodes[c][4] for c in q) / 4
            grid_mass = volume * density * solid * 1000.0
            defect = inflow - outflow - (suspended - start) - grid_mass
            out["grid"] = 100.0 * defect / max(through, abs(grid_mass))
            out["grid_mass"] = grid_mass
    return out


# ----------------------------------------------------------------------------
# The water balance of a run with a time step, measured from the files the
# run writes at its times (the sweep adds P 10 to such a run): the water the
# cells hold at each output against the time integral of the inflow of the
# row's own input ("timei" or control) minus the outflow its cells carry.

WATER_TOLERANCE = 0.01       # of the water that passed (a closed basin: of a tenth of the water it held)
WATER_OUTPUTS = 100          # numbered outputs a run with a time step writes at most


def time_step_of(control):
    """The time step (s) and the step count of a run with a time step and no
    sediment, else None: a sediment run's flow is solved for each of its
    steps, and its balance is the continuity table's."""
    if is_sediment(control):
        return None
    v = control_values(control)
    f33 = v.get(("F", "33"))
    if not f33 or len(f33) < 3:
        return None
    try:
        dt = float(f33[2])
        steps = int(v.get(("K", "1"), ["K", "1", "3000"])[2])
    except ValueError:
        return None
    return (dt, steps) if dt > 0 and steps > 0 else None


def output_interval(control):
    """P 10's interval for the water balance of a run with a time step: about
    WATER_OUTPUTS outputs over the run, at least every step."""
    ts = time_step_of(control)
    return None if ts is None else max(1, -(-ts[1] // WATER_OUTPUTS))


def inflow_series(folder, control):
    """The inflow of the row's input as a function of time: the first
    discharge group's series of "timei" (I, D and Q rows, linear between
    rows, held beyond them) where it gives one, else F 237 1 / W 1."""
    rows = []
    path = os.path.join(folder, "timei")
    if os.path.isfile(path):
        for line in read_text(path).splitlines():
            w = line.split()
            if len(w) >= 3 and w[0] in ("I", "D", "Q") and NUMBER.match(w[1]) and NUMBER.match(w[2]):
                rows.append((float(w[1]), float(w[2])))
    rows = sorted(dict(rows).items())
    if not rows or all(q <= 0 for _, q in rows):
        q0 = inflow_of(control)
        return lambda t: q0 if math.isfinite(q0) else 0.0

    def at(t):
        if t <= rows[0][0]:
            return rows[0][1]
        for (ta, qa), (tb, qb) in zip(rows, rows[1:]):
            if t <= tb:
                return qa + (qb - qa) * (t - ta) / (tb - ta) if tb > ta else qb
        return rows[-1][1]
    return at


def closed_series(folder):
    """True where "timei" gives no discharge (only levels, or nothing)."""
    path = os.path.join(folder, "timei")
    for line in (read_text(path) if os.path.isfile(path) else "").splitlines():
        w = line.split()
        if w and w[0] in ("I", "D", "Q", "J") and any(NUMBER.match(x) and float(x) != 0 for x in w[2:4]):
            return False
    return True


def paraview_cells(path):
    """Corners of the hexahedra of a legacy ASCII 3-D VTK file, in file order."""
    lines = read_text(path).split("\n")
    at = next(k for k, l in enumerate(lines) if l.startswith("POINTS "))
    count = int(lines[at].split()[1])
    values, k = [], at + 1
    while len(values) < 3 * count:
        values += [float(x) for x in lines[k].split()]
        k += 1
    points = [tuple(values[3 * n:3 * n + 3]) for n in range(count)]
    at = next(n for n in range(k, len(lines)) if lines[n].startswith("CELLS "))
    cells = []
    for l in lines[at + 1:at + 1 + int(lines[at].split()[1])]:
        w = [int(x) for x in l.split()]
        cells.append([points[p] for p in w[1:1 + w[0]]])
    return cells


def own_grid_sections(folder, fluxes):
    """The discharge through each grid line i of every output, each on the
    grid it was computed on: the numbered grid copies "unstruc.0", ... that
    a run with a time step writes with its outputs (F 101), the k-th with the
    k-th result; None unless there is one for every output and each holds
    the counts of its result's cells and faces."""
    copies = sorted((n for n in os.listdir(folder) if re.fullmatch(r"unstruc\.\d+", n)), key=lambda n: int(n[8:]))
    if len(copies) != len(fluxes):
        return None
    lines, known = [], {}
    for name, (counts, flux) in zip(copies, fluxes):
        path = os.path.join(folder, name)
        # The topology seldom changes from one output to the next: the
        # faces of a grid line are found once per distinct grid.
        with open(path, "rb") as f:
            text = f.read()
        head = text.split(b"\n", 1)[0].split()
        try:
            npoints = int(head[7])
        except (IndexError, ValueError):
            return None
        body = text.split(b"\n", 1 + npoints)[-1]
        key = hashlib.sha1(body).hexdigest()
        if key not in known:
            known[key] = read_grid_file(folder, path)
        if not known[key] or known[key]["counts"] != counts:
            return None
        lines.append(face_sections(known[key], flux))
    return lines


def water_balance(folder, control, column_levels=False, outlet_held=False):
    """The run's water, output by output: {"times", "held", "balance"
    (the water made (+) or lost (-) up to each output), "passed", "worst"
    (the output where it is largest), "outlet" (x of the measured section)}
    or {"error": WHY}; None where the run wrote fewer than two outputs.

    With `column_levels` a column holds the water of the level its top
    cell's pressure gives (that pressure over rho g, times the column's plan
    area) instead of its cells' volume: the column step of F 36 2 and 50
    keeps each column's level in that pressure and moves the grid points
    after it only every F 105 steps, by a share and by means of the columns
    around each point, so its grid lags the water (on the example channel
    filled from 60 m3/s, 143 m3 short after 10 s, 24 % of what had entered).
    The level is the pressure's above a datum common to every column, which
    cancels in the change from the first output.

    With `outlet_held` the last column line is a level the run holds (the
    downstream level of "timei": the column step fixes the pressure of those
    columns, so their cells keep no continuity, and the tracking variants'
    boundary rule sets their points): the water leaves the reach across the
    line before it. Where every output holds the cells and faces of the grid
    file "unstruc" the run ends with, or has its own numbered copy of the
    grid (F 101 in a run with a time step), that outflow is the sum of the
    solved face fluxes across the line (face_sections), the water held that
    of the columns upstream of it; else the velocities of the centres of the
    columns before it. (Those velocities are no outflow where the column's
    faces do not balance: with the tracking variants the column before the
    held outlet passed 242 m3 more in than out over the example channel's
    rising hydrograph, water the reach's common height gives back to the
    whole reach (15: the engine's books and these faces close). Its centres
    carry about the mean of its two face lines, 121 m3 more than the faces
    into the outlet column, and the momentum equations' own velocities of
    the result file 53 m3 more again: 174 m3 (1.7 %) in all.)"""
    ts = time_step_of(control)
    if ts is None:
        return None
    dt = ts[0]
    names = sorted((n for n in os.listdir(folder) if re.fullmatch(r"result\.\d{4,}", n)), key=lambda n: int(n[7:]))
    figures, fluxes = [], []
    for name in names:
        vtk = os.path.join(folder, "paru3_%05d.vtk" % int(name[7:]))
        if not os.path.isfile(vtk):
            return {"error": "%s has no 3-D file paru3_%05d.vtk of its time" % (name, int(name[7:]))}
        text = read_text(os.path.join(folder, name))
        head = text.split("\n", 1)[0].split()
        t = float(head[-2])
        u, pressure, flux, counts = {}, {}, {}, None
        for line in text.splitlines():
            if line.startswith("C "):
                w = line.split()
                u[int(w[1])] = float(w[2])
                if column_levels and len(w) > 7:
                    pressure[int(w[1])] = float(w[7])
            elif outlet_held and line.startswith("F "):
                w = line.split()
                flux[int(w[1])] = float(w[2])
            elif outlet_held and line.startswith("U "):
                w = line.split()
                counts = (int(w[2]), int(w[3])) if len(w) > 3 else None
        if outlet_held:
            fluxes.append((counts, flux))
        cells, u = turned_back(folder, paraview_cells(vtk), u, text)
        if len(cells) != len(u):
            return {"error": "%s holds %d cells, %s %d" % (os.path.basename(vtk), len(cells), name, len(u))}
        columns, tops = {}, {}
        for k, corners in enumerate(cells):
            xs = [p[0] for p in corners]
            length = max(xs) - min(xs)
            volume = abs(hexa_volume(corners))
            x = round(sum(xs) / len(xs), 2)
            c = columns.setdefault(x, [0.0, 0.0])
            c[0] += volume
            c[1] += u.get(k + 1, 0.0) * volume / length if length > 0 else 0.0
            if column_levels:
                plan = (x, round(sum(p[1] for p in corners) / len(corners), 2))
                z = sum(p[2] for p in corners) / len(corners)
                if plan not in tops or z > tops[plan][0]:
                    area = plan_area([(c[0], c[1]) for c in corners[:4]])
                    tops[plan] = (z, area * pressure.get(k + 1, float("nan")) / 9810.0)
        if column_levels:
            for c in columns.values():
                c[0] = 0.0
            for (x, _), (_, held_water) in tops.items():
                columns[x][0] += held_water
        figures.append((t, columns))
    if len(figures) < 2:
        return None
    # The outflow is measured through the last column line of cells (their
    # centres): the water held is that of the cells upstream of it and half
    # of the line's own. A closed reach (no discharge group, F 314 or F 237)
    # holds all its water and lets none out: the water swinging across a
    # line of cell centres is no outflow.
    outlet = max(x for _, columns in figures for x in columns)
    if outlet_held:
        outlet = max(x for _, columns in figures for x in columns if x < outlet)
    closed = not any((line_key(l) or ("",))[:2] in (("F", "314"), ("F", "237")) for l in control) and \
        closed_series(folder)
    if closed:
        outlet = math.inf
        # The start's water, from the levels and bed of "koosurf" at each
        # node (the plan quadrilaterals times their mean depth): the first
        # steps may make or lose water before the first output.
        start = read_koosurf(os.path.join(folder, "koosurf")) if os.path.isfile(os.path.join(folder, "koosurf")) else []
        nodes = {(r[0], r[1]): r for r in start if len(r) > 5}
        if nodes and len(nodes) == len(start):
            volume = 0.0
            for (i, j) in nodes:
                q = [nodes.get((i + a, j + b)) for a, b in ((0, 0), (1, 0), (1, 1), (0, 1))]
                if all(q):
                    area = plan_area([(r[2], r[3]) for r in q])
                    volume += area * sum(max(r[5] - r[4], 0.0) for r in q) / 4
            figures.insert(0, (0.0, {0.0: [volume, 0.0]}))
    held = [sum(v for x, (v, _) in columns.items() if x < outlet) + 0.5 * columns.get(outlet, (0.0, 0.0))[0]
            for _, columns in figures]
    out = [columns.get(outlet, (0.0, 0.0))[1] for _, columns in figures]
    outflow_by = "cells"
    grid = read_grid_file(folder) if outlet_held and not closed else None
    lines = None
    if grid and fluxes and all(c == grid["counts"] for c, _ in fluxes):
        lines = [face_sections(grid, flux) for _, flux in fluxes]
    elif outlet_held and not closed and fluxes:
        lines = own_grid_sections(folder, fluxes)
    if lines:
        if all(lines):
            line = max(lines[0])
            held = [sum(v for x, (v, _) in columns.items() if x <= outlet) for _, columns in figures]
            out = [ls.get(line, 0.0) for ls in lines]
            outflow_by = "faces"
    inflow = inflow_series(folder, control)
    times = [t for t, _ in figures]
    # The net water the faces brought (inflow minus outflow) from the first
    # output to each: each step carries its inflow and its outflow at its end
    # (the time the run gives its files), the outflow of a step between two
    # outputs linear between them. (Trapezoids between outputs a step apart
    # put half of each step's change of the outflow in the step before: as
    # the surge of the example channel reached its outlet, 45 m3 in 12 s.)
    net, passed_in, passed_out = [0.0], 0.0, 0.0
    for k in range(1, len(figures)):
        steps = max(0, int(round((times[k] - times[k - 1]) / dt)))
        step_in = sum(inflow(times[k - 1] + n * dt) * dt for n in range(1, steps + 1))
        step_out = sum((out[k - 1] + (out[k] - out[k - 1]) * n / steps) * dt for n in range(1, steps + 1))
        passed_in, passed_out = passed_in + step_in, passed_out + step_out
        net.append(passed_in - passed_out)
    # A free surface is built into the grid at its own intervals (every
    # F 105 outer iterations and the like): the cells of an output hold the
    # water of the time the grid was last built, which lies between the
    # output that first showed that grid and the one before it. The water
    # made or lost at an output is the least the faces' figures allow over
    # those times (0 where the bounds lie either side of it).
    gap = times[1] - times[0]
    first_net = [net[0] - gap * (inflow(times[0]) - out[0]), net[0]]
    balance = []
    for k in range(len(figures)):
        m = k
        while m > 0 and abs(held[m - 1] - held[k]) <= 1e-9 * max(abs(held[k]), 1.0):
            m -= 1
        ends = [net[m - 1], net[m]] if m > 0 else first_net
        d = [held[k] - held[0] - (b - a) for a in first_net for b in ends]
        balance.append(0.0 if min(d) <= 0.0 <= max(d) else min(d, key=abs))
    passed = max(abs(passed_in), abs(passed_out))
    worst = max(range(len(balance)), key=lambda k: abs(balance[k]))
    return {"times": times, "held": held, "outflow": out, "balance": balance, "passed": passed,
            "worst": worst, "outlet": outlet, "inflow": passed_in, "outflow_passed": passed_out, "closed": closed,
            "net": net, "first_net": first_net, "outflow_by": outflow_by}


VTK_VERDICTS = {}  # (name, digest) -> the reader's complaint, or ""


def check_vtk(folder, digest=None):
    """VTK's reader on every VTK file the run left: the names of those it
    complains about. With the run's digest, a file already read with the same
    content is not read again."""
    bad = []
    digest = digest or {}
    # A numbered series (one file an iteration or a step, P 15 writes
    # thousands) is read at its first, middle and last file: each file is one
    # start of VTK's reader, and a series is written by one writer.
    series = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".vtk"):
            series.setdefault(re.sub(r"\d+(?=\.vtk$)", "#", name), []).append(name)
    chosen = []
    for names in series.values():
        chosen += sorted({names[0], names[len(names) // 2], names[-1]})
    for name in sorted(chosen):
        if name.endswith(".vtk"):
            key = (name, digest.get(name))
            if key[1] is None or key not in VTK_VERDICTS:
                r = subprocess.run(["/usr/bin/python3", VTK_CHECK, os.path.join(folder, name)],
                                   capture_output=True, text=True)
                VTK_VERDICTS[key] = "" if r.returncode == 0 else (r.stdout.strip().splitlines() or ["?"])[0][:120]
            if VTK_VERDICTS[key]:
                bad.append("%s: %s" % (name, VTK_VERDICTS[key]))
    return bad


def output_digest(folder):
    """A digest of every file the run left except the log and the control file."""
    out = {}
    for name in sorted(os.listdir(folder)):
        if name in ("zidido", "control", "terminal.txt", "sweep-row.txt") or name.startswith("README"):
            continue
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = hashlib.sha1(f.read()).hexdigest()
    return out



# Round-off between two runs that compute the same: the last printed digit.
ROUNDOFF_ABS = 2e-6
ROUNDOFF_REL = 1e-6


def plan_area(points):
    """The plan area of a polygon given by its (x, y) corners in order (the
    shoelace formula)."""
    n = len(points)
    return 0.5 * abs(sum(points[m][0] * points[(m + 1) % n][1] - points[(m + 1) % n][0] * points[m][1]
                         for m in range(n)))


def file_action_text(content):
    """The text a row's "!file NAME CONTENT" writes."""
    return unescape(content) + "\n"


def first_difference(folder, base_folder, digest, base_digest, placed=()):
    """Where the files of a run differ from its base's beyond round-off: a
    file one of them lacks, a word or count that differs, or the first
    number further from the base's than ROUNDOFF_ABS plus ROUNDOFF_REL of
    it; None when every file agrees. A file the row placed in the case
    itself (placed: its "!file" names, as they stand after the run) is its
    input, not a result."""
    for name in sorted(set(digest) | set(base_digest)):
        if digest.get(name) == base_digest.get(name):
            continue
        if name in placed and name not in base_digest:
            continue
        if name not in digest:
            return "it lacks the base's %s" % name
        if name not in base_digest:
            return "it writes %s, which the base does not" % name
        with open(os.path.join(folder, name), "rb") as f:
            mine = f.read()
        with open(os.path.join(base_folder, name), "rb") as f:
            theirs = f.read()
        if b"\0" in mine[:4096] or b"\0" in theirs[:4096]:
            return "%s differs (a binary file)" % name
        a, b = mine.decode("latin-1").split(), theirs.decode("latin-1").split()
        if len(a) != len(b):
            return "%s holds %d words, the base's %d" % (name, len(a), len(b))
        for k, (x, y) in enumerate(zip(a, b)):
            if x == y:
                continue
            if not (NUMBER.match(x) and NUMBER.match(y)):
                return "%s: word %d is %r, the base's %r" % (name, k + 1, x[:30], y[:30])
            if abs(float(x) - float(y)) > ROUNDOFF_ABS + ROUNDOFF_REL * abs(float(y)):
                return "%s: word %d is %s, the base's %s" % (name, k + 1, x, y)
    return None

# ----------------------------------------------------------------------------
# Every quantity and every file of a result, measured by the judge itself.

GRAVITY_WATER = 1000.0 * 9.81   # Pa per m of water
SPEED_TOLERANCE = 0.10          # v and w against the base's, a share of the base's mean speed
UVOL_TOLERANCE = 0.02           # the cells' sum of u times volume against the base's
PLAN_TOLERANCE = 2.0            # a plan file's mean speed against the cells', a factor of the base's ratio
BED_TOLERANCE = 2e-6            # m: levels printed to 1e-6
# A token where a number stands that is not a finite number.
BROKEN = re.compile(r"^[-+]?(?:nan|inf(?:inity)?)(?:\(ind\))?$|^[-+]?\d*\.?\d*#[A-Za-z]+$|^\*{2,}$|"
                    r"^[-+]?\d+\.\d+\.\d+$", re.I)
# Files the case brought or the sweep wrote, and the log: judged elsewhere.
NOT_RESULTS = ("control", "zidido", "terminal.txt", "sweep-row.txt")
FILE_VERDICTS = {}  # (name, digest) -> the first broken token, or ""


def broken_token(path):
    """The first token of a text file where a number stands that is not a
    finite number ("nan", "-nan(ind)", "1.#INF", "***", "1.2.3"); "" when
    there is none or the file is binary."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return "unreadable"
    if b"\0" in data[:4096]:
        return ""
    for n, line in enumerate(data.decode("latin-1").splitlines(), 1):
        for w in line.split():
            if BROKEN.match(w):
                return "line %d: %r" % (n, w)
    return ""


def legacy_vtk(path):
    """The points, dimensions and first vector field of a legacy ASCII VTK
    file, as its lines stand (a point line dropped shows as a count that does
    not match); None when it is not such a file."""
    lines = read_text(path).split("\n")
    at = next((k for k, l in enumerate(lines) if l.startswith("POINTS ")), None)
    if at is None:
        return None
    dims = next((l.split()[1:] for l in lines[:at] if l.startswith("DIMENSIONS ")), [])
    count = int(lines[at].split()[1])
    end = next((k for k in range(at + 1, len(lines)) if lines[k] and lines[k][0].isalpha()), len(lines))
    points = []
    for l in lines[at + 1:end]:
        w = l.split()
        points += [tuple(float(v) for v in w[k:k + 3]) for k in range(0, len(w) - 2, 3)]
    vec = next((k for k, l in enumerate(lines) if l.startswith("VECTORS ")), None)
    vectors = []
    if vec is not None:
        for l in lines[vec + 1:vec + 1 + count]:
            w = l.split()
            if len(w) >= 3 and not w[0][0].isalpha():
                vectors.append(tuple(float(v) for v in w[:3]))
    size = 1
    for d in dims:
        size *= int(d)
    return {"count": count, "points": points, "size": size if dims else count, "vectors": vectors,
            "title": lines[1] if len(lines) > 1 else ""}


def series_file_fault(path, wide):
    """What is wrong with the points of one legacy ASCII VTK file of a
    series: a count its lines or dimensions do not match, a level outside
    `wide`; "" when nothing is, or the file is binary or holds no points."""
    with open(path, "rb") as f:
        head = f.read(256)
    if b"\0" in head or b"BINARY" in head.upper():
        return ""
    try:
        v = legacy_vtk(path)
    except (ValueError, IndexError) as e:
        return "points that do not read (%s)" % str(e)[:60]
    if v is None:
        return ""
    if not v["count"] == len(v["points"]) == v["size"]:
        return "%d points of %d lines, %d by its dimensions" % (v["count"], len(v["points"]), v["size"])
    zs = [p[2] for p in v["points"]]
    if zs and not all(wide[0] <= z <= wide[1] for z in zs):
        return "levels %.3f..%.3f m outside %.2f..%.2f" % (min(zs), max(zs), wide[0], wide[1])
    return ""


def end_bed(folder, s, koosurf):
    """The bed the run ends with, node by node ((x, y) -> level): the last
    numbered "koosurf" where the run wrote one (a sediment run), the start
    "koosurf" otherwise."""
    ends = sorted(n for n in os.listdir(folder) if re.fullmatch(r"koosurf\.\d+", n))
    rows = read_koosurf(os.path.join(folder, ends[-1])) if ends else koosurf
    return {(round(r[2], 4), round(r[3], 4)): r[4] for r in rows}


def series_of(names):
    """A numbered series ("pav2_00001.vtk", "koosurf.0003") as one name."""
    out = {}
    for n in names:
        m = re.fullmatch(r"(.*?)(\d{4,})(\.vtk)?", n)
        if m:
            out.setdefault(m.group(1) + "N" + (m.group(3) or ""), []).append(n)
    return out


def mean_speed(cells):
    speeds = [math.sqrt(c[0] ** 2 + c[1] ** 2) for c in cells.values() if len(c) >= 2]
    return sum(speeds) / len(speeds) if speeds else float("nan")


def plan_speed(plan):
    """The mean speed of a plan file's moving points (its edge points stand still)."""
    moving = [math.sqrt(a * a + b * b + c * c) for a, b, c in plan["vectors"]]
    moving = [v for v in moving if v > 0]
    return sum(moving) / len(moving) if moving else 0.0


def last_plan(folder, names):
    plans = sorted(n for n in names if re.fullmatch(r"pav2_\d+\.vtk", n))
    return (plans[-1], legacy_vtk(os.path.join(folder, plans[-1]))) if plans else (None, None)


GRID_BEDS = {}  # (folder, digest of the 3-D ParaView file) -> its bed


def grid_bed(folder, digest=None):
    """The grid's bed, position by position ((x, y) -> level): the lowest
    point of each plan position of the 3-D ParaView file where it holds a
    water column (a dry bank, the top of a bar has no bed cell to weigh)."""
    name = flow_vtk_name(folder)
    if not name:
        return {}
    key = (folder, (digest or {}).get(name))
    if key[1] is None or key not in GRID_BEDS:
        grid = legacy_vtk(os.path.join(folder, name))
        low, high = {}, {}
        for x, y, z in (grid or {}).get("points", []):
            k = (round(x, 4), round(y, 4))
            low[k] = min(z, low.get(k, z))
            high[k] = max(z, high.get(k, z))
        GRID_BEDS[key] = {k: v for k, v in low.items() if high[k] - v > 1e-3}
    return GRID_BEDS[key]


def non_erodible(folder, control, start):
    """The level no bed point may erode below, node by node ((x, y) ->
    level), as the sediment computation sets it: a "koomin" file of the case,
    else the last of F 41 (that far below the bed), F 375 (at most that far)
    and F 42 (a level, lowered to the bed where it lies above it), else ten
    metres below the bed. None where the case gives it otherwise ("koomink",
    a restart)."""
    if os.path.exists(os.path.join(folder, "koomink")):
        return None
    path = os.path.join(folder, "koomin")
    if os.path.exists(path):
        by_node = {}
        for line in read_text(path).splitlines():
            w = line.split()
            if len(w) >= 5 and w[0].isdigit() and w[1].isdigit() and NUMBER.match(w[4]):
                by_node[(int(w[0]), int(w[1]))] = float(w[4])
        return {(round(r[2], 4), round(r[3], 4)): min(by_node[(r[0], r[1])], r[4])
                for r in start if (r[0], r[1]) in by_node}
    last = None
    for line in control:
        k = line_key(line)
        if k in (("F", "41"), ("F", "42"), ("F", "375")) and len(line.split()) > 2 and NUMBER.match(line.split()[2]):
            last = (k[1], float(line.split()[2]))
    level = {}
    for r in start:
        bed = r[4]
        if last is None:
            level[(round(r[2], 4), round(r[3], 4))] = bed - 10.0
        elif last[0] == "42":
            level[(round(r[2], 4), round(r[3], 4))] = min(last[1], bed)
        else:
            level[(round(r[2], 4), round(r[3], 4))] = bed - last[1]
    return level


BED_SHARE = 1.5   # a node's bed change off the base's, a share of the base's largest change


def bed_against_base(row, s, default, control, koosurf):
    """The end bed point by point. A run without sediment leaves the bed it
    was given: its grid's bed is the start "koosurf"'s at every position the
    file gives, or the base's where the base's grid generation moved it the
    same way. A sediment run's end bed lies nowhere below the non-erodible
    level, and each node's change differs from the base's change there by
    no more than one and a half times the base's largest change (a row that
    runs no bed change, or doubles it, stays inside): a point dropped or
    raised alone keeps the bed's volume and the grid's agreement with the
    file, and shows only here. A row
    whose value moves the bed further by design names the most it expects and
    why: "bed=0.02 m: ...". A list of problems."""
    problems = []
    folder = s["folder"]
    allowed, problem = note_bound(row, "bed", "m")
    if problem:
        return [problem]
    start = {(round(r[2], 4), round(r[3], 4)): r[4] for r in koosurf}
    written = any(re.fullmatch(r"koosurf\.\d+", n) for n in os.listdir(folder))
    if not s.get("sediment") and not written:
        low = grid_bed(folder, s.get("digest"))
        base = grid_bed(default["folder"], default.get("digest")) if default and default.get("folder") and \
            not default.get("sediment") else {}
        off = []
        for k, z in low.items():
            if k in start and abs(z - start[k]) <= BED_TOLERANCE:
                continue
            if k in base and abs(z - base[k]) <= BED_TOLERANCE:
                continue
            if k in start or k in base:
                d = z - start[k] if k in start else z - base[k]
                off.append((abs(d), k, d))
        s["bed_off"] = max(off)[0] if off else 0.0
        if off and max(off)[0] > (allowed if allowed is not None else BED_TOLERANCE):
            worst = max(off)
            problems.append("the grid's bed at x %.2f y %.2f m stands %.6f m from the bed the run was given%s "
                            "(%d positions)" % (worst[1][0], worst[1][1], worst[2],
                                                " and the base's" if worst[1] in base else "", len(off)))
        return problems
    if not (s.get("sediment") and written):
        return problems
    end = end_bed(folder, s, koosurf)
    floor = non_erodible(folder, control, koosurf)
    if floor:
        below = [(floor[k] - z, k) for k, z in end.items() if k in floor and z < floor[k] - BED_TOLERANCE]
        if below:
            depth, k = max(below)
            problems.append("the end bed at x %.2f y %.2f m lies %.6f m below the non-erodible level (%d nodes)" % (
                k[0], k[1], depth, len(below)))
    if not (default and default.get("sediment") and default.get("folder") and default.get("koosurf")):
        return problems
    if not any(re.fullmatch(r"koosurf\.\d+", n) for n in os.listdir(default["folder"])):
        return problems
    bstart = {(round(r[2], 4), round(r[3], 4)): r[4] for r in default["koosurf"]}
    bend = end_bed(default["folder"], default, default["koosurf"])
    change = {k: bend[k] - bstart[k] for k in bend if k in bstart}
    largest = max((abs(v) for v in change.values()), default=0.0)
    off = [(abs((z - start[k]) - change[k]), k) for k, z in end.items() if k in start and k in change]
    s["bed_off"] = max(off)[0] / largest if off and largest > 0 else 0.0
    bound = allowed if allowed is not None else BED_SHARE * largest + BED_TOLERANCE
    if off and max(off)[0] > bound:
        d, k = max(off)
        problems.append("the end bed at x %.2f y %.2f m changed by %.4f m, the base's by %.4f: %.4f m apart, the "
                        "base's largest change %.4f m" % (k[0], k[1], end[k] - start[k], change[k], d, largest))
    return problems


def measured_everywhere(row, s, default, control, koosurf, extent):
    """The quantities and files judge() does not weigh itself: the cells' v,
    w, k, epsilon and pressure, the sum of their u, the grid's bed against the
    bed the run ends with, every file's numbers, the levels of every
    "koosurf", the plan files' geometry and values, the count of each
    numbered series. A list of problems."""
    problems = []
    folder = s["folder"]
    cells = s["result"].get("cells") or {}
    base_cells = (default or {}).get("result", {}).get("cells") or {}
    lo, hi = extent
    same_grid = bool(default) and s["result"]["counts"] is not None and \
        s["result"]["counts"] == default["result"]["counts"]
    if cells:
        full = [c for c in cells.values() if len(c) >= 6]
        if any(c[3] < 0 for c in full):
            problems.append("k below 0 in %d cells (least %.4g)" % (
                sum(c[3] < 0 for c in full), min(c[3] for c in full)))
        if any(c[4] < 0 for c in full):
            problems.append("epsilon below 0 in %d cells (least %.4g)" % (
                sum(c[4] < 0 for c in full), min(c[4] for c in full)))
        # The pressure is a head within the grid's water: a column of more
        # than the grid's vertical extent is no pressure of this flow.
        span = hi - lo
        if full and math.isfinite(span) and span < 1e6:
            p = max(abs(c[5]) for c in full)
            # A run stopped before its pressure became a flow's (a row that
            # caps the outer iterations) names the head it expects and why,
            # and needs a reason= for its depth and slope too.
            head, problem = note_bound(row, "pressure", "m")
            if problem:
                problems.append(problem)
            elif head is not None and "reason" not in row.notes:
                problems.append("the row's pressure=%s stands without a reason=" % row.notes["pressure"])
            allowed = GRAVITY_WATER * (head if head is not None and "reason" in row.notes else span)
            if p > allowed:
                problems.append("pressure %.4g Pa (%.1f m of water) in a grid %.2f m high%s" % (
                    p, p / GRAVITY_WATER, span, ", beyond the row's pressure=%s" % row.notes["pressure"].split(":")[0]
                    if head is not None else ""))
        if base_cells:
            scale = mean_speed(base_cells)
            top = max(math.sqrt(sum(x * x for x in c[:3])) for c in base_cells.values() if len(c) >= 3)
            fastest = max(math.sqrt(sum(x * x for x in c[:3])) for c in cells.values() if len(c) >= 3)
            if math.isfinite(scale) and scale > 0:
                if fastest > 3 * top + scale:
                    problems.append("a cell moves at %.4g m/s, the base's fastest at %.4g" % (fastest, top))
                # u cell by cell on the same grid, against the base's scaled
                # to the row's inflow: a profile turned over or water moved
                # across a section keeps every sum the sections weigh. A row
                # whose reason moves the depth, or names its sections, reshapes
                # the profile by design.
                q = inflow_of(control)
                qb = inflow_of(default["control"]) if default.get("control") else float("nan")
                share = q / qb if math.isfinite(q) and math.isfinite(qb) and qb > 0 else 1.0
                for k, name in ((0, "u"), (1, "v"), (2, "w")):
                    if k == 0 and (not same_grid or "sections" in row.notes):
                        continue
                    if same_grid:
                        f = share if k == 0 else 1.0
                        d = [cells[n][k] - f * base_cells[n][k] for n in cells if n in base_cells and
                             len(cells[n]) > k and len(base_cells[n]) > k]
                        rms = math.sqrt(sum(x * x for x in d) / len(d)) if d else 0.0
                        what = "from the base's cell by cell"
                    else:
                        mine = [c[k] for c in cells.values() if len(c) > k]
                        theirs = [c[k] for c in base_cells.values() if len(c) > k]
                        rms = math.sqrt(sum(x * x for x in mine) / len(mine)) - math.sqrt(
                            sum(x * x for x in theirs) / len(theirs))
                        what = "above the base's"
                    # A row whose value drives a cross flow names the most it
                    # expects and why: "crossflow=0.09 m/s: F 18 100 ...";
                    # one that reshapes the profile of u, "profile=...".
                    allowed = SPEED_TOLERANCE * scale
                    key = "crossflow" if k else "profile"
                    bound, problem = note_bound(row, key, "m/s")
                    if problem:
                        problems.append(problem)
                    elif bound is not None:
                        allowed = bound
                    if rms > allowed and "reason" not in row.notes:
                        problems.append("%s differs by %.4g m/s (root mean square) %s, the base's mean speed "
                                        "%.4g m/s" % (name, rms, what, scale))
    # The cells' u times their volume summed carries the inflow along the
    # whole length (the sections by the cell velocities, summed): against the
    # base's on the same grid, a u scaled where the face fluxes stay shows.
    flow, d = s.get("flow"), (default or {}).get("flow")
    if flow and d and same_grid and "sections" not in row.notes and d.get("uvol") and \
            (s.get("converged") or s.get("sediment") or s.get("converged") is None):
        # Against the base's per m3/s of inflow: a row may give another inflow.
        q, qb = inflow_of(control), inflow_of(default["control"]) if default.get("control") else float("nan")
        ratio = flow["uvol"] / d["uvol"] * (qb / q if math.isfinite(q) and math.isfinite(qb) and q > 0 else 1.0)
        if not abs(ratio - 1) <= UVOL_TOLERANCE:
            problems.append("the cells' u times their volume sums to %.4f of the base's (per m3/s of inflow)" % ratio)
    # The grid's bed (the lowest point of each position of the 3-D ParaView
    # file) is the bed the run says it ends with, its last "koosurf.NNNN" (a
    # sediment run). Without one the grid generation may lower a point's bed
    # by design (F 64 9 on the trapezoid lowers a bank point 0.29 m): the
    # plan file's levels are then held to the start bed's range alone.
    name = flow_vtk_name(folder)
    bed = end_bed(folder, s, koosurf)
    written = any(re.fullmatch(r"koosurf\.\d+", n) for n in os.listdir(folder))
    # F 99 above 1 regenerates the grid on the changed bed only every F 99
    # steps: between them the grid's bed lags the booked one by design (F 99
    # 2 on the short erosion flume ends 0.56 mm behind at the inlet).
    regrid = control_values(control).get(("F", "99"), ["F", "99", "1"])[2:3]
    if name and bed and written and regrid in (["1"], []):
        low = grid_bed(folder, s.get("digest"))
        if low:
            off = [(abs(low[k] - v), k) for k, v in bed.items() if k in low]
            if off and max(off)[0] > BED_TOLERANCE + 1e-6 * abs(max(off)[0]):
                worst = max(off)
                problems.append("the grid's bed at x %.2f y %.2f m stands %.6f m from the end bed's" % (
                    worst[1][0], worst[1][1], low[worst[1]] - bed[worst[1]]))
    problems += bed_against_base(row, s, default, control, koosurf)
    # Every file of the run is read: no number of it that is not finite; the
    # levels of every "koosurf" within the grid's vertical extent.
    digest = s.get("digest") or {}
    for fname in sorted(digest):
        if fname in NOT_RESULTS or fname.startswith("README"):
            continue
        key = (fname, digest[fname])
        if key not in FILE_VERDICTS:
            bad = broken_token(os.path.join(folder, fname))
            if not bad and re.fullmatch(r"koosurf\.(?:\d+|t)", fname):
                # The extent of the water, widened by its own height each way: a
                # bed may scour deeper than the water stood.
                wide = (lo - (hi - lo), hi + (hi - lo))
                for r in read_koosurf(os.path.join(folder, fname)):
                    if not all(wide[0] <= v <= wide[1] for v in r[4:6]):
                        bad = "node %d %d: levels %.3f %.3f m outside %.2f..%.2f" % (
                            r[0], r[1], r[4], r[5], wide[0], wide[1])
                        break
            FILE_VERDICTS[key] = bad
        if FILE_VERDICTS[key]:
            problems.append("%s: %s" % (fname, FILE_VERDICTS[key]))
    # Every file of a numbered series of legacy VTK files (a plan file an
    # iteration or a step, P 15 writes thousands) is read as text: its points
    # as many as its lines and its dimensions say, its levels within the
    # water's extent widened by its height (VTK's own reader takes only the
    # first, middle and last of a series).
    for stem, names in sorted(series_of(digest).items()):
        if not stem.endswith(".vtk") or len(names) < 2:
            continue
        for fname in sorted(names):
            key = ("geometry", fname, digest[fname])
            if key not in FILE_VERDICTS:
                FILE_VERDICTS[key] = series_file_fault(os.path.join(folder, fname), (lo - (hi - lo), hi + (hi - lo)))
            if FILE_VERDICTS[key]:
                problems.append("%s: %s" % (fname, FILE_VERDICTS[key]))
                break
    # The plan file the run ends with: its points as many as its lines and
    # its dimensions say, where the base's stand on the same grid, on the end
    # bed, and its velocities the cells' (its mean speed against the cells'
    # as the base's stands).
    pname, plan = last_plan(folder, digest)
    if plan:
        if not plan["count"] == len(plan["points"]) == plan["size"]:
            problems.append("%s: %d points of %d lines, %d by its dimensions" % (
                pname, plan["count"], len(plan["points"]), plan["size"]))
        else:
            if bed:
                levels = list(bed.values())
                zs = [p[2] for p in plan["points"]]
                if min(zs) < min(levels) - 1e-3 or max(zs) > max(levels) + 1e-3:
                    problems.append("%s: levels %.3f..%.3f m, the end bed %.3f..%.3f" % (
                        pname, min(zs), max(zs), min(levels), max(levels)))
            bname, bplan = last_plan(default["folder"], default.get("digest") or {}) if default else (None, None)
            if bplan and same_grid and len(bplan["points"]) == len(plan["points"]) and any(
                    abs(a[0] - b[0]) > 1e-5 or abs(a[1] - b[1]) > 1e-5 for a, b in zip(plan["points"], bplan["points"])):
                problems.append("%s: its points stand elsewhere than the base's on the same grid" % pname)
            speed = mean_speed(cells)
            if cells and speed > 1e-3:
                ratio = plan_speed(plan) / speed
                bratio = plan_speed(bplan) / mean_speed(base_cells) if bplan and base_cells and \
                    mean_speed(base_cells) > 1e-3 else None
                # The cells' plain mean weighs the thin cells by the bed as
                # much as the deep ones, so a row that reshapes the profile
                # (F 16 3.5: 0.62 of the cells' against the base's 0.84; F 70
                # 5: 1.14) moves the ratio: only a plan file off by more than
                # a factor of two (zeroed, the start's) fails.
                # Before a flow converges the plan files' velocities (the face
                # fluxes') and the momentum equations' own in "result.end"
                # part further (a run capped at two outer iterations: 2.3
                # times the base's ratio): there a factor of four is held.
                tol = PLAN_TOLERANCE if s.get("converged") is not False else PLAN_TOLERANCE ** 2
                if bratio:
                    if not 1 / tol <= ratio / bratio <= tol:
                        problems.append("%s: mean speed %.3g of the cells', the base's %.3g" % (pname, ratio, bratio))
                elif not 1 / tol <= ratio <= tol:
                    problems.append("%s: mean speed %.3g of the cells'" % (pname, ratio))
    # A run as long as its base's, writing what its base writes, writes as
    # many files of each numbered series.
    given = {line_key(l) for l in row.lines if not l.startswith("!")}
    if default and default.get("digest") and not (given & OUTPUT_DATA_SETS) and \
            not any(k and k[0] == "P" for k in given) and s.get("outer") == default.get("outer") and \
            s.get("converged") == default.get("converged"):
        mine, theirs = series_of(digest), series_of(default["digest"])
        for stem, names in sorted(theirs.items()):
            if stem in mine and len(mine[stem]) != len(names):
                problems.append("the series %s holds %d files, the base's %d after as many iterations" % (
                    stem, len(mine[stem]), len(names)))
    return problems


# ----------------------------------------------------------------------------
# Rows.

class Row:
    def __init__(self, data_set, value, case, lines, notes, source):
        self.data_set, self.value, self.case = data_set, value, case
        self.lines = [l.strip() for l in lines.split(";") if l.strip()]
        self.notes = {}
        for n in notes.split(";"):
            n = n.strip()
            if not n:
                continue
            k, _, v = n.partition("=")
            self.notes[k.strip()] = v.strip()
        self.source = source

    @property
    def key(self):
        # No trailing blank: a row without lines (a case's own default) must
        # match its line of known_failures.txt, which is read stripped.
        return ("%s | %s" % (self.case, "; ".join(self.lines))).rstrip()

    @property
    def partner(self):
        """The lines of note partner= (separated by ","): the data sets the
        row's value needs in order to act. They are among the row's lines too,
        and the row is judged against the case run with them alone."""
        return [l.strip() for l in self.notes.get("partner", "").split(",") if l.strip()]

    @property
    def base(self):
        """The run the row is compared with: its case, with its partner."""
        return "%s | %s" % (self.case, "; ".join(self.partner)) if self.partner else self.case


def read_rows(pattern_files):
    rows = []
    for path in pattern_files:
        issue = ""
        with open(path) as f:
            for n, line in enumerate(f, 1):
                if line.startswith("@issue"):
                    # The issue that will mend the rows below, for the known failures.
                    issue = line.split()[1] if len(line.split()) > 1 and line.split()[1] != "-" else ""
                    continue
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                fields = [x.strip() for x in line.rstrip("\n").split("|")]
                while len(fields) < 5:
                    fields.append("")
                row = Row(fields[0], fields[1], fields[2], fields[3], fields[4],
                          "%s:%d" % (os.path.basename(path), n))
                if issue:
                    row.notes.setdefault("issue", issue)
                rows.append(row)
    # A case asked for twice runs once; the first row's notes win, the others add theirs.
    unique = {}
    for r in rows:
        if r.key in unique:
            for k, v in r.notes.items():
                unique[r.key].notes.setdefault(k, v)
        else:
            unique[r.key] = r
    return list(unique.values())


def note_bound(row, key, unit):
    """A row's bound note `key=V unit: WHY` as (V, None); (None, None) without
    the note; (None, problem) when it gives no value in unit and reason."""
    note = row.notes.get(key, "")
    if not note:
        return None, None
    m = re.match(r"\s*([0-9.eE+-]+)\s*%s:\s*\S" % re.escape(unit), note)
    if not m:
        return None, "the row's %s=%s gives no value in %s and reason" % (key, note, unit)
    return float(m.group(1)), None


def failing_rows_of(table):
    """(key, reason) of each failing row (FAIL or known) of a table the sweep wrote."""
    failing = []
    lines = open(table).read().splitlines()
    # The columns are padded, not cut: a case name longer than its column
    # (channel+slopedstart+timei+transient750) or a long value pushes the rest
    # to the right, so the case is found as the first word that names one.
    def is_case(word):
        try:
            parse_case(word)
            return True
        except ValueError:
            return False
    for n, line in enumerate(lines):
        m = re.match(r"(FAIL|known) (.{8}) (.*)$", line)
        if not (m and n + 1 < len(lines) and lines[n + 1].startswith("     lines: ")):
            continue
        words = m.group(3).split()
        at = next((k for k, w in enumerate(words) if is_case(w)), None)
        if at is None or len(words) < at + 9:
            continue
        key = "%s | %s" % (words[at], lines[n + 1][len("     lines: "):])
        failing.append((key, " ".join(words[at + 9:])))
    return failing


def doc_sections():
    text = read_text(DOCS)
    out = {}
    for part in re.split(r"\n### ", text)[1:]:
        name, _, body = part.partition("\n")
        out[name.strip()] = body.split("\n## ")[0]
    for part in re.split(r"\n## ", text)[1:]:
        name, _, body = part.partition("\n")
        m = re.match(r"([A-Z]) data sets", name)
        if m:
            out.setdefault(m.group(1), body)
    return out


# ----------------------------------------------------------------------------
# Running and judging.

def run_case(batch, folder, timeout):
    env = dict(os.environ, OMP_NUM_THREADS="1", LC_ALL="C")
    start = time.time()
    try:
        r = subprocess.run([batch], cwd=folder, capture_output=True, env=env, timeout=timeout)
        code, out = r.returncode, (r.stdout + r.stderr).decode("latin-1")
    except subprocess.TimeoutExpired as e:
        code, out = "timeout", ((e.stdout or b"") + (e.stderr or b"")).decode("latin-1")
    with open(os.path.join(folder, "terminal.txt"), "w") as f:
        f.write(out)
    return code, out, time.time() - start


def summarise(folder, control, koosurf):
    """The figures of one finished run."""
    log = read_text(os.path.join(folder, "zidido"))
    s = {"log": log}
    conv = [m.group(0) for m in re.finditer(r"Solution converged|did not converge", log)]
    s["converged"] = conv[-1] == "Solution converged" if conv else None
    s["outer"] = len(OUTER_ITERATION.findall(log))
    # A quiet run logs its residuals every hundredth iteration only: the
    # number of iterations it ran is the last one logged, not the line count.
    numbered = [int(n) for n in LOGGED_ITERATION.findall(log)]
    s["outer_run"] = max(numbered) if numbered else s["outer"]
    s["sediment"] = is_sediment(control)
    grid = read_grid_file(folder)
    s["flow"] = flow_figures(folder, grid) if flow_vtk_name(folder) else None
    s["balance"] = balance_figures(folder, control, koosurf) if s["sediment"] else None
    try:
        s["water"] = water_balance(folder, control)
    except (OSError, ValueError, IndexError, StopIteration) as e:
        s["water"] = {"error": "files that do not read (%s)" % str(e)[:80]}
    s["result"] = read_result(folder)
    s["finite"], s["bad"], s["has_result"] = s["result"]["bad"] is None, s["result"]["bad"], s["result"]["exists"]
    s["grid_counts"] = grid["counts"] if grid else None
    s["grid_version"] = grid_file_version(folder)
    s["faces"] = None
    if grid and s["result"]["flux"] and s["result"]["counts"] == grid["counts"]:
        s["faces"] = face_sections(grid, s["result"]["flux"])
    checks = re.findall(r"^Discharge check after letter \w: cross-section (\d+) carries (\S+) m3/s of the inflow "
                        r"of (\S+) m3/s \((\S+) % off\)$", log, re.M)
    s["engine_check"] = checks[-1] if checks else None
    s["digest"] = output_digest(folder)
    return s


# A start-up note that a value is inert: it names the data set and says that
# the value is not used, has no effect or is ignored.
SAYS_INERT = re.compile(r"\b(?:is|are) not used\b|\bnot used (?:by|in|with|here|without)\b|\bha(?:s|ve) no effect\b|"
                        r"\b(?:is|are) ignored\b|\bchanges? nothing\b|\bdoes nothing\b|\bwithout effect\b|"
                        r"\bnot read\b")


def value_words(row):
    """The words that name the row's value: those of its value column and the
    values of its own line of its data set."""
    words = set(row.value.split())
    n = len(row.data_set.split())
    for line in row.lines:
        w = line.split()
        if " ".join(w[:n]) == row.data_set:
            words.update(w[n:])
    return {w for w in words if w}


# Sentences of docs/control.md that say a whole data set is read and never
# used: they name every value of it.
WHOLE_DATA_SET = re.compile(r"\bNo computation reads (?:it|them)\b|\bIt is read and not used\b|"
                            r"\bNo computation reads values? 1\b")  # the first value, which the rows change


CONDITION = re.compile(r"\s*(?:Without|With|Where|When|On a|On the|In a|A range that holds every|A batch run|"
                       r"An index block that no other)\b|.*\b(?:there (?:it|\w) has no effect|"
                       r"otherwise it has no effect)")


EXAMPLE_CHANNEL = os.path.join(ROOT, "examples", "channel")


def run_meets(text, control, folder, own=""):
    """False where the sentence's condition is one the judge can measure on
    the run and the run does not meet it: a steady run, the example
    channel's grid (its "koosurf" and G 1), a bed without slope, a data set
    the sentence's "Without" clause names (absent or 0) or its "With" clause
    names (present)."""
    if control is None:
        return True
    values = control_values(control)
    steady = not any(line_key(l) == ("F", "33") or (line_key(l) == ("F", "17") and l.split()[2:3] != ["0"])
                     for l in control)
    if re.search(r"\bsteady\b", text) and not steady:
        return False
    if re.search(r"\bexample channel\b", text) and folder:
        example = control_values(read_text(os.path.join(EXAMPLE_CHANNEL, "control")).splitlines())
        if read_text(os.path.join(folder, "koosurf")) != read_text(os.path.join(EXAMPLE_CHANNEL, "koosurf")) or \
                values.get(("G", "1")) != example.get(("G", "1")):
            return False
    if re.search(r"\bwithout slope\b|\bflat\b|\blevel bed\b", text) and folder:
        beds = [r[4] for r in read_koosurf(os.path.join(folder, "koosurf"))] if os.path.exists(
            os.path.join(folder, "koosurf")) else []
        if beds and max(beds) - min(beds) > 1e-6:
            return False
    clause = re.match(r"\s*(Without|With)\b(.*?)(?:\bit (?:has|is|changes)\b|\bhas no effect|\bchanges nothing|$)",
                      text)
    if clause:
        # A data set in brackets illustrates the clause ("Without a free surface
        # (F 36 0)", "(the example channel's F 36 2)"): it names the state the
        # clause describes, not one the run must lack.
        named = re.sub(r"\([^)]*\)", "", clause.group(2))
        for number, after in re.findall(r"\bF (\d+)\b((?: (?:above )?-?[\d.]+)?)", named):
            if "F " + number == own or number == "2":
                continue  # the row's own data set (its value is the row's question); F 2's letters
            line = values.get(("F", number))
            present = bool(line) and len(line) > 2 and line[2] not in ("0", "0.0")
            w = after.split()
            if clause.group(1) == "With" and not w and not present:
                return False
            if clause.group(1) == "Without":
                if not w and present:
                    return False
                if w and line and len(line) > 2:
                    try:
                        v, limit = float(line[2]), float(w[-1])
                    except ValueError:
                        continue
                    if (w[0] == "above" and v > limit) or (w[0] != "above" and v == limit):
                        return False
    return True


def condition_holds(text, control):
    """False where the sentence names a data set of the run's control with
    values that leave out the run's own ("With F 90 0, 1 or above 6" on a
    run with F 90 3)."""
    if control is None or re.match(r"\s*Without\b", text):
        return True
    values = control_values(control)
    for name, number, spec in re.findall(r"\b([FGK]) (\d+) ((?:-?[\d.]+|above -?[\d.]+|below -?[\d.]+)"
                                         r"(?:(?:, | or | and )(?:-?[\d.]+|above -?[\d.]+|below -?[\d.]+))*)",
                                         text):
        line = values.get((name, number))
        if not line or len(line) < 3:
            continue
        try:
            v = float(line[2])
        except ValueError:
            continue
        ok = False
        for part in re.split(r", | or | and ", spec):
            w = part.split()
            try:
                if w[0] == "above":
                    ok |= v > float(w[1])
                elif w[0] == "below":
                    ok |= v < float(w[1])
                else:
                    ok |= v == float(w[0])
            except (ValueError, IndexError):
                ok = True
        if not ok:
            return False
    return True


def names_value(text, row, control=None, folder=None):
    """True when text names one of the row's value words as a word of its own
    (a number is not a part of a longer number), every value of the data set
    ("No computation reads it"), or the combination: "Without ... (letter V)"
    where the run's sequence lacks that letter."""
    if WHOLE_DATA_SET.search(text):
        return True
    # A sentence of the data set's own section that states its condition
    # ("Without a pressure limiter that reads the table it has no effect.",
    # "With one thread (F 206 0 or 1) it has no effect.") names the
    # combination the row quotes it for.
    if CONDITION.match(text):
        # Its condition decides, whatever numbers it holds.
        return condition_holds(text, control) and run_meets(text, control, folder, row.data_set)
    if control is not None and re.match(r"\s*Without\b", text):
        letters = next((l.split()[2] for l in control if line_key(l) == ("F", "2") and len(l.split()) > 2), "")
        absent = [x for x in re.findall(r"\bletter `?([A-Z])`?", text) if x not in letters.split("X")[0]]
        # "Without the "inspace" file", "Without "timei" rows": a file the case lacks.
        if folder:
            absent += [f for f in re.findall(r'"([\w.]+)"', text) if not os.path.exists(os.path.join(folder, f))]
        if absent:
            return True
    if control is not None and folder and re.search(r"\b[Ww]ithout\b", text):
        # "It is not used without the "inspace" file".
        m = re.search(r'\b[Ww]ithout (?:the )?"([\w.]+)"', text)
        if m and not os.path.exists(os.path.join(folder, m.group(1))):
            return True
    words = value_words(row)
    for w in words:
        if re.search(r"(?<![\w.])" + re.escape(w) + r"(?![\w]|\.\d)", text):
            return True
    # "Above 0: ..." names every value above 0 ("Below 0" those below).
    first = row.value.split()[0] if row.value.split() else ""
    try:
        v = float(first)
    except ValueError:
        return False
    for side, limit in re.findall(r"\b([Aa]bove|[Bb]elow) (-?\d+(?:\.\d+)?)\b", text):
        if (side.lower() == "above" and v > float(limit)) or (side.lower() == "below" and v < float(limit)):
            return True
    # "At 0.001 or below it has no effect."
    for limit, side in re.findall(r"\b[Aa]t (-?[\d.]+(?:e-?\d+)?) or (below|above)\b", text):
        if (side == "below" and v <= float(limit)) or (side == "above" and v >= float(limit)):
            return True
    return False


def said_inert(log, default_lines, row):
    """The notes of a run (paragraphs of "zidido" the default run does not
    write; a note is at most two lines) that name the data set and the row's
    value and say that value is not used."""
    names = re.compile(r"(?<![\w.])" + re.escape(row.data_set) + r"(?![\w.])")
    notes, block = [], []
    for line in log.splitlines() + [""]:
        if line.strip():
            block.append(line)
            continue
        new = [l for l in block if l not in default_lines]
        block = []
        if new and len(new) <= 2:
            text = " ".join(new)
            # "the values on the I data set ... are not used" names them all.
            if names.search(text) and SAYS_INERT.search(text) and (
                    names_value(text, row) or re.search(r"\bthe values (?:on|of) the\b", text)):
                notes.append(text)
    return notes


def check_quotes():
    """Every quote of the row files as the judge reads it: a paragraph
    rewritten without its rows would otherwise fail them only in a whole
    sweep. Exit 1 naming each row whose quote no longer stands."""
    files = sorted(os.path.join(ROWS_DIR, f) for f in os.listdir(ROWS_DIR) if f.startswith("rows") and f.endswith(".txt"))
    docs = doc_sections()
    bad = []
    quotes = 0
    for r in read_rows(files):
        noop, diverges = r.notes.get("noop"), r.notes.get("diverges")
        quotes += bool(noop) + bool(diverges)
        section = " ".join(docs.get(r.data_set, "").split())
        if noop and not in_docs(noop):
            bad.append("%s: its noop quote is not in docs/control.md" % r.key)
        elif noop and " ".join(noop.split()) not in section:
            bad.append("%s: its noop quote is not in the %s section of docs/control.md" % (r.key, r.data_set))
        if diverges and not in_docs(diverges):
            bad.append("%s: its diverges quote is not in docs/control.md" % r.key)
        elif diverges and " ".join(diverges.split()) not in section:
            bad.append("%s: its diverges quote is not in the %s section of docs/control.md" % (r.key, r.data_set))
    for b in bad:
        print("sweep: " + b)
    print("sweep: %d quotes of the rows checked against docs/control.md; %d do not stand" % (quotes, len(bad)))
    return 1 if bad else 0


def in_docs(quote):
    """True when the quote stands in docs/control.md (lines joined, as the
    reference wraps them)."""
    return bool(quote) and " ".join(quote.split()) in " ".join(read_text(DOCS).split())


def worst_section(sections, accepted):
    """The section whose discharge (m3/s, either way) lies farthest outside
    the range `accepted`: (its key, its discharge, whether it lies outside;
    a discharge that is not a number lies outside)."""
    lo, hi = accepted

    def beyond(kv):
        d = max(lo - abs(kv[1]), abs(kv[1]) - hi)
        return d if math.isfinite(d) else math.inf

    where, q = max(sections.items(), key=beyond)
    return where, abs(q), not lo <= abs(q) <= hi


def excused_range(row, key, problems):
    """A row's note key=LO..HI (discharges, m3/s) that its reason excuses:
    (the note or None, (LO, HI) or None). A note that does not read or
    stands without a reason= is a problem and excuses nothing."""
    note = row.notes.get(key)
    excuse = bounds(note, 0.0) if note is not None else None
    if note is not None and ("reason" not in row.notes or excuse is None):
        problems.append("the row's %s=%s %s" % (key, note, "does not read" if excuse is None
                                                  else "stands without a reason="))
        excuse = None
    return note, excuse


def bounds(note, nominal_tolerance):
    """The range a note depth= or slope= gives: "LO..HI", or one value with
    the tolerance around it; None when it does not read."""
    m = re.fullmatch(r"\s*([-+0-9.eE]+)\s*\.\.\s*([-+0-9.eE]+)\s*", note)
    try:
        if m:
            lo, hi = float(m.group(1)), float(m.group(2))
            return (min(lo, hi), max(lo, hi))
        v = float(note)
        return (v - nominal_tolerance * abs(v), v + nominal_tolerance * abs(v))
    except ValueError:
        return None


def file_actions(row):
    """The files a row made unwritable (a directory or a link in their place)."""
    out = []
    for action in row.lines:
        w = action.split()
        if w[0] in ("!mkdir", "!link") and len(w) > 1:
            out.append(w[1])
    return out


# Data sets that change which files a run writes or names them: a row of
# them may leave out a file its case's default run writes.
OUTPUT_DATA_SETS = {("F", "2"), ("F", "20"), ("F", "48"), ("F", "257"), ("F", "308"), ("F", "329"), ("F", "330"),
                    ("F", "101"), ("K", "1"), ("F", "33"), ("F", "17")}


# The faults of a result the judge measures for itself: a cross-section
# off the inflow, a continuity table that does not close, water made or lost
# in a run with a time step.
# A flow far from the default's by the judge's own measure of the files is a
# fault the gate may have failed too (a surface that never left its start).
MEASURED_FAULT = re.compile(r"carries \S+ of \S+ m3/s|Def,PST -?\d|unaccounted|water balance of its files|"
                            r"depth \S+ m against the default's|surface slope \S+ against the default's")


def water_problems(row, s, control):
    """The water balance of a run with a time step, measured from its files
    (water_balance): the water made or lost at any output within
    WATER_TOLERANCE of the water that passed, or of a tenth of what a closed
    basin holds; a row whose value makes or loses water by design names the
    most it expects and why: "water=2.5 %: ...". A list of problems."""
    w = s.get("water")
    if w is None:
        return []
    given = {line_key(l) for l in row.lines if not l.startswith("!")}
    if "error" in w:
        # A row that changes what is written (no 3-D file) leaves nothing to weigh.
        if given & OUTPUT_DATA_SETS - {("F", "33"), ("F", "17"), ("K", "1")} or any(k and k[0] == "P" for k in given):
            return []
        return ["the water balance cannot be measured: %s" % w["error"]]
    bound, problem = note_bound(row, "water", "%")
    if problem:
        return [problem]
    allowed = 100 * WATER_TOLERANCE if bound is None else bound
    basis = 0.1 * w["held"][0] if w["closed"] else w["passed"]
    k = w["worst"]
    share = 100 * w["balance"][k] / basis if basis > 0 else 0.0
    if abs(share) <= allowed:
        return []
    what = "a tenth of the %.0f m3 the closed reach held" % w["held"][0] if w["closed"] else \
        "the %.0f m3 that passed" % basis
    return ["the water balance of its files: %.1f m3 %s by %.1f s, %.2f %% of %s "
            "(the cells hold %.1f m3, held %.1f at %.1f s; %.0f m3 in by the row's input, %.0f m3 out through "
            "%s by the cells' u)%s" % (
                abs(w["balance"][k]), "made" if w["balance"][k] > 0 else "lost", w["times"][k], share, what,
                w["held"][k], w["held"][0], w["times"][0], w["inflow"], w["outflow_passed"],
                "no outlet" if w["closed"] else "x %.2f m" % w["outlet"],
                ", beyond the row's water=%s" % row.notes["water"].split(":")[0] if bound is not None else "")]


def judge_gate(row, code, terminal, s, default, docs, control, koosurf, extent):
    """A row whose result the end gate must fail (`gate=WHY`): exit 2, the
    gate's line in "zidido" and "Failed result" on the terminal, and the files
    it still wrote judged as a finished run's must show the fault by the
    judge's own measure (a section off the inflow, a balance that does not
    close): a gate that fails a result the judge finds sound fails the row."""
    if code != 2:
        return False, "exit %s; the end gate should fail this result (%s)" % (code, row.notes["gate"])
    gate = next((l.strip() for l in s["log"].splitlines() if l.startswith("End check after letter")), None)
    if gate is None:
        return False, "exit 2 without an \"End check after letter\" line in zidido"
    if "Failed result" not in terminal:
        return False, "exit 2, but the terminal does not say the files hold a failed result"
    plain = copy.copy(row)
    plain.notes = {k: v for k, v in row.notes.items() if k != "gate"}
    sound, reason = judge(plain, 0, terminal, s, default, docs, control, koosurf, extent)
    faults = [p for p in reason.split("; ") if MEASURED_FAULT.search(p)] if not sound else []
    if not faults:
        return False, "the end gate failed a result the judge measures as sound (%s)" % gate[:80]
    return True, "the end gate failed it; measured: %s" % faults[0][:90]


def judge(row, code, terminal, s, default, docs, control, koosurf, extent):
    """The verdict of one row: (passed, reason). `default` is the summary of
    the row's base run (its case, with its partner), judged before it; None
    when the base itself is judged."""
    log = s["log"]
    problems = []
    if default and default.get("verdict") and not default["verdict"][0]:
        return False, "the base run (%s) fails: %s" % (row.base, default["verdict"][1])
    if code == "timeout":
        return False, "no end within the time limit"
    if "refuse" in row.notes and code == 0:
        return False, "exit 0; the reference says this input is refused (%s)" % row.notes["refuse"]
    unwritable = file_actions(row)
    if "gate" in row.notes:
        return judge_gate(row, code, terminal, s, default, docs, control, koosurf, extent)
    if code != 0:
        named_log = [l for l in log.splitlines()[-40:] if NAMES_DATA_SET.search(l) or NAMES_FILE.search(l)]
        named_term = [l for l in terminal.splitlines()[-10:] if NAMES_DATA_SET.search(l) or NAMES_FILE.search(l)]
        if not named_log:
            problems.append("exit %s: no line of zidido names a data set or file" % code)
        if not named_term:
            problems.append("exit %s: the terminal names no data set or file" % code)
        last = terminal.strip().splitlines()[-1] if terminal.strip() else ""
        if "have written output files" in last:
            problems.append("exit %s but the terminal ends with %r" % (code, last.strip()))
        if s["outer"] == 0:
            if not problems:
                return True, "refused: " + (named_log[-1].strip()[:110])
            return False, "; ".join(problems)
        # A stop after the computation began is no refusal: it passes where
        # the row made a file unwritable and the run names it, or where the
        # reference says this value diverges on this case.
        lost = [f for f in unwritable if f != "control" and re.search(re.escape(f), log)
                and re.search(re.escape(f), terminal)]
        quote = row.notes.get("diverges")
        if "refuse" in row.notes:
            problems.append("exit %s after %d outer iterations: not refused before the computation"
                            % (code, s["outer_run"]))
        elif lost:
            if not problems:
                return True, "%s could not be written, said so" % lost[0]
        elif quote:
            if not in_docs(quote):
                problems.append("the row's diverges quote is not in docs/control.md")
            elif " ".join(quote.split()) not in " ".join(docs.get(row.data_set, "").split()):
                problems.append("the row's diverges quote is not in the %s section of docs/control.md" % row.data_set)
            elif not re.search(r"diverg", quote, re.I):
                problems.append("the row's diverges quote does not say the run diverges")
            elif not problems:
                return True, "stopped after %d outer iterations, as docs/control.md says" % s["outer_run"]
        else:
            problems.append("exit %s after %d outer iterations: stopped mid-run (%s)"
                            % (code, s["outer_run"], (last.strip() or "no reason on the terminal")[:90]))
        return False, "; ".join(problems)

    letters = next((l.split()[2] for l in control if line_key(l) == ("F", "2") and len(l.split()) > 2), "")
    letters = letters.split("X")[0]  # letter X stops the run
    if not s["has_result"] and ("M" in letters or "S" in letters):
        problems.append("exit 0 without result.end")
    # A file the row made unwritable (a directory of its name, a link to a
    # full device) must not be lost without a word.
    for name in unwritable:
        if name != "control" and not (re.search(re.escape(name), log) and re.search(re.escape(name), terminal)):
            problems.append("%s could not be written and neither zidido nor the terminal says so" % name)
        if name == "control" and any(a.split()[0] == "!mkdir" for a in row.lines):
            problems.append("control is not a file, and the run ended with exit 0")
    if not s["finite"]:
        problems.append("a value that is not a finite number in %s: %s" % (s["result"]["name"], s["bad"]))
    # Every file the case's default run writes, the row writes too, unless it
    # changes what is written (F 2, F 329, F 48, ...) or makes a file unwritable.
    given = {line_key(l) for l in row.lines if not l.startswith("!")}
    # (A row judged again without its default's files, digest None, is not.)
    if default and default.get("digest") is not None and not unwritable and not (given & OUTPUT_DATA_SETS) \
            and not any(k and k[0] == "P" for k in given):
        # A numbered series ("pav2_NNNNN.vtk", written again where the flow
        # converges) counts as one file: how many a run writes follows its
        # iterations.
        def files(names):
            return {re.sub(r"\d{4,}(?=(\.vtk)?$)", "N", n) for n in names}
        missing = sorted(files(default["digest"]) - files(s["digest"]))
        if missing:
            problems.append("files of the default run missing: %s" % ", ".join(missing[:4]))
    series = {}
    for name in s["digest"]:
        m = re.fullmatch(r"(.*?)(\d+)(\.vtk)?", name)
        if m and (m.group(3) or name.startswith("koosurf.")):
            series.setdefault((m.group(1), m.group(3)), []).append(int(m.group(2)))
    for (stem, ext), numbers in series.items():
        gaps = sorted(set(range(min(numbers), max(numbers) + 1)) - set(numbers))
        if gaps:
            problems.append("the numbered series %s*%s lacks number %d" % (stem, ext or "", gaps[0]))
    flow = s["flow"]
    lo, hi = extent
    if flow and not all(math.isfinite(flow[k]) for k in ("top_min", "top_max", "depth")):
        problems.append("the 3-D ParaView file holds levels that are not finite")
    elif flow and (flow["top_min"] < lo or flow["top_max"] > hi):
        problems.append("water levels %.3f..%.3f m outside the grid's extent %.2f..%.2f m"
                        % (flow["top_min"], flow["top_max"], lo, hi))
    inflow = inflow_of(control)
    water = s.get("water")
    if water and "times" in water:
        # A hydrograph of "timei": the sections at the end against the inflow
        # the row's input gives at that time, not F 237's.
        inflow = inflow_series(s["folder"], control)(water["times"][-1])
    steady = not any(line_key(l) == ("F", "33") or (line_key(l) == ("F", "17") and l.split()[2:3] != ["0"])
                     for l in control)
    # The discharge through every cross-section: the judge's own sum of the
    # solved face fluxes of the flow result, on the grid the run wrote
    # ("unstruc"); only where that grid is missing (a sequence of nine
    # letters, F 297 4) the cells' u times their cross-section. A run with a
    # time step says nothing of converging: its end flow is measured as it
    # stands, as a sediment run's is.
    if s["converged"] or ((s["sediment"] or not steady) and (flow or s["faces"])):
        measured = s["faces"]
        how = "face fluxes"
        if measured is None:
            # A grid file of version 4 (F 297 4) is read and sound but holds
            # no cells to sum faces on: the cells' velocities measure there.
            if "H" in letters and s["grid_counts"] is None and s.get("grid_version") != 4:
                problems.append("no readable grid file \"unstruc\" (letter H) to sum the face fluxes on")
            elif s["grid_counts"] and s["result"]["counts"] and s["grid_counts"] != s["result"]["counts"]:
                problems.append("%s holds %s cells and faces, the grid file %s"
                                % (s["result"]["name"], s["result"]["counts"], s["grid_counts"]))
            measured = flow["sections"] if flow else None
            how = "cell velocities"
        # A row with a reason may name the discharges (m3/s) its sections
        # carry instead ("sections=LO..HI"): what the reason excuses is then
        # held to that range, every other section to the tolerance.
        excused, excuse = excused_range(row, "sections", problems)
        known = math.isfinite(inflow) and inflow > 0
        faces_range = excuse or (inflow * (1 - SECTION_TOLERANCE), inflow * (1 + SECTION_TOLERANCE))
        said = ", outside the row's sections=%s" % excused if excuse else ""
        if measured is None and not flow:
            problems.append("no flow result to measure the sections")
        elif measured and known:
            errors = (abs(abs(q) - inflow) / inflow for q in measured.values())
            s["section_error"] = max(e if math.isfinite(e) else math.inf for e in errors)
            where, q, outside = worst_section(measured, faces_range)
            if outside:
                problems.append("%s %s carries %.4g of %.4g m3/s (%s)%s" % (
                    "grid line" if how == "face fluxes" else "section x", where, q, inflow, how, said))
        # The second measure, the cells' u times their mean cross-section,
        # where the faces decided: a check that the momentum equations'
        # velocities of the result carry the water its face fluxes carry
        # (the whole sweep: 27 of 1,942 rows above 1 %, where the flow
        # accelerates over a few thin cells or spreads behind a bar, so it
        # is held to 3 %). A row's sections= holds here too, widened by the
        # slack this measure has over the face fluxes; a row with a reason
        # may name the discharges its sections carry by the cells instead
        # ("cell_sections=LO..HI": beside an island's blunt face, upstream of a bed
        # step under a rigid lid on 20 levels).
        cells_note, cells_excuse = excused_range(row, "cell_sections", problems)
        if how == "face fluxes" and flow and flow["sections"] and known:
            slack = (CELL_TOLERANCE - SECTION_TOLERANCE) * inflow
            s["cell_error"] = max((abs(abs(q) - inflow) / inflow for q in flow["sections"].values()),
                                  key=lambda e: e if math.isfinite(e) else math.inf)
            accepted = cells_excuse or (faces_range[0] - slack, faces_range[1] + slack)
            where, q, outside = worst_section(flow["sections"], accepted)
            if outside:
                problems.append("section x %.1f m carries %.4g of %.4g m3/s by the cell velocities%s"
                                % (where, q, inflow, ", outside the row's cell_sections=%s" % cells_note if cells_excuse
                                   else said))
        # The engine's own "Discharge check" sums the same fluxes: it must
        # agree with the judge's sum at the section it names.
        check = s["engine_check"]
        if check and s["faces"]:
            section, carried = int(check[0]), float(check[1])
            mine = s["faces"].get(section)
            if mine is None:
                problems.append("the engine's discharge check names cross-section %d, which the grid lacks" % section)
            elif abs(abs(mine) - carried) > 1e-3 * max(abs(carried), inflow if math.isfinite(inflow) else 0.0):
                problems.append("the engine's discharge check says cross-section %d carries %g m3/s, the face "
                                "fluxes of %s %.6g" % (section, carried, s["result"]["name"], abs(mine)))
    # The depth and the surface slope at the end of every run with a flow
    # that does not say it failed to converge, against the base run's; a row
    # with a reason states the depth and slope it expects instead.
    d = default.get("flow") if default else None
    if flow and d:
        if "reason" in row.notes:
            for key, tolerance in (("depth", DEPTH_TOLERANCE), ("slope", DEPTH_TOLERANCE)):
                note = row.notes.get(key)
                if note is None:
                    problems.append("reason= without the %s= it expects" % key)
                    continue
                rng = bounds(note, tolerance)
                if rng is None:
                    problems.append("the row's %s=%s does not read" % (key, note))
                elif not rng[0] <= flow[key] <= rng[1]:
                    problems.append("%s %.6g outside the row's %s=%s" % (key, flow[key], key, note))
        elif d.get("depth") and math.isfinite(d["depth"]):
            # A sediment run moves its bed by design (more deposit, less
            # depth): there the water level stands for the depth, held to the
            # same 3 % of the base's depth.
            if s["sediment"]:
                if not abs(flow["level"] - d["level"]) <= DEPTH_TOLERANCE * d["depth"]:
                    problems.append("water level %.3f m against the default's %.3f (depth %.3f)"
                                    % (flow["level"], d["level"], d["depth"]))
            elif not abs(flow["depth"] - d["depth"]) <= DEPTH_TOLERANCE * d["depth"]:
                problems.append("depth %.3f m against the default's %.3f" % (flow["depth"], d["depth"]))
            floor = 1e-5
            # A grid too short to fit a slope (the 4 x 4 point bank) has none in either run.
            if math.isfinite(d["slope"]) and not abs(flow["slope"] - d["slope"]) <= DEPTH_TOLERANCE * abs(
                    d["slope"]) + floor * (abs(d["slope"]) < 1e-4):
                problems.append("surface slope %.6f against the default's %.6f" % (flow["slope"], d["slope"]))
    # Where the row asks for it (oned=), the depth and slope against the
    # judge's own one-dimensional step computation of the reach, besides
    # the base's: a flow that matches its base can be wrong with it.
    if "oned" in row.notes and flow:
        got = oned_figures(s["folder"], control, koosurf, flow, row.notes["oned"])
        # A row with a reason may state how far (%) a measure departs from
        # the step computation instead (the vertical resolution of two or
        # three levels): that measure is held to the stated departure.
        off = oned_off_note(row.notes["oned_off"]) if "oned_off" in row.notes else {}
        if off is None or (off and "reason" not in row.notes):
            problems.append("the row's oned_off=%s %s" % (
                row.notes["oned_off"], "does not read" if off is None else "stands without a reason="))
            off = {}
        if isinstance(got, str):
            problems.append("oned=%s: %s" % (row.notes["oned"], got))
        else:
            for what, (run, step, rng, said) in sorted(got.items()):
                # Without losses one figure; with them the two computations' (least, greatest).
                low, high = step if isinstance(step, tuple) else (step, step)
                stated = said if isinstance(said, tuple) else (said, said)
                if said is not None and not all(abs(f - g) <= ONED_NOTE_TOLERANCE * abs(g)
                                                for f, g in zip((low, high), stated)):
                    problems.append("the step computation's %s over x %g..%g m is %s, the row's oned= says %s"
                                    % (what, rng[0], rng[1], span_text(low, high), span_text(*stated)))
                if what in off:
                    near = low if run < low else high if run > high else run
                    departure = 100 * (run - near) / near
                    if not off[what][0] <= departure <= off[what][1]:
                        problems.append("%s %.6g over x %g..%g m against the step computation's %s (%+.1f %%, "
                                        "the row's oned_off= states %s %%)" % (
                                            what, run, rng[0], rng[1], span_text(low, high), departure,
                                            span_text(*off[what])))
                elif not low - ONED_TOLERANCE * abs(low) <= run <= high + ONED_TOLERANCE * abs(high):
                    near = low if run < low else high
                    problems.append("%s %.6g over x %g..%g m against the step computation's %s (%+.1f %%)" % (
                        what, run, rng[0], rng[1], span_text(low, high), 100 * (run - near) / near))
    # No odd-even swing of the bed shear between flat columns.
    if flow and shear_judged(row, default, control):
        swings = shear_swings(flow)
        if swings and swings[0][0] > SHEAR_SWING:
            share, x, y, t = swings[0]
            problems.append("the bed shear swings odd-even by %.1f %% of its mean over flat columns from x %g m "
                            "along y %g m (%s Pa)" % (100 * share, x, y, ", ".join("%.3f" % v for v in t)))
    if "W" in letters and steady and s["converged"] is None:
        problems.append("letter W ran, but the run says neither \"Solution converged\" nor \"did not converge\"")
    if s["converged"] is False:
        tail = "\n".join(log.strip().splitlines()[-15:]) + terminal
        if "not converge" not in tail and "not converged" not in tail:
            problems.append("did not converge, but the end status does not say so")
        measured = s["faces"] or (flow["sections"] if flow else None)
        if measured and math.isfinite(inflow) and inflow > 0:
            err = max(abs(abs(q) - inflow) for q in measured.values()) / inflow
            s["section_error"] = err
            # The end gate weighs a run that did not converge as one that
            # did: a section off the inflow is a fault, said or not.
            allowed = bounds(row.notes["sections"], 0.0) if "reason" in row.notes and "sections" in row.notes else None
            excused = allowed is not None and all(allowed[0] <= abs(q) <= allowed[1] for q in measured.values())
            if not excused and not err <= SECTION_TOLERANCE:
                worst = max(measured.values(), key=lambda q: abs(abs(q) - inflow))
                problems.append("did not converge, and a section carries %.4g of %.4g m3/s (%.0f %% off)" % (
                    abs(worst), inflow, 100 * err))
    b = s["balance"]
    if s["sediment"] and "S" in letters:
        if not b:
            problems.append("a sediment run without a continuity table")
        elif "unreadable" in b:
            problems.append("the continuity table holds %s" % b["unreadable"])
        else:
            if not abs(b["printed"]) <= BALANCE_TOLERANCE:
                problems.append("Def,PST %.3f %%" % b["printed"])
            # A bed-change form the reference says leaves the grid's bed as it
            # is (the row quotes the sentence) books a change the grid does
            # not show; its printed Def,PST is still judged.
            still = row.notes.get("gridstill")
            # F 255 2 (any value but 0, 1 and 3 to 5) runs no bed change: the
            # grid must keep its bed (the judge weighs it), whatever the table
            # books.
            f255 = control_values(control).get(("F", "255"), ["F", "255", "0"])[2:3]
            kept = bool(f255) and f255[0] not in ("0", "1", "3", "4", "5")
            if still and not in_docs(still):
                problems.append("the row's gridstill quote is not in docs/control.md")
            elif "grid_mass" not in b:
                problems.append("no numbered koosurf (F 329 value 15) to weigh the grid's bed change")
            elif kept:
                if not abs(b["grid_mass"]) <= 1e-6 * b["through"]:
                    problems.append("F 255 2 keeps the grid's bed, and the grid's bed changed by %.6g kg" % b["grid_mass"])
            elif b["through"] > 1e-3 and not still and not abs(b["grid"]) <= BALANCE_TOLERANCE:
                problems.append("the grid's bed change leaves %.3f %% unaccounted" % b["grid"])
    problems += water_problems(row, s, control)
    bad_vtk = check_vtk(s["folder"], s["digest"])
    if bad_vtk:
        problems.append("VTK: " + "; ".join(bad_vtk))
    problems += measured_everywhere(row, s, default, control, koosurf, extent)
    # The files the base wrote, byte for byte; a file the base did not write
    # is the row's change only where its data set's section names it.
    extra = sorted(set(s["digest"]) - set(default["digest"])) if default and default.get("digest") else []
    changes_output = bool({line_key(l) for l in row.lines if not l.startswith("!")} & OUTPUT_DATA_SETS) or any(
        line_key(l) and line_key(l)[0] == "P" for l in row.lines if not l.startswith("!"))
    if default and row.lines and default.get("digest") and extra and not changes_output and \
            all(s["digest"].get(n) == h for n, h in default["digest"].items()):
        # A pair's files are named by the sections of the data sets it sets.
        sets = [row.data_set] + [" ".join(l.lstrip("-").split()[:2]) for l in row.lines if not l.startswith("!")]
        text = " ".join(docs.get(d, "") for d in dict.fromkeys(sets))
        # A numbered file stands for its name without the number: "koosurf.0003",
        # and "alldata.0" (the restart F 389 writes) of a section naming "alldata".
        unnamed = [n for n in extra if n not in text and
                   re.sub(r"\d{4,}|(?<=\.)\d+$", "", n).rstrip("._") not in text]
        if unnamed:
            problems.append("every file of the base byte-identical, and %s besides, which the %s section of "
                            "docs/control.md does not name" % (", ".join(unnamed[:3]), " and ".join(dict.fromkeys(sets))))
    if default and row.lines and "noop" in row.notes and default.get("digest") and default.get("folder") and \
            s["digest"] != default["digest"]:
        # A quote that says the value has no effect holds only where the
        # row's files equal the base's within round-off.
        # The row's own input files, where the run left them as the row wrote them.
        written = {w[1]: file_action_text(w[2]) for w in (a.split(None, 2) for a in row.lines)
                   if w[0] == "!file" and len(w) == 3}
        placed = {n for n, text in written.items() if read_text(os.path.join(s["folder"], n)) == text}
        differs = first_difference(s["folder"], default["folder"], s["digest"], default["digest"], placed)
        if differs:
            problems.append("the row's noop quote says %s has no effect here, but %s" % (row.value, differs))
    if default and row.lines and s["digest"] == default["digest"]:
        # A value that changes nothing passes only where the row quotes the
        # sentence of docs/control.md that names it as changing nothing in
        # that combination, or where the run says so in a note that names
        # the data set and the value.
        quoted = row.notes.get("noop")
        said = said_inert(log, default["log_lines"], row)
        # A data set whose purpose is the log ("zidido") shows its effect
        # there: new lines that are not the mere echo of the data set.
        doc = " ".join(docs.get(row.data_set, "").split())
        # Only a section that says the value writes to the log, beyond the
        # sentences every section has (a warning for a value left out, the
        # refusal of one out of range), and only lines whose words are new:
        # a figure that differs in its last digit ("21.09 Mbytes") is noise.
        doc = re.sub(r"A value left out keeps its earlier value, with a warning in \"zidido\"\.|"
                     r"[^.]*is refused: \"Error for [^\"]*\" in \"zidido\", and the run ends\.", "", doc)
        words = lambda lines: {re.sub(NUMBER_IN_TEXT, "#", l) for l in lines}
        mine = words(log.splitlines())
        logged = [l for l in mine - words(default["log_lines"]) if row.data_set not in l
                  and not re.search(r"seconds|[Tt]ime", l)]
        if not logged and default.get("log") is not None:
            # A value may change how often a line is written (F 53 1: the
            # convergence lines of every iteration): a line written more or
            # fewer times than the default writes it, its numbers aside.
            count = lambda text: collections.Counter(re.sub(NUMBER_IN_TEXT, "#", l) for l in text.splitlines())
            a, b = count(log), count(default["log"])
            logged = [l for l in set(a) | set(b) if a[l] != b[l] and row.data_set not in l
                      and not re.search(r"seconds|[Tt]ime", l)]
        if quoted:
            section = " ".join(docs.get(row.data_set, "").split())
            if not in_docs(quoted):
                problems.append("the row's noop quote is not in docs/control.md")
            elif " ".join(quoted.split()) not in section:
                problems.append("the row's noop quote is not in the %s section of docs/control.md" % row.data_set)
            elif not names_value(quoted, row, control, s.get("folder")):
                problems.append("the row's noop quote does not name the value %s" % row.value)
        elif not said and not (logged and re.search(r"zidido|\blog\b", doc)):
            problems.append("silent no-op: the output is byte-identical to the default run")
    if problems:
        return False, "; ".join(problems)
    if s["converged"] is False:
        return True, "did not converge, said so"
    return True, "sound"


def job(args):
    """One row: build the case, run it, summarise it (run in a worker)."""
    row_index, case, lines, iterations, batch, folder, timeout, default_folder, generated = args
    if os.path.exists(folder):
        shutil.rmtree(folder)
    try:
        control = make_case(folder, case, lines, iterations, default_folder, generated)
    except (ValueError, OSError) as e:
        return row_index, {"error": "case not made: %s" % e}
    with open(os.path.join(folder, "sweep-row.txt"), "w") as f:
        f.write("%s | %s\n" % (case, "; ".join(lines)))
    koosurf = read_koosurf(os.path.join(folder, "koosurf")) if os.path.exists(os.path.join(folder, "koosurf")) else []
    code, terminal, seconds = run_case(batch, folder, timeout)
    s = summarise(folder, control, koosurf)
    s.update({"code": code, "terminal": terminal, "seconds": seconds, "control": control, "koosurf": koosurf,
              "folder": folder})
    return row_index, s


def extent_of(koosurf):
    if not koosurf:
        return (-1e300, 1e300)
    bed = min(r[4] for r in koosurf)
    top = max(max(r[5], r[4]) for r in koosurf)
    depth = max(top - bed, 0.1)
    return (bed - depth, top + depth)


def cost(row):
    """A rough price of a row's run, to start the cheap ones first."""
    base, mods = parse_case(row.case)
    price = {"erosion": 1, "deposition": 1, "bank": 1, "trap": 4, "basin": 4}.get(base, 10)
    if any(m.startswith("transient") for m in mods):
        price *= 3
    return price


def fmt(x, f="%.4f"):
    return f % x if isinstance(x, float) and math.isfinite(x) else "-"


def write_table(table, results, known, seconds, jobs, planned):
    """The table: unexpected failures, then known failures, then passes."""
    def order(item):
        r, passed, _, _ = item
        return (0 if not passed and r.key not in known else 1 if not passed else 2 if r.key in known else 3,
                r.data_set, r.case, r.value)
    results = sorted(results, key=order)
    header = "%-4s %-8s %-14s %-26s %-6s %-5s %-7s %-9s %-8s %-8s %-9s %-9s %-4s %s" % (
        "", "set", "value", "case", "exit", "conv", "depth", "slope", "sect.err", "cell.err", "Def,PST", "grid.def", "s", "verdict")
    unexpected, fixed, known_fail = [], [], []
    with open(table, "w") as f:
        f.write("# Option sweep: %d rows, %.0f s on %d parallel runs. Verdict first column: FAIL a failing row not in\n"
                "# tests/sweep/known_failures.txt, known a listed failure, FIXED a listed row that now passes, ok.\n"
                % (len(results), seconds, jobs))
        if len(results) < planned:
            f.write("# INCOMPLETE: %d of %d rows judged so far\n" % (len(results), planned))
        f.write(header + "\n")
        for r, passed, reason, s in results:
            if not passed and r.key not in known:
                mark = "FAIL"
                unexpected.append(r)
            elif not passed:
                mark = "known"
                known_fail.append(r)
            elif r.key in known:
                mark = "FIXED"
                fixed.append(r)
            else:
                mark = "ok"
            flow, b = s.get("flow") or {}, s.get("balance") or {}
            conv = {True: "yes", False: "no", None: "-"}[s.get("converged")]
            f.write("%-4s %-8s %-14s %-26s %-6s %-5s %-7s %-9s %-8s %-8s %-9s %-9s %-4s %s\n" % (
                mark, r.data_set, r.value[:14], r.case, s.get("code", "-"), conv, fmt(flow.get("depth")),
                fmt(flow.get("slope"), "%.6f"),
                fmt(100 * s["section_error"] if "section_error" in s else None, "%.2f%%"),
                fmt(100 * s["cell_error"] if "cell_error" in s else None, "%.2f%%"), fmt(b.get("printed"), "%.4f"),
                fmt(b.get("grid"), "%.4f"), fmt(s.get("seconds"), "%.0f"), reason))
            f.write("     lines: %s\n" % "; ".join(r.lines)) if mark != "ok" else None
        f.write("# %d rows: %d pass, %d known failures, %d unexpected failures, %d known failures now pass\n"
                % (len(results), len(results) - len(unexpected) - len(known_fail), len(known_fail), len(unexpected),
                   len(fixed)))
    return unexpected, fixed


def record_known(path, failing, known, by_key):
    """The known-failures file from (key, reason) pairs; a row already listed
    keeps its reason, a new one gets the issue that mends it and its verdict."""
    failing = sorted(failing, key=lambda kr: (by_key[kr[0]].data_set if kr[0] in by_key else "", kr[0]))
    with open(path, "w") as f:
        f.write("# The sweep's rows that fail today, one a line: case | control lines | reason. `make sweep`\n"
                "# fails on a failing row not listed here and names the listed rows that now pass.\n"
                "# Remove a row when its issue is mended; the file is empty when every row passes.\n")
        for key, reason in failing:
            row = by_key.get(key)
            if key in known:
                text = known[key]
            else:
                issue = row.notes.get("issue") if row else None
                text = ("(#%s) " % issue if issue else "(new) ") + reason.replace(" | ", " / ")
            f.write("%s | %s\n" % (key, text))
    print("sweep: wrote %s with %d rows" % (path, len(failing)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    p.add_argument("--sample", action="store_true", help="only the rows marked sample")
    p.add_argument("--match", default="", help="only rows whose key or data set contains this text")
    p.add_argument("--data-sets", default="", metavar="LIST",
                   help="only the rows of these data sets, separated by commas (\"F 103,G 31\")")
    p.add_argument("--known", default="", metavar="TAG",
                   help="only the listed known failures whose reason holds TAG (#124: the rows that issue mends)")
    p.add_argument("--keys", default="", metavar="FILE",
                   help="only the rows whose key (case | control lines) is a line of FILE")
    p.add_argument("--failing-in", default="", metavar="TABLE",
                   help="only the rows that failed in a table already written (to judge them again after a mend)")
    p.add_argument("--keep", action="store_true", help="keep the folders of passing rows too")
    p.add_argument("--out", default="", help="table file (default BUILD/sweep/table.txt)")
    p.add_argument("--record-known", action="store_true",
                   help="write tests/sweep/known_failures.txt from this run's failing rows (reasons of rows "
                        "already listed are kept)")
    p.add_argument("--record-known-from", default="", metavar="TABLE",
                   help="write tests/sweep/known_failures.txt from the failing rows of a table already written")
    p.add_argument("--batch", default="", help="the batch program (default BUILD/apps/floxa3-batch)")
    p.add_argument("--check-quotes", action="store_true",
                   help="run nothing: check that every row's noop and diverges quote stands in docs/control.md "
                        "(a noop quote in its data set's section), as the judge will look for it")
    a = p.parse_args()
    if a.check_quotes:
        return check_quotes()

    a.build = os.path.abspath(a.build)
    batch = os.path.abspath(a.batch or os.path.join(a.build, "apps", "floxa3-batch"))
    if not os.access(batch, os.X_OK):
        print("sweep: no %s; build first" % batch)
        return 2
    files = sorted(os.path.join(ROWS_DIR, f) for f in os.listdir(ROWS_DIR) if f.startswith("rows") and f.endswith(".txt"))
    rows = read_rows(files)
    # ---- hook: the wider sweep's rows made from others (pairs, restarts).
    rows += sweep_wider.more_rows(rows, Row, doc_sections)
    # ---- end of hook
    # The sample `make test` runs: the rows marked "sample" and the keys listed
    # in sample.txt (generated rows can be named there without editing them).
    spath = os.path.join(ROWS_DIR, "sample.txt")
    if os.path.exists(spath):
        listed = {l.strip() for l in open(spath) if l.strip() and not l.startswith("#")}
        for r in rows:
            if r.key in listed:
                r.notes.setdefault("sample", "")
    if a.sample:
        rows = [r for r in rows if "sample" in r.notes]
    if a.match:
        rows = [r for r in rows if a.match in r.key or a.match == r.data_set]
    known = {}
    kpath = os.path.join(ROWS_DIR, "known_failures.txt")
    if os.path.exists(kpath):
        for line in open(kpath):
            if line.strip() and not line.startswith("#"):
                key, _, reason = line.rstrip("\n").rpartition(" | ")
                known[key.strip()] = reason.strip()
    if a.data_sets:
        wanted = {d.strip() for d in a.data_sets.split(",")}
        rows = [r for r in rows if r.data_set in wanted]
    if a.known:
        rows = [r for r in rows if a.known in known.get(r.key, "")]
    if a.keys:
        listed = {l.strip() for l in open(a.keys) if l.strip() and not l.startswith("#")}
        rows = [r for r in rows if r.key in listed]
    if a.failing_in:
        again = {key for key, _ in failing_rows_of(a.failing_in)}
        rows = [r for r in rows if r.key in again]
    if a.record_known_from:
        by_key = {r.key: r for r in rows}
        failing = failing_rows_of(a.record_known_from)
        record_known(kpath, failing, known, by_key)
        return 0
    docs = doc_sections()
    work = os.path.join(a.build, "sweep", "sample" if a.sample else "runs")
    os.makedirs(work, exist_ok=True)
    table = a.out or os.path.join(a.build, "sweep", "sample-table.txt" if a.sample else "table.txt")
    started = time.time()

    def iterations(row):
        return row.notes.get("iter")

    def timeout(row):
        return float(row.notes.get("timeout", 900))

    # The default of every case first: its rows are judged against it, and
    # start as soon as it has run. The cheap cases first (a flume run takes
    # seconds, a channel run a minute on a busy machine), the rows of rows.txt
    # before the generated ones of the same cost: a sweep cut short has
    # judged most.
    # A row with a partner is compared with its case run with the partner
    # alone (a default of its own).
    bases = {}
    for r in rows:
        bases.setdefault(r.base, (r.case, r.partner, "generated" in r.source))
    cases = sorted(bases, key=lambda c: (cost(Row("", "", bases[c][0], "", "", "")), len(bases[c][1]), c))
    defaults, results = {}, []
    by_case = {c: sorted((k for k, r in enumerate(rows) if r.base == c),
                         key=lambda k: ("generated" in rows[k].source, k)) for c in cases}
    with concurrent.futures.ProcessPoolExecutor(a.jobs) as pool:
        pending, ready = {}, []
        for n, c in enumerate(cases):
            case, partner, generated = bases[c]
            folder = os.path.join(work, "default-" + case.replace("+", "-") + ("-%d" % n if partner else ""))
            pending[pool.submit(job, (c, case, partner, None, batch, folder, 1800, None, generated and bool(partner)))] \
                = ("default", c)
        done = 0
        while pending or ready:
            # Keep the workers busy with the most valuable ready rows: the
            # hand rows before the generated ones, the cheap before the dear.
            ready.sort(key=lambda k: ("generated" in rows[k].source, cost(rows[k]), k))
            while ready and len(pending) < 2 * a.jobs:
                k = ready.pop(0)
                r = rows[k]
                folder = os.path.join(work, "row%04d" % k)
                args = (k, r.case, r.lines, iterations(r), batch, folder, timeout(r), defaults[r.base]["folder"],
                        "generated" in r.source)
                # hook: the wider sweep's rows have workers of their own.
                pending[pool.submit(sweep_wider.job_of(r, job), args)] = ("row", k)
            finished, _ = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for fut in finished:
                kind, what = pending.pop(fut)
                key, s = fut.result()
                if kind == "default":
                    if "error" in s:
                        print("sweep: %s: %s" % (what, s["error"]))
                        return 2
                    s["log_lines"] = set(s["log"].splitlines())
                    # The base run is judged first, by itself: a row whose
                    # base fails fails too, naming it.
                    case, partner, _ = bases[what]
                    base_row = Row("base", "default", case, "; ".join(partner), "", "base")
                    s["verdict"] = judge(base_row, s["code"], s["terminal"], s, None, docs, s["control"],
                                         s["koosurf"], extent_of(s["koosurf"]))
                    defaults[what] = s
                    print("default %-28s exit %s %s depth %s (%.0f s) %s" % (
                        what, s["code"], "converged" if s["converged"] else "-",
                        fmt((s["flow"] or {}).get("depth", float("nan"))), s["seconds"],
                        "sound" if s["verdict"][0] else "FAILS: " + s["verdict"][1]), flush=True)
                    if not s["verdict"][0]:
                        results.append((base_row, False, "the base run fails: " + s["verdict"][1], s))
                    ready.extend(by_case[what])
                    continue
                r = rows[key]
                done += 1
                if "error" in s:
                    results.append((r, False, s["error"], s))
                    continue
                try:
                    passed, reason = judge(r, s["code"], s["terminal"], s, defaults[r.base], docs, s["control"],
                                           s["koosurf"], extent_of(s["koosurf"]))
                    # hook: the wider sweep's checks after the judgement.
                    passed, reason = sweep_wider.judge_more(r, passed, reason, s, defaults[r.base], lambda row, d: judge(
                        row, s["code"], s["terminal"], s, d, docs, s["control"], s["koosurf"], extent_of(s["koosurf"])))
                except Exception as e:  # noqa: BLE001 - a file the judge cannot read fails its row, not the sweep
                    passed, reason = False, "the judge could not read this row's files: %s: %s" % (type(e).__name__, e)
                results.append((r, passed, reason, s))
                if passed and not a.keep:
                    shutil.rmtree(s["folder"], ignore_errors=True)
                print("[%d/%d] %s %s: %s" % (done, len(rows), "pass" if passed else "FAIL", r.key, reason[:100]),
                      flush=True)
                if done % 20 == 0:
                    write_table(table, results, known, time.time() - started, a.jobs, len(rows))

    unexpected, fixed = write_table(table, results, known, time.time() - started, a.jobs, len(rows))
    if a.record_known:
        record_known(kpath, [(r.key, reason) for r, passed, reason, _ in results if not passed], known,
                     {r.key: r for r in rows})
        unexpected = []
    print("\nsweep: %d rows in %.0f s; table %s" % (len(results), time.time() - started, table))
    for r in fixed:
        print("sweep: now passes, remove from known_failures.txt: %s" % r.key)
    for r in unexpected:
        print("sweep: FAILS (not a known failure): %s" % r.key)
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
