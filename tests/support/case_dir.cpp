/*
 * Gives a test its own temporary directory and makes it the working directory, so that code
 * opening files by bare name finds the case there. The constructor remembers the previous
 * directory, and the destructor goes back to it before deleting the tree. A separate helper runs a
 * program through the shell in a given directory and collects its output.
 */
#include "tests/support/case_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

CaseDir::CaseDir() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "floxa3-case-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary case directory");
    path_ = pattern;
    fs::current_path(path_);
}

CaseDir::~CaseDir() {
    // The error_code overloads keep a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

void CaseDir::write(const std::string& name, const std::string& text) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << text;
}

std::string CaseDir::read(const std::string& name) const {
    // A file that cannot be opened reads as empty text, so `lines` then returns no lines.
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> CaseDir::lines(const std::string& name) const {
    std::vector<std::string> result;
    std::istringstream in(read(name));
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

bool CaseDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

ProgramRun runProgram(const std::string& program, const fs::path& dir) {
    const std::string command = "cd '" + dir.string() + "' && '" + program + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    std::array<char, 4096> buffer;
    // Reads to end of file before pclose, since a program with much output would otherwise block
    // on a full pipe.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}
