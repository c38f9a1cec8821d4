#!/usr/bin/python3
"""Writes tests/sweep/rows_generated.txt: one sweep row for each value of each
tabled data set of docs/control.md (the values the text names, or the whole
range where it is short; a few representative values where a value is a
number). The data sets read by readers of their own, the run letters and the
combinations are in tests/sweep/rows.txt, written by hand.

    sweep_rows.py            rewrite the generated rows after docs/control.md changed

A data set whose text speaks of the sediment runs on the erosion flume (and its
first changed value on the deposition flume too); the others on the channel.
A data set the example's control already sets keeps that line's other values.
"""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOCS = os.path.join(ROOT, "docs", "control.md")
OUT = os.path.join(ROOT, "tests", "sweep", "rows_generated.txt")
EXAMPLES = {"channel": "examples/channel/control", "erosion": "examples/flume/erosion/control",
            "deposition": "examples/flume/deposition/control"}

SEDIMENT = re.compile(r"sediment|grain|bed load|bed-load|suspended|erosion|erode|deposit|bed change|bed level|"
                      r"\bF 37\b|\bsand\b|\blayer|dune|slide|scour|dredg|morpholog|bedres|fracres|pick-up|"
                      r"critical shear|bed concentration|porosity", re.I)
LETTERS = "FGKWPSNMQHILB"
# The most values a data set gets; code lists longer than this keep the first
# ones the text names.
MOST = 30

# Values that act only with a partner the reference names: the generated row
# carries it (note partner=, so the sweep compares the row with the case run
# with the partner alone), or runs on a case that has it. Data set: (values or
# None for all, partner lines, case or None).
PARTNERS = {
    "F 77": (None, ["F 24 6"], None),                        # the constant eddy viscosity
    "F 83": (None, ["F 84 1"], None),                        # van Rijn's bed load
    "F 103": (None, ["F 90 3"], None),                       # the bed-form roughness
    "F 204": (None, ["F 182 1"], None),                      # the slope correction
    "F 398": (None, ["F 90 2"], None),
    "F 431": ({1}, ["F 36 4"], None),                        # the equations of F 36 4
    "F 442": (None, ["F 84 5"], None),                       # Meyer-Peter and Mueller
    "F 476": (None, ["F 90 3"], None),
    "F 536": (None, ["F 84 6"], None),                       # Engelund-Hansen
    "F 545": (None, ["F 181 1"], None),
    # Hiding, the averaged mass, the equilibrium concentration of each size and
    # the active layer's grain mix need more than one grain size.
    "F 106": (None, [], "erosion+two+short"),
    "F 160": (None, [], "erosion+two+short"),
    "F 169": (None, [], "erosion+two+short"),
    "F 484": (None, [], "erosion+two+short"),
}
# The debug letters of F 1 that print no sediment continuity table run on the
# channel: the sweep judges every sediment run on that table, so a sediment
# run that leaves it out cannot be judged.
NO_TABLE_ON_CHANNEL = {"F 1": {"N", "P", "Q", "H", "R", "S"}}
# Values the sweep sets itself in every run (one thread), so a row of them
# repeats the default run.
SWEEP_SETS = {"F 206": {1}}


def sections():
    text = open(DOCS).read()
    for part in re.split(r"\n### ", text)[1:]:
        name, _, body = part.partition("\n")
        yield name.strip(), body.split("\n## ")[0]


def table(body):
    rows = []
    for m in re.finditer(r"^\| (\d+) \| `[^`]*` \| (\w+) \| ([^|]*) \| ([^|]*) \|$", body, re.M):
        rows.append((int(m.group(1)), m.group(2), m.group(3).strip().strip("`"), m.group(4).strip()))
    return rows


def allowed(rng):
    """(low, high, low inclusive, high inclusive) of an Allowed column."""
    m = re.match(r"(-?[\d.e+-]+) to (-?[\d.e+-]+)$", rng)
    if m:
        return float(m.group(1)), float(m.group(2)), True, True
    m = re.match(r"at least (-?[\d.e+-]+)$", rng)
    if m:
        return float(m.group(1)), None, True, True
    m = re.match(r"above (-?[\d.e+-]+)$", rng)
    if m:
        return float(m.group(1)), None, False, True
    m = re.match(r"at most (-?[\d.e+-]+)$", rng)
    if m:
        return None, float(m.group(1)), True, True
    return None, None, True, True


def inside(v, lim):
    lo, hi, loin, hiin = lim
    if lo is not None and (v < lo or (v == lo and not loin)):
        return False
    if hi is not None and (v > hi or (v == hi and not hiin)):
        return False
    return True


def prose(body):
    """The meaning text: what follows the table and its check sentences."""
    lines = [l for l in body.splitlines() if not l.startswith("|")]
    lines = [l for l in lines if not l.startswith(("A value left out", "The first ", "A missing value"))]
    return " ".join(" ".join(lines).split())


def named_codes(name, text, lim):
    """Integers the text names as values of this data set."""
    own = name.split()
    codes = []
    for m in re.finditer(r"\b%s %s (-?\d+)\b" % (own[0], own[1]), text):
        codes.append(int(m.group(1)))
    # Drop references to other data sets and their values, decimals, and
    # numbers with a unit, then take the integers left.
    t = re.sub(r"\b[%s] \d+(?: -?\d+(?:\.\d+)?)*" % LETTERS, " ", text)
    t = re.sub(r"`[^`]*`", lambda m: " " + m.group(0).strip("`") + " ", t)
    t = re.sub(r"-?\d+\.\d+(?:e-?\d+)?", " ", t)
    t = re.sub(r"\b\d+(?:,\d{3})+\b", " ", t)
    for m in re.finditer(r"(?<![\w.-])(-?\d+)(?: to (-?\d+))?(?![\w.%])(?!\s*(?:m\b|mm|cm|s\b|kg|Pa|%|m3|m/s|"
                         r"percent|cells|iterations|outer|inner|times|seconds|steps|lines|points|levels|"
                         r"characters|bytes|MB|Mbytes|x\b|per\b|degrees|th\b))", t):
        a = int(m.group(1))
        b = int(m.group(2)) if m.group(2) else a
        if b - a > 12:
            b = a
        codes.extend(range(a, b + 1))
    out = []
    for c in codes:
        if inside(c, lim) and c not in out:
            out.append(c)
    return out


def number_values(default, lim):
    lo, hi, loin, hiin = lim
    d = float(default)
    picks = []
    if lo is not None and hi is not None:
        picks = [lo if loin else lo + 0.1 * (hi - lo), (lo + hi) / 2, hi if hiin else hi - 0.1 * (hi - lo)]
    else:
        picks = [2 * d if d else 1.0, 0.5 * d if d else 0.1]
        if lo is not None:
            picks.append(lo if loin else lo + (abs(d - lo) / 2 if d > lo else 1.0))
    out = []
    for v in picks:
        v = float("%.6g" % v)
        if v != d and inside(v, lim) and v not in out:
            out.append(v)
    return out


def example_lines():
    out = {}
    for case, path in EXAMPLES.items():
        for line in open(os.path.join(ROOT, path)):
            w = line.split()
            if len(w) >= 2 and w[0] in LETTERS:
                out.setdefault(case, {})["%s %s" % (w[0], w[1])] = w
    return out


def fmt(v):
    if isinstance(v, float) and v == int(v) and abs(v) < 1e9:
        return str(int(v))
    return "%g" % v if isinstance(v, float) else str(v)


def main():
    examples = example_lines()
    rows = []
    skipped = []
    for name, body in sections():
        tab = table(body)
        if not tab:
            skipped.append(name)
            continue
        text = prose(body)
        first = tab[0]
        _, kind, default, rng = first
        lim = allowed(rng)
        need = 1
        m = re.search(r"The first (\d+) values? must be given", body)
        if m:
            need = int(m.group(1))
        case = "erosion" if SEDIMENT.search(text) else "channel"
        for c in ("channel", "erosion"):
            if name in examples.get(c, {}):
                case = c
                break
        base = examples.get(case, {}).get(name)
        # The value the case has now is its default run; the reference's
        # default becomes a row when the case sets another.
        current = base[2] if base else default
        if kind == "letter":
            letters = []
            for lm in re.finditer(r"`([A-Za-z])`", text):
                if lm.group(1) != current and lm.group(1) not in letters:
                    letters.append(lm.group(1))
            values = letters or (["D"] if default != "D" else ["N"])
        elif kind == "integer":
            d = int(float(current)) if re.match(r"-?[\d.]+(?:e\+?\d+)?$", current) else 0
            lo, hi, _, _ = lim
            if lo is not None and hi is not None and hi - lo <= 12:
                values = [v for v in range(int(lo), int(hi) + 1) if v != d]
            else:
                values = [v for v in named_codes(name, text, lim) if v != d]
                if current != default and re.match(r"-?\d+$", default) and int(default) not in values:
                    values.insert(0, int(default))
                if not values:
                    values = [v for v in (d + 1, 2 * d, 1) if v != d and inside(v, lim)][:2]
            values = values[:MOST]
        else:
            values = number_values(current, lim) if re.match(r"-?[\d.e+]+$", current) else [1.0]
        sediment = case == "erosion"
        defaults = [t[2] for t in tab]
        values = [v for v in values if v not in SWEEP_SETS.get(name, ())]
        for k, v in enumerate(values):
            words = [fmt(v)]
            count = max(need, len(base) - 2 if base else 1)
            for j in range(1, count):
                if base and len(base) > 2 + j:
                    words.append(base[2 + j])
                elif j < len(defaults) and re.match(r"-?[\d.e+]+$", defaults[j]):
                    words.append(defaults[j])
            line = "%s %s" % (name, " ".join(words))
            # The flumes' generated rows run ten sediment steps (modifier short).
            where = case + "+short" if case == "erosion" else case
            if fmt(v) in NO_TABLE_ON_CHANNEL.get(name, ()):
                if fmt(v) == default:
                    continue  # the channel runs with the reference's default already
                where = "channel"
            notes = ""
            only, partner, on = PARTNERS.get(name, (set(), [], None))
            if only is None or v in only:
                if partner:
                    line = "; ".join([line] + partner)
                    notes = "partner=" + ", ".join(partner)
                where = on or where
            rows.append(("%s | %s | %s | %s | %s" % (name, fmt(v), where, line, notes)).rstrip())
            if sediment and k == 0 and where != "channel":
                rows.append(("%s | %s | %s | %s | %s" % (name, fmt(v), where.replace("erosion", "deposition"), line,
                                                         notes)).rstrip())
    with open(OUT, "w") as f:
        f.write("# Made by scripts/sweep_rows.py from docs/control.md; do not edit (hand rows go in rows.txt).\n")
        f.write("# data set | value | case | control lines | notes\n")
        f.write("\n".join(rows) + "\n")
    print("%d rows; data sets read by readers of their own (rows.txt covers them): %s" % (len(rows), " ".join(skipped)))


if __name__ == "__main__":
    main()
