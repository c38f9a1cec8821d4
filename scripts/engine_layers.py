#!/usr/bin/python3
"""Keeps the engine's folders in one direction (see engine/README.md).

  engine_layers.py includes SOURCE_DIR
      fails on an '#include "engine/..."' of a file in a higher layer.
  engine_layers.py calls SOURCE_DIR OBJECT_DIR
      fails where an object file of the engine library refers to a function
      or variable that only objects of higher layers define (read with nm
      from the library's object files, OBJECT_DIR/<folder>/<file>.cpp.o).

Each remaining exception is listed below with its reason. An exception that
no longer occurs is reported too, so the list cannot go stale.
"""
import os
import re
import subprocess
import sys

# Lowest first. A file belongs to the layer of the longest matching folder;
# a layer may include and call only itself and the layers listed before it.
LAYERS = [
    ("state", "the engine's global state, one header per concern, and the run sequence's job table"),
    ("platform", "what the machine lacks or gives: thread start, C locale, stdio, clock, floating point"),
    ("sediment/bed_mixture", "bookkeeping of the bed's size mixture that the restart readers use too"),
    ("setup", "the log, the control file, the case and restart files"),
    ("solver/parallel", "the chunking rule of the parallel loops and the solvers' range"),
    ("flow/stencils", "values and gradients of a cell variable on the pressure stencils, which output uses"),
    ("output", "writers of result and picture files, the output dispatcher"),
    ("grid", "grid generation, metric, bed columns, discharge areas"),
    ("solver", "coefficients, linear solvers, the suspended-sediment equation"),
    ("flow/kernels", "face fluxes from the velocities and the pressure limits"),
    ("surface", "the free surface and its block solvers"),
    ("output/reports", "output that needs the grid, the solver or the surface: tracers, profiles, export, divergence report, \"bedrough.new\""),
    ("sediment/drag", "vegetation drag, which the flow's momentum sources use"),
    ("sediment/slopes", "slope failure and slide location, which the flow driver uses"),
    ("flow", "the flow drivers and their equation steps"),
    ("sediment", "sediment transport and bed change"),
    ("setup/run", "the run sequence and the letters, which call every subsystem"),
]

# (file, included header) -> reason
INCLUDE_EXCEPTIONS = {
    ("engine/state/discharge_groups.cpp", "engine/setup/zidido_log.h"):
        "the state's table defaults allocate the group lists; a failed allocation ends the run with its message in the log (fatalError)",
}

# (file, file that defines the symbol) -> reason
CALL_EXCEPTIONS = {
    ("engine/state/discharge_groups.cpp", "engine/setup/zidido_log.cpp"):
        "the state's table defaults allocate the group lists; a failed allocation ends the run with its message in the log (fatalError)",
}


def layer_of(path):
    """Index in LAYERS of an engine path such as engine/grid/metric.cpp."""
    parts = path.split("/")[1:-1]
    best, best_len = None, -1
    for i, (name, _) in enumerate(LAYERS):
        lp = name.split("/")
        if parts[: len(lp)] == lp and len(lp) > best_len:
            best, best_len = i, len(lp)
    return best


def engine_sources(src):
    for root, _, files in os.walk(os.path.join(src, "engine")):
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                full = os.path.join(root, f)
                yield os.path.relpath(full, src), full


def report(found, exceptions, what):
    bad = [(k, v) for k, v in sorted(found.items()) if k not in exceptions]
    stale = [k for k in sorted(exceptions) if k not in found]
    for (a, b), detail in bad:
        print(f"{a} ({LAYERS[layer_of(a)][0]}) {what} {b} ({LAYERS[layer_of(b)][0]}), a higher layer{detail}")
    for a, b in stale:
        print(f"listed exception no longer occurs, remove it: {a} -> {b}")
    listed = [k for k in sorted(exceptions) if k in found]
    for a, b in listed:
        print(f"listed exception: {a} -> {b}: {exceptions[(a, b)]}")
    print(f"{len(bad)} against the layer order, {len(listed)} listed exceptions, {len(stale)} stale")
    return 1 if bad or stale else 0


def check_includes(src):
    found = {}
    for rel, full in engine_sources(src):
        a = layer_of(rel)
        if a is None:
            print(f"{rel}: not in any layer; add its folder to LAYERS")
            found[(rel, rel)] = ""
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            for m in re.finditer(r'^\s*#\s*include\s+"(engine/[^"]+)"', f.read(), re.M):
                b = layer_of(m.group(1))
                if b is not None and b > a:
                    found[(rel, m.group(1))] = ""
    return report(found, INCLUDE_EXCEPTIONS, "includes")


def nm_symbols(path):
    out = subprocess.run(["nm", "-P", path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBRVW" or kind in "u":
            defined.add(name)
    return defined, undefined


def check_calls(src, objdir):
    definers, uses = {}, {}
    for root, _, files in os.walk(objdir):
        for f in files:
            if not f.endswith(".cpp.o"):
                continue
            full = os.path.join(root, f)
            rel = "engine/" + os.path.relpath(full, objdir)[: -len(".o")]
            if not os.path.exists(os.path.join(src, rel)):
                continue  # an object left over from a file that moved
            defined, undefined = nm_symbols(full)
            uses[rel] = undefined
            for s in defined:
                definers.setdefault(s, set()).add(rel)
    if not uses:
        print(f"no object files under {objdir}")
        return 1
    found = {}
    for rel, undefined in sorted(uses.items()):
        a = layer_of(rel)
        for s in undefined:
            where = definers.get(s)
            if not where or min(layer_of(d) for d in where) <= a:
                continue
            d = sorted(where)[0]
            names = found.setdefault((rel, d), set())
            names.add(s)
    shown = {}
    for k, names in found.items():
        demangled = subprocess.run(["c++filt"], input="\n".join(sorted(names)),
                                   capture_output=True, text=True).stdout.split("\n")
        shown[k] = ": " + ", ".join(n for n in demangled if n)
    return report(shown, CALL_EXCEPTIONS, "uses what is defined only in")


def main(argv):
    if len(argv) == 3 and argv[1] == "includes":
        return check_includes(argv[2])
    if len(argv) == 4 and argv[1] == "calls":
        return check_calls(argv[2], argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
