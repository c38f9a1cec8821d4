#!/usr/bin/env python3
"""The messages the engine can write, and the rule that each is at most two lines.

    log_messages.py check ROOT   fails (exit 1) listing every message over the rule
    log_messages.py list ROOT    prints the table of messages: file, line, lines, text
    log_messages.py selftest     the scanner on a small sample of its own

A message is the text of a string literal in the engine's sources (adjacent
literals joined, as the compiler joins them) that is not written to a file of
its own: literals handed to fprintf/fputs on a stream other than stderr or
stdout, or put on a C++ stream with <<, are the contents of result files and
are left out. Calls of the log writers (zlog, zlogTry, zlogOnce, fatalError)
that follow each other with nothing between them write one message together,
so their texts are counted as one; a call under its own `if` or `else` is a
message of its own, unless another call follows it directly.
Every other literal counts alone: a note built with snprintf, or handed to a
helper that refuses the case, is checked wherever its text is written in the
code, whatever the helper is called.

"Two lines": the text split at its line ends, empty lines left out, each line
counted as the screen lines it takes at 160 characters (a line of 161 to 320
characters takes two); the sum is at most 2. A printf conversion (%d, %s, ...)
counts as the characters it is written with. The details of a note belong in
docs/control-meanings.txt, which the note names.
"""
import os
import re
import sys

# Not notes: the values of a cell or step that failed, written after the
# line that says what failed for whoever traces it, and the reports a run
# writes of its state (continuity, the sediment loop's start). Each entry is
# a file and the start of the message's text; one that matches no message
# fails the check, so the list cannot outlive what it excuses.
DIAGNOSTIC = "the values of the failing cell or step, for tracing it"
REPORT = "a report of the run's state, not a note"
EXEMPT = {
    ("engine/flow/convergence.cpp", "Corner zval[1]:"): DIAGNOSTIC,
    ("engine/flow/discharge_boundary.cpp", "Boundary condition, logarithmic inflow."): REPORT,
    ("engine/flow/momentum_2d.cpp", "Error 4, Cap(%d)"): DIAGNOSTIC,
    ("engine/grid/metric.cpp", "Iter = %d\nidist,jdist,kdist"): DIAGNOSTIC,
    ("engine/grid/metric.cpp", "\nIn metric, Error for cell %d, skewed"): DIAGNOSTIC,
    ("engine/grid/metric.cpp", "\nIn metric, Error for cell %d, negative"): DIAGNOSTIC,
    ("engine/grid/metric.cpp", "ant = %d, antlin"): DIAGNOSTIC,
    ("engine/grid/metric.cpp", "Bed neighbours (senw)"): DIAGNOSTIC,
    ("engine/grid/second_generator.cpp", "Bug found for z values in grid"): DIAGNOSTIC,
    ("engine/grid/solution_transfer.cpp", "Bponds = %d"): DIAGNOSTIC,
    ("engine/grid/solution_transfer.cpp", "Warning in extrapolation, too high pressure gradients"): DIAGNOSTIC,
    ("engine/grid/unstructure.cpp", "Bug found for z values in grid"): DIAGNOSTIC,
    ("engine/output/reports/divergence_report.cpp", "Debugging information: Cell height"): DIAGNOSTIC,
    ("engine/sediment/bed_concentration.cpp", "Error 1 in concRijn"): DIAGNOSTIC,
    ("engine/sediment/bed_layers.cpp", "size=%d, fraction=%lg"): DIAGNOSTIC,
    ("engine/sediment/bedchange_alternatives.cpp", "Error in %s: %s: %lf"): DIAGNOSTIC,
    ("engine/sediment/grain_fractions.cpp", "Error in TSC1:"): DIAGNOSTIC,
    ("engine/sediment/grain_fractions.cpp", "TSC error, fractions:"): DIAGNOSTIC,
    ("engine/sediment/sediment_monitor.cpp", "Time: %lf. Continuity:"): REPORT,
    ("engine/sediment/sediment_monitor.cpp", "Continuity: Bedchange"): REPORT,
    ("engine/sediment/sediment_startup.cpp", "\n ***** In morphology_tsc"): REPORT,
    ("engine/sediment/transport_formulas.cpp", "Error Engelund Bconc"): DIAGNOSTIC,
    ("engine/sediment/drag/vegetation.cpp", "Error in setting porosity"): DIAGNOSTIC,
    ("engine/surface/level_kernels.cpp", "Warning, strange values in surface algorithm"): DIAGNOSTIC,
    ("engine/surface/surface_update.cpp", "Error in surface update. index"): DIAGNOSTIC,
}

WIDTH = 160
MAX_LINES = 2
LOG_WRITERS = {"zlog", "zlogTry", "zlogOnce", "fatalError"}
FILE_WRITERS = {"fprintf", "fputs", "vfprintf"}
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9:]*$")


def strip_comments(src):
    """The source with comments blanked (line numbers kept) and literals kept."""
    out, i, n = [], 0, len(src)
    while i < n:
        if src.startswith("//", i):
            j = src.find("\n", i)
            i = n if j < 0 else j
            continue
        if src.startswith("/*", i):
            j = src.find("*/", i)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", src[i:j]))
            i = j
            continue
        if src[i] == "'":
            m = re.compile(r"'(?:[^'\\\n]|\\.)*'").match(src, i)
            if m:
                out.append(" " * len(m.group(0)))
                i = m.end()
                continue
        if src[i] == '"':
            m = LITERAL.match(src, i)
            if m:
                out.append(m.group(0))
                i = m.end()
                continue
        out.append(src[i])
        i += 1
    return "".join(out)


def unescape(body):
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1), body)


def literal_runs(src):
    """(start, end, text) of each run of adjacent literals."""
    runs = []
    for m in re.finditer(r'(?:"(?:[^"\\\n]|\\.)*"\s*)+', src):
        text = "".join(unescape(x.group(1)) for x in LITERAL.finditer(m.group(0)))
        runs.append((m.start(), m.start() + len(m.group(0).rstrip()), text))
    return runs


def enclosing_call(src, pos):
    """The name of the call whose parentheses hold pos, where the name starts, its first argument."""
    depth = 0
    for i in range(pos - 1, -1, -1):
        c = src[i]
        if c == ")":
            depth += 1
        elif c == "(":
            if depth == 0:
                before = src[max(0, i - 80):i].rstrip()
                m = IDENT.search(before)
                name = m.group(0).split("::")[-1] if m else ""
                first = src[i + 1:pos].split(",")[0].strip()
                return name, (i - (len(src[max(0, i - 80):i]) - m.start()) if m else i), first
            depth -= 1
        elif c in ";{}" and depth == 0:
            return "", -1, ""
    return "", -1, ""


def call_end(src, start):
    """Index just past the ';' that ends the call whose name starts at `start`."""
    depth = 0
    for i in range(src.index("(", start), len(src)):
        if src[i] == "(":
            depth += 1
        elif src[i] == ")":
            depth -= 1
            if depth == 0:
                j = i + 1
                while j < len(src) and src[j].isspace():
                    j += 1
                return j + 1 if j < len(src) and src[j] == ";" else i + 1
    return len(src)


def screen_lines(text):
    return sum(-(-len(line) // WIDTH) for line in text.split("\n") if line.strip())


def messages(root):
    """(path, line, text) of every message of the engine's sources."""
    found = []
    engine = os.path.join(root, "engine")
    for folder, _, files in sorted(os.walk(engine)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                src = strip_comments(f.read())
            rel = os.path.relpath(path, root)
            group = None  # [line, text, end of its last call]
            for start, end, text in literal_runs(src):
                name_, paren, first = enclosing_call(src, start)
                if name_ == "fputs":
                    # fputs(text, stream): the stream follows the text.
                    if not re.match(r'\s*,\s*(std::)?(stderr|stdout)\s*\)', src[end:end + 40]):
                        continue
                elif name_ in FILE_WRITERS and first.replace("std::", "") not in ("stderr", "stdout"):
                    continue
                if src[:start].rstrip().endswith("<<"):
                    continue
                line = src.count("\n", 0, start) + 1
                if name_ == "zlogOnce" and not first:
                    continue  # the key that says the note once
                if name_ in LOG_WRITERS:
                    if group and paren >= group[2] and not src[group[2]:paren].strip():
                        group[1] += text
                        group[2] = max(group[2], call_end(src, paren))
                        continue
                    if group and paren < group[2]:
                        continue  # an argument put into the format (counted as its %s)
                    if group:
                        found.append((rel, group[0], group[1]))
                    group = [line, text, call_end(src, paren)]
                    continue
                if group and start < group[2]:
                    continue  # an argument of a log writer's call
                found.append((rel, line, text))
            if group:
                found.append((rel, group[0], group[1]))
    return found


SELFTEST_SOURCE = r'''
void notes() {
    zlog("Note: short\n\n");
    if (a) zlog("Note: LONG one line %s\n", "x");
    x = 1;
    zlog("first\n");
    zlog("second\n");
    zlog("third\n");
    if (b) fatalError(1, "alone one\n");
    else if (c) fatalError(1, "alone two\n");
    x = 2;
    zlogOnce("key", "once\nonce two\nonce three\n");
    std::snprintf(text, sizeof text, "built\nbuilt\nbuilt\n");
    std::fprintf(f, "file\nfile\nfile\n");
    std::fprintf(stderr, "err\nerr\nerr\n");
    std::fputs("put\nput\nput\n", stderr);
    std::fputs("kept\nkept\nkept\n", f);
    // zlog("a comment\n\n\n");
}
'''


def selftest():
    """The scanner on a small source: which texts it finds and joins."""
    import tempfile
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "engine"))
        with open(os.path.join(root, "engine", "notes.cpp"), "w", encoding="utf-8") as f:
            f.write(SELFTEST_SOURCE.replace("LONG", "x" * 200))
        got = {t.split("\n")[0][:12]: screen_lines(t) for _, _, t in messages(root)}
    want = {"Note: short": 1, "Note: xxxxxx": 2, "first": 3, "alone one": 1, "alone two": 1, "once": 3,
            "built": 3, "err": 3, "put": 3}
    if got != want:
        print(f"the scanner found {got}, expected {want}")
        return 1
    print("the scanner finds the messages of its sample")
    return 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "selftest":
        return selftest()
    if len(sys.argv) != 3 or sys.argv[1] not in ("check", "list"):
        print(__doc__)
        return 2
    found = messages(sys.argv[2])
    if sys.argv[1] == "list":
        for path, line, text in found:
            print(f"{path}:{line}\t{screen_lines(text)}\t{text!r}")
        return 0
    used, over = set(), []
    for p, l, t in found:
        if screen_lines(t) <= MAX_LINES:
            continue
        excuse = next((k for k in EXEMPT if k[0] == p.replace(os.sep, "/") and t.startswith(unescape(k[1]))), None)
        if excuse:
            used.add(excuse)
        else:
            over.append((p, l, t))
    for path, start in sorted(set(EXEMPT) - used):
        print(f"{path}: the exemption for {start!r} matches no message longer than two lines; take it out")
    for path, line, text in over:
        print(f"{path}:{line}: {screen_lines(text)} lines of {WIDTH} characters, at most {MAX_LINES}: {text!r}")
    if over or used != set(EXEMPT):
        print(f"{len(over)} of {len(found)} messages are longer than two lines; "
              "put the details into docs/control-meanings.txt and name the data sets there")
        return 1
    print(f"{len(found)} messages, each at most two lines but the {len(EXEMPT)} listed reports and diagnostics")
    return 0


if __name__ == "__main__":
    sys.exit(main())
