// The output dispatcher: which writers F 329 and F 48 select and in which
// order, what run letter M leaves in the case directory, the numbered file
// names, and a failed file that costs no other file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/setup/numbered_names.h"
#include "engine/output/output.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/lost_output.h"
#include "tests/support/result_case.h"

namespace {

using Names = std::vector<std::string>;

Names filesIn(const CaseDir& dir) {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool logHas(const CaseDir& dir, const std::string& text) { return dir.read("zidido").find(text) != std::string::npos; }

// ---- Recorded writers ------------------------------------------------------

Names recorded;
std::string failingWriter;  // the recorded writer that reports a failed file

int record(const std::string& call) {
    recorded.push_back(call);
    return call == failingWriter ? OutputFailed : OutputWritten;
}
std::string withArgs(const char* name, int a) { return std::string(name) + " " + std::to_string(a); }
std::string withArgs(const char* name, int a, int b) { return withArgs(name, a) + " " + std::to_string(b); }

void recordWriters() {
    recorded.clear();  // what an earlier test of the process recorded
    failingWriter.clear();
    OutputWriters& w = outputWriters();
    w.writeResult = [] { return record("result"); };
    w.writeBedres = [] { return record("bedres"); };
    w.writeDuneStatistics = [] { return record("dunes"); };
    w.writeTecplot2D = [](int n, int b) { return record(withArgs("tecplot2D", n, b)); };
    w.writeTecplot3D = [](int n) { return record(withArgs("tecplot3D", n)); };
    w.writeParaView3D = [](int n) { return record(withArgs("paraView3D", n)); };
    w.writeParaBed2D = [](int block, int line) { return record(withArgs("paraBed2D", block, line)); };
    w.writeParaBed2DC = [](int block, int line) { return record(withArgs("paraBed2DC", block, line)); };
    w.writeParaBed3D = [](int block) { return record(withArgs("paraBed3D", block)); };
    w.writeParaView2D = [](int n, int b) { return record(withArgs("paraView2D", n, b)); };
    w.writeFracres = [](int n) { return record(withArgs("fracres", n)); };
    w.writeInterres = [](int n) { return record(withArgs("interres", n)); };
    w.writeCellList = [] { return record("cellList"); };
    w.writeBedDataSim = [] { return record("beddata.sim"); };
    w.writeRimPoints = [] { return record("rimpts"); };
    w.writeHabitat = [] { return record("habitat"); };
    w.writeSlopingBedCheck = [] { return record("slopingBed"); };
    w.writeSectionDischargeCheck = [] { return record("sectionDischarge"); };
    w.writeKoosurfNumbered = [] { return record("koosurfNumbered"); };
    w.writeSoilProfiles = [](int append) { return record(withArgs("soilProfiles", append)); };
    w.writeBedFluxes = [] { return record("bedfluxes"); };
    w.writeFluxComparison = [] { return record("fluxres"); };
}

// F 329 value k (counted from 1).
void setFlag(int k, int value) { OutputFlags[k - 1] = value; }

struct StepCase {
    const char* name;
    void (*set)();
    Names expected;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class DispatchSteps : public testing::TestWithParam<StepCase> {};

TEST_P(DispatchSteps, CallTheSelectedWritersInTheirFixedOrder) {
    CaseDir dir;
    auto grid = makeResultGrid();
    recordWriters();
    GetParam().set();
    writeOutputFiles();
    EXPECT_EQ(recorded, GetParam().expected);
    EXPECT_EQ(WritingOutput, 0);
    EXPECT_EQ(statusText(), "have written output files  ");
}

const Names resultAndBed = {"result", "bedres"};
Names around(Names middle) {
    middle.insert(middle.begin(), "result");
    middle.push_back("bedres");
    return middle;
}
Names plus(Names first, const Names& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Block 1 is made wide enough for the fixed ParaView bed lines: columns
// i = 2..40 and j = 2..21.
void wideBlock1() {
    F48 = 10;
    F134 = 4;
    Blocks[1].ilast = 40;
    Blocks[1].jlast = 21;
}

INSTANTIATE_TEST_SUITE_P(
    Output, DispatchSteps,
    testing::Values(
        StepCase{"Defaults", [] {}, resultAndBed},
        StepCase{"NothingSelected", [] { setFlag(1, 0); setFlag(2, 0); }, {}},
        StepCase{"BedresNeedsBedCells", [] { NoBedCells = 0; }, {"result"}},
        StepCase{"EverySingleFlagInOrder",
                 [] {
                     for (int k = 3; k <= 17; ++k) setFlag(k, 1);
                 },
                 {"result", "tecplot2D 1 0", "tecplot2D 1 1", "tecplot2D 1 2", "tecplot3D 1", "paraView3D 1",
                  "paraBed2D 1 0", "paraView2D 1 0", "paraView2D 1 1", "paraView2D 1 2", "fracres 1", "cellList",
                  "beddata.sim", "interres 1", "rimpts", "bedres", "habitat", "slopingBed", "sectionDischarge"}},
        StepCase{"F329Value15Six", [] { setFlag(15, 6); }, plus(resultAndBed, {"koosurfNumbered"})},
        StepCase{"F329Value15Two", [] { setFlag(15, 2); }, plus(resultAndBed, {"soilProfiles 0"})},
        StepCase{"F329Value15Three", [] { setFlag(15, 3); }, plus(resultAndBed, {"soilProfiles 1"})},
        StepCase{"F329Value15Four", [] { setFlag(15, 4); }, plus(resultAndBed, {"bedfluxes"})},
        StepCase{"F329Value15Five", [] { setFlag(15, 5); }, plus(resultAndBed, {"fluxres"})},
        StepCase{"F48Seven", [] { F48 = 7; }, around({"tecplot2D 1 0"})},
        StepCase{"F48Eight", [] { F48 = 8; }, around({"tecplot2D 1 0", "tecplot3D 1"})},
        StepCase{"F48EightyEight", [] { F48 = 88; }, around({"tecplot2D 1 0", "tecplot3D 1"})},
        StepCase{"F48EightyNine", [] { F48 = 89; }, around({"tecplot3D 1"})},
        StepCase{"F48Ninety", [] { F48 = 90; }, around({"paraView3D 1"})},
        StepCase{"F48NinetyOne", [] { F48 = 91; }, around({"paraView2D 1 0"})},
        StepCase{"F48Eighteen", [] { F48 = 18; }, around({"tecplot2D 1 1", "tecplot2D 1 2"})},
        StepCase{"F48Nineteen", [] { F48 = 19; }, around({"paraView2D 1 1", "paraView2D 1 2"})},
        StepCase{"F48Thirteen", [] { F48 = 13; }, around({"cellList"})},
        StepCase{"F48TwentyTwo", [] { F48 = 22; }, around({"beddata.sim"})},
        StepCase{"F48Seventeen", [] { F48 = 17; }, around({"rimpts"})},
        StepCase{"F48TwentyFive", [] { F48 = 25; }, plus(resultAndBed, {"habitat"})},
        StepCase{"F212Eight", [] { F212 = 8; }, plus(resultAndBed, {"slopingBed"})},
        StepCase{"F212Nine", [] { F212 = 9; }, plus(resultAndBed, {"sectionDischarge"})},
        StepCase{"InterresNotForValue100", [] { setFlag(11, 100); }, resultAndBed},
        StepCase{"InterresForValue99", [] { setFlag(11, 99); }, around({"interres 1"})},
        StepCase{"InterresForF309", [] { F309 = 1; }, around({"interres 1"})},
        StepCase{"InterresForF48Six", [] { F48 = 6; }, around({"interres 1"})},
        StepCase{"Dunes", [] { F552 = 1; }, {"dunes", "paraView2D 1 0", "result", "bedres"}},
        StepCase{"ParaViewBedFilesOnlyAboveTwoLayers", [] { F48 = 10; F134 = 2; F449_2 = -10; },
                 around({"paraView3D 1"})},
        StepCase{"ParaViewBedPlanFile", [] { F48 = 10; F134 = 3; F449_2 = 0; },
                 around({"paraView3D 1", "paraBed2D 1 0"})},
        StepCase{"ParaViewBed3D", [] { F48 = 10; F134 = 3; F449_2 = -10; },
                 around({"paraView3D 1", "paraBed3D 1"})},
        StepCase{"ParaViewBedCrossSectionFirst", [] { F48 = 10; F134 = 3; F449_2 = -10; F522 = 1; F522_2 = 7; },
                 around({"paraView3D 1", "paraBed2DC 1 7", "paraBed3D 1"})},
        StepCase{"ParaViewBedLineRange", [] { F48 = 10; F134 = 3; F449 = 2; F449_2 = 4; },
                 around({"paraView3D 1", "paraBed2D 1 2", "paraBed2D 1 3", "paraBed2D 1 4"})},
        // A wide range visits only block 1's lines j = 2..4, and 0 for the
        // middle line.
        StepCase{"ParaViewBedWideLineRange", [] { F48 = 10; F134 = 3; F449 = -1000000; F449_2 = 1000000; },
                 around({"paraView3D 1", "paraBed2D 1 0", "paraBed2D 1 2", "paraBed2D 1 3", "paraBed2D 1 4"})},
        StepCase{"ParaViewBedMinus9NarrowBlockUsesTheRange",
                 [] { wideBlock1(); Blocks[1].jlast = 20; F449 = 1; F449_2 = -9; }, around({"paraView3D 1"})},
        StepCase{"ParaViewBedMinus9WideBlock", [] { wideBlock1(); F449_2 = -9; },
                 around({"paraView3D 1", "paraBed2D 1 15", "paraBed2D 1 11", "paraBed2D 1 7", "paraBed2DC 1 30",
                         "paraBed2DC 1 21", "paraBed2DC 1 12"})},
        StepCase{"ParaViewBedMinus8", [] { wideBlock1(); F449_2 = -8; },
                 around({"paraView3D 1", "paraBed2D 1 15", "paraBed2D 1 11", "paraBed2D 1 7", "paraBed2DC 1 30",
                         "paraBed2DC 1 25", "paraBed2DC 1 21", "paraBed2DC 1 12", "paraBed2DC 1 17"})}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(Dispatcher, DuneCallsAppendOneZItemEachUntilTheListIsFull) {
    CaseDir dir;
    auto grid = makeResultGrid();
    recordWriters();
    F552 = 1;
    G24 = 2;
    for (int call = 0; call < 3; ++call) writeOutputFiles();
    EXPECT_EQ(G24, 5);
    for (int e = 2; e < 5; ++e) {
        EXPECT_EQ(OutputVariables[e].letter, 'Z');
        EXPECT_EQ(OutputVariables[e].size, 0);
        EXPECT_EQ(OutputVariables[e].extra, 108);
    }

    G24 = MaxOutputVariables;  // as full as the control file can make it
    writeOutputFiles();
    writeOutputFiles();
    EXPECT_EQ(G24, MaxOutputVariables + 1);
    EXPECT_EQ(OutputVariables[MaxOutputVariables].letter, 'Z');
}

TEST(Dispatcher, SoilBlockBedCellsShowNoFlowInTheResultFile) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    F236 = 2;
    Blocks[2].soilBlock = 1;
    writeOutputFiles();
    for (int c = 1; c <= NoCells; ++c) {
        const bool soilBed = c >= Blocks[2].cellstart && Ccellb[c] == 0;
        EXPECT_EQ(Cxvel[c] == 0 && Cyvel[c] == 0 && Czvel[c] == 0, soilBed) << "cell " << c;
    }
    const Names lines = dir.lines("result.end");
    const int bottom = Bcell[Blocks[2].firstbedcell];
    EXPECT_EQ(lines[6 + bottom - 1].rfind("C " + std::to_string(bottom) + " 0.0000000000000000e+00 0.0000000000000000e+00 0.0000000000000000e+00", 0), 0u);
}

// ---- Run letter M ------------------------------------------------------------

TEST(LetterM, WithDefaultFlagsWritesExactlyTheResultAndBedRestartFiles) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    std::snprintf(RunChoice, RunChoiceSize, "M");
    runLetters();
    EXPECT_EQ(filesIn(dir), (Names{"bedres.t", "result.end", "zidido"}));
    EXPECT_STREQ(WrittenFrom, "Written from initial");
    EXPECT_EQ(WritingOutput, 0);
    EXPECT_EQ(dir.lines("result.end").size(), 6u + NoCells + NoSurfaces);
    EXPECT_EQ(dir.lines("bedres.t")[0], "Results from FLOXA 2, iter = 417");
}

TEST(LetterM, WithoutBedColumnsWritesOnlyTheResultFile) {
    CaseDir dir;
    auto grid = makeResultGrid();
    NoBedCells = 0;
    std::snprintf(RunChoice, RunChoiceSize, "M");
    runLetters();
    EXPECT_EQ(filesIn(dir), (Names{"result.end", "zidido"}));
}

TEST(Dispatcher, TheRestartAndFluxFilesAreWrittenWithTheResults) {
    CaseDir dir;
    auto grid = makeResultGrid();
    setFlag(16, 1);
    setFlag(15, 4);
    writeOutputFiles();
    EXPECT_TRUE(dir.exists("fracres.new"));
    EXPECT_TRUE(dir.exists("bedfluxes"));
    EXPECT_TRUE(dir.exists("result.end"));
    EXPECT_TRUE(dir.exists("bedres.t"));
    EXPECT_EQ(WritingOutput, 0);
}

// ---- Failed files ------------------------------------------------------------

TEST(Dispatcher, AFileThatCannotBeWrittenIsLoggedAndTheLaterStepsStillRun) {
    CaseDir dir;
    auto grid = makeResultGrid();
    recordWriters();
    failingWriter = "habitat";
    F48 = 25;
    setFlag(15, 4);
    writeOutputFiles();
    EXPECT_EQ(recorded, (Names{"result", "bedres", "habitat", "bedfluxes"}));
    EXPECT_TRUE(logHas(dir, "habitat was not written; the other output files are still written\n"));
    EXPECT_EQ(WritingOutput, 0);
    EXPECT_EQ(statusText(), "have written output files  ");
}

TEST(Dispatcher, ANumberedResultThatCannotBeOpenedCostsNotTheBedRestartFile) {
    CaseDir dir;
    auto grid = makeResultGrid();
    fillAnalyticState();
    P10 = 1;
    // The first free name leads into a directory that does not exist.
    ASSERT_EQ(symlink("no-such-directory/result", "result.0000"), 0);
    EXPECT_TRUE(reportedAsLost(dir, "result.0000", [] { writeOutputFiles(); }));
    EXPECT_TRUE(logHas(dir, "The result file was not written; the other output files are still written\n"));
    EXPECT_EQ(dir.lines("bedres.0000")[0], "Results from FLOXA 2, iter = 417");
    EXPECT_EQ(WritingOutput, 0);
    EXPECT_EQ(statusText(), "have written output files  ");
}

// A fixed name that cannot be created is reported and counted as lost output
// (the run then ends with exit 2); the other files are still written.
TEST(Dispatcher, AFixedNameThatCannotBeCreatedIsReportedAndTheOthersAreWritten) {
    for (const std::string name : {"result.end", "bedres.t"}) {
        SCOPED_TRACE(name);
        CaseDir dir;
        auto grid = makeResultGrid();
        std::filesystem::create_directory(name);
        EXPECT_TRUE(reportedAsLost(dir, name, [] { writeOutputFiles(); }));
        EXPECT_TRUE(std::filesystem::is_regular_file(name == "result.end" ? "bedres.t" : "result.end"));
    }
}

// ---- Numbered names ----------------------------------------------------------

TEST(NumberedNames, TakeTheFirstFreeNumberZeroFilledToTheirDigits) {
    CaseDir dir;
    EXPECT_EQ(NumberedOutputName("result.", 4), "result.0000");
    EXPECT_EQ(NumberedOutputName("tec2_", 5, ".dat"), "tec2_00000.dat");
    EXPECT_EQ(NumberedOutputName("interres.", 3), "interres.000");
    for (const char* name : {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"}) dir.write(name, "");
    EXPECT_EQ(NumberedOutputName("x", 1), "x10");
    dir.write("tec2_00000.dat", "");
    dir.write("tec2_00001.dat", "");
    dir.write("tec2_00003.dat", "");
    EXPECT_EQ(NumberedOutputName("tec2_", 5, ".dat"), "tec2_00002.dat");
}

TEST(NumberedNames, NamesThatCannotBeLookedAtCountAsTakenUpToTheLastNumber) {
    CaseDir dir;
    dir.write("plain-file", "");
    // Every name below a plain file fails to be looked at: none is free, and
    // the last number is used again.
    EXPECT_EQ(NumberedOutputName("plain-file/x", 4), "plain-file/x" + std::to_string(LastOutputNumber));
}

TEST(NumberedNames, PTenNumbersBothRestartFilesAndADeletedNumberIsTakenAgain) {
    CaseDir dir;
    auto grid = makeResultGrid();
    P10 = 5;
    writeOutputFiles();
    writeOutputFiles();
    EXPECT_EQ(filesIn(dir), (Names{"bedres.0000", "bedres.0001", "result.0000", "result.0001", "zidido"}));
    std::filesystem::remove("result.0000");
    writeOutputFiles();
    EXPECT_EQ(filesIn(dir),
              (Names{"bedres.0000", "bedres.0001", "bedres.0002", "result.0000", "result.0001", "zidido"}));
}

struct NameCase {
    const char* name;
    void (*set)();
    Names files;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ResultNames : public testing::TestWithParam<NameCase> {};

TEST_P(ResultNames, FollowTheNamingOrder) {
    CaseDir dir;
    auto grid = makeResultGrid();
    GetParam().set();
    writeOutputFiles();
    Names files = GetParam().files;
    files.push_back("zidido");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(filesIn(dir), files);
}

INSTANTIATE_TEST_SUITE_P(
    Output, ResultNames,
    testing::Values(NameCase{"Mpi", [] { F308 = 3; }, {"result.mpi3", "bedres.mpi3.t"}},
                    NameCase{"MpiNumbered", [] { F308 = 3; P10 = 5; }, {"result.mpi3.0000", "bedres.mpi3.0000"}},
                    NameCase{"P15Numbers", [] { P15 = 1; }, {"result.0000", "bedres.0000"}},
                    NameCase{"F257TwoBeforeNumbering", [] { F257 = 2; P15 = 1; }, {"result.csh", "bedres.0000"}},
                    NameCase{"BinaryResult", [] { F48 = 15; }, {"resultb", "bedres.t"}},
                    NameCase{"BinaryNumbered", [] { F48 = 15; P10 = 1; }, {"result.0000", "bedres.0000"}}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

}  // namespace
