// Cases a new user makes from the examples, run by floxa3-batch as the user
// runs them: a case that computed nothing, computed something unusable or
// was asked for something that cannot work never ends with exit 0 and
// " Initial run finished"; each says why in "zidido" and in the last line
// the program prints (standard error), in the same words.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace {

namespace fs = std::filesystem;

struct EndCase {
    const char* name;
    const char* example;                    // under examples/
    std::vector<const char*> replaceLines;  // "prefix=>new line": the control line starting with prefix
    std::vector<const char*> addLines;      // added before the F 2 line
    void (*prepare)(const CaseDir&);        // further changes of the case, or nullptr
    int exitCode;                           // as the C code (-4, 1, 2, 0)
    const char* reason;                     // a text of the reason, in "zidido" and the last line
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string editedControl(const std::string& control, const EndCase& c) {
    std::istringstream in(control);
    std::string out, line;
    while (std::getline(in, line)) {
        for (const char* replace : c.replaceLines) {
            const std::string rule = replace;
            const std::size_t arrow = rule.find("=>");
            if (line.rfind(rule.substr(0, arrow), 0) == 0) line = rule.substr(arrow + 2);
        }
        if (line.rfind("F 2 ", 0) == 0)
            for (const char* add : c.addLines) out += std::string(add) + "\n";
        out += line + "\n";
    }
    return out;
}

std::string lastLine(const std::string& output) {
    std::size_t end = output.find_last_not_of("\n ");
    if (end == std::string::npos) return "";
    const std::size_t start = output.rfind('\n', end);
    return output.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Every column of the channel with its water level 1 m below its bed.
void waterBelowTheBed(const CaseDir& dir) {
    dir.write("koosurf",
              reshapedKoosurf(dir.read("koosurf"), [](int, int, double& bed, double& level) { level = bed - 1.0; }));
}

void controlIsADirectory(const CaseDir& dir) {
    fs::remove(dir.path() / "control");
    fs::create_directory(dir.path() / "control");
}

// Four bytes 0xFF inside the G 1 line, and one after the value of F 16.
void bytesAbove127(const CaseDir& dir) {
    std::string control = dir.read("control");
    const std::size_t g1 = control.find("G 1 43 11 ");
    control.insert(g1 + 10, "\xff\xff\xff\xff");
    dir.write("control", control);
}

void byteAfterAValue(const CaseDir& dir) {
    std::string control = dir.read("control");
    const std::size_t f16 = control.find("F 16 0.05");
    control.insert(f16 + 9, " \xff");
    dir.write("control", control);
}

// A flow restart "result" of the case's grid: one outer iteration of the
// case with the letters YWM, its "result.end" renamed; then the case's own
// control again and a fresh log.
void flowRestartOfOneIteration(const CaseDir& dir) {
    const std::string control = dir.read("control");
    std::string first = control;
    const std::size_t k1 = first.find("\nK 1 ");
    first.replace(k1 + 1, first.find('\n', k1 + 1) - k1 - 1, "K 1 1 5000");
    const std::size_t f2 = first.rfind("\nF 2 ");
    first.replace(f2 + 1, first.find('\n', f2 + 1) - f2 - 1, "F 2 YWM");
    dir.write("control", first);
    runProgram(FLOXA3_BATCH_PATH, dir.path());
    fs::rename(dir.path() / "result.end", dir.path() / "result");
    fs::remove(dir.path() / "zidido");
    dir.write("control", control);
}

const EndCase cases[] = {
    // The sound case: the flow carries its inflow through every section.
    {"ChannelAsGiven", "channel", {}, {}, nullptr, 0, "Discharge check after letter W"},
    {"DepthAveragedBlockOfF311WithW", "channel", {"F 2 =>F 2 YWMH"}, {"F 311 1"}, nullptr, 1, "Error for F 311"},
    {"DepthAveragedBlockOfF311InASedimentRun", "flume/erosion", {}, {"F 311 1"}, nullptr, 1, "Error for F 311"},
    {"NoDriverForF68Value4", "channel", {}, {"F 36 0", "F 68 4"}, nullptr, 1, "Error for F 68"},
    {"NoDriverForF68Value7", "channel", {}, {"F 68 7"}, nullptr, 1, "Error for F 68"},
    {"F68Value2WithoutARestart", "flume/erosion", {}, {"F 68 2"}, nullptr, 1, "Error for F 68"},
    {"NoOuterIteration", "channel", {"K 1 =>K 1 0 5000"}, {}, nullptr, 1, "Error for K 1"},
    {"NegativeOuterIterations", "channel", {"K 1 =>K 1 -3 5000"}, {}, nullptr, 1, "Error for K 1"},
    {"F135SlopeForceOnAMovingSurface", "channel", {}, {"F 135 1"}, nullptr, 1, "Error for F 135"},
    {"DebugStopOfF183", "channel", {}, {"F 183 1"}, nullptr, 2, "Stopped for debug info (F 183 1)"},
    {"F432ValueThatNothingActsOn", "channel", {}, {"F 432 5"}, nullptr, 1, "Error for F 432"},
    {"F432OneWithoutBedChanges", "channel", {}, {"F 432 1"}, nullptr, 1, "no bed changes (letter S)"},
    {"F419WithoutATimeStep", "channel", {}, {"F 419 1"}, nullptr, 1, "F 419 1 needs a time step"},
    {"F296Value2WithoutATimeStep", "channel", {}, {"F 296 2"}, nullptr, 1, "F 296 2 needs a time step"},
    {"F296Value3WithoutATimeStep", "channel", {}, {"F 296 3"}, nullptr, 1, "F 296 3 needs a time step"},
    {"TextForTheValueOfF16", "channel", {"F 16 =>F 16 abc"}, {}, nullptr, 1,
     "'abc' stands where F 16 expects a number"},
    {"TextAmongTheValuesOfG1", "channel", {"G 1 =>G 1 43 11 abc 12 1"}, {}, nullptr, 1,
     "'abc' stands where G 1 expects a number"},
    {"BytesAbove127InsideALine", "channel", {}, {}, bytesAbove127, 1, "Error for G 1 in control"},
    {"ByteAbove127AfterAValue", "channel", {}, {}, byteAfterAValue, 1, "Error for F 16 in control"},
    {"GridBeyondTheMachinesMemory", "channel", {"G 1 =>G 1 40000 40000 12 1"}, {}, nullptr, 1,
     "Error for G 1 in control: the arrays"},
    {"ControlIsADirectory", "channel", {}, {}, controlIsADirectory, -4, "it is a directory"},
    {"GridWithoutCells", "channel", {"F 2 =>F 2 YWM"}, {}, waterBelowTheBed, 2, "made no cell"},
    {"BackwaterLeavesTheOutflowBelowTheBed", "channel", {"F 2 =>F 2 YQH"}, {}, nullptr, 2, "W 1 value 3"},
    {"DivergingWithErrorStopFiles", "channel", {}, {"F 301 0.5", "F 257 1"}, nullptr, 2,
     "is above the limit of F 301 (0.5)"},
    {"LetterLRefused", "channel", {"F 2 =>F 2 YLM"}, {}, nullptr, 2, "F 311"},
    {"WRefusedByACheck", "channel", {}, {"F 152 2"}, nullptr, 1, "computes under a rigid lid"},
    // A steady loss of code 1 (rate -0.5: a unit per kg and second) takes
    // more than the water without the component holds.
    {"ComponentDecayBeyondTheCell", "channel", {"F 2 =>F 2 YWC"}, {"F 50 1", "Q 1 0 -0.5"}, nullptr, 2,
     "component 0"},
    {"ComponentDecayAfterARestart", "channel", {"F 2 =>F 2 YRCEM"}, {"F 50 1", "Q 1 0 -0.5"},
     flowRestartOfOneIteration, 2, "component 0"},
    {"ComponentRateBeyondOne", "channel", {"F 2 =>F 2 YRCEM"}, {"F 50 1", "Q 1 0 1e300"}, nullptr, 1,
     "Input error for Q 1 0 in control: the rate 1e+300 lies outside -1 to 1"},
    {"SlideLetterWithoutASoilBlock", "channel", {"F 2 =>F 2 YWDM"}, {}, nullptr, 1, "letter D moves the slides"},
    {"PartitionLetterWithoutF308", "channel", {"F 2 =>F 2 YWMA"}, {}, nullptr, 1, "letter A of F 2 writes the F 308"},
    {"BedWithoutSolids", "flume/erosion", {"F 26 =>F 26 0"}, {}, nullptr, 1, "Error for F 26 in control"},
    {"PartitionedGridWithoutF209", "channel", {"F 2 =>F 2 YA"}, {"F 308 3"}, nullptr, 1, "F 209"},
    {"PartitionedWaterFlow", "channel", {}, {"F 308 3", "F 209 2"}, nullptr, 1, "Error for F 308"},
    {"RefinedRegionAtTheSideWall", "channel",
     {"G 1 =>G 1 43 30 12 1", "F 65 =>F 65 40000 120000 60000 100 1000"}, {"F 130 10 12 2 4"}, nullptr, 2,
     "F 130"},
    // A pause waits for a window's release; the batch run would wait for ever.
    {"PauseWithoutAWindow", "flume/erosion", {}, {"F 156 12"}, nullptr, 1, "Error for F 156"},
    // A sediment run that would move nothing and report its end.
    {"TimeStepRampToZero", "flume/erosion", {}, {"F 532 2 0 0"}, nullptr, 1, "Error for F 532"},
    {"LargestConcentrationZero", "flume/erosion", {}, {"F 256 0"}, nullptr, 1, "Error for F 256"},
    {"FirstLayerEmptiedOfAMultiLayerBed", "flume/erosion", {"F 37 =>F 37 3"}, {"F 255 5", "F 30 2 0 0 0 0 0"},
     nullptr, 1, "Error for F 30"},
    // The roughness file of F 90 1 is read for a generated grid too.
    {"BedRoughnessFileMissing", "flume/erosion", {}, {"F 90 1"}, nullptr, -5, "bedrough file not found"},
};

class RunEnd : public testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, SaysWhyWhereTheUserLooks) {
    const EndCase& c = GetParam();
    CaseDir dir;
    copyExample(dir, c.example);
    dir.write("control", editedControl(dir.read("control"), c) + "F 206 2\n");
    if (c.prepare) c.prepare(dir);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, shellExitCode(c.exitCode)) << run.output;
    const std::string log = readText(dir.path() / "zidido");
    EXPECT_NE(log.find(c.reason), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    if (c.exitCode == 0) {
        EXPECT_EQ(lastLine(run.output), " Initial run finished");
        return;
    }
    EXPECT_EQ(run.output.find(" Initial run finished"), std::string::npos) << run.output;
    const std::string last = lastLine(run.output);
    EXPECT_EQ(last.find("have written output files"), std::string::npos) << run.output;
    EXPECT_NE(last, "");
    // The last line is the reason as "zidido" or the status line gives it.
    EXPECT_TRUE(log.find(last) != std::string::npos || run.output.find(c.reason) != std::string::npos)
        << "last line: " << last;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnd, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
