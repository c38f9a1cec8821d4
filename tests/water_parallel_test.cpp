// The main water-flow driver with its phases in parallel regions (F 206):
// one chunk computes exactly what the serial driver computes, four chunks
// reach the same converged channel flow, a given chunk count gives the same
// bits run after run, and G 50 keeps phases serial.
//
// Each run happens in a process of its own, the test program started afresh,
// so that every run starts from fresh globals and a fresh OpenMP runtime, and
// hands its fields back through a file. A bare fork() would not do: once an
// earlier test of the same process has started the runtime's thread pool, a
// forked child inherits the pool's state without its threads, and its first
// parallel region waits for them forever.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/pressure_step.h"
#include "engine/solver/parallel/shared_steps.h"
#include "engine/solver/parallel/spin_wait.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"

namespace {

// The fields a run ends with, cell by cell (and face by face for the fluxes).
struct FlowFields {
    bool converged = false;
    int cells = 0;
    std::vector<double> u, v, w, p, k, eps, flux;

    bool sameBits(const FlowFields& o) const {
        auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
        };
        return cells == o.cells && same(u, o.u) && same(v, o.v) && same(w, o.w) && same(p, o.p) && same(k, o.k) &&
               same(eps, o.eps) && same(flux, o.flux);
    }
};

std::vector<double> cellValues(const double* a) { return a ? std::vector<double>(a + 1, a + NoCells + 1) : std::vector<double>(); }

void writeVector(std::ofstream& out, const std::vector<double>& v) {
    const std::size_t n = v.size();
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(n * sizeof(double)));
}

bool readVector(std::ifstream& in, std::vector<double>& v) {
    std::size_t n = 0;
    if (!in.read(reinterpret_cast<char*>(&n), sizeof n) || n > 100000000) return false;
    v.resize(n);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n * sizeof(double))));
}

// The environment variable that makes a started test program run one case
// instead of its tests: "<result file>;<further calls>", the case being the
// one in the current directory.
constexpr const char* RunRequest = "FLOXA3_WATER_PARALLEL_RUN";
// With the run request: "always" or "never" takes the choice between waits
// thread for thread and barriers out of the machine's hands.
constexpr const char* WaitsRequest = "FLOXA3_WATER_PARALLEL_WAITS";
// With the run request: "<parts>;<thread>;<microseconds>" cuts the chunks of
// the shared steps into at most <parts> parts (0: as many as they take) and
// holds thread <thread> back (-1: none) that long at every shared step.
constexpr const char* SharingRequest = "FLOXA3_WATER_PARALLEL_SHARING";

// In the started program: the letters YW on the case in the current
// directory, then `furtherCalls` more calls of the driver (each one more
// outer iteration once converged); the fields go to `result`. The exit code
// of the process.
int runCaseHere(const std::string& result, int furtherCalls) {
    if (const char* waits = std::getenv(WaitsRequest))
        spin_wait::choosePairedWaits(std::strcmp(waits, "always") == 0 ? spin_wait::PairedWaits::Always
                                                                        : spin_wait::PairedWaits::Never);
    if (const char* sharing = std::getenv(SharingRequest)) {
        int parts = 0, thread = -1, microseconds = 0;
        if (std::sscanf(sharing, "%d;%d;%d", &parts, &thread, &microseconds) != 3) return 2;
        shared_steps::testing().partsLimit = parts;
        shared_steps::testing().heldThread = thread;
        shared_steps::testing().heldMicroseconds = microseconds;
    }
    runGridAndWaterFlow();
    std::ifstream log("zidido");
    std::stringstream text;
    text << log.rdbuf();
    const int converged = text.str().find("Solution converged") != std::string::npos ? 1 : 0;
    for (int k = 0; k < furtherCalls; ++k) WaterSolve();
    std::ofstream out(result, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&converged), sizeof converged);
    writeVector(out, cellValues(Cxvel));
    writeVector(out, cellValues(Cyvel));
    writeVector(out, cellValues(Czvel));
    writeVector(out, cellValues(Pres));
    writeVector(out, cellValues(Ckinen));
    writeVector(out, cellValues(Cepsilon));
    writeVector(out, Fflux ? std::vector<double>(Fflux + 1, Fflux + NoSurfaces + 1) : std::vector<double>());
    out.close();
    return out ? 0 : 1;
}

// Takes the run request of a started program before any test runs (the
// environments are set up once the tests are chosen) and ends the process
// with the run's exit code; without the request it does nothing.
class CaseRunInStartedProgram : public testing::Environment {
public:
    void SetUp() override {
        const char* request = std::getenv(RunRequest);
        if (!request) return;
        const std::string text = request;
        const std::size_t split = text.rfind(';');
        const int code = split == std::string::npos
                             ? 2
                             : runCaseHere(text.substr(0, split), std::atoi(text.c_str() + split + 1));
        std::fflush(nullptr);
        _exit(code);
    }
};
testing::Environment* const caseRun = testing::AddGlobalTestEnvironment(new CaseRunInStartedProgram);

// The last lines of a file, for a failure message.
std::string lastLines(const std::filesystem::path& file, std::size_t count) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string tail;
    for (std::size_t k = lines.size() > count ? lines.size() - count : 0; k < lines.size(); ++k)
        tail += lines[k] + "\n";
    return tail;
}

// Runs the channel in a process of its own: this test program started again
// in the case directory with the run request (and without the variables of
// GoogleTest that choose or shard the tests), the letters YW, then
// `furtherCalls` more calls of the driver. `environment`: further variables
// of the run ("NAME=value"), in place of any of the same name.
FlowFields runChannel(const ChannelCase& channel, int furtherCalls,
                      spin_wait::PairedWaits waits = spin_wait::PairedWaits::ByTheWaits,
                      const std::vector<std::string>& environment = {}) {
    FlowFields fields;
    CaseDir dir;
    writeChannelCase(dir, channel);
    const std::filesystem::path result = dir.path() / "fields.bin", output = dir.path() / "run-output";

    auto named = [](const char* variable, const std::string& name) {
        return std::strncmp(variable, name.c_str(), name.size()) == 0 && variable[name.size()] == '=';
    };
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& v : environment) replaced = replaced || named(*e, v.substr(0, v.find('=')));
        if (!replaced && std::strncmp(*e, "GTEST_", 6) != 0 &&
            std::strncmp(*e, RunRequest, std::strlen(RunRequest)) != 0 &&
            std::strncmp(*e, WaitsRequest, std::strlen(WaitsRequest)) != 0 &&
            std::strncmp(*e, SharingRequest, std::strlen(SharingRequest)) != 0)
            variables.emplace_back(*e);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    variables.push_back(std::string(RunRequest) + "=" + result.string() + ";" + std::to_string(furtherCalls));
    if (waits != spin_wait::PairedWaits::ByTheWaits)
        variables.push_back(std::string(WaitsRequest) + "=" + (waits == spin_wait::PairedWaits::Always ? "always" : "never"));
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=WaterParallel.*";
    char* argv[] = {program.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::fflush(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the run with \"" << channel.extra << "\" did not end normally; its last output:\n"
                      << lastLines(output, 20);
        return fields;
    }
    std::ifstream in(result, std::ios::binary);
    int converged = 0;
    in.read(reinterpret_cast<char*>(&converged), sizeof converged);
    fields.converged = converged != 0;
    const bool ok = readVector(in, fields.u) && readVector(in, fields.v) && readVector(in, fields.w) &&
                    readVector(in, fields.p) && readVector(in, fields.k) && readVector(in, fields.eps) &&
                    readVector(in, fields.flux);
    EXPECT_TRUE(ok) << "the results of the run could not be read back";
    fields.cells = static_cast<int>(fields.u.size());
    return fields;
}

// A channel with a few outer iterations only, far from converged, so that
// every difference between the forms still shows. Its 39 columns do not
// divide among 2, 3 or 4 chunks: chunk boundaries cut through columns.
ChannelCase shortChannel(const std::string& extra, int levels = 8) {
    ChannelCase channel;
    channel.columnsI = 13;
    channel.columnsJ = 3;
    channel.levels = levels;
    channel.extra = "K 1 25 25\n" + extra;
    return channel;
}

// The largest difference of two fields relative to `scale`.
double relativeDifference(const std::vector<double>& a, const std::vector<double>& b, double scale) {
    if (a.size() != b.size()) return 1e300;
    double diff = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) diff = std::max(diff, std::fabs(a[i] - b[i]));
    return diff / (scale + 1e-300);
}

double largestMagnitude(const std::vector<double>& a) {
    double m = 0.0;
    for (double x : a) m = std::max(m, std::fabs(x));
    return m;
}

// The pressure less that of the last cell.
std::vector<double> relativePressure(std::vector<double> p) {
    if (p.empty()) return p;
    const double reference = p.back();
    for (double& x : p) x -= reference;
    return p;
}

}  // namespace

// One chunk runs every parallel phase (face fluxes, eddy viscosity,
// momentum, pressure and k-epsilon finishing, flux correction, the chunked
// solver) over the whole range: it must give the serial driver's bits,
// including the pressure-correction options whose terms reach other cells
// and the special-cell damping of the momentum finishing.
TEST(WaterParallel, OneChunkGivesTheSerialBits) {
    struct Option {
        std::string extra;
        int levels;
    };
    // F 184 and F 104 act on cells without a cell above or below: a grid of
    // one layer shows them.
    const std::vector<Option> options = {
        {"", 8},
        {"F 316 5\n", 8},
        {"F 316 4\nF 184 4\nF 104 1\n", 1},
        {"F 555 1\nF 74 1\nF 17 5\n", 8},
        {"F 52 5 0.5 0.5\nF 51 1\n", 8},
    };
    for (const Option& option : options) {
        SCOPED_TRACE(option.extra);
        const FlowFields serial = runChannel(shortChannel("F 206 0\n" + option.extra, option.levels), 0);
        const FlowFields oneChunk = runChannel(shortChannel("F 206 1\n" + option.extra, option.levels), 0);
        ASSERT_GT(serial.cells, 0);
        EXPECT_TRUE(serial.sameBits(oneChunk));
    }
}

// With every G 50 switch set, four chunks run each phase on one thread: the
// serial bits again. The 1st, 3rd and 10th switches take any value above 0.
TEST(WaterParallel, G50SwitchesKeepThePhasesSerial) {
    const FlowFields serial = runChannel(shortChannel("F 206 0\n"), 0);
    ASSERT_GT(serial.cells, 0);
    for (const char* switches : {"G 50 1 1 1 1 1 1 1 1 1 1\n", "G 50 2 1 2 1 1 1 1 1 1 2\n"}) {
        SCOPED_TRACE(switches);
        EXPECT_TRUE(serial.sameBits(runChannel(shortChannel(std::string("F 206 4\n") + switches), 0)));
    }
    // The limited second-order scheme of k and epsilon: its deferred
    // correction runs on the four threads whatever the switches, and keeps
    // the serial bits.
    const char* limited = "K 6 0 0 0 0 14 14\n";
    const FlowFields serialLimited = runChannel(shortChannel(std::string("F 206 0\n") + limited), 0);
    ASSERT_GT(serialLimited.cells, 0);
    EXPECT_FALSE(serialLimited.sameBits(serial));
    EXPECT_TRUE(serialLimited.sameBits(
        runChannel(shortChannel(std::string("F 206 4\nG 50 1 1 1 1 1 1 1 1 1 1\n") + limited), 0)));
    // The k and epsilon assemblies alone on the four threads (the 1st, 6th
    // and 7th switches 0): their cell terms, face coefficients, discharge
    // terms and limited correction run in one region and keep the serial
    // bits, also beside second-order velocities and the relaxed viscosity,
    // whether the cell terms and faces of a chunk wait for the chunks they
    // read or for the whole team.
    const char* kAndEpsilonOnThreads = "F 206 4\nG 50 0 1 1 1 1 0 0 1 1 1\n";
    const char* recipe = "K 6 1 1 1 0 14 14\nF 235 24\n";
    const FlowFields serialRecipe = runChannel(shortChannel(std::string("F 206 0\n") + recipe), 0);
    ASSERT_GT(serialRecipe.cells, 0);
    EXPECT_FALSE(serialRecipe.sameBits(serialLimited));
    for (spin_wait::PairedWaits waits : {spin_wait::PairedWaits::Always, spin_wait::PairedWaits::Never}) {
        SCOPED_TRACE(waits == spin_wait::PairedWaits::Always ? "paired waits always" : "paired waits never");
        EXPECT_TRUE(
            serialLimited.sameBits(runChannel(shortChannel(std::string(kAndEpsilonOnThreads) + limited), 0, waits)));
        EXPECT_TRUE(
            serialRecipe.sameBits(runChannel(shortChannel(std::string(kAndEpsilonOnThreads) + recipe), 0, waits)));
    }
    // Without the switches the chunked solver couples the cells differently
    // before convergence: the test above would not be empty.
    const FlowFields parallel = runChannel(shortChannel("F 206 4\n"), 0);
    EXPECT_FALSE(serial.sameBits(parallel));
}

// A velocity component whose steps all run on the team takes one region for
// its viscosity, fluxes, face coefficients, cell terms, finishing and sweeps
// (V and W keep the second-neighbour coefficients that U formed from the same
// fluxes); the second switch of G 50 keeps the face loop on one thread and so
// the region per step, the third the cell terms and finishing. Each pair must
// give the same bits: the second-order form with the relaxed viscosity (each
// component assembled anew), the same without it (V and W take U's
// coefficients), first order; chunk counts that cut through columns. The one
// region gives them whether its faces and cell terms wait for the chunks
// they read or for the whole team, and whether its finishing and sweeps
// wait at the seams or at barriers.
TEST(WaterParallel, AVelocityComponentInOneRegionKeepsTheBitsOfARegionPerStep) {
    struct Case {
        const char* extra;
        const char* regionPerStep;
    };
    const Case cases[] = {
        {"F 206 4\nK 6 1 1 1 0 14 14\nF 235 24\n", "G 50 0 1 0 0 0 0 0 0 0 0\n"},
        {"F 206 3\nK 6 1 1 1 0 14 14\nF 235 24\n", "G 50 0 1 0 0 0 0 0 0 0 0\n"},
        {"F 206 4\nK 6 1 1 1 0 14 14\n", "G 50 0 0 1 0 0 0 0 0 0 0\n"},
        {"F 206 3\n", "G 50 0 0 1 0 0 0 0 0 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const FlowFields regionPerStep = runChannel(shortChannel(std::string(c.extra) + c.regionPerStep), 0);
        ASSERT_GT(regionPerStep.cells, 0);
        for (spin_wait::PairedWaits waits : {spin_wait::PairedWaits::Always, spin_wait::PairedWaits::Never}) {
            const FlowFields oneRegion = runChannel(shortChannel(c.extra), 0, waits);
            EXPECT_TRUE(oneRegion.sameBits(regionPerStep))
                << "paired waits " << (waits == spin_wait::PairedWaits::Always ? "always" : "never");
        }
    }
}

// The threads share the parts of the chunks of the assembly steps (the
// viscosity, the faces, the cell terms, the sources, the corrections, the
// pressure faces, balances and central coefficients): which thread takes a
// part and how the chunks are cut must not change a bit. The reference is
// one thread running every chunk whole (a team of one, one part per chunk);
// against it the full team, a team smaller than the chunks, and a thread held
// back at every shared step so that the others take over its parts, waiting
// for neighbouring chunks or at barriers. The cases: the relaxed viscosity at
// second order with the limited k and epsilon (each component assembled
// anew, the corrections' cell pass); second order without it (V and W take
// U's coefficients, only their cell terms are formed in the region); first
// order, whose velocity components take a region per step (k, epsilon and
// the pressure still share theirs).
TEST(WaterParallel, SharedStepsKeepTheBitsOfOneThreadWhateverTheTeam) {
    using spin_wait::PairedWaits;
    struct Team {
        const char* name;
        PairedWaits waits;
        std::vector<std::string> environment;
    };
    const std::string held = std::string(SharingRequest) + "=0;1;300";
    const Team teams[] = {
        {"the full team", PairedWaits::Always, {}},
        {"a thread held back, barriers", PairedWaits::Never, {held}},
        {"a thread held back, neighbour waits", PairedWaits::Always, {held}},
        {"two threads, one held back", PairedWaits::Always, {held, "OMP_THREAD_LIMIT=2"}},
        {"three threads, barriers", PairedWaits::Never, {"OMP_THREAD_LIMIT=3"}},
    };
    for (const char* extra : {"F 206 4\nK 6 1 1 1 0 14 14\nF 235 24\n", "F 206 3\nK 6 1 1 1 0 14 14\n", "F 206 4\n"}) {
        SCOPED_TRACE(extra);
        const FlowFields one = runChannel(shortChannel(extra), 0, PairedWaits::ByTheWaits,
                                          {"OMP_THREAD_LIMIT=1", std::string(SharingRequest) + "=1;-1;0"});
        ASSERT_GT(one.cells, 0);
        for (const Team& team : teams) {
            const FlowFields shared = runChannel(shortChannel(extra), 0, team.waits, team.environment);
            EXPECT_TRUE(shared.sameBits(one)) << team.name;
        }
    }
}

// Threads finish in any order, but the results combine in chunk order.
TEST(WaterParallel, AChunkCountGivesTheSameBitsRunAfterRun) {
    for (const char* chunks : {"F 206 4\n", "F 206 3\nF 316 5\nF 184 4\n", "F 206 4\nK 6 0 0 0 0 14 14\n"}) {
        SCOPED_TRACE(chunks);
        const FlowFields first = runChannel(shortChannel(chunks), 0);
        ASSERT_GT(first.cells, 0);
        for (int run = 0; run < 2; ++run) EXPECT_TRUE(first.sameBits(runChannel(shortChannel(chunks), 0)));
    }
}

// Four chunks weaken the coupling of the sweeps, not the solution: once
// converged, and carried on for 800 further outer iterations so that what
// remains of the iteration error lies far below the tolerance, the channel
// flow is the serial one.
TEST(WaterParallel, FourChunksConvergeToTheSerialChannelFlow) {
    ChannelCase channel;  // 20 m x 4 m, 1 m deep, 2 m3/s, k-epsilon
    channel.columnsI = 10;
    channel.columnsJ = 2;
    channel.levels = 10;
    auto converged = [&channel](const char* chunks) {
        ChannelCase c = channel;
        c.extra = std::string(chunks) + "K 1 3000 3000\n";
        return runChannel(c, 800);
    };
    const FlowFields serial = converged("F 206 0\n");
    const FlowFields parallel = converged("F 206 4\n");
    ASSERT_TRUE(serial.converged);
    ASSERT_TRUE(parallel.converged);
    // The velocity components against the speed of the flow, the pressure
    // (whose level is free: the runs converge after different numbers of
    // iterations) as differences from the last cell, the other fields
    // against their own largest value.
    const double speed = largestMagnitude(serial.u);
    const double du = relativeDifference(serial.u, parallel.u, speed),
                 dv = relativeDifference(serial.v, parallel.v, speed),
                 dw = relativeDifference(serial.w, parallel.w, speed),
                 dp = relativeDifference(relativePressure(serial.p), relativePressure(parallel.p),
                                         largestMagnitude(relativePressure(serial.p))),
                 dk = relativeDifference(serial.k, parallel.k, largestMagnitude(serial.k)),
                 de = relativeDifference(serial.eps, parallel.eps, largestMagnitude(serial.eps));
    std::printf("relative differences: u %.3g v %.3g w %.3g p %.3g k %.3g epsilon %.3g\n", du, dv, dw, dp, dk, de);
    EXPECT_LT(du, 1e-6);
    EXPECT_LT(dv, 1e-6);
    EXPECT_LT(dw, 1e-6);
    EXPECT_LT(dp, 1e-6);
    EXPECT_LT(dk, 1e-6);
    EXPECT_LT(de, 1e-6);
}

namespace {

// Runs the continuity record over cells first..last of `defects` (index =
// cell) with F 206 = `chunks`.
struct ContinuityRecord {
    double sum;
    double largest;
    int cell;
};
ContinuityRecord recordOver(std::vector<double>& defects, int first, int last, int chunks) {
    double* const keptSource = Csource;
    const int keptFirst = FirstCell, keptLast = LastCell, keptChunks = F206;
    Csource = defects.data();
    FirstCell = first;
    LastCell = last;
    F206 = chunks;
    recordContinuity();
    const ContinuityRecord r{Cont, DefMax, DefMaxCell};
    Csource = keptSource;
    FirstCell = keptFirst;
    LastCell = keptLast;
    F206 = keptChunks;
    return r;
}

}  // namespace

// The record of the continuity defects: with whole numbers the sum is the
// hand sum, and the largest defect's cell is the first one in cell order
// even where it recurs later or as a negative defect; cells outside the
// range (3..40) do not count. F 206 does not change it.
TEST(ContinuityRecord, SumAndFirstLargestCellForEveryChunkCount) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> set;  // cell, defect; every other cell of 3..40 has 1
        double sum;
        double largest;
        int cell;
    };
    // 38 cells of 1 make 38; each entry replaces a 1.
    const std::vector<Case> cases = {
        {"tie, the first negative", {{12, -9.0}, {29, 9.0}, {38, -9.0}}, 38.0 - 3.0 + (-9.0 + 9.0 - 9.0), 9.0, 12},
        {"largest in the last cell", {{5, 4.0}, {40, -6.0}}, 38.0 - 2.0 + (4.0 - 6.0), 6.0, 40},
        {"largest in the first cell", {{3, 7.0}, {20, 7.0}}, 38.0 - 2.0 + 14.0, 7.0, 3},
    };
    for (const Case& k : cases) {
        std::vector<double> defects(45, 1000.0);
        for (int c = 3; c <= 40; ++c) defects[static_cast<std::size_t>(c)] = 1.0;
        for (const auto& [c, d] : k.set) defects[static_cast<std::size_t>(c)] = d;
        for (int chunks : {0, 1, 4}) {
            SCOPED_TRACE(std::string(k.name) + ", chunks " + std::to_string(chunks));
            const ContinuityRecord r = recordOver(defects, 3, 40, chunks);
            EXPECT_EQ(r.sum, k.sum);
            EXPECT_EQ(r.largest, k.largest);
            EXPECT_EQ(r.cell, k.cell);
        }
    }
    // Every defect 0: no largest cell, the record names cell 1.
    std::vector<double> still(45, 0.0);
    const ContinuityRecord r = recordOver(still, 3, 40, 4);
    EXPECT_EQ(r.sum, 0.0);
    EXPECT_EQ(r.largest, 0.0);
    EXPECT_EQ(r.cell, 1);
}

// Defects that nearly cancel, as those of a conservative balance do: the sum
// is rounding, and it has the bits of the sum in cell order for every chunk
// count (the continuity check and the log read it).
TEST(ContinuityRecord, TheSumOfCancellingDefectsHasTheBitsOfTheCellOrder) {
    std::vector<double> defects(1002, 0.0);
    for (int c = 1; c <= 1000; ++c) defects[static_cast<std::size_t>(c)] = 0.1 * std::sin(0.37 * c) + 1e-3 / c;
    double total = 0.0;
    for (int c = 2; c <= 1000; ++c) total += defects[static_cast<std::size_t>(c)];
    defects[1001] = -total;
    double cellOrder = 0.0;
    for (int c = 2; c <= 1001; ++c) cellOrder += defects[static_cast<std::size_t>(c)];
    for (int chunks : {0, 1, 3, 4, 8}) {
        const double sum = recordOver(defects, 2, 1001, chunks).sum;
        EXPECT_EQ(std::memcmp(&sum, &cellOrder, sizeof sum), 0) << chunks << " chunks: " << sum << " against " << cellOrder;
    }
}

// The record a team carries from chunk to chunk and the thread after it
// finishes: whichever threads' chunks the record reached before the team
// ended (none, the first ones, every one), it has the bits of the record
// in cell order; a thread whose chunks the record has not reached adds
// nothing. Defects that cancel to rounding, the largest magnitude in two
// chunks with both signs.
TEST(ContinuityRecord, ARecordCarriedByPartOfATeamHasTheBitsOfTheCellOrder) {
    std::vector<double> defects(1002, 0.0);
    double rest = 0.0;
    for (int c = 2; c <= 1000; ++c) {
        defects[static_cast<std::size_t>(c)] = 0.1 * std::sin(0.37 * c) + 1e-3 / c;
        rest += defects[static_cast<std::size_t>(c)];
    }
    defects[1001] = -rest;
    defects[300] = -4.0;
    defects[800] = 4.0;
    double cellOrder = 0.0;
    for (int c = 2; c <= 1001; ++c) cellOrder += defects[static_cast<std::size_t>(c)];

    double* const keptSource = Csource;
    const int keptFirst = FirstCell, keptLast = LastCell;
    Csource = defects.data();
    FirstCell = 2;
    LastCell = 1001;
    struct Case {
        const char* name;
        int chunks;
        std::vector<IndexRange> threads;  // each thread's chunks
        int reaching;                     // the first threads that add theirs, in order
    };
    const std::vector<Case> cases = {
        {"no thread reached", 6, {{1, 2}, {3, 4}, {5, 6}}, 0},
        {"the first thread only", 6, {{1, 2}, {3, 4}, {5, 6}}, 1},
        {"all but the last", 7, {{1, 1}, {2, 4}, {5, 5}, {6, 7}}, 3},
        {"every thread", 7, {{1, 1}, {2, 4}, {5, 5}, {6, 7}}, 4},
        {"one thread of every chunk", 5, {{1, 5}}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DefectRelay relay(k.chunks, chunkLength(FirstCell, LastCell, k.chunks));
        // A later thread's chunks before the record has reached them.
        if (k.threads.size() > 1) {
            EXPECT_FALSE(relay.addIfReached(k.threads.back()));
        }
        for (int t = 0; t < k.reaching; ++t) EXPECT_TRUE(relay.addIfReached(k.threads[static_cast<std::size_t>(t)]));
        const DefectRecord r = relay.finish();
        EXPECT_EQ(std::memcmp(&r.sum, &cellOrder, sizeof cellOrder), 0) << r.sum << " against " << cellOrder;
        EXPECT_EQ(r.largest, 4.0);
        EXPECT_EQ(r.cell, 300);
    }
    Csource = keptSource;
    FirstCell = keptFirst;
    LastCell = keptLast;
}
