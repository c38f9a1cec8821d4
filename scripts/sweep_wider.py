"""The option sweep looked at from other sides, each a dimension of rows that
scripts/sweep.py runs and judges with its own judge():

- start states and shapes: case modifiers (bar, banks, raisedbanks, bedstep,
  slopedstart, hump, steep27, closedbasin, disturbed; the river shapes
  midbar, slopedsidebar, trapezoid, narrowoutlet, thinreach, bedbump; halfx puts the
  shape made before it on columns half as long) and the fixture long20,
  used by the rows of tests/sweep/rows_wider*.txt;
- spellings: a row line "!spell KIND" (or "!spell OLD => NEW") writes the
  case's "control" otherwise after it is made; the run must give files
  byte-identical to its base (the plain spelling) or be refused (exit 1)
  naming the line;
- letter sequences of F 2: notes that name what a letter leaves behind
  (expect=, absent=, cells, unchanged=, names=, same);
- pairs: a seeded sample of two generated rows run together
  (SWEEP_PAIRS=N for a larger sample, SWEEP_PAIR_SEED for another seed);
- restarts: each sediment row of the sample run whole and as two halves
  joined by letter J then B (with the concentrations through F then O).

sweep.py calls four hooks: MODIFIERS and BASES (merged into its tables),
more_rows() (rows made here), job_of() (the worker of a row made here) and
judge_more() (the checks of these dimensions after judge()).
"""
import math
import os
import random
import re
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROWS_DIR = os.path.join(ROOT, "tests", "sweep")

BASES = {"long20": os.path.join(ROWS_DIR, "cases", "long20")}


def host():
    """The running sweep.py (the __main__ of the sweep and of its workers)."""
    main = sys.modules.get("__main__")
    if main is not None and hasattr(main, "make_case") and hasattr(main, "judge"):
        return main
    import sweep
    return sweep


# ----------------------------------------------------------------------------
# Start states and shapes.

def _read(folder):
    return host().read_koosurf(os.path.join(folder, "koosurf"))


def _write(folder, rows):
    host().write_koosurf(os.path.join(folder, "koosurf"), rows)


def _reshape(folder, change):
    rows = _read(folder)
    for r in rows:
        change(r)
    _write(folder, rows)


def mod_bar(folder):
    # The flume's wall line j = 3 (y 1 m) at i 9 to 12: 0.4 m on the bed, a
    # bar 0.1 m above the 10.3 m water. Its start level stays below its top,
    # as on the banks of the trap fixture: dry at the start.
    def change(r):
        if r[1] == 3 and 9 <= r[0] <= 12:
            r[4] += 0.4
    _reshape(folder, change)
    return []


def mod_sidebar(folder):
    # The flume's points j = 2 and 3 at i 9 to 12: 0.4 m on the bed, above
    # the 10.3 m water. The cells between them (i 10 to 12 by the wall) are
    # dry, and the cells beside them lie at a wet edge.
    def change(r):
        if r[1] >= 2 and 9 <= r[0] <= 12:
            r[4] += 0.4
    _reshape(folder, change)
    return []


def mod_banks(folder):
    # The channel (y 0 to 40 m) with banks: the bed rises 0.15 per m beyond
    # 12 m from the middle. The banks start dry (the start level at the bed
    # where the bed is below 11.0 m, below the bed elsewhere); the lower line
    # (0.45 m up, 15 m from the middle) lies below the water beside it, so
    # the flow can wet it.
    def change(r):
        beyond = abs(r[3] - 20.0) - 12.0
        if beyond > 0:
            r[4] += 0.15 * beyond
            r[5] = min(r[5], r[4])
    _reshape(folder, change)
    return []


def mod_raisedbanks(folder):
    # The channel of issue 136: the bed of the outer lines of grid points
    # (j 1 and 9) raised 1.5 m, above the water, and of the lines beside them
    # (j 2 and 8) 0.5 m; the start level stays; 30 m3/s.
    def change(r):
        if r[1] in (1, 9):
            r[4] += 1.5
        elif r[1] in (2, 8):
            r[4] += 0.5
    _reshape(folder, change)
    return ["F 237 1 30.0", "F 237 2 30.0"]


def mod_bedstep(folder):
    # A 0.3 m rise of the bed across the whole width from x 100 m on; the
    # start level stays.
    def change(r):
        if r[2] >= 100.0 - 1e-9:
            r[4] += 0.3
    _reshape(folder, change)
    return []


def mod_slopedstart(folder):
    def change(r):
        r[5] = r[4] + 1.0
    _reshape(folder, change)
    return []


def _hump(x, y, height):
    return height * math.exp(-((x - 100.0) ** 2 + (y - 20.0) ** 2) / 200.0)


def mod_hump(folder):
    def change(r):
        r[5] = 11.0 + _hump(r[2], r[3], 0.02)
    _reshape(folder, change)
    return []


def mod_stepstart(folder):
    # The start level 5 cm higher upstream of x 100 m.
    def change(r):
        if r[2] < 100.0 - 1e-9:
            r[5] += 0.05
    _reshape(folder, change)
    return []


def mod_sinestart(folder):
    # A sine of 2 cm along x (50 m long) on the start level, up to x 150 m
    # (the outlet's reference column keeps its start level as the datum).
    def change(r):
        if r[2] < 150.0 - 1e-9:
            r[5] += 0.02 * math.sin(2.0 * math.pi * r[2] / 50.0)
    _reshape(folder, change)
    return []


def mod_steep27(folder):
    def change(r):
        r[4] = 10.0 + 0.0027 * (200.0 - r[2])
        r[5] = r[4] + 0.7
    _reshape(folder, change)
    with open(os.path.join(folder, "timei"), "w") as f:
        f.write("H 0 -1 10.7\n")
    return []


def mod_closedbasin(folder):
    return ["-F 314", "-F 237 1", "-F 237 2", "F 24 6"]


def mod_disturbed(folder):
    def change(r):
        r[5] = 11.0 + 0.02 * (0.5 - r[2] / 200.0) + _hump(r[2], r[3], 0.01)
    _reshape(folder, change)
    return mod_closedbasin(folder)


MODIFIERS = {"bar": mod_bar, "banks": mod_banks, "raisedbanks": mod_raisedbanks, "bedstep": mod_bedstep, "slopedstart": mod_slopedstart,
             "hump": mod_hump, "steep27": mod_steep27, "closedbasin": mod_closedbasin, "disturbed": mod_disturbed,
             "stepstart": mod_stepstart, "sinestart": mod_sinestart}
# A dry side bar on the flume: columns at the wet edge for the options that act there.
MODIFIERS["sidebar"] = mod_sidebar


# River shapes on the channel (issue 148), each with the channel's control:
# a bar in mid-channel that the water held up behind it overtops by a film
# of one-cell columns; a side bar sloping up to a dry wall; a trapezoid whose
# bank lines rise out of the water; an outlet narrowed to 15 m of the 40.
def mod_midbar(folder):
    # Points i 15 to 25, j 4 to 6 raised 1.1 m: some 15 cm above the start
    # level, overtopped by a few centimetres once the water rises behind it.
    def change(r):
        if 15 <= r[0] <= 25 and 4 <= r[1] <= 6:
            r[4] += 1.1
    _reshape(folder, change)
    return []


def mod_slopedsidebar(folder):
    # Lines j 1, 2, 3 at i 10 to 30 raised 1.3, 0.87 and 0.43 m.
    def change(r):
        if 10 <= r[0] <= 30 and r[1] <= 3:
            r[4] += {1: 1.3, 2: 0.87, 3: 0.43}[r[1]]
    _reshape(folder, change)
    return []


def mod_trapezoid(folder):
    # 11 points across, 4 m apart (40 m); the two outer lines each side
    # +1.5 and +0.9 m (the latter a few millimetres above the water), the
    # third +0.4 m; the start level 11.0 everywhere; 30 m3/s.
    rows = _read(folder)
    bed = {r[0]: (r[2], r[4]) for r in rows if r[1] == 1}
    out = []
    for i in sorted(bed):
        x, z = bed[i]
        for j in range(1, 12):
            side = min(j, 12 - j)
            out.append([i, j, x, 4.0 * (j - 1), z + {1: 1.5, 2: 0.9, 3: 0.4}.get(side, 0.0), 11.0])
    _write(folder, out)
    return ["G 1 43 13 12 1", "F 91 41 6", "F 237 1 30.0", "F 237 2 30.0"]


def mod_bedbump(folder):
    # A bump across the whole width: the bed raised by 0.3 m (1 - cos) / 2
    # over x 80 to 120 m, a gradual rise and fall; the start level stays.
    def change(r):
        if 80.0 <= r[2] <= 120.0:
            r[4] += 0.15 * (1.0 - math.cos(2.0 * math.pi * (r[2] - 80.0) / 40.0))
    _reshape(folder, change)
    return []


def mod_narrowoutlet(folder):
    # The outlet line's points j 1 to 6 raised 1.5 m, above the water: 15 m
    # of the 40 m stay open; the outflow group takes the wet segments only,
    # the datum the middle of the open width.
    def change(r):
        if r[0] == 41 and r[1] <= 6:
            r[4] += 1.5
    _reshape(folder, change)
    return ["F 314 1 2", "F 91 41 8"]


def mod_thinreach(folder):
    # A long thin reach: 401 x 4 points 5 m apart (2,000 x 15 m), the bed
    # falling at the channel's slope to 10.0 at the outlet, the start level
    # 1 m above the bed, 15 m3/s (the channel's 1 m3/s per metre of width).
    out = []
    for i in range(1, 402):
        x = 5.0 * (i - 1)
        bed = 10.0 + 0.00068 * (2000.0 - x)
        for j in range(1, 5):
            out.append([i, j, x, 5.0 * (j - 1), bed, bed + 1.0])
    _write(folder, out)
    return ["G 1 403 6 12 1", "F 91 401 2", "F 237 1 15.0", "F 237 2 15.0"]


def mod_halfx(folder):
    # The same reach on columns half as long: a point between each two
    # neighbours along x, its bed and start level their mean, so the bed is
    # the same surface (a shape made before it keeps its extent). What a
    # coarser grid cannot resolve (the flow spreading behind a bar within one
    # column) shows against this. The grid's size (G 1) and the reference
    # column (F 91) follow the new point numbers.
    rows = _read(folder)
    by_point = {(r[0], r[1]): r for r in rows}
    last = max(r[0] for r in rows)
    out = []
    for (i, j), r in sorted(by_point.items(), key=lambda item: (item[0][1], item[0][0])):
        out.append([2 * i - 1, j] + list(r[2:]))
        if i < last:
            n = by_point[(i + 1, j)]
            out.append([2 * i, j] + [(a + b) / 2.0 for a, b in zip(r[2:], n[2:])])
    out.sort(key=lambda r: (r[0], r[1]))
    _write(folder, out)

    def renumber(control):
        lines = []
        for line in control:
            w = line.split()
            if len(w) >= 3 and (w[0], w[1]) in (("G", "1"), ("F", "91")):
                w[2] = str(2 * int(w[2]) - (3 if w[0] == "G" else 1))
                line = " ".join(w)
            lines.append(line)
        return lines
    return renumber


MODIFIERS.update({"midbar": mod_midbar, "slopedsidebar": mod_slopedsidebar, "trapezoid": mod_trapezoid,
                  "narrowoutlet": mod_narrowoutlet, "thinreach": mod_thinreach, "bedbump": mod_bedbump,
                  "halfx": mod_halfx})


# The case turned in plan by a quarter turn about the origin (its koosurf's x
# and y), so that it flows north, west or south. The file "turned" holds the
# angle; the judge turns the cells back before it measures along x
# (sweep.turned_back), so a turned row is judged as the unturned case.
TURNED_FILE = "turned"


def turn(folder, degrees):
    c, s = [(1, 0), (0, 1), (-1, 0), (0, -1)][degrees // 90 % 4]

    def change(r):
        r[2], r[3] = c * r[2] - s * r[3], s * r[2] + c * r[3]
    _reshape(folder, change)
    with open(os.path.join(folder, TURNED_FILE), "w") as f:
        f.write("%d\n" % degrees)
    return []


for _degrees in (90, 180, 270):
    MODIFIERS["turn%d" % _degrees] = (lambda d: lambda folder: turn(folder, d))(_degrees)


# ----------------------------------------------------------------------------
# Spellings: "control" written otherwise.

def respell(text, kind):
    """The control file's text written in another spelling."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if "=>" in kind:
        old, new = [s.strip() for s in kind.split("=>", 1)]
        hits = [k for k, l in enumerate(lines) if l.strip() == old]
        if not hits:
            raise ValueError("no line %r to spell otherwise" % old)
        for k in hits:
            lines[k] = new.replace("\\t", "\t")
        return "\n".join(lines) + "\n"
    if kind == "tabs":          # every blank between letters and values a tab
        return "\n".join(l if l.startswith("T ") else "\t".join(l.split()) for l in lines) + "\n"
    if kind == "crlf":          # CR LF line ends
        return "\r\n".join(lines) + "\r\n"
    if kind == "lead":          # leading blanks
        return "\n".join("   " + l for l in lines) + "\n"
    if kind == "trail":         # a remark after the values (lower case: no letter of F 2)
        return "\n".join(l if l.startswith("T ") else l + "    remark after the values" for l in lines) + "\n"
    raise ValueError("unknown spelling %r" % kind)


# ----------------------------------------------------------------------------
# Rows made here: pairs and restarts.

PAIR_SEED = 134
PAIRS_DEFAULT = 40


def family(data_set, case, docs):
    """flow, surface or sediment: the generated rows put the sediment data
    sets on the flumes; a data set whose text is about the free surface is a
    surface one."""
    if case.split("+")[0] in ("erosion", "deposition"):
        return "sediment"
    text = docs.get(data_set, "")
    if re.search(r"free.surface|water surface|surface algorithm|water level|F 36", text):
        return "surface"
    return "flow"


def pair_rows(rows, Row, docs, count, seed, known=frozenset()):
    """A seeded sample of pairs of generated rows of different data sets:
    the same number of each kind of pair (flow, surface, sediment, within and
    across). A pair with a sediment row runs on its flume; its other row's
    lines are added there. A row that fails on its own (a key of `known`)
    takes no part: its pair would fail for the fault already listed. Nor
    does a row that stops the run on purpose (its diverges= quote, as F 183 1
    stopping after its first dump) or whose end gate must fail (gate=): the
    pair would stop before the other row's value had acted, so it would
    measure nothing of it."""
    generated = [r for r in rows if "generated" in r.source and r.lines and r.key not in known
                 and not any(l.startswith("!") for l in r.lines) and "refuse" not in r.notes]
    by_family = {}
    for r in generated:
        if r.case.startswith("deposition"):
            continue
        by_family.setdefault(family(r.data_set, r.case, docs), []).append(r)
    kinds = [("flow", "flow"), ("surface", "surface"), ("sediment", "sediment"), ("flow", "surface"),
             ("flow", "sediment"), ("surface", "sediment")]
    kinds = [k for k in kinds if k[0] in by_family and k[1] in by_family]
    on_case = {r.key: r for r in rows}
    rng = random.Random(seed)
    out, seen, tries = [], set(), 0
    while len(out) < count and tries < 50 * count and kinds:
        tries += 1
        fa, fb = kinds[len(out) % len(kinds)]
        a, b = rng.choice(by_family[fa]), rng.choice(by_family[fb])
        keys_a = {tuple(l.split()[:2]) for l in a.lines}
        keys_b = {tuple(l.split()[:2]) for l in b.lines}
        if a.data_set == b.data_set or keys_a & keys_b:
            continue
        # A row whose end gate must fail (gate=) fails its pair on purpose too,
        # and one that stops its run before the flow forms (pressure=: K 1 1)
        # leaves the other's value no iteration to act in.
        if any(k in r.notes for k in ("diverges", "gate", "pressure") for r in (a, b)):
            continue
        case = b.case if fb == "sediment" else a.case
        lines = a.lines + b.lines
        key = (case, tuple(lines))
        if key in seen:
            continue
        seen.add(key)
        notes = []
        for k in ("reason", "iter", "timeout", "bed"):
            v = a.notes.get(k) or b.notes.get(k)
            if v:
                notes.append("%s=%s" % (k, v))
        # A value that acts only with a partner is judged against the case
        # with its partner; the pair against the case with both partners.
        partner = a.partner + b.partner
        if partner:
            notes.append("partner=" + ", ".join(partner))
        row = Row("pair", "%d/%d" % (seed, len(out) + 1), case, "; ".join(lines), "; ".join(notes),
                  "pairs seed %d (%s x %s: %s, %s)" % (seed, fa, fb, a.source, b.source))
        # The members judge a pair that changes nothing (see judge_more),
        # each as its own row on the pair's case would be: a surface row run
        # on a flume is excused by the flume's row of the same lines, if any.
        row.members = [on_case.get("%s | %s" % (case, "; ".join(m.lines)), m) for m in (a, b)]
        out.append(row)
    return out


def sample_keys():
    path = os.path.join(ROWS_DIR, "sample.txt")
    if not os.path.exists(path):
        return set()
    with open(path) as f:
        return {l.strip() for l in f if l.strip() and not l.startswith("#")}


def known_keys():
    """The keys listed in known_failures.txt."""
    path = os.path.join(ROWS_DIR, "known_failures.txt")
    if not os.path.exists(path):
        return frozenset()
    with open(path) as f:
        return frozenset(l.rstrip("\n").rpartition(" | ")[0].strip() for l in f
                         if l.strip() and not l.startswith("#"))


def restart_rows(rows, Row):
    """A restart row for each sediment row of the sample: the row's case and
    lines with "!restart" added (run whole and as two halves)."""
    listed = sample_keys()
    out = []
    for r in rows:
        if not (r.key in listed or "sample" in r.notes):
            continue
        if r.case.split("+")[0] not in ("erosion", "deposition") or "refuse" in r.notes:
            continue
        if any(l.startswith("!") or l.split()[:2] in (["F", "2"], ["K", "1"], ["F", "389"]) for l in r.lines):
            continue
        # A restart that fails is the restart's fault (the restart readers'
        # issue), not the one that mends the row itself.
        kept = [(k, v) for k, v in r.notes.items() if k not in ("sample", "noop", "issue")] + [("issue", "135")]
        notes = "; ".join("%s=%s" % (k, v) if v else k for k, v in kept)
        out.append(Row("restart", (r.data_set + " " + r.value).strip(), r.case,
                       "; ".join(r.lines + ["!restart"]), notes, "restart of " + r.source))
    # One of them in the sample of `make test`.
    if out:
        out[0].notes["sample"] = ""
    return out


def more_rows(rows, Row, docs_reader):
    """The rows this module makes, added to those read from the files."""
    out = restart_rows(rows, Row)
    count = int(os.environ.get("SWEEP_PAIRS", PAIRS_DEFAULT))
    seed = int(os.environ.get("SWEEP_PAIR_SEED", PAIR_SEED))
    if count > 0:
        pairs = pair_rows(rows, Row, docs_reader(), count, seed, known_keys())
        print("sweep: %d pairs of generated rows, seed %d (SWEEP_PAIRS=N for more, SWEEP_PAIR_SEED for another)"
              % (len(pairs), seed), flush=True)
        # Two of them in the sample: a flume pair and a channel pair.
        for kind in ("erosion", "channel"):
            p = next((p for p in pairs if p.case.startswith(kind)), None)
            if p:
                p.notes["sample"] = ""
        out += pairs
    return out


# ----------------------------------------------------------------------------
# Workers.

def job_of(row, job):
    """The worker of a row: sweep.py's job, or this module's."""
    if any(l == "!restart" for l in row.lines):
        return restart_job
    if any(l.startswith("!spell") for l in row.lines):
        return spell_job
    return job


def spell_job(args):
    """Make the case with the plain lines, write its control file in the
    row's spelling, run and summarise it."""
    h = host()
    row_index, case, lines, iterations, batch, folder, timeout, default_folder, generated = args
    spells = [l.split(None, 1)[1] for l in lines if l.startswith("!spell")]
    plain = [l for l in lines if not l.startswith("!spell")]
    if os.path.exists(folder):
        shutil.rmtree(folder)
    try:
        control = h.make_case(folder, case, plain, iterations, default_folder, generated)
        path = os.path.join(folder, "control")
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
        for kind in spells:
            text = respell(text, kind)
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))
    except (ValueError, OSError) as e:
        return row_index, {"error": "case not made: %s" % e}
    return row_index, _run(h, folder, case, lines, control, batch, timeout)


def _run(h, folder, case, lines, control, batch, timeout, koosurf=None):
    with open(os.path.join(folder, "sweep-row.txt"), "w") as f:
        f.write("%s | %s\n" % (case, "; ".join(lines)))
    if koosurf is None:
        path = os.path.join(folder, "koosurf")
        koosurf = h.read_koosurf(path) if os.path.exists(path) else []
    code, terminal, seconds = h.run_case(batch, folder, timeout)
    s = h.summarise(folder, control, koosurf)
    s.update({"code": code, "terminal": terminal, "seconds": seconds, "control": control, "koosurf": koosurf,
              "folder": folder})
    return s


def _set_line(folder, control, line):
    h = host()
    control = h.apply_lines(control, [line])
    with open(os.path.join(folder, "control"), "w", encoding="latin-1") as f:
        f.write("\n".join(control) + "\n")
    return control


def _full_start_levels(rows, alldata):
    """The koosurf rows with each level as the restart file holds it (every
    digit) where a line of its point table has the node's x and y and a bed
    level that prints as the node's: "koosurf.NNNN" prints levels to 1e-6 m,
    and a bed change of a few 1e-5 m in a half (a dense bed) measured against
    a printed start is off by the rounding of the start, a few tenths of a
    percent; nodes without such a line keep the printed level."""
    try:
        with open(alldata, encoding="latin-1") as f:
            lines = f.read().splitlines()
    except OSError:
        return rows
    nodes = {(round(r[2], 6), round(r[3], 6)): r for r in rows}
    full = {}
    for line in lines:
        w = line.split()
        # "c zbed zwater x y levels*4 b" (F 134 2) or "b c zbed zwater x y levels*4 top".
        for at in ((1, 3), (2, 4)):
            if len(w) != at[1] + 7:
                continue
            try:
                z, x, y = float(w[at[0]]), float(w[at[1]]), float(w[at[1] + 1])
            except ValueError:
                continue
            r = nodes.get((round(x, 6), round(y, 6)))
            if r is not None and abs(z - r[4]) <= 0.51e-6:
                full[id(r)] = z
    return [r[:4] + [full.get(id(r), r[4])] + r[5:] for r in rows]


def restart_job(args):
    """The row run whole, then as two halves: the first with letter J (and F,
    the concentrations) at its end, the second from its "alldata" (letter B,
    and O with the concentrations) for the remaining steps."""
    h = host()
    row_index, case, lines, iterations, batch, folder, timeout, default_folder, generated = args
    plain = [l for l in lines if l != "!restart"]
    if os.path.exists(folder):
        shutil.rmtree(folder)
    try:
        control = h.make_case(folder, case, plain, iterations, default_folder, generated)
    except (ValueError, OSError) as e:
        return row_index, {"error": "case not made: %s" % e}
    whole = _run(h, folder, case, lines, control, batch, timeout)
    k1 = next((l for l in control if h.line_key(l) == ("K", "1")), "K 1 30 5000").split()
    steps = int(float(k1[2]))
    first = steps // 2
    info = {"steps": steps, "first": first}
    whole["restart"] = info
    if first < 1:
        info["error"] = "%d steps cannot be halved" % steps
        return row_index, whole
    letters = next((l.split()[2] for l in control if h.line_key(l) == ("F", "2")), "YS")
    half1, half2 = os.path.join(folder, "half1"), os.path.join(folder, "half2")
    try:
        c1 = h.make_case(half1, case, plain, iterations, default_folder, generated)
        c1 = _set_line(half1, c1, "K 1 %d %s" % (first, k1[3] if len(k1) > 3 else "5000"))
        c1 = _set_line(half1, c1, "F 2 %sJF" % letters)
    except (ValueError, OSError) as e:
        info["error"] = "first half not made: %s" % e
        return row_index, whole
    s1 = _run(h, half1, case, lines, c1, batch, timeout)
    info["half1"] = {k: s1.get(k) for k in ("code", "balance", "seconds")}
    info["half1_tail"] = "\n".join(s1.get("log", "").strip().splitlines()[-3:])
    # Letter J writes "alldata.0" (a numbered name, the last of which B reads).
    numbered = sorted((n for n in os.listdir(half1) if re.fullmatch(r"alldata(\.\d+)?", n)),
                      key=lambda n: int(n.split(".")[1]) if "." in n else -1)
    if numbered:
        shutil.copy(os.path.join(half1, numbered[-1]), os.path.join(half1, "alldata"))
    made = [n for n in ("alldata", "con2res.new") if os.path.exists(os.path.join(half1, n))]
    info["made"] = made
    if s1.get("code") != 0 or "alldata" not in made:
        return row_index, whole
    try:
        c2 = h.make_case(half2, case, plain, iterations, default_folder, generated)
        c2 = _set_line(half2, c2, "K 1 %d %s" % (steps - first, k1[3] if len(k1) > 3 else "5000"))
        seq = letters.replace("Y", "B", 1) if "Y" in letters else "B" + letters
        if "con2res.new" in made:
            shutil.copy(os.path.join(half1, "con2res.new"), os.path.join(half2, "con2res"))
            seq = seq.replace("S", "OS", 1)
        c2 = _set_line(half2, c2, "F 2 " + seq)
        shutil.copy(os.path.join(half1, "alldata"), os.path.join(half2, "alldata"))
    except (ValueError, OSError) as e:
        info["error"] = "second half not made: %s" % e
        return row_index, whole
    # The second half's bed starts where the first half's ended.
    ends = sorted(n for n in os.listdir(half1) if re.match(r"koosurf\.\d+$", n))
    start = h.read_koosurf(os.path.join(half1, ends[-1])) if ends else None
    if start:
        start = _full_start_levels(start, os.path.join(half2, "alldata"))
    s2 = _run(h, half2, case, lines, c2, batch, timeout, koosurf=start)
    info["half2"] = {k: s2.get(k) for k in ("code", "balance", "seconds", "finite", "bad")}
    info["half2_tail"] = "\n".join((s2.get("log", "") + s2.get("terminal", "")).strip().splitlines()[-3:])
    info["half2_start"] = bool(start)
    whole["seconds"] += s1.get("seconds", 0) + s2.get("seconds", 0)
    return row_index, whole


# ----------------------------------------------------------------------------
# The checks of these dimensions, after judge().

def _numbers(path):
    """The entries of a text file, line by line: (value, printed unit, key)
    for a number (key: the line's first word and the column, for the scale
    of the column), (word, None, None) for a word. The iteration count of the
    header ("Results, iter = N") counts the run's own steps and is left out."""
    out = []
    try:
        with open(path, "rb") as f:
            text = f.read().decode("latin-1")
    except OSError:
        return None
    for line in text.splitlines():
        if line.startswith(("Results, iter", "Residuals:")):
            continue
        words = line.split()
        for col, tok in enumerate(words):
            try:
                v = float(tok)
            except ValueError:
                out.append((tok, None, None))
                continue
            m = re.fullmatch(r"[-+]?\d*\.?(\d*)(?:[eE]([-+]?\d+))?", tok)
            unit = 10.0 ** ((int(m.group(2)) if m.group(2) else 0) - len(m.group(1))) if m else 0.0
            # The three velocity components of a cell share one scale. A
            # number printed to fewer digits than a restart keeps is compared
            # to its printed digits alone (key None).
            digits = len(re.sub(r"[eE].*|[^0-9]", "", tok).lstrip("0"))
            key = ((words[0], "u,v,w") if words[0] == "C" and 2 <= col <= 4 else (words[0], col)) \
                if digits > LONG_PRINT else None
            out.append((v, unit, key))
    return out


# Numbers printed with more digits than a restart keeps (result.end prints
# 17) are compared to four significant digits of their column's
# largest value: a restart rebuilds the face fluxes, which agree with the
# writing run's to about 1e-7 (docs/restarts.md).
RELATIVE = 1e-4
LONG_PRINT = 8        # more significant digits than this: a full double's print
SHORT_RELATIVE = 1e-6
PRESSURE = ("C", 7)   # the column p of the cell records "C i u v w k e p"


def same_to_print(a, b):
    """None when the two files hold the same entries, each number equal to its
    printed digits (one unit of the last digit, or six significant digits of
    the value; a full double's print to four significant digits of its
    column), else where they first differ."""
    na, nb = _numbers(a), _numbers(b)
    if na is None or nb is None:
        return "%s missing" % os.path.basename(a if na is None else b)
    if len(na) != len(nb):
        return "%d against %d entries" % (len(nb), len(na))
    scale = {}
    for va, ua, key in na + nb:
        if ua is not None and key is not None and math.isfinite(va):
            scale[key] = max(scale.get(key, 0.0), abs(va))
    # The pressure of the cells is fixed only up to a constant: a restart may
    # carry another one. Compared after taking out the mean difference.
    shift = [vb - va for (va, ua, key), (vb, ub, _) in zip(na, nb)
             if key == PRESSURE and ua is not None and ub is not None and math.isfinite(va) and math.isfinite(vb)]
    offset = sum(shift) / len(shift) if shift else 0.0
    for k, ((va, ua, key), (vb, ub, _)) in enumerate(zip(na, nb)):
        if ua is None or ub is None:
            if va != vb:
                return "entry %d: %r against %r" % (k, vb, va)
            continue
        if not (math.isfinite(va) and math.isfinite(vb)):
            return "entry %d not finite" % k
        # A short print: its last digit, or six significant digits of the
        # value (a level of 10 m to 10 micrometres).
        room = RELATIVE * scale[key] if key is not None else SHORT_RELATIVE * max(abs(va), abs(vb))
        if abs(va - vb + (offset if key == PRESSURE else 0.0)) > 1.01 * max(ua, ub, room) + 1e-12:
            return "entry %d%s: %s against %s" % (k, " (%s column %s)" % key if key else "", vb, va)
    return None


def _named(text, row):
    """The refusal names the spelled line: its data set, or a line number."""
    names = set()
    for l in row.lines:
        if l.startswith("!spell") and "=>" in l:
            names.add(" ".join(l.split(None, 1)[1].split("=>")[0].split()[:2]))
    if not names:
        return bool(re.search(r"\bline \d+|\b[FGKWPSNMQHILB] \d+\b|control", text))
    return any(re.search(r"(?<![\w.])" + re.escape(n) + r"(?![\w.])", text) for n in names)


def _files_equal(a, b):
    try:
        with open(a, "rb") as fa, open(b, "rb") as fb:
            return fa.read() == fb.read()
    except OSError:
        return False


def _count_cells(folder):
    h = host()
    path = os.path.join(folder, h.result_name(folder))
    try:
        with open(path, "rb") as f:
            return sum(1 for l in f.read().decode("latin-1").splitlines() if l.startswith("C "))
    except OSError:
        return None


COMPUTED = re.compile(r"^Discharge check after letter|^Iter: \d+", re.M)


def judge_more(row, passed, reason, s, default, rejudge):
    """The verdict of a row of these dimensions, from judge()'s verdict and the
    checks that judge() does not make; rejudge(row, default) is judge() of this
    run as another row or against another default."""
    if "error" in s:
        return passed, reason
    code = s.get("code")
    text = "\n".join(s.get("log", "").strip().splitlines()[-40:]) + "\n" + s.get("terminal", "")
    problems = []

    if any(l.startswith("!spell") for l in row.lines):
        # Spelled otherwise: the plain spelling's files byte for byte, or a
        # refusal before the run naming the line.
        if code == 0:
            if "refuse" in row.notes:
                return False, "exit 0; %s must be refused" % row.notes["refuse"]
            if not default:
                return False, "no plain run to compare with"
            if s["digest"] != default["digest"]:
                diff = sorted(set(s["digest"].items()) ^ set(default["digest"].items()))
                return False, "spelled otherwise, the files differ from the plain spelling's: %s" % ", ".join(
                    sorted({n for n, _ in diff}))[:120]
            return True, "same files as the plain spelling"
        if code != 1:
            return False, "exit %s (a refusal ends with exit 1): %s" % (code, reason)
        if not passed:
            return False, reason
        if not _named(text, row):
            return False, "refused without naming the spelled line: " + reason
        return True, reason

    if ("same" in row.notes or "restart" in s) and default and s["digest"] == default["digest"]:
        # The files of the base run are the expected result here (the plain
        # letters; a restart row's whole run is its row's run), not a silent
        # no-op: judged again without that comparison.
        passed, reason = rejudge(row, dict(default, digest=None))
    if getattr(row, "members", None) and code == 0 and default and s["digest"] == default["digest"]:
        # Two values that change nothing together: each must be excused as
        # its own row would be (its data set's text, its noop= quote, a note).
        verdicts = [rejudge(m, default) for m in row.members]
        passed = all(v[0] for v in verdicts)
        reason = "; ".join("%s: %s" % (m.data_set, v[1]) for m, v in zip(row.members, verdicts))

    folder = s["folder"]
    letter_row = any(k in row.notes for k in ("same", "cells", "expect", "absent", "unchanged", "names"))
    if letter_row and code != 0 and passed and COMPUTED.search(s.get("log", "")):
        # An error after a letter has computed is no refusal before the run.
        passed, reason = False, "exit %s after the flow was computed: %s" % (code, reason)
    refused = code != 0 and passed
    if "names" in row.notes and code != 0 and passed:
        if row.notes["names"] not in text:
            problems.append("refused without naming %s" % row.notes["names"])
    if not refused and code == 0:
        for name in filter(None, row.notes.get("expect", "").split(",")):
            if not os.path.exists(os.path.join(folder, name.strip())):
                problems.append("%s not written" % name.strip())
        for name in filter(None, row.notes.get("absent", "").split(",")):
            if os.path.exists(os.path.join(folder, name.strip())):
                problems.append("%s written by a letter after X" % name.strip())
        if "unchanged" in row.notes and default:
            name = row.notes["unchanged"]
            if not _files_equal(os.path.join(folder, name), os.path.join(default["folder"], name)):
                problems.append("%s is not the one the run started with" % name)
        if "cells" in row.notes and default:
            mine, theirs = _count_cells(folder), _count_cells(default["folder"])
            if mine != theirs:
                problems.append("%s cells against the default's %s" % (mine, theirs))

    if "flat" in row.notes and code == 0 and s.get("flow"):
        # A closed basin settles to a lake at rest: a level surface.
        spread = s["flow"]["top_max"] - s["flow"]["top_min"]
        if spread > float(row.notes["flat"]):
            problems.append("the lake's surface spans %.4f m at the end (a lake at rest is level to %s m)"
                            % (spread, row.notes["flat"]))

    info = s.get("restart")
    if info is not None:
        problems += restart_problems(info, folder, s, row)
        if not problems and info.get("refused"):
            reason += "; " + info["refused"]

    if problems:
        return False, "; ".join(problems + ([] if passed else [reason]))
    return passed, reason


def _documented_restart_refusal(folder, row):
    """The second half's refusal, when it is one the reference documents: the
    run stopped before its first step with "Error for X in control", X a data
    set of the row, and X's paragraph in docs/control.md says that a restart
    from "alldata" of that value is refused. None otherwise."""
    try:
        with open(os.path.join(folder, "half2", "zidido"), "rb") as f:
            log = f.read().decode("latin-1")
    except OSError:
        return None
    if re.search(r"^Time: ", log, re.M):
        return None
    m = re.search(r"^Error for ([A-Z] \d+) in control: (.*)$", log, re.M)
    if not m:
        return None
    data_set = m.group(1)
    values = [l.split() for l in row.lines if l.split()[:2] == data_set.split()]
    if not values:
        return None
    doc = host().doc_sections().get(data_set, "")
    said = " ".join(doc.split())
    value = " ".join(values[-1][:3])
    if "alldata" not in said or not re.search(re.escape(value) + r"\b[^.]*\brefused\b", said):
        return None
    return "the restart of %s is refused before its first step, as docs/control.md says (%s)" % (
        value, m.group(2).strip()[:100])


def restart_problems(info, folder, whole, row=None):
    h = host()
    if info.get("error"):
        return ["restart: " + info["error"]]
    if whole.get("code") != 0:
        return []
    out = []
    h1 = info.get("half1") or {}
    if h1.get("code") != 0:
        return ["first half (J at the end) exit %s: %s" % (h1.get("code"), info.get("half1_tail", "")[-120:])]
    if "alldata" not in info.get("made", []):
        return ["the first half's letter J wrote no alldata"]
    h2 = info.get("half2") or {}
    if h2.get("code") != 0 and row is not None:
        refused = _documented_restart_refusal(folder, row)
        if refused:
            info["refused"] = refused
            return []
    if h2.get("code") != 0:
        return ["second half (from alldata) exit %s: %s" % (h2.get("code"), info.get("half2_tail", "")[-120:])]
    half2 = os.path.join(folder, "half2")
    # The end bed and the flow result of the halves against the whole run.
    ends = sorted(n for n in os.listdir(folder) if re.match(r"koosurf\.\d+$", n))
    ends2 = sorted(n for n in os.listdir(half2) if re.match(r"koosurf\.\d+$", n))
    if ends and ends2:
        d = same_to_print(os.path.join(folder, ends[-1]), os.path.join(half2, ends2[-1]))
        if d:
            out.append("end bed of the halves differs from the whole run's: " + d)
    else:
        out.append("no end bed (koosurf.NNNN) to compare")
    d = same_to_print(os.path.join(folder, h.result_name(folder)), os.path.join(half2, h.result_name(half2)))
    if d:
        out.append("result.end of the halves differs from the whole run's: " + d)
    if not h2.get("finite", True):
        out.append("second half: a value that is not finite in result.end")
    b = h2.get("balance")
    if not b:
        if whole.get("balance"):
            out.append("second half: no continuity table (the whole run has one)")
    elif "unreadable" in b:
        # A table that does not read fails the row, whichever half holds it.
        out.append("second half: the continuity table holds %s" % b["unreadable"])
    else:
        tol = h.BALANCE_TOLERANCE
        if abs(b["printed"]) > tol:
            out.append("second half: Def,PST %.3f %%" % b["printed"])
        if b["through"] > 1e-3 and math.isfinite(b.get("grid", float("nan"))) and abs(b["grid"]) > tol:
            out.append("second half: the grid's bed change from its own start leaves %.3f %% unaccounted"
                       % b["grid"])
    return out

