// The engine arrays: their shapes, which arrays the allocators make under
// which options, the byte totals they log, the initial bed composition and
// the failure paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timei_arrays.h"
#include "tests/support/case_dir.h"

namespace {

// ---------------------------------------------------------------------------
// Allocators for the tests: one that records every block it hands out (so a
// test can see how many rows or layers an array got), and one that refuses a
// chosen block.

std::map<const void*, std::size_t> recordedCounts;
// Predicate asked on each block request; an empty function refuses nothing. It is a global, so a
// lambda that captures a loop variable by reference has to be cleared before that variable goes
// out of scope, and SetUp clears it again in case a test ended early.
std::function<bool(std::size_t count, std::size_t size)> refuse;
// Counts requests and not successes: it is raised before the refusal is looked at, so even a
// refused attempt shows.
int allocatorCalls = 0;

// Matches calloc's signature and zeroing, which the checks for zeroed elements depend on. The
// element count is filed under the block's address; nothing is removed here, so a block that
// reuses an old address overwrites the stale entry, and a count means something only for a live
// block.
void* testAllocator(std::size_t count, std::size_t size) {
    ++allocatorCalls;
    if (refuse && refuse(count, size)) return nullptr;
    void* block = std::calloc(count, size);
    if (block) recordedCounts[block] = count;
    return block;
}

// The number of elements (or pointers) of the block that begins at `p`.
std::size_t blockCount(const void* p) {
    // The lookup needs the exact start address of a block. For a nested array this means zval for
    // the row pointers, zval[0] for the column pointers and zval[0][0] for the data. Null and
    // inner addresses give 0, which CsourcemRowsFollowSizesAndTheFiveVariableSolver uses as "not
    // made".
    auto it = recordedCounts.find(p);
    return it == recordedCounts.end() ? 0 : it->second;
}

// Bytes of an array, counted from its shape as the allocators must count it:
// elements times element size plus 8 bytes per pointer.
double bytes1(double n, double size) { return n * size; }
// Each row costs one pointer on top of its elements: 6 rows of 5 doubles are 240 + 48 = 288 bytes.
// The fixed 8 assumes 64-bit pointers.
double bytes2(double rows, double n, double size) { return rows * n * size + rows * 8; }
// Two pointer tables lie above the data, one entry per layer and one per row of each layer.
// Extents 6, 5, 4 of doubles give 960 + 240 + 48 = 1248 bytes.
double bytes3(double layers, double rows, double n, double size) {
    return layers * rows * n * size + layers * rows * 8 + layers * 8;
}

// Finds the text anywhere within a line, so it suits messages whose remainder does not matter;
// tests that care about the exact log compare dir.lines as a whole.
bool logHas(const CaseDir& dir, const std::string& text) {
    for (const auto& line : dir.lines("zidido"))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A small case: ni = 4, nj = 3, nk = 3, two sediment sizes, ten cells.
class SmallCase : public testing::Test {
protected:
    // structuredBytes is given these sizes as arguments, but unstructuredBytes repeats them as
    // literal numbers, so a change here has to be made there too.
    static constexpr int Ni = 4, Nj = 3, Nk = 3, Nsed = 2, Cells = 10, Faces = 12, Points = 14;
    static constexpr int Pairs = 3, TimeiRows = 5;
    // Length of the per-column bed arrays: (4 + 3) * (3 + 3) = 42. Entry 0 exists but carries no
    // bed column, as the checks of BSedDistrib and F371Level show.
    static constexpr int NB = (Ni + 3) * (Nj + 3);

    // The engine sizes are globals, so they are set before each test. The recording allocator goes
    // in here, ahead of the first allocation, because blockCount knows just the blocks that passed
    // through testAllocator.
    void SetUp() override {
        useSmallSizes();
        refuse = nullptr;  // a refusal an earlier test chose
        setBlockAllocator(testAllocator);
    }
    // Takes the recording allocator out so that tests without this fixture do not inherit it. A
    // refusal is left in place, which is why SetUp clears it.
    void TearDown() override { setBlockAllocator(nullptr); }

    // Static and separate from SetUp because tests that call resetEngineState in a loop have to
    // set the small sizes again before they allocate.
    static void useSmallSizes() {
        G1 = Ni;
        G1_2 = Nj;
        znumber = Nk;
        F79_2 = Nsed;
        MaxCeller = Cells;
        MaxFlater = Faces;
        MaxPoints = Points;
        F65_4 = 2;
        F65_5 = Pairs;
        MaxTimeiSteps = TimeiRows;
    }

    CaseDir dir;
};

// ---------------------------------------------------------------------------
// Shapes.

// Checks that every index path of a nested array reaches the element at its
// row-major position in one data block, and that the block starts zeroed.
template <class T, class P>
void expectRowMajor(P* p, const std::vector<long long>& ext, std::size_t level, const T* base, long long offset) {
    // The recursion ends when the pointed-to type is the element type T. T is therefore named by
    // the caller while P is deduced and loses one pointer level per call; `if constexpr` is needed
    // because the other branch would not compile once p[i] is an element.
    if constexpr (std::is_same_v<P, T>) {
        for (long long i = 0; i < ext.back(); ++i) {
            EXPECT_EQ(&p[i], base + offset + i);
            EXPECT_EQ(p[i], T{});
        }
    } else {
        long long inner = 1;
        // One step at this level skips the product of the extents below it. With extents 6, 5, 4 a
        // step in i is 20 elements and a step in j is 4, so [2][3][1] has to be element 2 * 20 + 3
        // * 4 + 1 = 53 of the block.
        for (std::size_t l = level + 1; l < ext.size(); ++l) inner *= ext[l];
        for (long long i = 0; i < ext[level]; ++i) expectRowMajor<T>(p[i], ext, level + 1, base, offset + i * inner);
    }
}

// Each part allocates one shape, walks it with expectRowMajor and compares the byte count. The
// structured shapes take the grid size and add a border on both sides, so 4 by 3 becomes 6 by 5;
// the layered, plain and general shapes use their extents as given.
TEST(ArrayShapes, IndexPathsReachTheirRowMajorElementInOneBlock) {
    double bytes = 0;
    {
        double** a = nullptr;
        ASSERT_TRUE(allocateArray(StructuredArray2D<double>(4, 3), a, bytes));
        expectRowMajor<double>(a, {6, 5}, 0, a[0], 0);
        EXPECT_EQ(bytes, 6 * 5 * 8 + 6 * 8);
    }
    {
        double*** z = nullptr;
        // Cleared before each shape so that the figure checked below belongs to this one array.
        bytes = 0;
        ASSERT_TRUE(allocateArray(StructuredArray3D<double>(4, 3, 2), z, bytes));
        expectRowMajor<double>(z, {6, 5, 4}, 0, z[0][0], 0);
        // Row i points at column pointer i·(nj + 2).
        for (int i = 0; i < 6; ++i) EXPECT_EQ(z[i], z[0] + i * 5);
        // 960 bytes of data, 240 for the 30 column pointers and 48 for the 6 row pointers: 1248.
        EXPECT_EQ(bytes, 6 * 5 * 4 * 8 + 6 * 5 * 8 + 6 * 8);
    }
    {
        int*** l = nullptr;
        bytes = 0;
        ASSERT_TRUE(allocateArray(LayeredArray<int>(3, 2, 7), l, bytes));
        expectRowMajor<int>(l, {3, 2, 7}, 0, l[0][0], 0);
        EXPECT_EQ(bytes, 3 * 2 * 7 * 4 + 3 * 2 * 8 + 3 * 8);
    }
    {
        double**** v = nullptr;
        bytes = 0;
        ASSERT_TRUE(allocateArray(ArrayShape<double, 4>{{3, 2, 2, 4}}, v, bytes));
        expectRowMajor<double>(v, {3, 2, 2, 4}, 0, v[0][0][0], 0);
        // Four levels need three pointer tables of 3, 6 and 12 entries, so 21 pointers (168 bytes)
        // are added to 48 doubles (384 bytes): 552.
        EXPECT_EQ(bytes, 3 * 2 * 2 * 4 * 8 + (3 * 2 * 2 + 3 * 2 + 3) * 8);
    }
    {
        int* u = nullptr;
        bytes = 0;
        ASSERT_TRUE(allocateArray(UnstructuredArray<int>(9), u, bytes));
        expectRowMajor<int>(u, {9}, 0, u, 0);
        EXPECT_EQ(bytes, 9 * 4);
    }
}

// Writes through border indices and reads the same values back through the flat block, so a border
// that overlapped an inner row would show.
TEST(ArrayShapes, BordersOfAStructuredArrayAreTheirOwnElements) {
    double*** z = nullptr;
    double bytes = 0;
    const int ni = 3, nj = 2, nk = 4;
    ASSERT_TRUE(allocateArray(StructuredArray3D<double>(ni, nj, nk), z, bytes));
    z[0][0][0] = 1;
    z[ni + 1][nj + 1][nk + 1] = 2;
    z[ni + 1][0][nk + 1] = 3;
    z[0][nj + 1][0] = 4;
    const double* block = z[0][0];
    // For ni = 3, nj = 2, nk = 4 the block has 5 * 4 * 6 = 120 elements and the last index is 119.
    // The product is taken in long long.
    const long long last = static_cast<long long>(ni + 2) * (nj + 2) * (nk + 2) - 1;
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[last], 2);
    // Row ni + 1 = 4, column 0, top layer: (4 * 4 + 0) * 6 + 5 = 101. The next check is row 0,
    // column 3, layer 0: 3 * 6 = 18.
    EXPECT_EQ(block[((ni + 1) * (nj + 2) + 0) * (nk + 2) + nk + 1], 3);
    EXPECT_EQ(block[(0 * (nj + 2) + nj + 1) * (nk + 2)], 4);
}

// A three-level array is made of three blocks, and each is refused in turn. Whichever one fails,
// the pointer has to stay null, the byte total untouched and no partner block may remain among the
// kept ones.
TEST(ArrayShapes, AFailedBlockLeavesNothingBehind) {
    setBlockAllocator(testAllocator);
    struct Case {
        const char* name;
        // On a 64-bit platform the three element sizes are all 8 bytes, so it is the count (120,
        // 30 or 6) that really picks the block.
        std::size_t refusedSize;  // the block refused: the data block, or a pointer block
        std::size_t refusedCount;
    } cases[] = {
        {"data block", sizeof(double), 6 * 5 * 4},
        {"column pointers", sizeof(double*), 6 * 5},
        {"row pointers", sizeof(double**), 6},
    };
    for (const Case& c : cases) {
        // Captures the loop variable by reference, so the predicate has to be replaced or cleared
        // before the loop's case is gone; it is cleared right after the loop.
        refuse = [&](std::size_t count, std::size_t size) { return count == c.refusedCount && size == c.refusedSize; };
        const std::size_t kept = keptBlockCount();
        double*** z = nullptr;
        // Starts at 5 and not 0 so that a total that was reset can be told from one that was left
        // alone.
        double bytes = 5;
        EXPECT_FALSE(allocateArray(StructuredArray3D<double>(4, 3, 2), z, bytes)) << c.name;
        EXPECT_EQ(z, nullptr) << c.name;
        EXPECT_EQ(bytes, 5) << c.name;
        EXPECT_EQ(keptBlockCount(), kept) << c.name;
    }
    refuse = nullptr;
    setBlockAllocator(nullptr);
}

// 2^40 times 2^40 is 2^80 elements, beyond 64 bits, and -1 is no extent at all. Both have to be
// turned down by arithmetic before any block is requested; a wrapped product could otherwise yield
// a small block that the indices run past.
TEST(ArrayShapes, ExtentsThatCannotBeRepresentedFailWithoutAnAllocation) {
    setBlockAllocator(testAllocator);
    double bytes = 0;
    double** a = nullptr;
    allocatorCalls = 0;
    EXPECT_FALSE(allocateArray(UnstructuredArray2D<double>(1LL << 40, 1LL << 40), a, bytes));
    EXPECT_FALSE(allocateArray(UnstructuredArray2D<double>(-1, 10), a, bytes));
    EXPECT_EQ(allocatorCalls, 0);
    EXPECT_EQ(a, nullptr);
    setBlockAllocator(nullptr);
}

// ---------------------------------------------------------------------------
// allocateStructuredArrays.

// Bytes of the structured arrays of the small case with `layers` planes of
// koominLevel (no option that adds an array set).
double structuredBytes(int ni, int nj, int nk, int layers) {
    // With the border the small case has 6 by 5 planes: 288 bytes for doubles and 168 for ints.
    // The int plane is more than half because its row pointers cost the same 48 bytes.
    const double planeD = bytes2(ni + 2, nj + 2, 8), planeI = bytes2(ni + 2, nj + 2, 4);
    // Plan or vertical section: rows over the longer of i and j, columns over
    // the longer of j and k.
    const double rows = (ni > nj ? ni : nj) + 2, columns = (nj > nk ? nj : nk) + 2;
    // For ni = 4, nj = 3, nk = 3 and 5 layers the sum is 9496 bytes. An array that
    // allocateStructuredArrays makes without an option needs a term here, or the tests comparing
    // totals go out of step.
    return 2 * planeD                                     // xval, yval
           + bytes3(ni + 2, nj + 2, nk + 2, 8)            // zval
           + 2 * planeD                                   // pcontrol, qcontrol
           + bytes3(layers, ni + 2, nj + 2, 8)            // koominLevel
           + planeD                                       // ColumnArea
           + planeD                                       // BedRoughness
           + bytes2(rows, columns, 8)                     // plotval
           + bytes3(rows, columns, 3, 4)                  // contourVisited
           + 2 * planeI                                   // pointbed, OutblockMask
           + bytes2(20, 20, 8)                            // InspaceB
           + planeI;                                      // oldbottomcell
}

// Passes the byte total through the same printf format as the engine. The success format keeps two
// decimals, so 9496 bytes print as 0.01; the out-of-memory format uses plain %lf with six
// decimals, which resolves single bytes (576 bytes print as 0.000576).
std::string megabytes(const char* format, double bytes) {
    char text[200];
    std::snprintf(text, sizeof text, format, bytes * 1e-6);
    return text;
}

class StructuredArrays : public SmallCase {};

// F236 and F404 count when they are non-zero, so -1 also gives eight layers, whereas F262 has to
// be positive: with -1 it stays at five. The layer count is read from the recorded block as well
// as from the log, since three more layers add just 888 bytes.
TEST_F(StructuredArrays, KoominLevelHasEightLayersWithF236OrF404OrF262) {
    struct Case {
        int f236, f404, f262, layers;
    } cases[] = {{0, 0, 0, 5}, {1, 0, 0, 8}, {0, 2, 0, 8}, {-1, 0, 0, 8}, {0, 0, 1, 8}, {0, 0, -1, 5}};
    for (const Case& c : cases) {
        // Without this the next call would find koominLevel present and keep its old layer count.
        // The log is removed as well, because the check below expects exactly one line.
        resetArrayPointers();
        std::remove("zidido");
        F236 = c.f236;
        F404 = c.f404;
        F262 = c.f262;
        ASSERT_EQ(allocateStructuredArrays(), 0);
        EXPECT_EQ(blockCount(koominLevel), static_cast<std::size_t>(c.layers)) << c.f236 << " " << c.f404;
        EXPECT_EQ(koominLevelLayers, c.layers);
        EXPECT_EQ(dir.lines("zidido"),
                  std::vector<std::string>{megabytes("Have allocated %12.2lf Mbytes structured arrays",
                                                     structuredBytes(Ni, Nj, Nk, c.layers))});
        EXPECT_EQ(statusText(), "Initiation of arrays o.k");
    }
}

TEST_F(StructuredArrays, MakeTheNamedArraysWithTheirShapes) {
    F488 = 1;
    ASSERT_EQ(allocateStructuredArrays(), 0);
    // a is the block of row pointers (6 entries) and a[0] the start of the data block (30 ints),
    // so both blocks of each array are checked.
    for (int** a : {pointbed, OutblockMask, bottomcell, oldbottomcell}) {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(blockCount(a), static_cast<std::size_t>(Ni + 2));
        EXPECT_EQ(blockCount(a[0]), static_cast<std::size_t>((Ni + 2) * (Nj + 2)));
    }
    EXPECT_EQ(blockCount(zval[0][0]), static_cast<std::size_t>((Ni + 2) * (Nj + 2) * (Nk + 2)));
    // The corners of the border are usable.
    zval[Ni + 1][Nj + 1][Nk + 1] = 7.5;
    // Border corners are written to prove that indices up to Ni + 1 and Nj + 1 are inside the
    // block; zval's corner has to be the last of its 6 * 5 * 5 = 150 elements.
    xval[Ni + 1][Nj + 1] = 1.5;
    EXPECT_EQ(zval[0][0][(Ni + 2) * (Nj + 2) * (Nk + 2) - 1], 7.5);
}

TEST_F(StructuredArrays, BottomcellOnlyWithF488) {
    ASSERT_EQ(allocateStructuredArrays(), 0);
    EXPECT_EQ(bottomcell, nullptr);
    EXPECT_NE(oldbottomcell, nullptr);
}

// The limit applies to nk + 2: 4997 gives 4999 and passes, while 4998 in the next test gives 5000
// and is refused. The 4 by 4 plan keeps the accepted case down to a few megabytes.
TEST_F(StructuredArrays, NkUpTo4997IsAccepted) {
    G1 = G1_2 = 4;
    znumber = 4997;
    EXPECT_EQ(allocateStructuredArrays(), 0);
    EXPECT_FALSE(logHas(dir, "Error - increase zdistrib array"));
}

TEST_F(StructuredArrays, NkAbove4997EndsTheRunWithMinus2) {
    G1 = G1_2 = 4;
    znumber = 4998;
    // EXPECT_EXIT runs the call in a child process, so this process goes on with its globals
    // unchanged. The log line the child wrote is on disk and can be read here afterwards.
    // shellExitCode turns the engine's negative code into the status the parent sees.
    EXPECT_EXIT(allocateStructuredArrays(), testing::ExitedWithCode(shellExitCode(-2)), "");
    EXPECT_EQ(dir.lines("zidido"), std::vector<std::string>{"Error - increase zdistrib array, nz = 5000"});
}

// Unlike allocateUnstructuredArrays, this function may be called again. Arrays that exist keep
// their address and contents, apart from OutblockMask, which is cleared over the extents it was
// made with.
TEST_F(StructuredArrays, ASecondCallMakesOnlyWhatIsMissingAndClearsTheMask) {
    ASSERT_EQ(allocateStructuredArrays(), 0);
    double** const x = xval;
    x[2][2] = 3.0;
    OutblockMask[1][1] = 1;
    OutblockMask[Ni][Nj] = 1;
    F488 = 1;  // an option set later adds its array
    // OutblockMask still has 6 by 5 entries, so clearing it by the new sizes 42 by 32 would write
    // far outside its block.
    G1 = 40;   // a larger grid later does not move or overrun the arrays
    G1_2 = 30;
    ASSERT_EQ(allocateStructuredArrays(), 0);
    EXPECT_EQ(xval, x);
    EXPECT_EQ(xval[2][2], 3.0);
    EXPECT_EQ(OutblockMask[1][1], 0);
    EXPECT_EQ(OutblockMask[Ni][Nj], 0);
    EXPECT_NE(bottomcell, nullptr);
    // The second log line counts just what this call made: bottomcell, in the new size, 42 * 32 *
    // 4 + 42 * 8 = 5712 bytes.
    EXPECT_EQ(dir.lines("zidido").back(),
              megabytes("Have allocated %12.2lf Mbytes structured arrays", bytes2(42, 32, 4)));
}

TEST_F(StructuredArrays, OutOfMemoryLogsTheTotalSoFarAndFails) {
    // zval's data block cannot be obtained; xval and yval were made before it.
    refuse = [](std::size_t count, std::size_t size) {
        // 6 * 5 * 5 = 150 doubles. koominLevel has a data block of the same count, but zval is
        // requested first. The sizes are read at each call, so the predicate still fits if kread
        // changes them.
        return size == sizeof(double) && count == static_cast<std::size_t>((G1 + 2) * (G1_2 + 2) * (znumber + 2));
    };
    // The arrays made before the failure stay allocated, and their 2 * 288 = 576 bytes are what
    // the message reports.
    EXPECT_EQ(allocateStructuredArrays(), -1);
    EXPECT_NE(xval, nullptr);
    EXPECT_NE(yval, nullptr);
    EXPECT_EQ(zval, nullptr);
    EXPECT_EQ(ColumnArea, nullptr);
    EXPECT_EQ(dir.lines("zidido"),
              std::vector<std::string>{megabytes("Allocated %lf Mbyte when out of memory", 2 * bytes2(Ni + 2, Nj + 2, 8))});
    // The reader of "control" ends the run on it.
    resetArrayPointers();
    dir.write("control", "F 20 1\n");
    // The refusal is still set and is inherited by the child process, so the allocation started by
    // kread fails there too and the run ends with 2 instead of going on without arrays.
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(2)), "");
    EXPECT_TRUE(logHas(dir, "Could not allocate enough memory"));
}

// Switches on one option per array group and adds each group's bytes to the base total; for this
// case 5416 bytes on top of 9496. The block counts below it tie the extents down exactly.
TEST_F(StructuredArrays, EveryOptionAddsItsArraysToTheLoggedTotal) {
    F488 = 1;            // bottomcell
    F261 = 1;            // NestChildPoint
    F425 = 2;            // PointMark
    F358 = 1;            // four bed statistics tables over i = 0..6, j = 0..9
    // The tables run one past F358_2 and F358_4 with entry 0 included: 5 + 2 = 7 rows and 8 + 2 =
    // 10 columns.
    F358_2 = 5;
    F358_4 = 8;
    F386_2 = 3;          // dredging tables for three operations
    F143 = 1;            // five surface statistics planes
    ASSERT_EQ(allocateStructuredArrays(), 0);
    const double planeD = bytes2(Ni + 2, Nj + 2, 8), planeI = bytes2(Ni + 2, Nj + 2, 4);
    const double expected = structuredBytes(Ni, Nj, Nk, 5)
                            + planeI                                      // bottomcell
                            + bytes3(Ni + 2, Nj + 2, 2, 4)                // NestChildPoint
                            + planeI                                      // PointMark
                            + 4 * bytes2(5 + 2, 8 + 2, 8)                 // bed statistics
                            + bytes3(3, Ni + 2, Nj + 2, 8)                // BaggerTarget
                            + bytes1(3, 8)                                // BaggerThickness
                            + bytes2(3, Nsed + 1, 8)                      // BaggerFractions
                            + 2 * planeD + 3 * planeI;                    // surface statistics
    EXPECT_EQ(dir.lines("zidido"),
              std::vector<std::string>{megabytes("Have allocated %12.2lf Mbytes structured arrays", expected)});
    // The extents the users index by.
    EXPECT_EQ(blockCount(DepthSum), 7u);
    // The data block of DepthSum holds 7 * 10 = 70 doubles in one piece, found through its first
    // row.
    EXPECT_EQ(blockCount(DepthSum[0]), 7u * 10u);
    EXPECT_EQ(blockCount(BaggerTarget[0][0]), 3u * (Ni + 2) * (Nj + 2));
    EXPECT_EQ(blockCount(BaggerFractions[0]), 3u * (Nsed + 1));
    NestChildPoint[Ni + 1][Nj + 1][1] = 5;
    EXPECT_EQ(NestChildPoint[0][0][(Ni + 2) * (Nj + 2) * 2 - 1], 5);
}

// One array serves the plan view and the vertical sections, so each extent follows the longer
// direction. Grid 4, 3, 3 needs 6 by 5; 3, 5, 2 needs 7 by 7; 4, 3, 9 needs 6 by 11.
TEST_F(StructuredArrays, SectionArraysCoverTheLongerDirections) {
    struct Case {
        int ni, nj, nk;
    } cases[] = {{4, 3, 3}, {3, 5, 2}, {4, 3, 9}};
    for (const Case& c : cases) {
        resetArrayPointers();
        G1 = c.ni;
        G1_2 = c.nj;
        znumber = c.nk;
        ASSERT_EQ(allocateStructuredArrays(), 0);
        // Rows have to hold i or j and columns j or k, each with its border of two. Sizing by i
        // and j alone would let a tall grid such as nk = 9 run past a row in a vertical section.
        const std::size_t rows = std::max(c.ni, c.nj) + 2, columns = std::max(c.nj, c.nk) + 2;
        const std::string label = std::to_string(c.ni) + " " + std::to_string(c.nj) + " " + std::to_string(c.nk);
        EXPECT_EQ(blockCount(plotval), rows) << label;
        EXPECT_EQ(blockCount(plotval[0]), rows * columns) << label;
        EXPECT_EQ(blockCount(contourVisited[0][0]), rows * columns * 3) << label;
        // A plan view [i][j] and a vertical section [i][k] both fit.
        plotval[c.ni + 1][c.nj + 1] = 1.0;
        plotval[c.ni + 1][c.nk + 1] = 2.0;
        contourVisited[rows - 1][columns - 1][2] = 1;
        EXPECT_EQ(blockCount(InspaceB[0]), 20u * 20u) << label;
    }
}

TEST_F(StructuredArrays, EveryFailureIsLoggedEvenOfASingleBlock) {
    // BaggerThickness is one block of three doubles; BaggerTarget was made before it.
    F386_2 = 3;
    // The test on BaggerTarget lets earlier requests through, so the refusal cannot fall on an
    // unrelated block of three 8-byte entries.
    refuse = [](std::size_t count, std::size_t size) {
        return BaggerTarget != nullptr && count == 3 && size == sizeof(double);
    };
    // The expected message contains the full base total plus BaggerTarget (9496 + 888 = 10384
    // bytes), which also fixes the order: the arrays made without an option come before the
    // dredging tables.
    EXPECT_EQ(allocateStructuredArrays(), -1);
    EXPECT_NE(BaggerTarget, nullptr);
    EXPECT_EQ(BaggerThickness, nullptr);
    EXPECT_EQ(BaggerFractions, nullptr);
    EXPECT_EQ(dir.lines("zidido"),
              std::vector<std::string>{megabytes("Allocated %lf Mbyte when out of memory",
                                                 structuredBytes(Ni, Nj, Nk, 5) + bytes3(3, Ni + 2, Nj + 2, 8))});
}

// A directory with the log's name makes opening the file for writing fail. Each allocator then has
// to end the run by itself, so both are started in child processes of their own.
TEST_F(StructuredArrays, AnUnwritableLogEndsWithMinus3) {
    std::filesystem::create_directory(dir.path() / "zidido");
    EXPECT_EXIT(allocateStructuredArrays(), testing::ExitedWithCode(shellExitCode(-3)), "");
    EXPECT_EXIT(allocateUnstructuredArrays(), testing::ExitedWithCode(shellExitCode(-3)), "");
}

// ---------------------------------------------------------------------------
// allocateUnstructuredArrays.

class UnstructuredArrays : public SmallCase {
protected:
    // The options the cases below change, back to their defaults (the F data
    // sets of the reader come back with resetEngineState).
    static void restorePendingDefaults() {
        F65_4 = 2;
        F36 = F50 = F63 = F115 = F189 = F255 = F271 = F371 = F499 = 0;
        // F 153 is the one switch here that is on by default; it makes the six residual arrays, so
        // cases that want them absent have to set it to 0 themselves.
        F153 = 1;
        // A K6 entry left over from the previous case would keep the second-neighbour arrays
        // switched on and hide a missing condition.
        for (int e = 0; e < 10; ++e) K6[e] = 0;
    }
};

// The bytes of the small case: every array that its options make (F 65
// value 4 = 2, F 147 value 2 = 2 and F 153 = 1 among them).
double unstructuredBytes(bool transient, bool older) {
    // Literal copies of the fixture's sizes: 10 cells, 12 faces, 14 points and 42 bed columns. The
    // timei tables have one row more than MaxTimeiSteps, and the size rows run 0..2 for two
    // sediment sizes.
    const double C = 10, F = 12, P = 14, NB = 7 * 6, T = 5 + 1, rows = 2 + 1;
    const double listed = 2 + 1;  // listed cells are numbered 1..F65_4
    const double NL = 4 + 2;  // the longest grid line: ni = 4
    double b = 0;
    // 6 Csurf, 6 Ccell, 8 Cpoint, CdischargeGroup, 2 int tables, F65CellTable,
    // Cparent, C2Dcell, Cdeadend, Ctrekant, Cbedcell
    b += 29 * bytes1(C, 4);
    // 9 extents, 3 half sizes, Cx, Cy, Cz, CinvAp, Cvol, 6 flow variables,
    // 2 baroclinic, Cf, a further table, CnutH, CnutV, 3 areas, Croughness (33);
    // Cap .. CfJacobi, CinvCap (9); Csource; Ckdist_old
    b += 44 * bytes1(C, 8);
    // Three rows of 10 doubles, 264 bytes each. They are counted because the small case has two
    // sizes; with a single size CatOfSize would not be made.
    b += 4 * bytes2(rows, C, 8);  // CatOfSize, CabOfSize, CapOfSize, Csourcem
    b += bytes2(rows, C, 8);      // Cconc
    b += 6 * bytes1(C, 8);        // residuals (F 153 = 1 by default)
    b += 14 * bytes1(F, 4) + 12 * bytes1(F, 8);
    b += 3 * bytes1(P, 8) + 3 * bytes1(P, 4);
    // The listed boundary cells: donors, four int fields, directions, weights, flux.
    b += bytes2(listed, 4, 4) + 4 * bytes1(listed, 4) + bytes3(listed, 4, 3, 8) + bytes2(listed, 4, 8) +
         bytes1(listed, 8);
    b += 2 * bytes1(NL, 8);                                 // TdmaP, TdmaQ
    b += bytes2(3, 2, 4);                                   // SurfacePairs
    b += 3 * bytes2(6, 5, 4) + bytes3(6, 5, 3 + 2, 4);      // ant, antlin, PreviousLevels, cellijk
    b += bytes2(6, 5, 8);                                   // PreviousBedLevel
    b += 3 * bytes2(6, 5, 4);                               // StepFlag, PointMinCells, PointMaxCells
    b += 8 * bytes1(NB, 4) + 12 * bytes1(NB, 8);            // bed columns
    // Layers 0..2, size entries 0..2 and 42 bed columns: 3024 + 72 + 24 = 3120 bytes.
    b += bytes3(2 + 1, rows, NB, 8);                        // BSedDistrib
    b += 5 * bytes2(rows, NB, 8);                           // Bvolleft, Bconc, Bsource, Bap, BexchangeFlux
    // Two int tables and one byte table of 20 by 25. The byte table still pays for its 20 row
    // pointers: 500 + 160 bytes.
    b += 2 * bytes2(20, 25, 4) + bytes2(20, 25, 1);         // the timeo item tables
    if (transient) {
        // Six flow variables of the previous step and CinvAp_old make the seven. Together with the
        // timei arrays on the next line, a transient run takes 2840 bytes more than the 30444 of
        // the steady case.
        b += 7 * bytes1(C, 8) + bytes2(rows, C, 8);         // previous step, CinvAp_old, Cconc_old
        b += 6 * bytes1(T, 8) + bytes2(T, 20, 8) + bytes2(T, 3, 8) + bytes2(T, 10, 8);
    }
    if (older) b += 3 * bytes1(C, 8);
    return b;
}

// Previous-step and timei arrays appear when F17 is above 1e-8; exactly 1e-8 still counts as
// steady. The arrays two steps back also need F208, and F208 alone in a steady run makes nothing.
TEST_F(UnstructuredArrays, ReturnTheBytesTheyMadeAndLogThem) {
    struct Case {
        const char* name;
        double f17;
        int f208;
        bool transient, older;
    } cases[] = {
        {"steady", 1e-20, 1, false, false},
        {"time step at the limit is steady", 1e-8, 0, false, false},
        {"transient", 2.0, 0, true, false},
        {"transient with F 208", 2.0, 1, true, true},
    };
    for (const Case& c : cases) {
        // Required between cases: with the arrays still in place a second
        // allocateUnstructuredArrays ends the process.
        resetArrayPointers();
        std::remove("zidido");
        F17 = c.f17;
        F208 = c.f208;
        const double expected = unstructuredBytes(c.transient, c.older);
        // Exact comparison of doubles is sound here because the totals are sums of whole byte
        // counts far below 2^53.
        EXPECT_EQ(allocateUnstructuredArrays(), expected) << c.name;
        EXPECT_EQ(dir.read("zidido"), megabytes("Have allocated %12.2lf Mbytes unstructured arrays\n\n", expected))
            << c.name;
        EXPECT_EQ(statusText(), "Unstructured arrays o.k     ");
        for (double* a : {Cxvel_old, Cyvel_old, Czvel_old, Pres_old, Ckinen_old, Cepsilon_old, TimeiTimes,
                          TimeiTimeStep, TimeiLevel1, TimeiLevel2, TimeiIrradiance, TimeiExtra})
            EXPECT_EQ(a != nullptr, c.transient) << c.name;
        for (double** a : {Cconc_old, TimeiConc, TimeiWind, TimeiDischarge}) EXPECT_EQ(a != nullptr, c.transient) << c.name;
        for (double* a : {Cxvel_older, Cyvel_older, Czvel_older}) EXPECT_EQ(a != nullptr, c.older) << c.name;
        ASSERT_NE(Cconc, nullptr);
        EXPECT_EQ(blockCount(Cconc), static_cast<std::size_t>(Nsed + 1));
    }
}

// With F170 at 0 Csourcem has nsed + 1 rows, provided there are several sizes or FlagTSC is 3. A
// positive F170 makes it in any case with at least five rows: 3 sizes give max(4, 5) = 5 and 5
// sizes give 6. With F170 at -1 it is not made even for three sizes, while CatOfSize still is.
TEST_F(UnstructuredArrays, CsourcemRowsFollowSizesAndTheFiveVariableSolver) {
    struct Case {
        int nsed, f170, flagTsc;
        std::size_t rows;  // 0: not made
    } cases[] = {
        {3, 1, 0, 5}, {3, 0, 0, 4}, {1, 0, 0, 0}, {1, 0, 3, 2}, {1, 1, 0, 5},
        {4, 1, 0, 5}, {5, 1, 0, 6}, {6, 0, 0, 7}, {0, 0, 3, 1}, {3, -1, 0, 0},
    };
    for (const Case& c : cases) {
        resetArrayPointers();
        F79_2 = c.nsed;
        F170 = c.f170;
        FlagTSC = c.flagTsc;
        ASSERT_GE(allocateUnstructuredArrays(), 0.0);
        const std::string label = "nsed " + std::to_string(c.nsed) + ", F 170 " + std::to_string(c.f170) +
                                  ", F 37 " + std::to_string(c.flagTsc);
        EXPECT_EQ(blockCount(Csourcem), c.rows) << label;
        EXPECT_EQ(Csourcem != nullptr, c.rows > 0) << label;
        EXPECT_EQ(FiveVariables != nullptr, c.f170 > 0) << label;
        EXPECT_EQ(CatOfSize != nullptr, c.nsed > 1 || c.flagTsc == 3) << label;
        // Touches the far corner of the block, so a row count that was recorded rightly but wired
        // wrongly would show under a memory checker.
        if (c.rows) Csourcem[c.rows - 1][Cells - 1] = 1.0;  // the last row is in the block
    }
}

// Each case sets one option and asks whether one array exists. Values on either side of a limit
// are paired, for example F 36 = 10 makes the second neighbours and 11 does not, so that a shifted
// condition is caught.
TEST_F(UnstructuredArrays, OptionalArraysFollowTheirOptions) {
    struct Case {
        const char* name;
        std::function<void()> set;
        // A function and not a pointer value, because the global has to be read after the
        // allocation; a value stored while the table is built would be the pointer from before it.
        std::function<const void*()> array;
        bool made;
    };
    const std::vector<Case> cases = {
        {"Cporosity F 115", [] { F115 = 1; }, [] { return Cporosity; }, true},
        {"Cporosity default", [] {}, [] { return Cporosity; }, false},
        {"Cparent F65_4 1", [] { F65_4 = 1; }, [] { return Cparent; }, false},
        {"Caee K 6 equation 1", [] { K6[1] = 1; }, [] { return Caee; }, true},
        {"Caee K 6 equation 3", [] { K6[3] = 1; }, [] { return Cabb; }, true},
        {"Caee K 6 equation 8", [] { K6[8] = 1; }, [] { return Cass; }, true},
        {"Caee K 6 equation 2", [] { K6[2] = 1; }, [] { return Caee; }, false},
        {"Caee F 63", [] { F63 = 1; }, [] { return Caww; }, true},
        {"Caee F 36 7", [] { F36 = 7; }, [] { return Catt; }, true},
        {"Caee F 36 10", [] { F36 = 10; }, [] { return Cann; }, true},
        {"Caee F 36 11", [] { F36 = 11; }, [] { return Caee; }, false},
        {"Ccomp F 50", [] { F50 = 3; }, [] { return Ccomp; }, true},
        {"residuals F 153 0", [] { F153 = 0; }, [] { return Cu_res; }, false},
        // The four-neighbour surface equations read the pressure residual.
        {"residuals F 427 4", [] { F153 = 0, F427 = 4; }, [] { return Cpres_res; }, true},
        {"residuals F 427 5", [] { F153 = 0, F427 = 5; }, [] { return Cpres_res; }, true},
        {"residuals F 427 6", [] { F153 = 0, F427 = 6; }, [] { return Cpres_res; }, false},
        // The two-dimensional block solution reads the residuals.
        {"residuals K 5 11 with F 168", [] { F153 = 0, F168 = 1, K5[6] = 11; }, [] { return Ceps_res; }, true},
        {"residuals K 5 11 without F 168", [] { F153 = 0, K5[6] = 11; }, [] { return Ceps_res; }, false},
        {"residuals K 5 1 with F 168", [] { F153 = 0, F168 = 2, K5[1] = 1; }, [] { return Cu_res; }, false},
        {"CslideState F 236", [] { F236 = 1; }, [] { return CslideState; }, true},
        {"CslideRatio F 248", [] { F248 = 1; }, [] { return CslideRatio; }, true},
        {"Bsolidfraction F 255 1", [] { F255 = 1; }, [] { return Bsolidfraction; }, false},
        {"Bsolidfraction F 255 2", [] { F255 = 2; }, [] { return Bsolidfraction; }, true},
        {"Bsolidfraction F 37 3", [] { FlagTSC = 3; }, [] { return Bsolidfraction; }, true},
        {"Bupflux F 37 3", [] { FlagTSC = 3; }, [] { return Bupflux; }, true},
        {"Bbedchange F 37 2", [] { FlagTSC = 2; }, [] { return Bbedchange; }, false},
        {"Blevel F 36 50", [] { F36 = 50; }, [] { return Blevel; }, true},
        {"Blevel F 271", [] { F271 = 1; }, [] { return Blevel; }, true},
        {"BedShear F 499", [] { F499 = 1; }, [] { return BedShear; }, true},
        {"BedShear F 189", [] { F189 = 1; }, [] { return BedShear; }, true},
        {"BedShear default", [] {}, [] { return BedShear; }, false},
        {"CoarseCells default", [] {}, [] { return CoarseCells; }, false},
        {"F371Level default", [] {}, [] { return F371Level; }, false},
    };
    for (const Case& c : cases) {
        // The order matters: the reset drops the previous case's arrays and options, the defaults
        // follow, and the case's own option comes last so that nothing overwrites it.
        resetEngineState();
        restorePendingDefaults();
        c.set();
        ASSERT_GE(allocateUnstructuredArrays(), 0.0) << c.name;
        EXPECT_EQ(c.array() != nullptr, c.made) << c.name;
    }
}

// The arrays that an option makes exist under it and not under its
// neighbouring values.
TEST_F(UnstructuredArrays, FurtherArraysFollowTheirOptions) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<const void*()> array;
        bool made;
    };
    const std::vector<Case> cases = {
        {"NestChildPoint F 261", [] { F261 = 1; }, [] { return NestChildPoint; }, true},
        {"NestChildPoint F 238 3", [] { F238 = 3; }, [] { return NestChildPoint; }, true},
        {"Bparent F 238 3", [] { F238 = 3; }, [] { return Bparent; }, true},
        {"Bparent F 238 2", [] { F238 = 2; }, [] { return Bparent; }, false},
        {"PointMark F 425", [] { F425 = 1; }, [] { return PointMark; }, true},
        {"SurfaceStatSumN2 default", [] {}, [] { return SurfaceStatSumN2; }, false},
        {"F65CellTable F 65 value 4 1", [] { F65_4 = 1; }, [] { return F65CellTable; }, false},
        {"ListedFlux F 65 value 4 1", [] { F65_4 = 1; }, [] { return ListedFlux; }, true},
        {"ListedDonor F 65 value 4 0", [] { F65_4 = 0; }, [] { return ListedDonor; }, false},
        {"CcelleBottom F 114 20", [] { F114 = 20; }, [] { return CcelleBottom; }, true},
        {"CcelleBottom F 114 21", [] { F114 = 21; }, [] { return CcelleBottom; }, false},
        {"CmultiCellS F 137", [] { F137 = 1; }, [] { return CmultiCellS; }, true},
        {"CmultiAnbbE F 137, K 6 equation 3", [] { F137 = 1; K6[3] = 1; }, [] { return CmultiAnbbE; }, true},
        // F 36 from 7 to 10 makes the plain second neighbours only.
        {"CmultiAnbbE F 137, F 36 7", [] { F137 = 1; F36 = 7; }, [] { return CmultiAnbbE; }, false},
        {"Caee F 137, F 36 7", [] { F137 = 1; F36 = 7; }, [] { return Caee; }, true},
        {"CmultiAnbbE K 6 without F 137", [] { K6[1] = 1; }, [] { return CmultiAnbbE; }, false},
        {"CaeOfSize F 78 5", [] { F78 = 5; }, [] { return CaeOfSize; }, true},
        {"CasOfSize F 78 99", [] { F78 = 99; }, [] { return CasOfSize; }, true},
        {"CaeOfSize F 78 100", [] { F78 = 100; }, [] { return CaeOfSize; }, false},
        {"FiveInvCap F 170", [] { F170 = 1; }, [] { return FiveInvCap; }, true},
        {"CinvApNoNb F 171 1", [] { F171 = 1; }, [] { return CinvApNoNb; }, true},
        {"PseudoU F 171 1", [] { F171 = 1; }, [] { return PseudoU; }, false},
        {"PseudoW F 171 2", [] { F171 = 2; }, [] { return PseudoW; }, true},
        {"CinvAp_old transient", [] { F17 = 1.0; }, [] { return CinvAp_old; }, true},
        {"CinvAp_old steady", [] {}, [] { return CinvAp_old; }, false},
        {"Ccomp_old F 50, transient", [] { F50 = 2; F17 = 1.0; }, [] { return Ccomp_old; }, true},
        {"Ccomp_old F 50, steady", [] { F50 = 2; }, [] { return Ccomp_old; }, false},
        {"Cstress F 248", [] { F248 = 1; }, [] { return Cstress; }, true},
        {"F248Table3 F 236 only", [] { F236 = 1; }, [] { return F248Table3; }, false},
        {"ShallowFaceG F 311", [] { F311 = 1; }, [] { return ShallowFaceG; }, true},
        {"Cdamping F 71 5", [] { F71 = 5; }, [] { return Cdamping; }, true},
        {"Cdamping F 71 2", [] { F71 = 2; }, [] { return Cdamping; }, false},
        {"BflowTimeScale F 71 2", [] { F71 = 2; }, [] { return BflowTimeScale; }, true},
        {"ColumnTdmaP F 186", [] { F186 = 1; }, [] { return ColumnTdmaP; }, true},
        {"ColumnTdmaQ F 261 18", [] { F261 = 18; }, [] { return ColumnTdmaQ; }, true},
        {"ColumnTdmaQ F 261 17", [] { F261 = 17; }, [] { return ColumnTdmaQ; }, false},
        {"ColumnTdmaP F 343 2", [] { F343 = 2; }, [] { return ColumnTdmaP; }, true},
        // The level equation of F 36 9 runs the line-sum correction unless
        // F 343 chooses another pre-solve.
        {"ColumnTdmaP F 36 9", [] { F36 = 9; }, [] { return ColumnTdmaP; }, true},
        {"ColumnTdmaP F 36 9, F 343 1", [] { F36 = 9, F343 = 1; }, [] { return ColumnTdmaP; }, false},
        // The column sweeps after the two-dimensional block solution.
        {"ColumnTdmaP F 344 1", [] { F344 = 1; }, [] { return ColumnTdmaP; }, true},
        {"ColumnTdmaQ F 344 2", [] { F344 = 2; }, [] { return ColumnTdmaQ; }, true},
        {"pointijk F 64 14", [] { F64 = 14; }, [] { return pointijk; }, true},
        {"pointijk F 64 16", [] { F64 = 16; }, [] { return pointijk; }, false},
        {"CellStepMin F 64 9", [] { F64 = 9; }, [] { return CellStepMin; }, true},
        {"IFaceWet F 394 1001", [] { F394 = 1001; }, [] { return IFaceWet; }, true},
        {"JFaceWet F 394 1000", [] { F394 = 1000; }, [] { return JFaceWet; }, false},
        {"BwetFlag F 394 1", [] { F394 = 1; }, [] { return BwetFlag; }, true},
        {"LayerTop F 488", [] { F488 = 1; }, [] { return LayerTop; }, true},
        {"Cz_old F 147 value 2 0", [] { F147_2 = 0; }, [] { return Cz_old; }, true},
        {"Ckdist_old F 147 value 2 0", [] { F147_2 = 0; }, [] { return Ckdist_old; }, false},
        {"Ckdist_old F 147 value 2 2", [] { F147_2 = 2; }, [] { return Ckdist_old; }, true},
        {"Cz_old F 147 value 2 1", [] { F147_2 = 1; }, [] { return Cz_old; }, false},
        {"BcellAbove_old F 339", [] { F339 = 1; }, [] { return BcellAbove_old; }, true},
        {"F400Table F 400", [] { F400 = 1; }, [] { return F400Table; }, true},
        {"BstartLevel F 255 2", [] { F255 = 2; }, [] { return BstartLevel; }, true},
        {"Bcohesion F 330", [] { F330 = 1; }, [] { return Bcohesion; }, true},
        {"BminLevel F 385 5", [] { F385 = 5; }, [] { return BminLevel; }, true},
        {"BminLevel F 385 4", [] { F385 = 4; }, [] { return BminLevel; }, false},
        {"Bthixo F 248", [] { F248 = 2; }, [] { return Bthixo; }, true},
        {"BmeanPressure F 233 7", [] { F233 = 7; }, [] { return BmeanPressure; }, true},
        {"BmeanPressure F 233 8", [] { F233 = 8; }, [] { return BmeanPressure; }, false},
        {"Bscalar F 79", [] { F79 = 2; }, [] { return Bscalar; }, true},
        {"F36Table F 271 only", [] { F271 = 1; }, [] { return F36Table; }, false},
        {"F36Table F 36 50", [] { F36 = 50; }, [] { return F36Table; }, true},
        {"GroundwaterLevel F 262", [] { F262 = 1; }, [] { return GroundwaterLevel; }, true},
        {"SlideBedLevel F 262", [] { F262 = 1; }, [] { return SlideBedLevel; }, true},
        {"SlideBedLevel F 236", [] { F236 = 1; }, [] { return SlideBedLevel; }, true},
        {"BedAngleTan F 274", [] { F274 = 1; }, [] { return BedAngleTan; }, true},
        {"Bdefect F 277", [] { F277 = 2; }, [] { return Bdefect; }, true},
        {"BFroudeLevel F 351", [] { F351 = 1; }, [] { return BFroudeLevel; }, true},
        {"F371Level2 F 371", [] { F371 = 1; }, [] { return F371Level2; }, true},
        {"F285Table2 F 285 3", [] { F285 = 3; }, [] { return F285Table2; }, true},
        {"F285Table1 F 285 2", [] { F285 = 2; }, [] { return F285Table1; }, false},
        {"VegTime F 115", [] { F115 = 1; }, [] { return VegTime; }, true},
        {"BmeanFraction F 433", [] { F433 = 1; }, [] { return BmeanFraction; }, true},
        {"BerosionLayer F 37 3", [] { FlagTSC = 3; }, [] { return BerosionLayer; }, true},
        {"BerosionLayer F 37 2", [] { FlagTSC = 2; }, [] { return BerosionLayer; }, false},
        {"Bplastic F 417", [] { F417 = 1; }, [] { return Bplastic; }, true},
        {"TracerBedCell F 424", [] { F424 = 1; }, [] { return TracerBedCell; }, true},
        {"CthinNeighbour F 548", [] { F548 = 1; }, [] { return CthinNeighbour; }, true},
        {"DuneMarks F 552", [] { F552 = 1; }, [] { return DuneMarks; }, true},
        {"ProfileSumConc interres code 19", [] { OutputFlags[10] = 19; }, [] { return ProfileSumConc; }, true},
        {"ProfileLevels interres code 18", [] { OutputFlags[10] = 18; }, [] { return ProfileLevels; }, false},
        {"ProfileLevels twelfth integer 19", [] { OutputFlags[11] = 19; }, [] { return ProfileLevels; }, false},
    };
    for (const Case& c : cases) {
        resetEngineState();
        useSmallSizes();
        c.set();
        // Needed because arrays such as NestChildPoint and PointMark belong to the structured set
        // and would stay null if the unstructured allocator ran alone.
        ASSERT_EQ(allocateStructuredArrays(), 0) << c.name;
        ASSERT_GE(allocateUnstructuredArrays(), 0.0) << c.name;
        EXPECT_EQ(c.array() != nullptr, c.made) << c.name;
    }
}

// Turns on many options at once, since the sizes do not depend on one another, and checks the
// blocks against the ranges that the users' indices run over.
TEST_F(UnstructuredArrays, FurtherArraysHaveTheExtentsTheirUsersIndex) {
    F137 = 1;
    K6[1] = 1;
    F311 = 1;
    F248 = 1;
    F115 = 1;
    // VegTime gets one entry more than this value: 4 + 1 = 5.
    F201_3 = 4;
    F552 = 1;
    F424 = 1;
    F400 = 1;
    // Bed layers are numbered 0..F 134, so 3 gives four layers and F400Table holds 4 * 3 * 42 =
    // 504 entries.
    F134 = 3;
    F79 = 2;
    OutputFlags[10] = 19;
    znumber = 6;  // the longest grid line now runs in k
    ASSERT_GE(allocateUnstructuredArrays(), 0.0);
    // [cell][level] lists of the multi-neighbour cells.
    EXPECT_EQ(blockCount(CmultiCellE), std::size_t{Cells});
    EXPECT_EQ(blockCount(CmultiCellE[0]), std::size_t{Cells} * 6);
    EXPECT_EQ(blockCount(CmultiAnbbS[0]), std::size_t{Cells} * 6);
    // Listed boundary cells: F 65 value 4 = 2, numbered 1..2, four donors each.
    EXPECT_EQ(blockCount(ListedDonor[0]), 3u * 4u);
    EXPECT_EQ(blockCount(ListedDirection[0][0]), 3u * 4u * 3u);
    EXPECT_EQ(blockCount(ListedReserved), 3u);
    // The line solver's work arrays have to hold the longest of ni, nj and nk with its two
    // borders; nk = 6 beats ni = 4 here, which gives 8.
    EXPECT_EQ(blockCount(TdmaP), 6u + 2u);
    EXPECT_EQ(blockCount(ShallowState), 3u);
    EXPECT_EQ(blockCount(ShallowFaceE), 4u);
    EXPECT_EQ(blockCount(ShallowFaceE[0]), 4u * Faces);
    EXPECT_EQ(blockCount(Cstress), 13u);
    EXPECT_EQ(blockCount(VegTime), 5u);
    EXPECT_EQ(blockCount(DuneMarks), std::size_t{Ni + 3});
    EXPECT_EQ(blockCount(DuneMarks[0]), std::size_t{(Ni + 3) * (Nj + 3)});
    EXPECT_EQ(blockCount(TracerX), 1000u);
    EXPECT_EQ(blockCount(F400Table[0][0]), std::size_t{4 * (Nsed + 1) * NB});
    EXPECT_EQ(blockCount(Bscalar[0]), std::size_t{2 * NB});
    EXPECT_EQ(blockCount(TimeoItemLetters[0]), 20u * 25u);
    EXPECT_EQ(blockCount(ProfileSumU[0]), 4u * 200u);
    EXPECT_EQ(blockCount(ProfileSumConc[0][0]), std::size_t{4 * 200 * (Nsed + 1)});
    // Every block starts zeroed.
    EXPECT_EQ(TimeoItemLetters[19][24], 0);
    // The last entry of the second listed cell, so that the far end of the block is seen to be
    // zeroed too, not just its start.
    EXPECT_EQ(ListedDirection[1][3][2], 0.0);
}

// Most single blocks fail without a message; the tracer fraction of F 433,
// the erosion layer of F 37 = 3 and the column flow of F 71 log the total so
// far first.
TEST_F(UnstructuredArrays, SomeSingleBlocksLogTheirFailure) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::size_t count, size;       // the refused block, the first such after Bap
        std::function<const void*()> array;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"BmeanFraction", [] { F433 = 1; }, NB, sizeof(double), [] { return BmeanFraction; }, true},
        {"BerosionLayer", [] { FlagTSC = 3; }, NB, sizeof(int), [] { return BerosionLayer; }, true},
        {"BflowDepth", [] { F71 = 1; }, NB, sizeof(double), [] { return BflowDepth; }, true},
        {"TracerX", [] { F424 = 1; }, 1000, sizeof(double), [] { return TracerX; }, false},
        {"CthinNeighbour", [] { F548 = 1; }, NB, sizeof(int), [] { return CthinNeighbour; }, false},
    };
    for (const Case& c : cases) {
        resetEngineState();
        useSmallSizes();
        std::remove("zidido");
        c.set();
        // Many arrays share the same count and element size. Waiting until Bap exists lets the
        // earlier ones pass and makes the refusal hit the first matching request after it, which
        // is the array named in the case.
        refuse = [&c](std::size_t count, std::size_t size) {
            return Bap != nullptr && count == c.count && size == c.size;
        };
        EXPECT_EQ(allocateUnstructuredArrays(), -1.0) << c.name;
        // Cleared at once, because the predicate refers to this round's case and would otherwise
        // act on the next round's allocations.
        refuse = nullptr;
        EXPECT_EQ(c.array(), nullptr) << c.name;
        const std::vector<std::string> log = dir.lines("zidido");
        if (!c.logged) {
            EXPECT_TRUE(log.empty()) << c.name;
        } else {
            ASSERT_EQ(log.size(), 1u) << c.name;
            // rfind with position 0 can match at the start of the line alone, so this is a test
            // for a prefix. The total differs from case to case and is left to the exact check
            // after the loop.
            EXPECT_EQ(log[0].rfind("Allocated ", 0), 0u) << c.name << ": " << log[0];
        }
    }
    // With nothing but F 433 set every array before the tracer fraction is one
    // of the default case.
    resetEngineState();
    useSmallSizes();
    std::remove("zidido");
    F433 = 1;
    // The refused tracer fraction is requested after the complete default set, so the message has
    // to carry the whole steady total of 30444 bytes, printed as 0.030444.
    refuse = [](std::size_t count, std::size_t size) {
        return Bap != nullptr && count == NB && size == sizeof(double);
    };
    EXPECT_EQ(allocateUnstructuredArrays(), -1.0);
    refuse = nullptr;
    EXPECT_EQ(dir.lines("zidido"), std::vector<std::string>{megabytes("Allocated %lf Mbyte when out of memory",
                                                                      unstructuredBytes(false, false))});
}

// Two fields per cell are enough when F152 is 2 and F168 is 0. Any F168 set here raises the group
// to five, whatever F152 is, because a group of two would be overrun by the multigrid levels.
TEST_F(UnstructuredArrays, CoarseCellsGroupsFollowF152AndF168) {
    struct Case {
        int f152, f168;
        std::size_t group;  // 0: not made
    // The multigrid levels write all five fields whenever F 168 is set.
    } cases[] = {{2, 0, 2}, {2, 1, 5}, {1, 0, 5}, {3, 0, 5}, {0, 1, 5}, {-1, 1, 5}, {0, 0, 0}};
    for (const Case& c : cases) {
        resetArrayPointers();
        F152 = c.f152;
        F168 = c.f168;
        ASSERT_GE(allocateUnstructuredArrays(), 0.0);
        ASSERT_EQ(CoarseCells != nullptr, c.group > 0) << c.f152 << " " << c.f168;
        if (!c.group) continue;
        EXPECT_EQ(blockCount(CoarseCells), static_cast<std::size_t>(Cells));
        // The groups lie one after another in a single block, 10 * 5 = 50 or 10 * 2 = 20 entries.
        EXPECT_EQ(blockCount(CoarseCells[0]), Cells * c.group);
        EXPECT_EQ(CoarseCells[Cells - 1][c.group - 1], 0);
    }
}

TEST_F(UnstructuredArrays, CellijkReachesTheLargerOfNkAndF168) {
    // Larger than nk = 3, so the third extent becomes 9 + 2 = 11 and the data block 6 * 5 * 11 =
    // 330 entries. The plan array ant does not grow with it.
    F168 = 9;
    ASSERT_GE(allocateUnstructuredArrays(), 0.0);
    EXPECT_EQ(blockCount(cellijk[0][0]), static_cast<std::size_t>((Ni + 2) * (Nj + 2) * (9 + 2)));
    cellijk[Ni + 1][Nj + 1][9 + 1] = 4;
    EXPECT_EQ(blockCount(ant[0]), static_cast<std::size_t>((Ni + 2) * (Nj + 2)));
}

// The index order is bed column, time step, row, level. F201 = 1 means two rows, so the block
// holds 42 * 3 * 2 * 6 = 1512 doubles, and each pointer table above it is checked by its own
// count.
TEST_F(UnstructuredArrays, VegetationProfilesTakeTheirSizesFromF201) {
    F115 = 1;
    F201 = 1;    // rows - 1
    F201_2 = 6;  // levels
    F201_3 = 3;  // time steps
    ASSERT_GE(allocateUnstructuredArrays(), 0.0);
    ASSERT_NE(Bveg, nullptr);
    EXPECT_EQ(blockCount(Bveg), static_cast<std::size_t>(NB));
    EXPECT_EQ(blockCount(Bveg[0]), static_cast<std::size_t>(NB * 3));
    EXPECT_EQ(blockCount(Bveg[0][0]), static_cast<std::size_t>(NB * 3 * 2));
    EXPECT_EQ(blockCount(Bveg[0][0][0]), static_cast<std::size_t>(NB * 3 * 2 * 6));
    Bveg[NB - 1][2][1][5] = 1.0;
}

// Layers 0 and 1 start with the composition and deeper layers stay zero. Without N data sets the
// whole bed is size 1; with them the fractions come from NFractions. Size entry 0 and bed column 0
// remain zero throughout.
TEST_F(UnstructuredArrays, BedLayersStartWithTheInitialComposition) {
    struct Case {
        const char* name;
        int nsed, nDataSets;
        std::vector<double> fractions;  // sizes 1..nsed of layers 0 and 1
    } cases[] = {
        {"no N data set", 3, 0, {1.0, 0.0, 0.0}},
        {"N data sets", 3, 2, {0.2, 0.3, 0.5}},
        {"one size", 1, 0, {1.0}},
        {"no sizes", 0, 0, {}},
    };
    for (const Case& c : cases) {
        resetArrayPointers();
        F79_2 = c.nsed;
        F134 = 3;
        NoNDataSets = c.nDataSets;
        // Filled in each case, also where no N data set is declared, so that the first case proves
        // the values are ignored when NoNDataSets is 0.
        NFractions[0][1] = 0.2;  // only used when N data sets were read
        NFractions[0][2] = 0.3;
        NFractions[0][3] = 0.5;
        ASSERT_GE(allocateUnstructuredArrays(), 0.0) << c.name;
        EXPECT_EQ(blockCount(BSedDistrib), 4u) << c.name;  // layers 0..F 134
        for (int layer = 0; layer <= 3; ++layer) {
            for (int s = 0; s <= c.nsed; ++s) {
                for (int b = 0; b < NB; ++b) {
                    // Sizes are numbered from 1, while the expected fractions are stored from 0,
                    // hence s - 1 below. With no sizes the loop sees s = 0 alone and never indexes
                    // the empty list.
                    const bool composed = layer <= 1 && s >= 1 && b >= 1;
                    const double expected = composed ? c.fractions[s - 1] : 0.0;
                    // ASSERT and not EXPECT: a wrong start would otherwise print up to 4 * 4 * 42
                    // = 672 failures for a single case.
                    ASSERT_EQ(BSedDistrib[layer][s][b], expected)
                        << c.name << ": layer " << layer << " entry " << s << " bed column " << b;
                }
            }
        }
    }
}

TEST_F(UnstructuredArrays, F371LevelStartsAtMinus1000) {
    F371 = 2;
    ASSERT_GE(allocateUnstructuredArrays(), 0.0);
    ASSERT_NE(F371Level, nullptr);
    // Entry 0 belongs to no bed column and keeps the zero of the fresh block; columns 1..41 get
    // the starting level.
    EXPECT_EQ(F371Level[0], 0.0);
    for (int b = 1; b < NB; ++b) ASSERT_EQ(F371Level[b], -1000.0) << b;
}

// In contrast to allocateStructuredArrays, which fills in what is missing, a repeated call is
// treated as an error that ends the process. The log is compared before and after because the exit
// is silent.
TEST_F(UnstructuredArrays, ASecondCallEndsTheRunWithMinus1AndNoMessage) {
    ASSERT_GE(allocateUnstructuredArrays(), 0.0);
    const std::string before = dir.read("zidido");
    EXPECT_EXIT(allocateUnstructuredArrays(), testing::ExitedWithCode(shellExitCode(-1)), "");
    EXPECT_EQ(dir.read("zidido"), before);
}

TEST_F(UnstructuredArrays, ASingleBlockThatCannotBeObtainedFailsWithoutAMessage) {
    // The first per-cell double array, Cdxdi, is refused; the integers before it stay.
    refuse = [](std::size_t count, std::size_t size) { return count == std::size_t{Cells} && size == sizeof(double); };
    // Arrays made earlier, such as Ctrekant, remain; the function stops at the refused block, so
    // the later ones stay null. The caller learns of the failure from the -1.0 alone.
    EXPECT_EQ(allocateUnstructuredArrays(), -1.0);
    EXPECT_NE(Ctrekant, nullptr);
    EXPECT_EQ(Cdxdi, nullptr);
    EXPECT_EQ(Cdzdk, nullptr);
    EXPECT_EQ(Cxvel, nullptr);
    EXPECT_EQ(dir.read("zidido"), "");
}

// Two sediment sizes are what makes CatOfSize exist here. The total before it is 28 * 40 + 42 * 80
// = 4480 bytes, printed as 0.004480; the remaining per-cell arrays counted in unstructuredBytes
// come later.
TEST_F(UnstructuredArrays, AnArrayWithRowsThatCannotBeObtainedLogsTheTotalSoFar) {
    // CatOfSize's row pointers are refused: 28 integer and 42 double per-cell
    // arrays were made before it.
    refuse = [](std::size_t count, std::size_t size) { return count == std::size_t{Nsed + 1} && size == sizeof(double*); };
    EXPECT_EQ(allocateUnstructuredArrays(), -1.0);
    EXPECT_EQ(CatOfSize, nullptr);
    EXPECT_NE(CfJacobi, nullptr);
    EXPECT_EQ(dir.lines("zidido"), std::vector<std::string>{megabytes("Allocated %lf Mbyte when out of memory",
                                                                      28 * bytes1(Cells, 4) + 42 * bytes1(Cells, 8))});
}

// Checks both halves of the reset: the blocks are given back and the global pointers are null
// again. With stale pointers allocateUnstructuredArrays would end the run instead of allocating.
TEST_F(UnstructuredArrays, EngineResetFreesEveryArrayAndAllowsAFreshStart) {
    F17 = 1.0;
    ASSERT_EQ(allocateStructuredArrays(), 0) << dir.read("zidido");
    const double first = allocateUnstructuredArrays();
    ASSERT_GT(first, 0.0);
    EXPECT_GT(keptBlockCount(), 0u);
    resetEngineState();
    EXPECT_EQ(keptBlockCount(), 0u);
    // The arrays have different pointer types, so they are cast to one type to fit a single list.
    for (const void* p : {static_cast<const void*>(xval), static_cast<const void*>(zval),
                          static_cast<const void*>(koominLevel), static_cast<const void*>(Csurfe),
                          static_cast<const void*>(Cxvel), static_cast<const void*>(Cconc),
                          static_cast<const void*>(Cconc_old), static_cast<const void*>(BSedDistrib),
                          static_cast<const void*>(TimeiConc), static_cast<const void*>(cellijk)})
        EXPECT_EQ(p, nullptr);
    // Sizes and F17 are set again because the reset covers the engine's settings too; the equal
    // byte total then shows that nothing from the first start carries over.
    useSmallSizes();
    F17 = 1.0;
    ASSERT_EQ(allocateStructuredArrays(), 0);
    EXPECT_EQ(allocateUnstructuredArrays(), first) << "a fresh state allocates again instead of ending the run";
}

}  // namespace
