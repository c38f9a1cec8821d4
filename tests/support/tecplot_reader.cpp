/*
 * Runs a Python script on a Tecplot file and turns the tab-separated lines it prints into a
 * TecplotRead. The whole output is collected first and parsed only when the script ends with exit
 * code 0. A zone line opens a new zone, and the cell type and array lines after it belong to that
 * zone, so the order of the lines matters. Failures to start or run the script are returned as
 * text in the result, with ok left false.
 */
#include "tests/support/tecplot_reader.h"

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace {

// Keeps empty parts: "a", two tabs and "b" give three parts, the middle one empty. Even an empty
// line gives one part, so parts[0] can be read without a check.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    return parts;
}

}  // namespace

TecplotRead readTecplot(const std::filesystem::path& file, bool withMeshio) {
    TecplotRead read;
    const std::string script = std::string(FLOXA3_SOURCE_DIR) + "/tests/support/tecplot_read.py";
    std::string command = "/usr/bin/python3 '" + script + "' '" + file.string() + "'";
    if (withMeshio) command += " --meshio";
    // VTK's logger repeats each message on standard error.
    command += " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        read.failure = "cannot run " + command;
        return read;
    }
    std::string output;
    char buffer[65536];
    // Reads until the script closes its output; closing the pipe earlier could end the script
    // while it is still writing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code; a shell ended by a signal has no exit code
    // and counts as -1.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) {
        // 127 is the shell's code for a command it cannot find.
        read.failure = "the reader failed on " + file.string() + " (exit code " + std::to_string(code) + ")" +
                       (code == 3 || code == 127 ? "; it needs /usr/bin/python3 with the Debian packages "
                                                   "python3-vtk9 and python3-meshio"
                                                 : "") +
                       ":\n" + output.substr(0, 2000);
        return read;
    }
    std::istringstream lines(output);
    // A line with another tag or another number of parts is skipped without an error.
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> parts = splitTabs(line);
        if (parts[0] == "message" && parts.size() == 2) {
            read.messages.push_back(parts[1]);
        } else if (parts[0] == "zone" && parts.size() == 4) {
            TecplotZone zone;
            zone.type = parts[1];
            zone.points = std::stoi(parts[2]);
            zone.cells = std::stoi(parts[3]);
            read.zones.push_back(zone);
        } else if (parts[0] == "celltypes" && parts.size() == 2 && !read.zones.empty()) {
            std::istringstream in(parts[1]);
            for (int t; in >> t;) read.zones.back().cellTypes.push_back(t);
        } else if (parts[0] == "array" && parts.size() == 3 && !read.zones.empty()) {
            TecplotZone& zone = read.zones.back();
            zone.arrayNames.push_back(parts[1]);
            // Creates the entry even when no numbers follow, so an empty array still appears under
            // its name. A name repeated within a zone adds its values to the same list.
            std::vector<double>& values = zone.arrays[parts[1]];
            std::istringstream in(parts[2]);
            for (double v; in >> v;) values.push_back(v);
        } else if (parts[0] == "meshio" && parts.size() == 3) {
            read.meshioPoints = std::stoi(parts[1]);
            read.meshioHexahedra = std::stoi(parts[2]);
        }
    }
    read.ok = true;
    return read;
}
