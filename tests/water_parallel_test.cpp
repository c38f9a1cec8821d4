// The main water-flow driver with its phases in parallel regions (F 206):
// one chunk computes exactly what the serial driver computes, four chunks
// reach the same converged channel flow, a given chunk count gives the same
// bits run after run, and G 50 keeps phases serial.
//
// Each run happens in a child process of its own, so that every run starts
// from fresh globals, and hands its fields back through a file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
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

// Runs the channel in a child process: the letters YW, then `furtherCalls`
// more calls of the driver (each one more outer iteration once converged).
FlowFields runChannel(const ChannelCase& channel, int furtherCalls) {
    const std::filesystem::path result = std::filesystem::temp_directory_path() /
                                         ("water_parallel_" + std::to_string(getpid()) + ".bin");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        int code = 1;
        {
            CaseDir dir;
            writeChannelCase(dir, channel);
            runGridAndWaterFlow();
            const int converged = logHas(dir, "Solution converged") ? 1 : 0;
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
            code = out ? 0 : 1;
        }
        _exit(code);
    }
    FlowFields fields;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the run with \"" << channel.extra << "\" did not end normally";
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
    std::filesystem::remove(result);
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
    // bits, also beside second-order velocities and the relaxed viscosity.
    const char* kAndEpsilonOnThreads = "F 206 4\nG 50 0 1 1 1 1 0 0 1 1 1\n";
    EXPECT_TRUE(serialLimited.sameBits(runChannel(shortChannel(std::string(kAndEpsilonOnThreads) + limited), 0)));
    const char* recipe = "K 6 1 1 1 0 14 14\nF 235 24\n";
    const FlowFields serialRecipe = runChannel(shortChannel(std::string("F 206 0\n") + recipe), 0);
    ASSERT_GT(serialRecipe.cells, 0);
    EXPECT_FALSE(serialRecipe.sameBits(serialLimited));
    EXPECT_TRUE(serialRecipe.sameBits(runChannel(shortChannel(std::string(kAndEpsilonOnThreads) + recipe), 0)));
    // Without the switches the chunked solver couples the cells differently
    // before convergence: the test above would not be empty.
    const FlowFields parallel = runChannel(shortChannel("F 206 4\n"), 0);
    EXPECT_FALSE(serial.sameBits(parallel));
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
