// The G data sets of "control": grid and array sizes, the vertical grid
// distribution, the free-surface reference, index regions and record tables,
// output variables, block lists and per-size values.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <vector>

#include "engine/setup/control_letter_rows.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/control_g.h"

namespace {

// Reads the numbered G data sets of the control file into global parameters and record tables.
// readGDataSet takes the number and hands the line either to a function of its own or to a table
// row that carries format, bounds and a final test. Many readers loop over or test against the
// grid sizes and the sediment size count as these stand at that moment, so G 1 has to come before
// them in the file. Tests that depend on data sets which may stand later are deferred until the
// whole file is read. setGDefaults puts parameters, counts and tables back together, and the two
// list functions report the same tables to callers.
constexpr int LastGNumber = 62;

// ---- Plain data sets ----------------------------------------------------

// G 3 keeps one level per table entry, so the level count is bounded by it.
void checkLevelCapacity() {
    // Equality passes: levels are numbered from 1 and entry 0 comes on top, so a znumber equal to
    // MaxLevels still fits, with G3[MaxLevels] as the last entry.
    if (znumber > MaxLevels)
        fatalError(1, "Input error for G 1 in control\nAt most %d vertical grid levels are possible, not %d\n",
                   MaxLevels, znumber);
}

// The indices run from 2 up to the G 1 sizes, and a first index may equal its last one. With G1
// and G1_2 at 300, the values 2 300 2 300 hold and 1 300 2 300 do not. The defaults of 0 fail the
// test as well.
bool g2Holds() {
    return 1 < G2 && G2 <= G2_2 && G2_2 <= G1 && 1 < G2_3 && G2_3 <= G2_4 && G2_4 <= G1_2;
}
// MaxCeller is itself a parameter that F 65 sets, so this limit moves with that data set and is
// not a fixed number.
bool g6Holds() { return G6 <= MaxCeller; }
// The default of 0 does not satisfy this, so the line has to supply a value of its own.
bool g9Holds() { return 0 < G9 && G9 <= G1; }
bool g29Holds() {
    return 1 < G29 && G29 <= G29_2 && G29_2 <= G1 && 1 < G29_3 && G29_3 <= G29_4 && G29_4 <= G1_2;
}

// Built on the first call and constant from then on. dispatch() keeps pointers to the elements, so
// the vector must not grow or be rebuilt later. The upper bound that G 1 puts on F79_2 is also
// what keeps the per-size loops below inside their tables.
const std::vector<LetterRow>& gRows() {
    static const std::vector<LetterRow> rows = {
        {{'G', 1, "%d%d%d%d", NoCountCheck,
          {PINT(G1, 300), PINT(G1_2, 300), PINT(znumber, 11), PINT(F79_2, 1)},
          {greater(3), greater(3), greater(1), range(0, MaxSedimentSizes)}, false, checkLevelCapacity,
          "Input error for G 1 in control"}},
        {{'G', 2, "%d%d%d%d", NoCountCheck, {PINT(G2, 0), PINT(G2_2, 0), PINT(G2_3, 0), PINT(G2_4, 0)}, {},
          false, nullptr, "Input error for G 2 in control"},
         g2Holds},
        {{'G', 6, "%d %d %d %lf %lf\n", NoCountCheck,
          {PINT(G6, 0), PINT(G6_2, 0), PINT(G6_3, 0), PDBL(G6_4, 0.1), PDBL(G6_5, 0.01)},
          {atLeast(0), atLeast(0), atLeast(0), range(1e-5, 10), range(1e-10, 1e7)}, true, nullptr,
          "Input error for G 6 in control\n"},
         g6Holds},
        {{'G', 9, "%d", NoCountCheck, {PINT(G9, 0)}, {}, false, nullptr, "Error for G 9 in control"}, g9Holds},
        {{'G', 29, "%d %d %d %d\n", 4, {PINT(G29, 0), PINT(G29_2, 0), PINT(G29_3, 0), PINT(G29_4, 0)}, {}, true,
          nullptr, "Error for G 29 in control file\n\n"},
         g29Holds, -1},
    };
    return rows;
}

// G 62 reads G 6's values with F 250 as the fourth, checks its count with a
// message of its own, and bounds the fifth value more tightly.
void readG62(std::FILE* in) {
    // Kept apart from gRows() because its parameters, F250 excepted, already belong to the G 6
    // row. Adding it there would make listGParams report them twice. G 6 and G 62 write the same
    // variables, so whichever is read later wins.
    static const DataSetRow row{
        'G', 62, "%d %d %d %d %lf %lf\n", 6,
        {PINT(G6, 0), PINT(G6_2, 0), PINT(G6_3, 0), PINT(F250, 0), PDBL(G6_4, 0.1), PDBL(G6_5, 0.01)},
        {}};
    if (readValues(in, row) != 6)
        fatalError(1, "Input error for G 62 in control. Have you provided 6 parameters?\n");
    // Written as the negation of what must hold, not as a list of faults: a value that is not a
    // number fails every comparison and so ends up refused.
    if (!(G6 >= 0 && G6 <= MaxCeller && G6_2 >= 0 && G6_3 >= 0 && F250 >= 0 && G6_4 >= 1e-5 && G6_4 <= 10 &&
          G6_5 >= 1e-10 && G6_5 <= 10))
        fatalError(1, "Input error for one of the values on the G 62 data set in the in control file\n");
}

// ---- Levels and per-size values -------------------------------------------

void readG3(std::FILE* in) {
    // The number of values taken is the znumber known now. If G 1 has not been read yet, that is
    // the default of 11.
    for (int j = 1; j <= znumber; ++j) {
        if (!readDouble(in, "%lf", &G3[j])) fatalError(1, "Input error for G 3 in control, j= %d\n", j);
        // Entry 0 has to be set before the comparison below, so that the first level is measured
        // against itself. Levels -0.5 0 0.5 pass this way; against an entry 0 of 0.0 the first one
        // would be refused. Equal neighbours are allowed.
        if (j == 1) G3[0] = G3[1];
        if (G3[j] < G3[j - 1]) fatalError(1, "Input error for G 3 in control, j= %d\n", j);
    }
    // Set only after the last level has been read and compared, so it stands for a complete list.
    G3Given = 1;
}

// G 30 gives the levels again without marking them given; its first level is
// compared with entry 0 (G 3's first level, or 0.0).
void readG30(std::FILE* in) {
    // Entry 0 is left alone here. With its default of 0.0 a first level of -0.1 is refused, and
    // after a G 3 that began at 5 the first level must be 5 or more. The read comes first in the
    // condition, since the comparison needs the new value.
    for (int j = 1; j <= znumber; ++j)
        if (!readDouble(in, "%lf", &G3[j]) || G3[j] < G3[j - 1]) fatalError(1, "Input error for G 30 in control");
}

// One value per sediment size into entries 1..F79_2; a value that cannot be
// read keeps what the entry held.
void readSizeValues(std::FILE* in, double* table) {
    // With F79_2 at 0 nothing is read, and entry 0 is never touched. The table passed in must
    // reach index F79_2.
    for (int s = 1; s <= F79_2; ++s) readDouble(in, "%lf", &table[s]);
}

// Both ends are inclusive and reach four past the size: with G1 at 300, i may be anything from 0
// to 304.
bool inPointBounds(int i, int j, int k) {
    return i >= 0 && i <= G1 + 4 && j >= 0 && j <= G1_2 + 4 && k >= 0 && k <= znumber + 4;
}

// G 4 and G 5 set the same point; the grid sizes of G 1 bound it once the
// whole file is read, and the last of them read is the one checked.
void readG4(std::FILE* in) {
    scanControl(in, "%d%d%d", &G4, &G4_2, &G4_3);
    readSizeValues(in, G4_4);
    // The function captures nothing and looks at the globals when it runs, so it sees the final
    // point and the final grid sizes, not those present at this line.
    deferCrossCheck(&G4, [](const void*, int) {
        if (!inPointBounds(G4, G4_2, G4_3)) fatalError(1, "Input error for G 4 in control");
    });
}

void readG5(std::FILE* in) {
    // The line gives first and last index in turn for each direction, while the variables are
    // grouped by corner. The values 2 5 3 6 1 4 therefore give the first corner (2, 3, 1) and the
    // second corner (5, 6, 4).
    scanControl(in, "%d%d%d%d%d%d", &G4, &G5_2, &G4_2, &G5_4, &G4_3, &G5_6);
    readSizeValues(in, G4_4);
    // The order of the two corners does not depend on the grid, so it is settled at once and only
    // the bounds wait for the end of the file. A range of a single index is allowed.
    if (G4 > G5_2 || G4_2 > G5_4 || G4_3 > G5_6)
        fatalError(1, "Input error for G 5 in control\nWrong match beween indexes");
    deferCrossCheck(&G4, [](const void*, int) {
        if (!inPointBounds(G4, G4_2, G4_3)) fatalError(1, "Input error for G 5 in control\nWrong first indexes");
        if (!inPointBounds(G5_2, G5_4, G5_6)) fatalError(1, "Input error for G 5 in control\nWrong second indexes");
    });
}

void readG50(std::FILE* in) {
    // A value outside 0 to 2 is logged and the loop goes on to the next one; unlike most checks in
    // these readers, this one does not call fatalError.
    for (int i = 0; i < 10; ++i)
        if (!readInt(in, "%d", &G50[i]) || G50[i] < 0 || G50[i] > 2)
            zlog("Error for G 50 data set in control file\nInteger no. %d = %d\n", i, G50[i]);
}

void readG51(std::FILE* in) {
    // Entries start at 1, one per sediment size. As in G 50, a fault is logged and reading
    // continues.
    for (int s = 1; s <= F79_2; ++s)
        if (!readDouble(in, "%lf", &G51[s]) || G51[s] < 0)
            zlog("Error for G 51 data set in control file\nInteger no. %d = %lf\n", s, G51[s]);
}

// ---- Counted records --------------------------------------------------------
// These tables count up first and store into the record with the new number,
// so their records are numbered from 1.

void readG7(std::FILE* in) {
    // Tested before the count goes up: the records in use are 1 to the count, so the highest index
    // ever written is the capacity itself. The other tables numbered from 1 follow the same
    // pattern and need one entry more than their capacity.
    if (NoG7Records >= G7Capacity) fatalError(1, "Input error for G 7 in control\nData sets must not exceed 19\n");
    G7Record& r = G7Records[++NoG7Records];
    scanControl(in, "%d %d %d %d %d %d %d %d  %lf %lf %lf %lf", &r.ints[0], &r.ints[1], &r.ints[2], &r.ints[3],
                &r.ints[4], &r.ints[5], &r.ints[6], &r.ints[7], &r.values[0], &r.values[1], &r.values[2],
                &r.values[3]);
}

// G 10 and G 11 share one table; G 11 also reads the second value.
void readG10Or11(std::FILE* in, int number) {
    // The count covers both data sets, so G 10 and G 11 lines together have to stay within this
    // one limit.
    if (NoG10Records >= G10Capacity)
        fatalError(1, "Input error for G %d in control\nData sets must not exceed 19\n", number);
    G10Record& r = G10Records[++NoG10Records];
    scanControl(in, "%d%d%d%d%d%d", &r.i1, &r.i2, &r.j1, &r.j2, &r.k1, &r.k2);
    readDouble(in, "%lf", &r.value1);
    // A G 10 line has no second value, so its record gets the fixed 2.0 and both kinds of record
    // can be used alike afterwards.
    if (number == 10)
        r.value2 = 2.0;
    else
        readDouble(in, "%lf", &r.value2);
    // First indices start at 2 and last indices may lie one past the G 1 size: with G1 at 300, i2
    // may be 301. The sizes are those known when this line is read.
    if (!(r.i2 <= G1 + 1 && r.j2 <= G1_2 + 1 && r.k2 <= znumber + 1 && r.i1 > 1 && r.j1 > 1 && r.k1 > 1))
        fatalError(1, "Input error for G %d in control", number);
}
void readG10(std::FILE* in) { readG10Or11(in, 10); }
void readG11(std::FILE* in) { readG10Or11(in, 11); }

void readG12(std::FILE* in) {
    if (NoG12Records >= G12Capacity)
        fatalError(1, "Input error for G 12 in control\nData sets must not exceed 19\n");
    G12Record& r = G12Records[++NoG12Records];
    readInt(in, "%d", &r.kind);
    if (r.kind < 1 || r.kind > 9) fatalError(1, "Input error for G 12, first parameter, in control");
    // The smaller of the two counts bounds the loop, so the record's array is not overrun even if
    // F79_2 were larger than the table. Concentrations are fractions from 0 to 1, numbered from 1
    // like the sizes.
    for (int s = 1; s <= std::min(F79_2, MaxSedimentSizes); ++s) {
        readDouble(in, "%lf", &r.concentration[s]);
        if (r.concentration[s] < 0 || r.concentration[s] > 1)
            fatalError(1, "Input error for G 12, concentration, in control");
    }
}

void readG13(std::FILE* in) {
    if (NoOutblockRegions >= OutblockCapacity)
        fatalError(1, "Input error for G 13 in control\nData sets must not exceed 499\n");
    OutblockRegion& r = OutblockRegions[++NoOutblockRegions];
    scanControl(in, "%d%d%d%d%d%d%d", &r.kind, &r.i1, &r.i2, &r.j1, &r.j2, &r.k1, &r.k2);
    // The first value at fault is named with the range it must lie in.
    const char* fault = nullptr;
    int value = 0, low = 0, high = 0;
    // Called once per value in the order of the line. After the first fault the later calls do
    // nothing, so the message names the leftmost wrong value. INT_MAX and INT_MIN mark a side
    // without a limit, and the message below picks its wording by them.
    auto check = [&](const char* name, int v, int lo, int hi) {
        // The comma operators keep all four assignments under the one condition; as separate
        // statements without braces, only the first would depend on it.
        if (!fault && (v < lo || v > hi)) fault = name, value = v, low = lo, high = hi;
    };
    check("the kind", r.kind, 0, 4);
    check("i1", r.i1, 2, INT_MAX);
    check("i2", r.i2, INT_MIN, G1 + 1);
    check("j1", r.j1, 2, INT_MAX);
    check("j2", r.j2, INT_MIN, G1_2 + 1);
    check("k1", r.k1, 2, INT_MAX);
    check("k2", r.k2, INT_MIN, znumber + 1);
    // An i1 of 1 gives "i1 is 1; it must be at least 2". With znumber at 11, a k2 of 13 gives "it
    // must be at most 12 (G 1)", and a kind of 5 gives "it must lie from 0 to 4". The temporary
    // strings last until the end of the whole call, so their c_str() pointers stay valid while the
    // message is written.
    if (fault)
        fatalError(1, "Input error for G 13 in control: %s is %d; %s\n", fault, value,
                   high == INT_MAX  ? formatText("it must be at least %d", low).c_str()
                   : low == INT_MIN ? formatText("it must be at most %d (G 1)", high).c_str()
                                    : formatText("it must lie from %d to %d", low, high).c_str());
}

void readG14(std::FILE* in) {
    if (NoG14Records >= G14Capacity)
        fatalError(1, "Input error for G 14 in control\nData sets must not exceed 29\n");
    G14Record& r = G14Records[++NoG14Records];
    scanControl(in, "%d%d%d%d", &r.kind, &r.i, &r.j, &r.k);
    // Names a single point, so each index has both limits here: from 2 to one past the size that G
    // 1 gives.
    if (!(r.kind >= 1 && r.kind <= 6 && r.i > 1 && r.i <= G1 + 1 && r.j > 1 && r.j <= G1_2 + 1 && r.k > 1 &&
          r.k <= znumber + 1))
        fatalError(1, "Input error for G 14 in control");
}

void readG18(std::FILE* in) {
    if (NoG18Records >= G18Capacity) fatalError(-2, "Increase array for G 18 and recompile\n");
    G18Record& r = G18Records[++NoG18Records];
    scanControl(in, "%lf %lf %lf %lf %lf %lf\n", &r.u, &r.v, &r.w, &r.p, &r.k, &r.epsilon);
}

void readG22(std::FILE* in) {
    if (NoG22Records >= G22Capacity)
        fatalError(1, "Input error for G 22 in control\nNumber of data sets must not exceed 19\n");
    G22Record& r = G22Records[++NoG22Records];
    scanControl(in, "%d%d%d%d", &r.i1, &r.i2, &r.j1, &r.j2);
    scanControl(in, "%lf%lf%lf", &r.a, &r.b, &r.c);
    // The region ends at the size itself, not one past it as for G 10. The two reals a and b must
    // be in rising order or equal.
    if (!(1 < r.i1 && r.i1 <= r.i2 && r.i2 <= G1 && 1 < r.j1 && r.j1 <= r.j2 && r.j2 <= G1_2 && r.a <= r.b &&
          r.c >= 1e-5))
        fatalError(1, "Input error for G 22 in control\n");
}

// Rating curves are numbered from 0: stored into the current count, which
// then counts up.
void readG28(std::FILE* in) {
    // Messages count from 1 while storage counts from 0: the first G 28 line is occurrence 1 and
    // goes into RatingCurves[0].
    const int occurrence = NoRatingCurves + 1;
    if (NoRatingCurves >= RatingCurveCapacity)
        fatalError(-1, "Error for G 28 in the control file, %d occurrence\nData sets must not exceed 20\n",
                   occurrence);
    RatingCurve& r = RatingCurves[NoRatingCurves];
    // A value that is not a number is named in "zidido" before the message.
    const int n = scanControlFinite(in, "%d %d %d %d %lf %lf %lf\n", &r.i1, &r.i2, &r.j1, &r.j2, &r.z0, &r.a, &r.b);
    // All seven values must have been read before any of them is judged; a short line is refused
    // by the count alone.
    if (!(n == 7 && r.i1 <= r.i2 && r.i2 <= G1 - 2 && r.j1 <= r.j2 && r.j2 <= G1_2 - 2 && r.a >= 1 && r.a <= 3 &&
          r.b >= 1 && r.b <= 3))
        fatalError(-1, "Error for G 28 in the control file, %d occurrence\n", occurrence);
    // Raised only after the checks, so the count covers nothing but records that passed them.
    ++NoRatingCurves;
}

// ---- Lists with a count first -------------------------------------------------

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One G 24 entry: its letter after at most ten blanks, an extra integer for
// Z, then the level and the size.
void readOutputVariable(std::FILE* in, int entry) {
    OutputVariable& v = OutputVariables[entry];
    // Stops at the first character that is not white space, and takes ten characters at most with
    // the letter included. For "  u 3 1" two blanks are read over, the third character ends the
    // loop, and 3 and 1 are left for the level and the size.
    for (int taken = 0; taken < 10; ++taken)
        if (scanControl(in, "%c", &v.letter) != 1 || !isBlank(v.letter)) break;
    // The extra integer stands between the letter and the level, so it must be taken here or it
    // would be read as the level.
    if (v.letter == 'Z')
        if (!readInt(in, "%d", &v.extra) || v.extra < 100 || v.extra > 1000)
            fatalError(1, "Error for G 24 data set. The Z variable needs an extra integer\n\n");
    if (scanControl(in, "%d %d", &v.level, &v.size) != 2)
        fatalError(1, "Error in G 24 data set, variable no. %d\n", entry + 1);
}

// What an entry needs of other data sets (slides, the sediment mode, the
// layers and sizes, F 385), checked once the whole file is read.
void checkOutputVariable(int entry) {
    const OutputVariable& v = OutputVariables[entry];
    // Either of the two parameters is enough to count as slides.
    const bool slides = F236 != 0 || F404 != 0;
    if (v.letter == 'Z' && (v.extra == 100 || v.extra == 101) && !slides)
        fatalError(1, "Error for G 24 data set. The Z variable is only used with slides\n\n");
    if (v.letter == 'M' && !slides) fatalError(1, "Error for G 24 data set. The M variable is only used with slides\n\n");
    // The level may go up to the larger of znumber and F134: with 11 and 15, a level of 15 is
    // accepted. A size of 0 is allowed too.
    if (!(v.level >= 0 && (v.level <= znumber || v.level <= F134) && v.size >= 0 && v.size <= F79_2))
        fatalError(1, "Error in G 24 data set, variable no. %d\n", entry + 1);
    if (v.letter == 'N' && FlagTSC != 3)
        fatalError(1, "Error in G 24 data set. The N variable can not be used when the F 37 data set is not 3\n");
    if (v.letter == 'j' && F385 == 0)
        fatalError(1,
                   "Error in G 24 data set. The j variable can only be used when the F 385 data set is above zero\n");
}

void readG24(std::FILE* in) {
    if (!readInt(in, "%d", &G24) || G24 < 0)
        fatalError(1, "The G 24 data set has to include a positive integer first\n");
    // Must come before the loop, which writes entries 0 to G24 - 1. A G24 of 0 is valid and reads
    // no entries.
    if (G24 > MaxOutputVariables) fatalError(1, "Too many points in G 24 data set\n");
    for (int e = 0; e < G24; ++e) readOutputVariable(in, e);
    deferCrossCheck(&G24, [](const void*, int) {
        // G24 is looked up again when the check runs, long after the test above, so it is capped
        // once more before it serves as an index limit.
        for (int e = 0; e < std::min(G24, MaxOutputVariables); ++e) checkOutputVariable(e);
    });
}

void readG25(std::FILE* in) {
    readInt(in, "%d", &G25);
    // The list fills entries 1 to G25, so the count has to be within the capacity before the first
    // of them is stored.
    if (G25 < 1 || G25 > G25Capacity) fatalError(1, "Error first integer on G 25 data set\n");
    for (int i = 1; i <= G25; ++i) {
        readInt(in, "%d", &G25_3[i]);
        // The message counts the leading count as integer no. 1, so the value for entry 1 is
        // reported as no. 2.
        if (G25_3[i] < 0 || G25_3[i] > 20) fatalError(1, "Error for integer no. %d on G 25 data set\n", i + 1);
    }
}

void readG26(std::FILE* in) {
    readInt(in, "%d", &G26);
    if (G26 < 1 || G26 > G26Capacity) fatalError(1, "Error first integer on G 26 data set\n");
    // A failed read stops at this point, so the list must hold as many integers as its first value
    // says.
    for (int i = 1; i <= G26; ++i)
        if (!readInt(in, "%d", &G26_2[i]) || G26_2[i] < 0 || G26_2[i] > 10)
            fatalError(1, "Error after reading %d integer in the G 26 data set\n", i + 1);
}

// G 27 lists one bound per partition, as many as F 308 gives. The integers of
// the data set are taken as they stand (up to the first value that is not an
// integer) and laid against F 308 once the whole file is read, so that F 308
// may stand before or after G 27.
std::vector<int>& g27Values() {
    // Holds the integers between the reading of the line and the deferred check, which receives no
    // list of its own.
    static std::vector<int> values;
    return values;
}

void checkG27(const void*, int) {
    if (F308 <= 1)
        fatalError(-1,
                   "Error for G 27 data set in control file. The F 308 data set\n"
                   "must be present in the control file and have an integer above 1\n\n");
    // Has to precede the loop, which writes G27[1] to G27[F308].
    if (F308 > G27Capacity) fatalError(-1, "Error for MPI parameters: recompile with increased divisionMPI array\n\n");
    const std::vector<int>& values = g27Values();
    // The list counts from 0 and G27 from 1: with F308 at 3, the values 10 20 30 become G27[1],
    // G27[2] and G27[3]. If only 10 20 were given, the loop fails at i = 3 and reports 2 present
    // and 3 required. Integers beyond F308 are ignored, and equal neighbours pass.
    for (int i = 1; i <= F308; ++i) {
        if (i > static_cast<int>(values.size()))
            fatalError(-1,
                       "Error for G 27 data set: only %d integers are present."
                       "Required number of integers are %d\n\n",
                       i - 1, F308);
        G27[i] = values[i - 1];
        if (i > 1 && G27[i] < G27[i - 1])
            fatalError(-1, "Error in G 27 data set: integers have to be givein in rising order\n\n");
    }
}

void readG27(std::FILE* in) {
    std::vector<int>& values = g27Values();
    // A second G 27 line replaces the first instead of adding to it.
    values.clear();
    // Has to be in scope during the whole loop below, whose normal end is a value that cannot be
    // read as an integer.
    const ListEndsAtText list;
    // The size is tested before each read, so at most G27Capacity + 1 integers are kept however
    // long the list is.
    for (int v = 0; static_cast<int>(values.size()) <= G27Capacity && readInt(in, "%d", &v);) values.push_back(v);
    deferCrossCheck(&G27, checkG27);
}

void readG31(std::FILE* in) {
    int index = 0;
    // The index is checked before the next read, because that read already stores into the element
    // it selects.
    if (!readInt(in, "%d", &index) || index < 1 || index > G31Capacity)
        fatalError(1, "Input error for G 31 in control - first parameter");
    if (!readDouble(in, "%lf", &G31_3[index]) || G31_3[index] < 0)
        fatalError(1, "Input error for G 31 in control - second parameter");
}

// The count is not checked here: each caller first makes sure that it lies between 1 and
// ProfilePairs.
void readProfilePairs(std::FILE* in, double (*pairs)[2], int count) {
    for (int p = 0; p < count; ++p) scanControl(in, " %lf %lf", &pairs[p][0], &pairs[p][1]);
}

void readG40(std::FILE* in) {
    readInt(in, "%d", &G40);
    if (G40 < 1 || G40 > ProfilePairs) fatalError(1, "Input error for G 40 in control");
    readProfilePairs(in, G40_3, G40);
}

// G 41 profiles are numbered from 0: stored into the current count, which
// then counts up.
void readG41(std::FILE* in) {
    if (NoG41 >= G41Capacity) fatalError(1, "Input error for G 41 in control - too many data sets");
    const int n = NoG41;
    scanControl(in, "%d %d", &G41[n], &G41_2[n]);
    // Stands between the two reads because the second number decides how many pairs follow and
    // must fit the profile before they are stored.
    if (G41_2[n] < 1 || G41_2[n] > ProfilePairs || G41[n] < 0) fatalError(1, "Input error for G 41 in control");
    readProfilePairs(in, G41_3[n], G41_2[n]);
    ++NoG41;
}

void readG42(std::FILE* in) {
    // NoG42Pairs is both the number of pairs held and the index of the next free one, so it may
    // never reach the capacity when a pair is stored.
    if (NoG42Pairs >= G42Capacity) fatalError(1, "Too many G 42 data sets\n");
    scanControl(in, "%d %d", &G42Pairs[NoG42Pairs][0], &G42Pairs[NoG42Pairs][1]);
    ++NoG42Pairs;
}

// ---- Dispatch, defaults and the parameter list --------------------------------

using GReader = void (*)(std::FILE*);

// Both arrays are indexed directly by data set number, hence the one extra element; index 0 stays
// empty. A null entry means that the number is not handled that way. A data set with a number
// above LastGNumber needs that constant raised first.
struct GDispatch {
    std::array<const LetterRow*, LastGNumber + 1> rows{};
    std::array<GReader, LastGNumber + 1> readers{};
};

const GDispatch& dispatch() {
    // Filled once, on the first call. The row pointers remain valid because gRows() keeps its
    // vector for the whole run.
    static const GDispatch d = [] {
        GDispatch t;
        for (const LetterRow& r : gRows()) t.rows[r.row.number] = &r;
        t.readers[3] = readG3;
        t.readers[4] = readG4;
        t.readers[5] = readG5;
        t.readers[7] = readG7;
        t.readers[10] = readG10;
        t.readers[11] = readG11;
        t.readers[12] = readG12;
        t.readers[13] = readG13;
        t.readers[14] = readG14;
        t.readers[18] = readG18;
        t.readers[22] = readG22;
        t.readers[24] = readG24;
        t.readers[25] = readG25;
        t.readers[26] = readG26;
        t.readers[27] = readG27;
        t.readers[28] = readG28;
        t.readers[30] = readG30;
        t.readers[31] = readG31;
        t.readers[40] = readG40;
        t.readers[41] = readG41;
        t.readers[42] = readG42;
        t.readers[50] = readG50;
        t.readers[51] = readG51;
        t.readers[62] = readG62;
        return t;
    }();
    return d;
}

// The parameters the readers above fill outside the rows: scalars, record
// counts and array entries, each with its default.
const std::vector<ParamRef>& gOtherParams() {
    static const std::vector<ParamRef> params = [] {
        std::vector<ParamRef> p = {
            PINT(G3Given, 0),      PINT(G4, 0),           PINT(G4_2, 0),          PINT(G4_3, 0),
            PINT(G5_2, 0),         PINT(G5_4, 0),         PINT(G5_6, 0),          PINT(G24, 0),
            PINT(G25, 0),          PINT(G26, 0),          PINT(G40, 0),           PINT(NoG7Records, 0),
            PINT(NoG10Records, 0), PINT(NoG12Records, 0), PINT(NoOutblockRegions, 0), PINT(NoG14Records, 0),
            PINT(NoG18Records, 0), PINT(NoG22Records, 0), PINT(NoRatingCurves, 0), PINT(NoG41, 0),
            PINT(NoG42Pairs, 0),
        };
        p.push_back(dblElement(G3[0], 0.0, "G3", 0));
        // The default levels match the default of 11 for znumber: entry 1 is 0.0, entry 2 is 0.1
        // and entry 11 is 1.0. Entries above that start at 0.0.
        for (int k = 1; k <= MaxLevels; ++k) p.push_back(dblElement(G3[k], k <= 11 ? (k - 1) / 10.0 : 0.0, "G3", k));
        addDblElements(p, G4_4, 0, MaxSedimentSizes, 0.0, "G4_4");
        addIntElements(p, G25_3, 0, G25Capacity, 0, "G25_3");
        p.push_back(intElement(G26_2[0], 0, "G26_2", 0));
        addIntElements(p, G26_2, 1, 98, 1, "G26_2");
        p.push_back(intElement(G27[0], 0, "G27", 0));
        p.push_back(intElement(G27[1], -1, "G27", 1));
        addIntElements(p, G27, 2, G27Capacity, 0, "G27");
        // The last entry has a different default, 0.0 and not 1.0, so the range stops one short
        // and the next line adds that entry alone.
        addDblElements(p, G31_3, 0, G31Capacity - 1, 1.0, "G31_3");
        p.push_back(dblElement(G31_3[G31Capacity], 0.0, "G31_3", G31Capacity));
        addIntElements(p, G50, 0, 9, 0, "G50");
        addDblElements(p, G51, 0, MaxSedimentSizes, 1.0, "G51");
        return p;
    }();
    return params;
}

}  // namespace

// Counts and tables have to be reset together. The readers append at the current count, so a count
// left over from an earlier run would place new records behind old ones and use up the capacity.
void setGDefaults() {
    for (const LetterRow& r : gRows()) applyDefaults(r.row);
    applyDefaults(gOtherParams());
    // Several readers do not check how many values a line supplied, so the records are cleared to
    // keep a short line from picking up values of an earlier run.
    clearTable(G7Records);
    clearTable(G10Records);
    clearTable(G12Records);
    clearTable(OutblockRegions);
    clearTable(G14Records);
    clearTable(G18Records);
    clearTable(G22Records);
    clearTable(OutputVariables);
    clearTable(RatingCurves);
    clearTable(G40_3);
    clearTable(G41);
    clearTable(G41_2);
    clearTable(G41_3);
    clearTable(G42Pairs);
}

void readGDataSet(std::FILE* in) {
    int number = 0;
    if (!readDataSetNumber(in, 'G', "%d", &number)) return;
    // The number is used as an array index below, so this test also keeps the look-up within the
    // tables.
    if (number < 1 || number > LastGNumber) return;  // not a data set: its values are scanned as text
    const GDispatch& d = dispatch();
    // A reader takes precedence over a row. A number within the range that has neither, such as 8,
    // reads nothing further.
    if (d.readers[number])
        d.readers[number](in);
    else if (d.rows[number])
        readLetterRow(in, *d.rows[number]);
}

// Appends to what the caller already holds, rows first. The contents of the record tables are not
// among the parameters, only their counts are.
void listGParams(std::vector<ParamRef>& out) {
    for (const LetterRow& r : gRows()) out.insert(out.end(), r.row.params.begin(), r.row.params.end());
    out.insert(out.end(), gOtherParams().begin(), gOtherParams().end());
}

void listGDataSets(std::vector<DataSetEntry>& out) {
    // Uses the same precedence as readGDataSet, so the list agrees with what is really read. Data
    // sets with a reader of their own carry a null row, which a caller has to expect, and unused
    // numbers are left out.
    const GDispatch& d = dispatch();
    for (int n = 1; n <= LastGNumber; ++n) {
        if (d.readers[n])
            out.push_back({'G', n, nullptr});
        else if (d.rows[n])
            out.push_back({'G', n, &d.rows[n]->row});
    }
}
