// The case file "bagger": the dredging and feeding operations (F 386), read
// into the operation tables of the engine state. Applying them is the bed
// change's (engine/sediment/dredging.cpp); the grid files of "koosurf" read
// them too, without applying them.
#include "engine/setup/bagger_file.h"

#include <cstdarg>
#include <cstdio>

#include "engine/setup/checked_file.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"

namespace {

// Bounds the scan in read() by file position: once a letter has been fetched beyond this many
// bytes, it is ignored and reading ends as at the end of the file.
constexpr long MaxBaggerCharacters = 10000000;

int sizes() { return F79_2; }
const GridBlock& block1() { return Blocks[1]; }

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

struct BaggerReader {
    // Opened by the caller. fail() closes it before ending the process; on the normal path
    // readBaggerOperations() does.
    std::FILE* in;
    // Zero-based index of the operation that the latest T record opened; -1 until then, which the
    // other records test to refuse data before the first T. Messages print op + 1.
    int op = -1;
    // L and Z records enter neither count, which matches the letters named in the closing line of
    // "bag_res".
    int timeRecords = 0, otherRecords = 0;
    // Kept as members, not locals, so that a failing F record can still report the point read
    // before it.
    int lastI = 0, lastJ = 0;
    double lastValue = 0.0;

    // The format indices are 3 and 4 because the implicit object pointer counts as argument 1.
    // Callers rely on this never returning: their table writes follow the check without an else.
    [[noreturn]] void fail(int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    // The current area plus 1, 0 before the first N record of the operation.
    int areaNumber() const { return op >= 0 ? BaggerAreaCount[op] : 0; }
    // An operation whose target, thickness and fraction rows exist.
    bool withTables() const { return op >= 0 && op < F386_2; }

    void readTime() {
        double start = 0.0, end = 0.0;
        const bool read = scanNumbers(in, "bagger", "%lf %lf", &start, &end) == 2;
        ++op;
        ++timeRecords;
        // An operation beyond the tables would write past them.
        if (!read || end < start || op >= BaggerOperationSlots || op >= F386_2)
            fail(-5, "Error for T data set no. %d in bagger file\n", op + 1);
        BaggerStart[op] = start;
        BaggerEnd[op] = end;
        BaggerAreaCount[op] = 0;
        BaggerKind[op] = BaggerDredging;
        // Holds the index of the last operation, not their number: after three T records it is 2.
        BaggerCount = op;
    }

    void readLevel() {
        double level = 0.0;
        if (scanNumbers(in, "bagger", "%lf", &level) != 1 || op < 0)
            fail(-4, "Error for L data set no. %d in bagger file\n", op + 1);
        BaggerLevel[op] = level;
    }

    void readArea() {
        BaggerArea a{0, 0, 0, 0};
        const bool read = std::fscanf(in, "%d %d %d %d", &a.i1, &a.i2, &a.j1, &a.j2) == 4;
        ++otherRecords;
        // The count of areas so far is also the free slot for this one. Accepted corners run from
        // 2 up to G1 and G1_2, and i1 = i2 is a valid area one cell wide.
        const int number = areaNumber();
        if (!read || op < 0 || number >= BaggerAreaSlots || a.i1 <= 1 || a.j1 <= 1 || a.j2 < a.j1 || a.i2 < a.i1 ||
            a.i2 > G1 || a.j2 > G1_2)
            fail(-5, "Error for dredging no. %d, N data set no. %d, in bagger file\n", op + 1, number);
        BaggerAreas[op][number] = a;
        BaggerAreaCount[op] = number + 1;
    }

    // "%d %d %lf %lf %lf": i j, two numbers not used, the value.
    bool readPoint() {
        double a = 0.0, b = 0.0;
        const int read = scanNumbers(in, "bagger", "%d %d %lf %lf %lf", &lastI, &lastJ, &a, &b, &lastValue);
        // Skips the white space after the record, line ends included; its result has no bearing on
        // whether the record was read.
        [[maybe_unused]] const int rest = std::fscanf(in, " ");
        return read == 5;
    }

    void readTarget() {
        const bool read = readPoint();
        ++otherRecords;
        const int number = areaNumber();
        // The area count must be above 0 before the newest area is looked up at number - 1, so a K
        // record needs an N record before it in the same operation.
        bool inside = read && withTables() && number > 0;
        if (inside) {
            const BaggerArea& a = BaggerAreas[op][number - 1];
            inside = lastI >= a.i1 && lastI <= a.i2 && lastJ >= a.j1 && lastJ <= a.j2;
        }
        if (!inside)
            fail(-6, "Error for K data set in bagger file: Dredging no. %d, area no. %d, i=%d, j=%d, level=%lf\n",
                 op + 1, number, lastI, lastJ, lastValue);
        BaggerTarget[op][lastI][lastJ] = lastValue;
    }

    void readPointValue(char letter) {
        const bool read = readPoint();
        ++otherRecords;
        const GridBlock& b = block1();
        // Feeding points need no N record; they are held to the block's range instead, one index
        // below its first included. With ifirst = 2 and ilast = 10, i may be 1 to 10.
        const bool inside = read && withTables() && lastI >= b.ifirst - 1 && lastI <= b.ilast &&
                            lastJ >= b.jfirst - 1 && lastJ <= b.jlast;
        if (!inside)
            fail(-6, "Error for %c data set in bagger file: Feeding no. %d, area no. %d, i=%d, j=%d, level=%lf\n",
                 letter, op + 1, areaNumber(), lastI, lastJ, lastValue);
        BaggerTarget[op][lastI][lastJ] = lastValue;
        // D, E and Z each overwrite the kind, so the last of them in an operation decides it. K
        // leaves it as it is.
        BaggerKind[op] = letter == 'D' ? BaggerFeedPoints : BaggerPointsE;
    }

    void readFractions() {
        ++otherRecords;
        for (int s = 1; s <= sizes(); ++s) {
            double f = 0.0;
            const bool read = scanNumbers(in, "bagger", "%lf", &f) == 1;
            // Written as a negated range so that a NaN, for which both comparisons are false, is
            // refused too.
            if (!read || !withTables() || !(f >= 0.0 && f <= 1.0))
                fail(-6,
                     "Error for F data set in bagger file: Feeding no. %d, area no. %d, i=%d, j=%d, size = %d, "
                     "fraction=%lf\n",
                     op + 1, areaNumber(), lastI, lastJ, s, f);
            BaggerFractions[op][s] = f;
        }
    }

    void readThickness() {
        double thickness = 0.0;
        const bool read = scanNumbers(in, "bagger", "%lf", &thickness) == 1;
        if (!read || !withTables())
            fail(-6, "Error for Z data set in bagger file: Feeding no. %d, area no. %d, level=%lf\n", op + 1,
                 areaNumber(), thickness);
        BaggerThickness[op] = thickness;
        BaggerKind[op] = BaggerFeedThickness;
    }

    void read() {
        int ch;
        // An int, not a char, keeps EOF distinct from every byte. Each handler consumes its own
        // numbers, so the loop resumes behind the record; characters that match no letter are
        // skipped.
        while ((ch = std::fgetc(in)) != EOF && std::ftell(in) <= MaxBaggerCharacters) {
            switch (ch) {
                case 'T': readTime(); break;
                case 'L': readLevel(); break;
                case 'N': readArea(); break;
                case 'K': readTarget(); break;
                case 'D':
                case 'E': readPointValue(static_cast<char>(ch)); break;
                case 'F': readFractions(); break;
                case 'Z': readThickness(); break;
                default: break;
            }
        }
    }
};

void BaggerReader::fail(int code, const char* fmt, ...) {
    std::fclose(in);
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // Passed through "%s" so that a percent sign in the finished text is not taken as a format.
    zlog("%s", text);
    fatalExit(code);
}

void clearOperations() {
    for (int op = 0; op < BaggerOperationSlots; ++op) {
        BaggerAreaCount[op] = 0;
        BaggerKind[op] = BaggerDredging;
    }
    for (int op = 0; op < F386_2; ++op) {
        if (BaggerThickness) BaggerThickness[op] = 0.0;
        // Clears the border too: with G1 = 10 and G1_2 = 5, rows 0 to 11 of 7 values each. Points
        // without a record therefore stay at 0.
        if (BaggerTarget)
            for (int i = 0; i <= G1 + 1; ++i) std::fill_n(BaggerTarget[op][i], G1_2 + 2, 0.0);
    }
}

}  // namespace

void readBaggerOperations() {
    std::FILE* in = std::fopen("bagger", "r");
    if (!in) {
        zlog("Could not open 'baggger' file\n");
        fatalExit(-8);
    }
    // A "bag_res" that cannot be written is reported and counted as lost
    // output; the operations are still read.
    CheckedAppend result("bag_res", "w");
    std::FILE* out = result.getOrDiscard();
    std::fprintf(out, "Time [sec], Volume [m3]\n\n");
    std::fflush(out);
    clearOperations();
    BaggerReader reader{in};
    // A failed record ends the process: the header is in the file already.
    reader.read();
    std::fclose(in);
    std::fprintf(out, "Have read %d T data sets and %d D/E/F/N/K data sets from bagger file\n", reader.timeRecords,
                 reader.otherRecords);
    result.finish();
}
