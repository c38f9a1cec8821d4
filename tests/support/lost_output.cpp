/*
 * Checks the traces a failed write leaves behind, and runs a program through the shell with its
 * two output streams kept apart. The first helper brackets the write with resets of the
 * lost-output count; the second sends standard error through a temporary file, because popen's
 * pipe carries standard output alone.
 */
#include "tests/support/lost_output.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/setup/checked_file.h"

namespace fs = std::filesystem;

testing::AssertionResult reportedAsLost(const CaseDir& dir, const std::string& name,
                                        const std::function<void()>& write) {
    resetLostOutput();
    testing::internal::CaptureStderr();
    write();
    const std::string errors = testing::internal::GetCapturedStderr();
    // Read before the reset below wipes the count.
    const int lost = lostOutputCount();
    resetLostOutput();
    const std::string line = "Error writing the file '" + name + "'";
    // A missing log counts as an empty one, so the check below reports it as lacking the line.
    const std::string log = dir.exists("zidido") ? dir.read("zidido") : "";
    if (log.find(line) == std::string::npos)
        return testing::AssertionFailure() << "zidido does not say \"" << line << "\":\n" << log;
    if (errors.find("'" + name + "'") == std::string::npos)
        return testing::AssertionFailure() << "standard error does not name '" << name << "':\n" << errors;
    if (lost == 0) return testing::AssertionFailure() << "'" << name << "' was not counted as lost output";
    return testing::AssertionSuccess();
}

SeparateProgramRun runProgramApart(const std::string& program, const fs::path& dir) {
    std::string errorsName = (fs::temp_directory_path() / "floxa3-stderr-XXXXXX").string();
    // mkstemp fills in the XXXXXX in place and creates the file, so the shell below reopens a name
    // already taken.
    const int fd = mkstemp(errorsName.data());
    if (fd < 0) return {-1, "", ""};
    close(fd);
    const std::string command = "cd '" + dir.string() + "' && '" + program + "' 2>'" + errorsName + "'";
    SeparateProgramRun run{-1, "", ""};
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            run.output.append(buffer.data(), n);
        const int status = pclose(pipe);
        // A shell ended by a signal has no exit code and leaves -1.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream in(errorsName, std::ios::binary);
    std::ostringstream errors;
    errors << in.rdbuf();
    run.errors = errors.str();
    std::error_code ec;
    fs::remove(errorsName, ec);
    return run;
}
