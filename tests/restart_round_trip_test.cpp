// Restart files as a user meets them: a case writes them, a later run (a
// fresh batch process) starts from them and writes them again. What was
// written must come back: the second file equals the first, and a converged
// flow is converged again at the first outer iteration of the restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/sloped_channel.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A run of the small converging channel (20 x 2 columns of 6 cells, no
// surface steps) in directory `name` of the case directory, with the run
// letters and further control lines given, after the files of `from` are
// copied in under their new names.
struct Copy {
    fs::path from;
    std::string to;
};
struct Run {
    fs::path dir;
    ProgramRun program;
    std::string file(const std::string& name) const { return readText(dir / name); }
    std::string log() const { return file("zidido"); }
};

Run runChannel(const CaseDir& root, const std::string& name, const std::string& letters, const std::string& extra,
               const std::vector<Copy>& copies = {}, const std::string& title = "") {
    const fs::path dir = root.path() / name;
    fs::create_directory(dir);
    SlopedChannel channel = shortChannelWithoutSurfaceSteps();
    channel.extra += extra;
    channel.letters = letters;
    writeSlopedChannel(root, channel);  // into the case directory, then moved
    fs::rename(root.path() / "koosurf", dir / "koosurf");
    std::string control = readText(root.path() / "control");
    fs::remove(root.path() / "control");
    if (!title.empty()) control.replace(0, control.find('\n'), "T " + title);
    writeText(dir / "control", control);
    for (const Copy& c : copies) fs::copy_file(c.from, dir / c.to, fs::copy_options::overwrite_existing);
    return {dir, runProgram(FLOXA3_BATCH_PATH, dir)};
}

// The records of a text result file: from its "U" line on (the header lines
// above hold the iteration and the residuals of the run that wrote it).
std::string resultRecords(const std::string& text) {
    const std::size_t u = text.find("\nU ");
    return u == std::string::npos ? "" : text.substr(u + 1);
}

// The outer iterations a water-flow run reported before it converged; -1
// when it did not converge.
int iterationsToConvergence(const std::string& log) {
    const std::size_t converged = log.find("Solution converged");
    if (converged == std::string::npos) return -1;
    int iterations = 0;
    for (std::size_t at = 0; (at = log.find("Iter: ", at)) != std::string::npos && at < converged; ++at) ++iterations;
    return iterations;
}

// ---- the result file ------------------------------------------------------------

TEST(RestartRoundTrip, TheTextResultReadsBackToTheSameRecordsAndStaysConverged) {
    CaseDir root;
    const Run first = runChannel(root, "a", "YWM", "");
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output;
    ASSERT_GT(iterationsToConvergence(first.log()), 1) << "the first run converges from its start values";
    const fs::path written = first.dir / "result.end";

    const Run again = runChannel(root, "b", "YRM", "", {{written, "result"}});
    ASSERT_EQ(again.program.exitCode, 0) << again.program.output << again.log();
    EXPECT_EQ(resultRecords(again.file("result.end")), resultRecords(first.file("result.end")));
    EXPECT_FALSE(resultRecords(first.file("result.end")).empty());

    const Run restart = runChannel(root, "c", "YRW", "", {{written, "result"}});
    ASSERT_EQ(restart.program.exitCode, 0) << restart.program.output;
    EXPECT_EQ(iterationsToConvergence(restart.log()), 1) << restart.log();
}

TEST(RestartRoundTrip, TheBinaryResultReadsBackByteForByteAndStaysConverged) {
    CaseDir root;
    const Run first = runChannel(root, "a", "YWM", "F 48 15\n");
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output;
    const fs::path written = first.dir / "resultb";
    ASSERT_TRUE(fs::exists(written));

    const Run again = runChannel(root, "b", "YRM", "F 48 15\n", {{written, "resultb"}});
    ASSERT_EQ(again.program.exitCode, 0) << again.program.output;
    EXPECT_TRUE(again.file("resultb") == first.file("resultb"));

    const Run restart = runChannel(root, "c", "YRW", "F 48 15\n", {{written, "resultb"}});
    EXPECT_EQ(iterationsToConvergence(restart.log()), 1) << restart.log();
}

// The title is never on the first line of the result file, and the reader
// never takes a line of text for a record: a title that reads like records
// ("C 2", "U 5", "F 1") changes nothing, in a file of this build and in one
// of an earlier build that carried the title on its first line.
TEST(RestartRoundTrip, ATitleThatReadsLikeRecordsLeavesEveryCellToBeRead) {
    CaseDir root;
    const std::string title = "C 2 U 5 F 1 of the river";
    const Run first = runChannel(root, "a", "YWM", "", {}, title);
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output;
    const std::string written = first.file("result.end");
    const std::string firstLine = written.substr(0, written.find('\n'));
    EXPECT_EQ(firstLine.find("river"), std::string::npos) << firstLine;
    EXPECT_EQ(firstLine[0], ' ');

    const std::string cells = "Have read 240 cell values from result file";
    const Run again = runChannel(root, "b", "YRM", "", {{first.dir / "result.end", "result"}}, title);
    ASSERT_EQ(again.program.exitCode, 0) << again.program.output << again.log();
    EXPECT_NE(again.log().find(cells), std::string::npos) << again.log();

    // The first line an earlier build wrote: the title, then the time.
    writeText(root.path() / "old", " " + title + "  " + firstLine.substr(1) + written.substr(written.find('\n')));
    const Run old = runChannel(root, "c", "YRM", "", {{root.path() / "old", "result"}}, title);
    ASSERT_EQ(old.program.exitCode, 0) << old.program.output << old.log();
    EXPECT_NE(old.log().find(cells), std::string::npos) << old.log();
    EXPECT_EQ(resultRecords(old.file("result.end")), resultRecords(written));
}

}  // namespace
