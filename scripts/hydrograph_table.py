#!/usr/bin/python3
"""The example channel routes a hydrograph with each free-surface algorithm
that runs with a time step: does its water close, does the inlet rise, does
the outflow lag?

Each run is a copy of examples/channel from rest at 11.0 m, the outlet held
at 11.0 m by "timei", steps of 1 s (`F 33 1 5`), 200 s, the inflow rising
from 40 to 60 m3/s over the first 100 s (or falling from 60 to 40), writing
its result and 3-D file every step (`P 10 1`). Its water is weighed by the
sweep judge's own balance (scripts/sweep.py, water_balance) on those files,
the outflow taken across the line before the outlet column, whose level the
run holds, by the face fluxes of each output read on the grid it was
computed on (`F 101` writes a copy of the grid with each output: the
tracking variants change their cell count as the surface moves), and the table gives for each run: the exit code, the water made (+) or lost
(-) at every 20 s as a share of the water that had entered by then (the
worst of them) and at the end, the inlet level at 100 s (the first column
line of the reach), the outflow against the inflow at 100 s, when the
outflow passes 50 m3/s (the lag; the inflow passes it at 50 s), and whether the run says at its
start that it keeps no water balance.

    /usr/bin/python3 scripts/hydrograph_table.py --build build --out /tmp/me/hyd
    /usr/bin/python3 scripts/hydrograph_table.py --algorithms 2,11 --hydrographs rise

The numbered files take about two megabytes a step: each run's are removed
once weighed, unless --keep.
"""
import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import sweep  # noqa: E402

# Every F 36 that takes a time step, with the partners each needs on the
# channel (docs/surface.md); 6 and 12 are there to show their refusals.
PARTNERS = {"9": ["F 323 1", "W 1 38.35 40.0 11.0"]}
for _a in range(11, 20):
    PARTNERS[str(_a)] = ["F 353 %d" % (6 if _a == 16 else 5), "F 179 1 1", "W 1 38.35 40.0 11.0"]
ALGORITHMS = [str(a) for a in list(range(0, 20)) + [21, 50]]
# The column step keeps each column's level in its top cell's pressure and
# moves the grid after it every F 105 steps: its water is weighed from that
# level (water_balance's column_levels).
COLUMN_STEP = {"2", "50"}
HYDROGRAPHS = {"rise": (40.0, 60.0), "fall": (60.0, 40.0)}
SECONDS, STEP, RISE_END = 200, 1.0, 100.0
NO_BALANCE_NOTE = "keeps no water balance"


def make_case(folder, algorithm, hydrograph):
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "examples", "channel"), folder)
    control = [l.rstrip("\n") for l in open(os.path.join(folder, "control"), encoding="latin-1") if l.strip()]
    lines = ["F 36 " + algorithm, "K 1 %d %d" % (SECONDS, SECONDS), "F 33 %g 5" % STEP, "F 206 1", "P 10 1",
             "F 2 YWMH", "F 101 1 0 0 0"] + PARTNERS.get(algorithm, [])
    control = sweep.apply_lines(control, lines)
    with open(os.path.join(folder, "control"), "w", encoding="latin-1") as f:
        f.write("\n".join(control) + "\n")
    a, b = HYDROGRAPHS[hydrograph]
    with open(os.path.join(folder, "timei"), "w") as f:
        f.write("I 0 %g %g -1 11.0\nI %g %g %g -1 11.0\n" % (a, a, RISE_END, b, b))
    return control


def inlet_level(folder, number):
    """Mean level of the top corners of the reach's first column line (the
    column line after the inflow column) in paru3_NNNNN.vtk."""
    cells = sweep.paraview_cells(os.path.join(folder, "paru3_%05d.vtk" % number))
    xs = sorted({round(sum(p[0] for p in c) / len(c), 2) for c in cells})
    tops = {}
    for c in cells:
        x = round(sum(p[0] for p in c) / len(c), 2)
        if x != xs[1]:
            continue
        y = round(sum(p[1] for p in c) / len(c), 2)
        z = sum(p[2] for p in c[4:]) / 4
        tops[y] = max(tops.get(y, z), z)
    return sum(tops.values()) / len(tops) if tops else float("nan")


def weigh(folder, control, algorithm, hydrograph, code):
    row = {"F 36": algorithm, "hydrograph": hydrograph, "exit": code}
    zidido = sweep.read_text(os.path.join(folder, "zidido"))
    row["no balance note"] = NO_BALANCE_NOTE in zidido.replace("\n", " ")
    refusal = [l for l in zidido.splitlines() if l.startswith("Error")]
    if code != 0 and refusal:
        row["said"] = refusal[0][:150]
    water = sweep.water_balance(folder, control, column_levels=algorithm in COLUMN_STEP, outlet_held=True)
    if not water or "error" in water:
        row["water"] = (water or {}).get("error", "no outputs")
        return row
    times, balance = water["times"], water["balance"]
    a, b = HYDROGRAPHS[hydrograph]
    inflow = lambda t: a + (b - a) * min(max(t, 0.0), RISE_END) / RISE_END  # noqa: E731

    def entered(t):
        # What the inflow brought from the first output to t, as the judge books it.
        n = int(round((t - times[0]) / STEP))
        return sum(inflow(times[0] + k * STEP) * STEP for k in range(1, n + 1))

    checks = []
    for k, t in enumerate(times):
        if abs(t / 20.0 - round(t / 20.0)) < 1e-6 and t > times[0]:
            checks.append((t, 100.0 * balance[k] / max(entered(t), 1e-9)))
    row["every 20 s"] = checks
    # The same with each output's water taken as that of the step before it
    # (the tracking variants write an output before that step's surface
    # moves, so its cells hold the water booked to the step before while its
    # faces are the step's own): the judge's balance allows that step either
    # way. Kept in rows.txt, not in the table.
    held, net, first = water["held"], water["net"], water["first_net"]
    row["one step behind"] = [(t, 100.0 * ((held[k] - held[0]) - (net[k - 1] - first[0])) / max(entered(t), 1e-9))
                              for k, t in enumerate(times) if k > 0 and abs(t / 20.0 - round(t / 20.0)) < 1e-6]
    worst = max(checks, key=lambda c: abs(c[1])) if checks else (float("nan"), float("nan"))
    row["worst %"], row["worst at"] = worst[1], worst[0]
    row["end %"] = 100.0 * balance[-1] / max(entered(times[-1]), 1e-9)
    row["judge %"] = 100.0 * balance[water["worst"]] / max(water["passed"], 1e-9)
    at = min(range(len(times)), key=lambda k: abs(times[k] - RISE_END))
    numbers = sorted(int(n[7:]) for n in os.listdir(folder) if re.fullmatch(r"result\.\d{4,}", n))
    row["inlet start"] = inlet_level(folder, numbers[0])
    row["inlet 100 s"] = inlet_level(folder, numbers[at])
    row["outflow 100 s"], row["inflow 100 s"] = water["outflow"][at], inflow(times[at])
    # The lag: when the outflow passes the mean of the two discharges, which
    # the inflow passes at 50 s (rising, the first time it is above it;
    # falling, the time after which it stays below).
    middle = 0.5 * (a + b)
    if b > a:
        passing = [t for t, q in zip(times, water["outflow"]) if q >= middle]
        row["outflow 50 at"] = passing[0] if passing else None
    else:
        above = [k for k, q in enumerate(water["outflow"]) if q >= middle]
        row["outflow 50 at"] = times[above[-1] + 1] if above and above[-1] + 1 < len(times) else None
    row["outlet x"] = water["outlet"]
    return row


def run(args, algorithm, hydrograph):
    folder = os.path.join(args.out, "%s-%s" % (algorithm, hydrograph))
    control = make_case(folder, algorithm, hydrograph)
    env = dict(os.environ, OMP_NUM_THREADS="1")
    with open(os.path.join(folder, "terminal"), "w") as out:
        code = subprocess.run([args.batch], cwd=folder, stdout=out, stderr=subprocess.STDOUT, env=env,
                              timeout=args.timeout).returncode
    try:
        row = weigh(folder, control, algorithm, hydrograph, code)
    finally:
        if not args.keep:
            for name in glob.glob(os.path.join(folder, "result.[0-9]*")) + glob.glob(os.path.join(folder, "pa*_*.vtk")) + \
                    glob.glob(os.path.join(folder, "unstruc.[0-9]*")):
                os.remove(name)
    return row


def fmt(x, f="%.2f"):
    return "—" if x is None or x != x else f % x


def table_line(r):
    if "water" in r or "worst %" not in r:
        why = r.get("said") or r.get("water", "")
        return "| %s | %s | %d | %s |  |  |  |  |  | %s |" % (
            r["F 36"], r["hydrograph"], r["exit"], why, "yes" if r["no balance note"] else "no")
    return "| %s | %s | %d | %s (%g s) | %s | %s | %s (from %s) | %s (%s) | %s | %s |" % (
        r["F 36"], r["hydrograph"], r["exit"], fmt(r["worst %"]), r["worst at"], fmt(r["end %"]),
        fmt(r["judge %"]), fmt(r["inlet 100 s"], "%.3f"), fmt(r["inlet start"], "%.3f"),
        fmt(r["outflow 100 s"], "%.1f"), fmt(r["inflow 100 s"], "%.1f"),
        fmt(r["outflow 50 at"], "%g s"), "yes" if r["no balance note"] else "no")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--out", default="/tmp/floxa3-hydrograph")
    p.add_argument("--algorithms", default=",".join(ALGORITHMS))
    p.add_argument("--hydrographs", default="rise,fall")
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--timeout", type=int, default=3600)
    p.add_argument("--keep", action="store_true", help="keep the numbered files of each run")
    args = p.parse_args()
    args.batch = os.path.join(os.path.abspath(args.build), "apps", "floxa3-batch")
    os.makedirs(args.out, exist_ok=True)
    jobs = [(a, h) for a in args.algorithms.split(",") for h in args.hydrographs.split(",")]
    print("| F 36 | hydrograph | exit | worst % of the water entered, at every 20 s | end % | the judge's % "
          "of all that passed | inlet level at 100 s (m) | outflow at 100 s (inflow), m3/s | outflow passes 50 m3/s "
          "| says it keeps no balance |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for row in pool.map(lambda j: run(args, *j), jobs):
            print(table_line(row), flush=True)
            with open(os.path.join(args.out, "rows.txt"), "a") as f:
                f.write(repr(row) + "\n")


if __name__ == "__main__":
    main()
