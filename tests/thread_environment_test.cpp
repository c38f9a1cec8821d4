// The programs bound the OpenMP runtime's spin before it starts, unless the
// user chose the waiting themselves.
#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "apps/thread_environment.h"
#include "engine/platform/thread_start.h"
#include "engine/setup/control_reader.h"
#include "engine/state/control_f.h"
#include "tests/support/case_dir.h"

namespace {

TEST(ThreadEnvironment, AddsTheBoundedSpinOnlyWhereTheUserChoseNothing) {
    using Environment = std::map<std::string, std::string>;
    struct Case {
        Environment environment;
        bool addsSpin;
    } cases[] = {
        {{}, true},
        {{{"OMP_NUM_THREADS", "4"}, {"OMP_PROC_BIND", "close"}}, true},  // other settings leave the waiting open
        {{{"OMP_WAIT_POLICY", "active"}}, false},
        {{{"OMP_WAIT_POLICY", ""}}, false},  // set, though empty: the user's
        {{{"GOMP_SPINCOUNT", "infinity"}}, false},
        {{{ThreadSettingsMarker, "GOMP_SPINCOUNT"}}, false},  // the second start adds nothing
    };
    for (const Case& c : cases) {
        const std::vector<EnvironmentSetting> add = threadSettingsToAdd([&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        });
        std::string names;
        for (const auto& [name, value] : c.environment) names += name + "=" + value + " ";
        if (!c.addsSpin) {
            EXPECT_TRUE(add.empty()) << names;
            continue;
        }
        ASSERT_EQ(add.size(), 1u) << names;
        EXPECT_EQ(add[0].name, "GOMP_SPINCOUNT");
        EXPECT_EQ(add[0].value, BoundedSpinCount);
    }
}

// The longer spin only on a machine known to be idle; a busy machine, or one
// whose load cannot be read, keeps the bound.
TEST(ThreadEnvironment, SpinsLongerOnlyOnAnIdleMachine) {
    const struct {
        double loadAverage;
        const char* spin;
    } cases[] = {{0.0, IdleSpinCount}, {0.99, IdleSpinCount}, {1.0, BoundedSpinCount},
                 {7.5, BoundedSpinCount}, {-1.0, BoundedSpinCount}};
    for (const auto& c : cases) {
        const std::vector<EnvironmentSetting> add = threadSettingsToAdd([](const char*) { return nullptr; }, c.loadAverage);
        ASSERT_EQ(add.size(), 1u) << c.loadAverage;
        EXPECT_STREQ(add[0].value.c_str(), c.spin) << c.loadAverage;
    }
    // A user's own choice stays, on an idle machine too.
    EXPECT_TRUE(threadSettingsToAdd([](const char* name) { return std::string(name) == "GOMP_SPINCOUNT" ? "7" : nullptr; },
                                    0.0)
                    .empty());
}

std::string runWithEnvironment(const std::string& environment, const std::string& program, const char* dir = "/") {
    const std::string command = std::string("cd '") + dir + "' && env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT -u " +
                                ThreadSettingsMarker + " " + environment + " '" + program + "' 'a b' c 2>&1; echo exit $?";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string output;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    pclose(pipe);
    return output;
}

// The program starts again once, with the same arguments and exit code, and
// its runtime sees the setting; a user's own setting is left alone.
TEST(ThreadEnvironment, ProgramStartsAgainOnceWithTheSetting) {
    struct Case {
        const char* environment;
        std::string expected;
    } cases[] = {
        {"", std::string("GOMP_SPINCOUNT=") + BoundedSpinCount + " marker=GOMP_SPINCOUNT args=a b,c\nexit 3\n"},
        {"GOMP_SPINCOUNT=5", "GOMP_SPINCOUNT=5 marker=(none) args=a b,c\nexit 3\n"},
        {"OMP_WAIT_POLICY=passive", "GOMP_SPINCOUNT=(none) marker=(none) args=a b,c\nexit 3\n"},
    };
    for (const Case& c : cases) {
        // The spin count the restart adds depends on the machine's load at
        // that moment: either of the two is the setting.
        std::string output = runWithEnvironment(c.environment, FLOXA3_THREAD_PROBE_PATH);
        const std::string idle = std::string("GOMP_SPINCOUNT=") + IdleSpinCount + " ";
        if (output.rfind(idle, 0) == 0) output.replace(0, idle.size(), std::string("GOMP_SPINCOUNT=") + BoundedSpinCount + " ");
        EXPECT_EQ(output, c.expected) << c.environment;
    }
}

// The batch program started again runs the case as before: the engine's exit
// codes reach the shell unchanged.
TEST(ThreadEnvironment, BatchProgramKeepsItsExitCodes) {
    struct Case {
        const char* control;
        int exitCode;
    } cases[] = {{"F 2 TX\n", 0}, {"F 20 0\n", 1}};
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.control);
        const std::string output = runWithEnvironment("", FLOXA3_BATCH_PATH, dir.path().c_str());
        EXPECT_NE(output.find("exit " + std::to_string(shellExitCode(c.exitCode)) + "\n"), std::string::npos)
            << c.control << output;
    }
}

std::atomic<int> seenTeam{-1}, seenDynamic{-1};

void recordThreadSettings(void*) {
    seenDynamic = omp_get_dynamic();
    seenTeam = omp_get_max_threads();
}

// The runtime keeps the team settings per thread: a computation thread the
// window program starts after the case was read (letter W or S from the
// menu) teams up as the case's F 206 asks, not as the runtime's start-up
// settings or those of the thread that started it say.
TEST(ThreadEnvironment, ComputationThreadsTakeTheCaseThreadCount) {
    const struct {
        int f206, team;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}};
    for (const auto& c : cases) {
        F206 = c.f206;
        omp_set_num_threads(7);
        omp_set_dynamic(1);
        seenTeam = -1;
        ASSERT_TRUE(startDetachedThread(recordThreadSettings));
        for (int wait = 0; wait < 1000 && seenTeam.load() < 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(seenTeam.load(), c.team) << "F 206 " << c.f206;
        EXPECT_EQ(seenDynamic.load(), 0) << "F 206 " << c.f206;
    }
    F206 = 0;
    restoreStartThreadSettings();
}

}  // namespace
