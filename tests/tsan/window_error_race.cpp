// The race test of an error met inside the parallel loops of a computation
// that the windows started: the engine's run of a case, started as the window
// program starts it, meets an error inside its parallel loops on a team of
// four threads (the channel example without any inflow, whose equations have
// no residual reference, with a parallel solver); then every thread of a team
// meets an equation stop at the same moment, many times over. ThreadSanitizer
// (with Archer for the runtime's barriers) reports any unordered access to
// what the threads keep; the program itself checks that each computation
// ended alone, after its loop, with the error written once.
#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "engine/setup/region_errors.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/equation.h"
#include "engine/state/engine_lock.h"

namespace {

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

int fail(const char* what, const std::string& log) {
    std::printf("%s\n%s\n", what, log.c_str());
    return 1;
}

}  // namespace

// window_error_race CHANNEL WORKDIR
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::filesystem::path example = argv[1], work = argv[2];
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::filesystem::copy_file(example / "koosurf", work / "koosurf");
    std::string control = read(example / "control");
    control = std::regex_replace(control, std::regex("(^|\n)F (237|314) [^\n]*"), "");
    control = std::regex_replace(control, std::regex("(^|\n)K 1 [^\n]*"), "$1K 1 3 3");
    control = std::regex_replace(control, std::regex("(^|\n)F 2 [A-Z]+"), "$1F 206 4\nF 164 27\nF 2 YW");
    std::ofstream(work / "control") << control;
    if (::chdir(work.c_str()) != 0) return 2;

    HaltsWaitForWindows = 1;
    if (startEngine() != 1) return 2;
    if (waitForRunSequence()) return fail("the run of the case did not stop on its error", read("zidido"));
    const std::string log = read("zidido");
    if (count(log, "Error residual not set for equation") != 1) return fail("the error is not written once", log);
    if (count(log, "Note: the initial run stopped on the error above") != 1) return fail("no note", log);
    if (computationRunning()) return fail("the computation's claim was kept", log);

    int passed = 0;
    for (int round = 0; round < 50; ++round) {
        bool ended = false;
        int pastTheLoop = 0;
        std::thread job([&] {
            ended = !runEndingOnlyThisComputation("the test job", [&] {
                int past = 0;
#pragma omp parallel num_threads(4) reduction(+ : past)
                {
                    stopEquationOrKeep("Error in a planted stop of round %d\n", round);
                    past = 1;
                }
                pastTheLoop = past;
                raiseFatalKeptInRegion();
            });
        });
        job.join();
        if (ended && pastTheLoop == 4) ++passed;
    }
    const std::string planted = read("zidido");
    if (passed != 50) return fail("a planted stop did not end its computation after the loop", planted);
    for (int round = 0; round < 50; ++round)
        if (count(planted, "Error in a planted stop of round " + std::to_string(round) + "\n") != 1)
            return fail("a planted stop is not written once", planted);
    std::printf("every error ended its computation alone\n");
    return 0;
}
