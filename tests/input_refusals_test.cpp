// Inputs of the examples that cannot compute what they ask for, run by
// floxa3-batch as a user runs them: each is refused before the computation,
// with the data set, the file or the point at fault named in "zidido" and in
// the last line the program prints.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace {

namespace fs = std::filesystem;

struct RefusedCase {
    const char* name;
    const char* example;              // under examples/
    std::vector<std::string> lines;   // replace the line of their data set, or are added before F 2
    void (*prepare)(const CaseDir&);  // further changes of the case, or nullptr
    int exitCode;                     // as the C code
    const char* reason;               // in "zidido" and in the program's last line
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// "F 91 41 12" replaces the line that starts with "F 91 ", "F 237 1 30.0" the
// line that starts with "F 237 1 "; a line that replaces none is added before
// the F 2 line.
std::string edited(const std::string& control, const std::vector<std::string>& lines) {
    std::string out, line;
    std::vector<bool> used(lines.size(), false);
    std::size_t at = 0;
    while (at < control.size()) {
        const std::size_t end = control.find('\n', at);
        line = control.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? control.size() : end + 1;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::string& l = lines[k];
            // The data set and number ("F 91 "), or for an indexed one such
            // as F 237 its index too ("F 237 1 ").
            const std::string key = l.substr(0, l.find(' ', 2) + 1);
            const std::string indexed = l.substr(0, l.rfind(' ') + 1);
            if (line.rfind(indexed, 0) == 0 || (!used[k] && line.rfind(key, 0) == 0 && l.rfind("F 237 ", 0) != 0))
                line = l, used[k] = true;
        }
        if (line.rfind("F 2 ", 0) == 0)
            for (std::size_t k = 0; k < lines.size(); ++k)
                if (!used[k]) out += lines[k] + "\n", used[k] = true;
        out += line + "\n";
    }
    return out;
}

void withoutPoint12_2(const CaseDir& dir) {
    std::string koosurf = dir.read("koosurf");
    const std::size_t at = koosurf.find("\n12 2 ") + 1;
    koosurf.erase(at, koosurf.find('\n', at) - at + 1);
    dir.write("koosurf", koosurf);
}

// The banks of the issue: the bed of point rows j 1 and 9 raised 1.5 m (dry),
// of j 2 and 8 raised 0.5 m.
void raisedBanks(const CaseDir& dir) {
    dir.write("koosurf", reshapedKoosurf(dir.read("koosurf"), [](int, int j, double& bed, double&) {
                  bed += j == 1 || j == 9 ? 1.5 : j == 2 || j == 8 ? 0.5 : 0.0;
              }));
}

// The koosurf of the channel numbered from the other bank: y -> 40 - y.
void numberedFromTheOtherBank(const CaseDir& dir) {
    dir.write("koosurf", movedKoosurf(dir.read("koosurf"),
                                      [](int, int, double&, double& y, double&, double&) { y = 40.0 - y; }));
}

void withoutInflowDischarge(const CaseDir& dir) {
    std::string control = dir.read("control");
    const std::size_t at = control.find("F 237 1 ");
    control.erase(at, control.find('\n', at) - at + 1);
    dir.write("control", control);
}

void withCon2res(const CaseDir& dir) { dir.write("con2res", "320 1\n"); }

// A "result" that is there and cannot be opened (a link to itself: a file of
// mode 000 opens for root).
void unreadableResult(const CaseDir& dir) { fs::create_symlink("result", dir.path() / "result"); }

void numberedAlldataDirectory(const CaseDir& dir) { fs::create_directory(dir.path() / "alldata.0"); }

class InputRefusals : public testing::TestWithParam<RefusedCase> {};

TEST_P(InputRefusals, StopNamingTheirCause) {
    const RefusedCase& c = GetParam();
    CaseDir dir;
    const fs::path from = fs::path(FLOXA3_SOURCE_DIR) / "examples" / c.example;
    for (const char* name : {"control", "koosurf"}) fs::copy_file(from / name, dir.path() / name);
    std::vector<std::string> lines = c.lines;
    lines.push_back("F 206 1");
    dir.write("control", edited(dir.read("control"), lines));
    if (c.prepare) c.prepare(dir);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, shellExitCode(c.exitCode)) << run.output;
    EXPECT_NE(dir.read("zidido").find(c.reason), std::string::npos) << dir.read("zidido");
    // The reason stands in the last message, of one or two lines.
    std::size_t start = run.output.find_last_not_of("\n ");
    for (int lines = 0; lines < 2 && start != std::string::npos && start > 0; ++lines)
        start = run.output.rfind('\n', start - 1);
    const std::string last = run.output.substr(start == std::string::npos ? 0 : start + 1);
    EXPECT_NE(last.find(c.reason), std::string::npos) << run.output;
    if (c.exitCode == 1) {
        EXPECT_FALSE(dir.exists("result.end")) << "nothing was computed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, InputRefusals,
    testing::Values(
        // The slides of F 236 1 need the soil block that F 236 2 builds; the
        // sediment run diverged at once on the flume's own bed cells.
        RefusedCase{"SlidesWithoutASoilBlockInASedimentRun", "flume/erosion", {"F 236 1 0 0 0.8"}, nullptr, 1,
                    "Error for F 236 in control: the sediment computation with sand slides"},
        RefusedCase{"SlidesWithoutASoilBlockInAWaterFlow", "channel", {"F 236 1 0 0 0.8"}, nullptr, 1,
                    "Error for F 236 in control: the water flow with sand slides"},
        // A reference column off the grid was found as a dry column after
        // the flow had run.
        RefusedCase{"ReferenceColumnOutsideG1", "channel", {"F 91 41 12"}, nullptr, 1,
                    "Error for F 91 in control: the reference column 41 12 lies outside the grid of G 1"},
        RefusedCase{"ReferenceColumnOutsideTheBlocks", "channel", {"F 91 41 10"}, nullptr, 1,
                    "Error for F 91 in control: the grid has no column 41 10"},
        // A koosurf point left out made a cell of zero volume and a dump.
        RefusedCase{"KoosurfPointMissing", "channel", {}, withoutPoint12_2, -4,
                    "Error in koosurf file: point (12, 2) is missing"},
        // The stepped columns turned a regenerated cell upside down on a bank
        // that wets and dries: refused before the run, naming F 64 9.
        RefusedCase{"SteppedColumnsOnABank", "channel", {"F 64 9", "F 237 1 30.0", "F 237 2 30.0"}, raisedBanks, 1,
                    "Error in control file: the grid of F 64 9 takes the levels of grid point ("},
        // Meyer-Peter and Mueller's coefficient divides the excess shear: 0
        // scoured the flume to its full depth under the concentration cap.
        RefusedCase{"TransportCoefficientZero", "flume/erosion", {"F 84 5", "F 442 0"}, nullptr, 1,
                    "Error for F 442 0 in control: the coefficient divides the transport of Meyer-Peter and Mueller"},
        // The fixed-level grid cuts at the levels of G 3, in metres.
        RefusedCase{"G3GivenAsFractions", "channel", {"F 64 0", "F 36 0", "G 3 0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0 1.0"},
                    nullptr, 2, "cuts the columns at the levels of G 3 (0 to 1 m)"},
        // Each of these stopped inside the computation: a coordinate dump
        // (exit -1), exit 255, a flow computed from rest, or advice that did
        // not apply.
        RefusedCase{"KoosurfNumberedFromTheOtherBank", "channel", {}, numberedFromTheOtherBank, -4,
                    "Error in koosurf file: j is numbered from the other bank"},
        RefusedCase{"RestartLetterBeforeTheGrid", "flume/erosion", {"F 2 OYSH"}, withCon2res, 1,
                    "Error for F 2 in control: letter O of \"OYSH\" reads \"con2res\" into the cells of the grid"},
        RefusedCase{"InflowGroupWithoutADischarge", "channel", {}, withoutInflowDischarge, 1,
                    "Error for F 237 in control: the inflow group 1 has no discharge"},
        RefusedCase{"ResultThatCannotBeOpened", "channel", {"F 2 YRWM"}, unreadableResult, 2,
                    "Error reading result file 'result': the file cannot be opened: Too many levels of symbolic links"},
        RefusedCase{"NumberedAlldataIsADirectory", "channel", {"F 2 BWM"}, numberedAlldataDirectory, 2,
                    "there is no file 'alldata', and 'alldata.0' is a directory"},
        RefusedCase{"G13TakesOutEveryColumn", "channel", {"G 13 0 2 42 2 10 2 12"}, nullptr, 2,
                    "the G 13 data sets of control (i 2..42 j 2..10) take out"},
        RefusedCase{"ReferenceColumnInTheRefinedBlock", "channel",
                    {"G 1 43 30 12 1", "F 65 40000 120000 60000 100 1000", "F 130 20 22 4 6", "F 91 21 5"}, nullptr, 1,
                    "Error for F 91 in control: the reference column 21 5 lies in the refined block of F 130"},
        // The refined block with a layering around which the flow does not
        // converge, with a generator that builds no block, or with an
        // island inside it that changed nothing.
        RefusedCase{"RefinedBlockWithF64_9", "channel",
                    {"G 1 43 30 12 1", "F 65 40000 120000 60000 100 1000", "F 130 10 12 3 5", "F 64 9"}, nullptr, 1,
                    "Error for F 130 in control: with the columns of F 64 9 the water flow around the refined block "
                    "does not converge"},
        RefusedCase{"RefinedBlockWithF488", "channel",
                    {"G 1 43 30 12 1", "F 65 40000 120000 60000 100 1000", "F 130 10 12 3 5", "F 488 1"}, nullptr, 1,
                    "Error for F 130 in control: the grid generator of F 488 1 builds no refined block"},
        RefusedCase{"IslandInTheRefinedBlock", "channel",
                    {"G 1 43 30 12 1", "F 65 40000 120000 60000 100 1000", "F 130 10 12 3 5", "G 13 0 11 11 4 4 2 12"},
                    nullptr, 1, "Error for G 13 in control: the region i 11..11, j 4..4 reaches into the refined block"},
        RefusedCase{"ReferenceColumnTakenOutByG13", "channel", {"G 13 0 40 42 4 6 2 12"}, nullptr, 1,
                    "Error for F 91 in control: the reference column 41 5 is taken out of the grid by G 13"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The arrays of a grid are judged against what the process may allocate (its
// address-space limit here), not against the machine's memory.
TEST(MemoryPreCheck, AGridBeyondTheProcessLimitIsRefusedBeforeAllocation) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow
    // memory; under an address-space limit it cannot start its allocator.
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#endif
    CaseDir dir;
    dir.write("control", "G 1 4365 6000 12 1\nF 2 YWM\n");
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 3ull << 30;  // 3 GB
            setrlimit(RLIMIT_AS, &limit);
            kread();
            std::_Exit(7);
        },
        testing::ExitedWithCode(1), "");
    const std::string log = dir.read("zidido");
    EXPECT_NE(log.find("Error for G 1 in control: the arrays of a grid of 4365 x 6000 x 12 points (G 1) and"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the address-space limit of the process allows"), std::string::npos) << log;
}

}  // namespace
