// Every file a run writes, made unwritable in a case that writes it, through
// the batch runner as a user runs it: a directory of the file's name, a link
// into a directory that does not exist for a numbered name (the numbering
// passes over names that are taken), or for a file that grows along the run a
// link to a device that is always full. The
// run names the file in "zidido" and on standard error, leaves no temporary
// file, never ends as finished and exits with 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"

namespace fs = std::filesystem;

namespace {

enum class Block { Directory, DanglingLink, FullDevice };

// One line of `control` replaced: the line that starts with `start` becomes
// `line` (added at the end when there is none).
struct LineEdit {
    const char* start;
    const char* line;
};

struct UnwritableCase {
    const char* label;  // the test's name
    const char* file;   // the file made unwritable
    Block block;
    const char* example;
    std::vector<LineEdit> edits;
    const char* extraName = nullptr;  // a further input file of the case
    const char* extraText = nullptr;
};

// The channel example, three outer iterations, with the grid, the restart
// files and the result and ParaView files.
const std::vector<LineEdit> ChannelAllFiles = {
    {"K 1 ", "K 1 3 5000"}, {"F 329 ", "F 329 1 1 0 0 0 1 1"}, {"F 2 ", "F 2 YHJWM"}};
// Numbered result files (P 10 1): one set per outer iteration.
const std::vector<LineEdit> ChannelNumbered = {{"K 1 ", "K 1 2 5000"}, {"P 10 ", "P 10 1"}};
// The residual history (F 293) and the bed fluxes (F 329 value 15 = 4).
const std::vector<LineEdit> ChannelHistories = {
    {"K 1 ", "K 1 3 5000"}, {"F 293 ", "F 293 1"}, {"F 329 ", "F 329 1 0 0 0 0 0 0 0 0 0 0 0 0 0 4"}};
// A transient channel with a "timeo" request.
const std::vector<LineEdit> ChannelTransient = {{"K 1 ", "K 1 3 3"}, {"F 33 ", "F 33 10.0 3"}};
// The erosion flume for two steps, with the bed restart and fracres files.
const std::vector<LineEdit> FlumeAllFiles = {{"F 33 ", "F 33 10.0 2"},
                                             {"F 329 ", "F 329 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 1"}};
const std::vector<LineEdit> ChannelWeir = {{"F 2 ", "F 2 Z"}};
const std::vector<LineEdit> ChannelStrips = {{"F 308 ", "F 308 2"}, {"F 209 ", "F 209 1"}, {"F 2 ", "F 2 YA"}};
// Room for 1,000 cells of the 3,200: the generation stops and writes the grid
// lines ("koosurf.1" ...) and "control.new" for the user to start again from.
const std::vector<LineEdit> ChannelTooFewCells = {{"F 65 ", "F 65 1000 80000 50000 100 100"}};
// The erosion flume with one dredging operation (F 386 and "bagger") and room
// for 100 of its 320 cells: the stopped generation writes "bagger.cor" too.
const std::vector<LineEdit> FlumeDredgingTooFewCells = {{"F 65 ", "F 65 100 80000 50000 100 100"},
                                                        {"F 386 ", "F 386 1 1"}};
const char* const Dredging = "T 0 90\nN 2 4 2 3\nK 2 2 0 0 -0.5\nK 3 2 0 0 -0.5\nK 4 2 0 0 -0.5\n"
                             "K 2 3 0 0 -0.5\nK 3 3 0 0 -0.5\nK 4 3 0 0 -0.5\n";

const char* const Weir = "0 0 0 0 0 1\n1 0 0 1 0 1\n1 1 0 1 1 1\n0 1 0 0 1 1\n";

const UnwritableCase Cases[] = {
    {"ResultEnd", "result.end", Block::Directory, "channel", ChannelAllFiles},
    {"Bedres", "bedres.t", Block::Directory, "channel", ChannelAllFiles},
    {"Unstruc", "unstruc", Block::Directory, "channel", ChannelAllFiles},
    {"KoosurfT", "koosurf.t", Block::Directory, "channel", ChannelAllFiles},
    {"KoominBed", "koomin.bed", Block::Directory, "channel", ChannelAllFiles},
    {"Koordina", "koordina.si1", Block::Directory, "channel", ChannelAllFiles},
    {"Alldata", "alldata.0", Block::DanglingLink, "channel", ChannelAllFiles},
    {"ParaView3D", "ParaView3U.vtk", Block::Directory, "channel", ChannelAllFiles},
    {"ParaViewPlan", "pav2_00000.vtk", Block::DanglingLink, "channel", ChannelAllFiles},
    {"NumberedResult", "result.0000", Block::DanglingLink, "channel", ChannelNumbered},
    {"NumberedParaView3D", "paru3_00000.vtk", Block::DanglingLink, "channel", ChannelNumbered},
    {"ReshistFull", "reshist", Block::FullDevice, "channel", ChannelHistories},
    {"Bedfluxes", "bedfluxes", Block::Directory, "channel", ChannelHistories},
    {"BedfluxesFull", "bedfluxes", Block::FullDevice, "channel", ChannelHistories},
    {"Timeo", "timeo", Block::Directory, "channel", ChannelTransient, "timei", "O 0 1 f 0\n"},
    {"TimeoFull", "timeo", Block::FullDevice, "channel", ChannelTransient, "timei", "O 0 1 f 0\n"},
    {"FlumeResult", "result.end", Block::Directory, "flume/erosion", FlumeAllFiles},
    {"FlumeBedres", "bedres.t", Block::Directory, "flume/erosion", FlumeAllFiles},
    {"Fracres", "fracres.new", Block::Directory, "flume/erosion", FlumeAllFiles},
    {"Con2res", "con2res.new", Block::Directory, "flume/erosion", FlumeAllFiles},
    {"WeirStl", "weir.stl", Block::Directory, "channel", ChannelWeir, "weir.txt", Weir},
    {"KoosurfStrip", "koosurf.mpi2", Block::Directory, "channel", ChannelStrips},
    {"ControlNew", "control.new", Block::Directory, "channel", ChannelTooFewCells},
    {"BaggerCor", "bagger.cor", Block::Directory, "flume/erosion", FlumeDredgingTooFewCells, "bagger", Dredging},
};

std::string readFile(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string edited(std::string control, const std::vector<LineEdit>& edits) {
    for (const LineEdit& e : edits) {
        std::size_t at = control.rfind(std::string("\n") + e.start);
        if (at == std::string::npos) {
            // A data set the example does not have goes before the run letters.
            at = control.rfind("\nF 2 ");
            control.insert(at + 1, std::string(e.line) + "\n");
            continue;
        }
        const std::size_t end = control.find('\n', at + 1);
        control.replace(at + 1, end - at - 1, e.line);
    }
    return control;
}

// Copies examples/<example> into `dir` with its control edited.
void placeExample(const CaseDir& dir, const UnwritableCase& c) {
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / c.example;
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "README.md" && entry.path().filename() != "README")
            fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    dir.write("control", edited(dir.read("control"), c.edits));
    if (c.extraName) dir.write(c.extraName, c.extraText);
}

// The row's label and file in a test's output, in place of its bytes.
void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.label << " (" << c.file << ")"; }

class UnwritableOutput : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutput, IsNamedInTheLogAndOnStandardErrorAndEndsTheRunWithTwo) {
    const UnwritableCase& c = GetParam();
    CaseDir dir;
    placeExample(dir, c);
    switch (c.block) {
        case Block::Directory: fs::create_directory(dir.path() / c.file); break;
        case Block::DanglingLink: fs::create_symlink(dir.path() / "missing" / c.file, dir.path() / c.file); break;
        case Block::FullDevice: fs::create_symlink("/dev/full", dir.path() / c.file); break;
    }
    const SeparateProgramRun run = runProgramApart(FLOXA3_BATCH_PATH, dir.path());
    const std::string log = dir.read("zidido");
    const std::string named = std::string("Error writing the file '") + c.file + "'";
    EXPECT_NE(log.find(named), std::string::npos) << log;
    EXPECT_NE(run.errors.find(std::string("'") + c.file + "'"), std::string::npos) << run.errors;
    EXPECT_EQ(run.exitCode, 2) << run.output << run.errors;
    EXPECT_EQ(run.output.find(" Initial run finished"), std::string::npos) << run.output;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// The case must write the file when it can: otherwise the row above would
// prove nothing. (A row with a full device repeats a case of the table.)
class WrittenOutput : public testing::TestWithParam<UnwritableCase> {};

TEST_P(WrittenOutput, IsWrittenWhenItCanBe) {
    const UnwritableCase& c = GetParam();
    CaseDir dir;
    placeExample(dir, c);
    const SeparateProgramRun run = runProgramApart(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_TRUE(fs::is_regular_file(dir.path() / c.file)) << run.output << run.errors;
    EXPECT_EQ(readFile(dir.path() / "zidido").find("Error writing the file"), std::string::npos);
}

std::vector<UnwritableCase> casesOfTheirOwn() {
    std::vector<UnwritableCase> cases;
    for (const UnwritableCase& c : Cases)
        if (c.block != Block::FullDevice) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOutputFile, UnwritableOutput, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<UnwritableCase>& info) { return info.param.label; });
INSTANTIATE_TEST_SUITE_P(EveryOutputFile, WrittenOutput, testing::ValuesIn(casesOfTheirOwn()),
                         [](const testing::TestParamInfo<UnwritableCase>& info) { return info.param.label; });

// The log itself keeps its own exit code (-3), and says so on standard error.
TEST(UnwritableOutputLog, AnUnwritableLogIsSaidOnStandardError) {
    CaseDir dir;
    placeExample(dir, Cases[0]);
    fs::create_directory(dir.path() / "zidido");
    const SeparateProgramRun run = runProgramApart(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, shellExitCode(-3));
    EXPECT_NE(run.errors.find("cannot open file 'zidido'"), std::string::npos) << run.errors;
}

}  // namespace
