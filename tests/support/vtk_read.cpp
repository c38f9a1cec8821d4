/*
 * Checks a written VTK file by running a Python script on it, and offers small helpers that pick
 * values, lines and names out of the file's text. The script's exit code decides the result: 0 is
 * a success, and any other code becomes a failure that carries the script's output. The text
 * helpers work on lines already read and report a missing header by an empty result.
 */
#include "tests/support/vtk_read.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

testing::AssertionResult readByVtk(const CaseDir& dir, const std::string& name, const VtkExpect& expect,
                                   std::vector<double>* measures) {
    const std::string script = std::string(FLOXA3_SOURCE_DIR) + "/tests/support/vtk_check.py";
    std::string command = "/usr/bin/python3 '" + script + "' '" + (dir.path() / name).string() + "'";
    // A negative count leaves the check out, while 0 is passed on as a real expectation.
    if (expect.points >= 0) command += " --points " + std::to_string(expect.points);
    if (expect.cells >= 0) command += " --cells " + std::to_string(expect.cells);
    for (const std::string& field : expect.fields) command += " --field '" + field + "'";
    if (expect.hexahedra) command += " --hexahedra";
    if (expect.flatHexahedraOk) command += " --flat-ok";
    if (expect.polygons >= 0) command += " --polygons " + std::to_string(expect.polygons);
    if (measures) command += " --measures";
    // Joins the error output to the standard output, so that the failure text below shows the
    // script's messages too.
    command += " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return testing::AssertionFailure() << "cannot run " << command;
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) {
        if (measures) {
            measures->clear();
            std::istringstream in(output);
            // Goes word by word and picks up the two numbers after each "measure", so other text
            // in the output is passed over.
            for (std::string word; in >> word;)
                if (word == "measure") {
                    int cell = 0;
                    double value = 0;
                    in >> cell >> value;
                    // The cell number is read only to step past it: the values stand in the order
                    // printed. The list is filled only on success; after a failure it keeps its
                    // old contents.
                    measures->push_back(value);
                }
        }
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (code == 3 || code == 127)
        failure << "The VTK reader check needs /usr/bin/python3 with VTK (Debian package python3-vtk9, which "
                   "`make test` installs):\n";
    return failure << name << " was not read cleanly by VTK (exit code " << code << "):\n" << output;
}

// The header must equal the whole line. Numbers may be spread over several lines, and reading
// stops in the middle of a line once `count` is reached: lines "1 2 3" and "4 5 6" with count 4
// give 1, 2, 3, 4. A line without a leading number adds nothing and the search goes on, so text
// that follows can supply later values. The result is shorter than `count` when the lines run out.
std::vector<double> valuesAfter(const std::vector<std::string>& lines, const std::string& header, std::size_t count) {
    auto at = std::find(lines.begin(), lines.end(), header);
    std::vector<double> values;
    if (at == lines.end()) return values;
    ++at;
    // rfind from position 0 tests only the start of the line, so the table's name after the
    // keyword does not matter.
    if (at != lines.end() && at->rfind("LOOKUP_TABLE", 0) == 0) ++at;
    for (; at != lines.end() && values.size() < count; ++at) {
        std::istringstream in(*at);
        for (double v; values.size() < count && in >> v;) values.push_back(v);
    }
    return values;
}

std::vector<std::string> linesAfter(const std::vector<std::string>& lines, const std::string& header,
                                    std::size_t count) {
    auto at = std::find(lines.begin(), lines.end(), header);
    // The distance to the end includes the header itself. With the header third of five lines it
    // is 3: count 2 passes, count 3 gives an empty list.
    if (at == lines.end() || static_cast<std::size_t>(lines.end() - at) <= count) return {};
    return std::vector<std::string>(at + 1, at + 1 + count);
}

std::vector<double> numbersOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> values;
    // Stops at the first word that is not a number, so a line that starts with text gives an empty
    // list.
    for (double v; in >> v;) values.push_back(v);
    return values;
}

std::vector<std::string> scalarFieldNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word, name;
        // Needs a second word on the line; a bare SCALARS is passed over.
        if (in >> word >> name && word == "SCALARS") names.push_back(name);
    }
    return names;
}

std::vector<std::string> writtenFiles(const CaseDir& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != "zidido") files.push_back(entry.path().filename().string());
    // A directory iterator has no specified order; sorting lets the result be compared with a
    // fixed list.
    std::sort(files.begin(), files.end());
    return files;
}
