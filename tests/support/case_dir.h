#pragma once
// A temporary case directory for one test. The test process works inside it
// (every test runs in a process of its own), and it is removed afterwards.
#include <filesystem>
#include <string>
#include <vector>

class CaseDir {
public:
    CaseDir();
    ~CaseDir();
    CaseDir(const CaseDir&) = delete;
    CaseDir& operator=(const CaseDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file of the case (relative to the case directory).
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    std::vector<std::string> lines(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Result of running a program in a directory.
struct ProgramRun {
    int exitCode;        // the low 8 bits, as a shell sees them; -1 when it did not exit
    std::string output;  // standard output and standard error
};
ProgramRun runProgram(const std::string& program, const std::filesystem::path& dir);

// The exit code a shell sees for the C exit code `code` (for example -4 -> 252).
constexpr int shellExitCode(int code) { return code & 0xFF; }
