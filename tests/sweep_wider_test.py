"""Checks of the wider option sweep (scripts/sweep_wider.py): the start states
it builds, the spellings it writes, its comparison to print precision and its
verdicts on spelled rows, each against a hand-made expectation."""
import math
import os
import shutil
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import sweep  # noqa: E402
import sweep_wider  # noqa: E402


def grid(xs, ys, bed, level):
    return [[i + 1, j + 1, x, y, bed(x, y), level(x, y)] for i, x in enumerate(xs) for j, y in enumerate(ys)]


class StartStates(unittest.TestCase):
    """Each modifier on a small copy of the channel's or the flume's point set,
    compared point by point with the shape written out by hand."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def shaped(self, name, points):
        sweep_wider._write(self.folder, points)
        lines = sweep_wider.MODIFIERS[name](self.folder)
        return {(r[0], r[1]): r for r in sweep_wider._read(self.folder)}, lines

    def channel(self):
        # The channel's 5 m point spacing, bed falling 0.0034 per 5 m, start level 11.0.
        xs = [5.0 * i for i in range(41)]
        return grid(xs, [5.0 * j for j in range(9)], lambda x, y: 10.136 - 0.00068 * x, lambda x, y: 11.0)

    def test_bar_raises_only_the_four_wall_points_above_the_water(self):
        flume = grid([0.5 * i for i in range(21)], [0.0, 0.5, 1.0], lambda x, y: 10.0, lambda x, y: 10.3)
        pts, lines = self.shaped("bar", flume)
        raised = sorted(k for k, r in pts.items() if r[4] > 10.0 + 1e-9)
        self.assertEqual(raised, [(i, 3) for i in range(9, 13)])
        for k in raised:
            self.assertAlmostEqual(pts[k][4], 10.4, places=6)
            self.assertLess(pts[k][5], pts[k][4])          # dry: the water stands 0.1 m below the bar's top
        self.assertEqual(lines, [])

    def test_banks_rise_beyond_twelve_metres_and_start_dry(self):
        pts, _ = self.shaped("banks", self.channel())
        for (i, j), r in pts.items():
            beyond = max(abs(r[3] - 20.0) - 12.0, 0.0)
            self.assertAlmostEqual(r[4], 10.136 - 0.00068 * r[2] + 0.15 * beyond, places=5)
            if beyond > 0:
                self.assertLessEqual(r[5], r[4] + 1e-9)    # dry at the start
            else:
                self.assertEqual(r[5], 11.0)
        # The lower bank line lies below the water beside it: the flow can reach it.
        self.assertLess(pts[(1, 2)][4], 11.0)
        self.assertGreater(pts[(1, 1)][4], 11.0)

    def test_surfaces_and_beds_of_the_channel_starts(self):
        cases = {
            "bedstep": (lambda x, y, b: b + (0.3 if x >= 100 else 0.0), lambda x, y, b: 11.0),
            "slopedstart": (lambda x, y, b: b, lambda x, y, b: b + 1.0),
            "hump": (lambda x, y, b: b,
                     lambda x, y, b: 11.0 + 0.02 * math.exp(-((x - 100) ** 2 + (y - 20) ** 2) / 200)),
            "steep27": (lambda x, y, b: 10.0 + 0.0027 * (200 - x), lambda x, y, b: 10.7 + 0.0027 * (200 - x)),
            "disturbed": (lambda x, y, b: b, lambda x, y, b: 11.0 + 0.02 * (0.5 - x / 200)
                          + 0.01 * math.exp(-((x - 100) ** 2 + (y - 20) ** 2) / 200)),
        }
        for name, (bed, level) in cases.items():
            with self.subTest(name):
                pts, lines = self.shaped(name, self.channel())
                for r in pts.values():
                    b0 = 10.136 - 0.00068 * r[2]
                    self.assertAlmostEqual(r[4], bed(r[2], r[3], b0), places=5)
                    self.assertAlmostEqual(r[5], level(r[2], r[3], b0), places=5)
        # The hump's top stands 2 cm up at (100, 20); the steep channel's outlet level is the "timei" level.
        with open(os.path.join(self.folder, "timei")) as f:
            self.assertEqual(f.read(), "H 0 -1 10.7\n")

    def test_closed_basins_drop_the_inflow_and_the_outlet(self):
        control = ["G 1 43 11 12 1", "F 314 1 1", "F 237 1 40.0", "F 237 2 40.0", "F 24 0", "F 2 YWM"]
        for name in ("closedbasin", "disturbed"):
            with self.subTest(name):
                sweep_wider._write(self.folder, self.channel())
                out = sweep.apply_lines(control, sweep_wider.MODIFIERS[name](self.folder))
                self.assertEqual(out, ["G 1 43 11 12 1", "F 24 6", "F 2 YWM"])


class Spellings(unittest.TestCase):
    TEXT = "T A case\nF 2 YWM\nF 105 10\nS 1 0.0003 0.04\n"

    def test_each_spelling(self):
        table = [
            ("tabs", "T A case\nF\t2\tYWM\nF\t105\t10\nS\t1\t0.0003\t0.04\n"),
            ("crlf", "T A case\r\nF 2 YWM\r\nF 105 10\r\nS 1 0.0003 0.04\r\n"),
            ("lead", "   T A case\n   F 2 YWM\n   F 105 10\n   S 1 0.0003 0.04\n"),
            ("trail", "T A case\nF 2 YWM    remark after the values\nF 105 10    remark after the values\n"
                      "S 1 0.0003 0.04    remark after the values\n"),
            ("F 2 YWM => F 2\\tYWM", "T A case\nF 2\tYWM\nF 105 10\nS 1 0.0003 0.04\n"),
            ("F 105 10 => F 105 1e1", "T A case\nF 2 YWM\nF 105 1e1\nS 1 0.0003 0.04\n"),
        ]
        for kind, expected in table:
            with self.subTest(kind):
                self.assertEqual(sweep_wider.respell(self.TEXT, kind), expected)

    def test_a_line_the_case_lacks_is_an_error_not_a_silent_plain_run(self):
        with self.assertRaises(ValueError):
            sweep_wider.respell(self.TEXT, "F 105 11 => F 105 1.1e1")
        with self.assertRaises(ValueError):
            sweep_wider.respell(self.TEXT, "tab")


class PrintPrecision(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def compare(self, a, b):
        pa, pb = os.path.join(self.folder, "a"), os.path.join(self.folder, "b")
        for path, text in ((pa, a), (pb, b)):
            with open(path, "w") as f:
                f.write(text)
        return sweep_wider.same_to_print(pa, pb)

    def test_table(self):
        table = [
            ("C 1 0.123456 1.5e-03\n", "C 1 0.123457 1.6e-03\n", True),    # one unit of the last digit
            ("C 1 0.123456\n", "C 1 0.123458\n", False),                     # two units
            ("C 1 1.5e-03\n", "C 1 1.7e-03\n", False),
            # Seventeen digits: four significant digits of the column's largest value.
            ("C 1 3.6257176620397891e-01\nC 2 1.0e-03\n", "C 1 3.6257182526214249e-01\nC 2 1.0e-03\n", True),
            ("C 1 3.6257176620397891e-01\n", "C 1 3.6297176620397891e-01\n", False),
            # A level printed to 1e-6 m is compared to that, not to 1e-4 of 10 m.
            ("1 1 0.000000 0.000000 9.983615 10.3\n", "1 1 0.000000 0.000000 9.983488 10.3\n", False),
            ("C 1 3.6257176620397891e-01\nC 2 1.00000000000e-03\n",
             "C 1 3.6257176620397891e-01\nC 2 1.00001000000e-03\n", True),   # small beside the column's largest
            ("C 1 0.5 0.0 2.0e-09\n", "C 1 0.5 0.0 2.1e-09\n", True),   # w beside u: one scale
            ("Results, iter = 31\nC 1 0.5\n", "Results, iter = 16\nC 1 0.5\n", True),   # the run's own count
            # The pressure up to a constant, the other columns not (full prints).
            ("C 1 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 7.5000000000000000e+01\nC 2 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 6.0000000000000000e+01\n", "C 1 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 7.4989000000000004e+01\nC 2 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 5.9988999999999997e+01\n", True),
            ("C 1 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 7.5000000000000000e+01\nC 2 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 6.0000000000000000e+01\n", "C 1 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 7.5000000000000000e+01\nC 2 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 5.9900000000000000e+01\n", False),
            ("C 1 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000001e-01 1.0000000000000001e-01 7.5000000000000000e+01\n", "C 1 5.0000000000000000e-01 0.0000000000000000e+00 0.0000000000000000e+00 1.0100000000000001e-01 1.0000000000000001e-01 7.5000000000000000e+01\n", False),
        ]
        for a, b, same in table:
            with self.subTest(a=a, b=b):
                self.assertEqual(self.compare(a, b) is None, same, self.compare(a, b))


class SpellingVerdicts(unittest.TestCase):
    """judge_more on a spelled row: the plain spelling's files, or a refusal
    (exit 1) naming the spelled line."""

    def row(self, lines, notes=""):
        return sweep.Row("F 105", "x", "channel", lines, notes, "test")

    def verdict(self, row, code, digest, log="", terminal=""):
        s = {"code": code, "digest": digest, "log": log, "terminal": terminal, "folder": "/nonexistent"}
        default = {"digest": {"result.end": "a"}, "folder": "/nonexistent"}
        # judge() passes a refusal whose log names any data set: the spelled
        # line must be the one named.
        return sweep_wider.judge_more(row, True, "refused: x" if code else "sound", s, default, None)[0]

    def test_table(self):
        plain = self.row("!spell F 105 10 => F 105 1e1")
        big = self.row("!spell F 105 10 => F 105 4294967306", "refuse=beyond the integer range")
        table = [
            (plain, 0, {"result.end": "a"}, "", True),                    # the same files
            (plain, 0, {"result.end": "b"}, "", False),                   # read otherwise, silently
            (plain, 1, {}, "Error for F 105 in control", True),           # refused naming the line
            (plain, 1, {}, "Error for F 24 in control", False),           # refused naming another line
            (plain, 2, {}, "Error for F 105 in control", False),          # a crash is no refusal
            (big, 0, {"result.end": "a"}, "", False),                     # wrapped to the plain value
            (big, 1, {}, "Error for F 105 in control", True),
        ]
        for row, code, digest, log, passed in table:
            with self.subTest(row=row.lines, code=code, digest=digest, log=log):
                self.assertEqual(self.verdict(row, code, digest, log), passed)


class PairVerdicts(unittest.TestCase):
    """A pair whose files are the default's changes nothing: it passes only
    when each of its values is excused as its own row would be."""

    def test_table(self):
        a = sweep.Row("F 3", "1", "channel", "F 3 1", "", "g:1")
        b = sweep.Row("F 5", "2", "channel", "F 5 2", "", "g:2")
        pair = sweep.Row("pair", "134/1", "channel", "F 3 1; F 5 2", "", "pairs")
        pair.members = [a, b]
        default = {"digest": {"result.end": "a"}, "folder": "/nonexistent"}
        table = [({"F 3", "F 5"}, {"result.end": "a"}, True),
                 ({"F 3"}, {"result.end": "a"}, False),          # F 5 changes nothing without a word
                 (set(), {"result.end": "b"}, True)]             # the pair acts: judge()'s verdict stands
        for excused, digest, passed in table:
            with self.subTest(excused=excused, digest=digest):
                s = {"code": 0, "digest": digest, "log": "", "terminal": "", "folder": "/nonexistent"}
                got = sweep_wider.judge_more(pair, True, "sound", s, default,
                                             lambda row, d: (row.data_set in excused, "judged"))
                self.assertEqual(got[0], passed, got)


class Pairs(unittest.TestCase):
    def rows(self):
        out = []
        for k in range(30):
            case = "erosion+short" if k % 3 == 0 else "channel"
            out.append(sweep.Row("F %d" % (100 + k % 10), str(k), case, "F %d %d" % (100 + k % 10, k), "",
                                 "rows_generated.txt:%d" % k))
        return out

    def test_a_seed_gives_one_sample_of_distinct_data_sets(self):
        docs = {"F 10%d" % k: ("the free surface" if k in (1, 2) else "") for k in range(10)}
        a = sweep_wider.pair_rows(self.rows(), sweep.Row, docs, 12, 7)
        b = sweep_wider.pair_rows(self.rows(), sweep.Row, docs, 12, 7)
        self.assertEqual([r.key for r in a], [r.key for r in b])
        self.assertEqual(len(a), 12)
        for r in a:
            sets = [" ".join(l.split()[:2]) for l in r.lines]
            self.assertEqual(len(set(sets)), 2, r.key)
            # A pair with a sediment row runs on the flume.
            self.assertEqual(r.case.startswith("erosion"), "sediment" in r.source, r.source)
        self.assertNotEqual([r.key for r in a], [r.key for r in sweep_wider.pair_rows(
            self.rows(), sweep.Row, docs, 12, 8)])

    def test_a_row_that_stops_on_purpose_takes_no_part(self):
        # F 103 stops the run after its first outer iteration (its quote says
        # so): a pair with it would end before its partner's value acted.
        rows = self.rows()
        for r in rows:
            if r.data_set == "F 103":
                r.notes["diverges"] = "A run with F 103 is meant to stop."
        docs = {"F 10%d" % k: "" for k in range(10)}
        pairs = sweep_wider.pair_rows(rows, sweep.Row, docs, 12, 7)
        self.assertEqual(len(pairs), 12)
        for r in pairs:
            self.assertNotIn("F 103", [" ".join(l.split()[:2]) for l in r.lines], r.key)


if __name__ == "__main__":
    unittest.main()
