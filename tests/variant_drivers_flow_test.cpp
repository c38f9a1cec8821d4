// The driver with separate equation steps (F 328 = 1) and the coupled driver
// (F 170 = 1) on whole cases, against the logarithmic law, the main driver on
// the same case, mass conservation and a lake at rest; and the one- and
// four-chunk runs of the separate steps against the serial one.
//
// The runs that are compared happen in child processes, so that each starts
// from fresh globals, and hand their numbers back through a file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/state/arrays.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "tests/support/sloped_channel.h"
#include "tests/support/still_lake.h"

namespace {

// Runs `work` in a child process and returns the numbers it produced (empty,
// with a failure, when the child did not end normally).
std::vector<double> inChild(const std::function<std::vector<double>()>& work) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("water_solve_new_" + std::to_string(getpid()) + ".bin");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const std::vector<double> numbers = work();
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(numbers.data()),
                  static_cast<std::streamsize>(numbers.size() * sizeof(double)));
        out.close();  // _exit runs no destructor and flushes no stream
        std::fflush(nullptr);
        _exit(out ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child run did not end normally";
        return {};
    }
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<double> numbers(bytes / sizeof(double));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(numbers.data()), static_cast<std::streamsize>(bytes));
    std::filesystem::remove(file);
    return numbers;
}

// What the wide channel run leaves: whether it converged, the largest
// residual, the friction slope from the piezometric drop between x = 75 and
// 155 m, the depth-mean velocity there, |Cont| / inflow, the largest
// deviation of a cross-section's flux from the inflow (relative), the largest
// cell defect / inflow, then the velocity profile (z, u) of the column at
// x = 155 m.
struct WideChannel {
    bool converged = false;
    double residual = 0, slope = 0, mean = 0, cont = 0, sections = 0, cellDefect = 0;
    std::vector<double> z, u;
};

std::vector<double> runWideChannel(const std::string& options, int furtherCalls) {
    CaseDir dir;
    ChannelCase channel = wideRoughChannel(0.01);
    channel.extra += options;
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    std::vector<double> out;
    const bool converged = logHas(dir, "Solution converged");
    for (int k = 0; k < furtherCalls; ++k) F170 > 0 ? watersolve_fast() : F328 == 1 ? watersolve_new() : WaterSolve();
    if (!converged) {
        const std::string log = dir.read("zidido");
        std::printf("not converged with \"%s\"; the log ends:\n%s\n", options.c_str(),
                    log.substr(log.size() > 600 ? log.size() - 600 : 0).c_str());
    }
    out.push_back(converged ? 1.0 : 0.0);
    double residual = 0.0;
    for (int k = 1; k <= 6; ++k) residual = std::max(residual, maxResidual(k));
    out.push_back(residual);
    const double y = 0.25 * channel.width;
    const std::vector<int> upstream = columnNear(75.0, y), profile = columnNear(155.0, y);
    const double drop = meanPressure(upstream) - meanPressure(profile);
    out.push_back(drop / (1000.0 * 9.81 * (Cx[profile[0]] - Cx[upstream[0]])));
    double mean = 0.0;
    for (int c : profile) mean += Cxvel[c] / static_cast<double>(profile.size());
    out.push_back(mean);
    const double inflow = 1000.0 * channel.discharge;
    out.push_back(std::fabs(Cont) / inflow);
    std::vector<double> section(channel.columnsI + 1, 0.0);
    for (int c = 1; c <= NoCells; ++c) {
        const int i = static_cast<int>(Cx[c] / (channel.length / channel.columnsI));
        section[i] += Fflux[Csurfe[c]];
    }
    double deviation = 0.0;
    for (int i = 0; i + 1 < channel.columnsI; ++i) deviation = std::max(deviation, std::fabs(section[i] / inflow - 1.0));
    out.push_back(deviation);
    // The defect of every cell with the fluxes the run ended with.
    computeContinuityDefect();
    double largest = 0.0;
    for (int c = 1; c <= NoCells; ++c) largest = std::max(largest, std::fabs(Csource[c]));
    out.push_back(largest / inflow);
    for (int c : profile) {
        out.push_back(Cz[c] - ChannelBedLevel);
        out.push_back(Cxvel[c]);
    }
    return out;
}

WideChannel wideChannel(const std::string& options, int furtherCalls = 0) {
    const std::vector<double> n = inChild([&] { return runWideChannel(options, furtherCalls); });
    WideChannel w;
    if (n.size() < 7) return w;
    w.converged = n[0] != 0.0;
    w.residual = n[1];
    w.slope = n[2];
    w.mean = n[3];
    w.cont = n[4];
    w.sections = n[5];
    w.cellDefect = n[6];
    for (std::size_t k = 7; k + 1 < n.size(); k += 2) {
        w.z.push_back(n[k]);
        w.u.push_back(n[k + 1]);
    }
    return w;
}

// A closed lake over a sloping bed (6 x 5 columns of 4 cells, upright or
// sheared columns) through `driver` with the pressure-gradient method
// `method`: the fastest velocity, the piezometric spread, the calls run and
// ErrorBreak after 1000 outer iterations.
std::vector<double> lakeAtRest(int (*driver)(), double shear, int method, bool fiveVariables) {
    return inChild([&] {
        CaseDir dir;
        BoxGridShape shape;
        shape.blocks = {BoxBlockShape{6, 5}};
        shape.cellsPerColumn = 4;
        shape.dx = 2.0;
        shape.dy = 1.5;
        shape.water = 3.0;
        shape.bedSlopeX = 0.1;
        shape.bedSlopeY = 0.04;
        shape.shearX = shear;
        BoxGrid grid(shape);
        if (fiveVariables) {
            F170 = 1;
            double bytes = 0.0;
            for (double*** rows : {&FiveVariables, &FiveInvCap, &Csourcem})
                if (!*rows) allocateArray(UnstructuredArray2D<double>(5, MaxCeller), *rows, bytes);
        }
        const StillLake s = runStillLake(method, 1000, driver);
        return std::vector<double>{s.fastest, s.spread, static_cast<double>(s.calls),
                                   static_cast<double>(ErrorBreak.load())};
    });
}

void expectLakeAtRest(int (*driver)(), double shear, int method, bool fiveVariables, bool piezometric) {
    const std::vector<double> n = lakeAtRest(driver, shear, method, fiveVariables);
    ASSERT_EQ(n.size(), 4u);
    std::printf("shear %.1f, F 114 = %d: fastest %.3g m/s, piezometric spread %.3g Pa\n", shear, method, n[0], n[1]);
    EXPECT_EQ(n[2], 1000.0);
    EXPECT_EQ(n[3], 0.0);
    EXPECT_LT(n[0], 1e-5) << "shear " << shear << ", F 114 " << method;
    if (piezometric) {
        EXPECT_LT(n[1], 9.81) << "shear " << shear << ", F 114 " << method;
    }
}

}  // namespace

// The wide rough channel (200 m x 20 m x 1 m, ks 0.01 m, 20 m3/s) through the
// separate steps converges to the main driver's friction slope within 2 %,
// follows the logarithmic law with u* from its own slope, and conserves the
// water cell by cell and section by section.
TEST(WaterSolveNewFlow, WideChannelMatchesTheMainDriverAndTheLogLaw) {
    const WideChannel main = wideChannel("");
    const WideChannel steps = wideChannel("F 328 1\n");
    ASSERT_TRUE(main.converged);
    ASSERT_TRUE(steps.converged);
    EXPECT_LT(steps.residual, 1e-3);
    std::printf("friction slope %.4e (main driver %.4e, %+.2f %%)\n", steps.slope, main.slope,
                100.0 * (steps.slope / main.slope - 1.0));
    EXPECT_NEAR(steps.slope / main.slope, 1.0, 0.02);

    const double h = 1.0, ks = 0.01, ustar = std::sqrt(9.81 * h * steps.slope);
    EXPECT_NEAR(steps.mean / (ustar / 0.4 * std::log(11.0 * h / ks)), 1.0, 0.04);
    for (std::size_t k = 0; k < steps.z.size(); ++k) {
        const double z = steps.z[k], law = std::log(30.0 * z / ks) / 0.4;
        if (z / h < 0.1 || z / h > 0.9) continue;
        EXPECT_NEAR(steps.u[k] / ustar / law, 1.0, 0.05) << "z/h = " << z / h;
    }
    EXPECT_LT(steps.cont, 1e-6);
    EXPECT_LT(steps.sections, 1e-3);
    EXPECT_LT(steps.cellDefect, 1e-6);
}

// A small channel (20 m x 4 m, 10 x 2 columns of 10 cells, 2 m3/s) through
// the separate steps with further outer iterations once converged: U, V, W,
// the pressure less that of the last cell, k and epsilon, and whether it
// converged (last).
static std::vector<double> smallChannel(const std::string& options, int furtherCalls) {
    return inChild([&] {
        CaseDir dir;
        ChannelCase channel;
        channel.columnsI = 10;
        channel.columnsJ = 2;
        channel.levels = 10;
        channel.extra = "F 328 1\nK 1 3000 3000\n" + options;
        writeChannelCase(dir, channel);
        runGridAndWaterFlow();
        const bool converged = logHas(dir, "Solution converged");
        for (int k = 0; k < furtherCalls; ++k) watersolve_new();
        std::vector<double> out;
        for (const double* a : {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon}) out.insert(out.end(), a + 1, a + NoCells + 1);
        for (int c = 1; c <= NoCells; ++c) out.push_back(Pres[c] - Pres[NoCells]);
        out.push_back(converged ? 1.0 : 0.0);
        return out;
    });
}

// F 206 = 1 computes what the serial steps compute, bit for bit; four chunks
// converge to the same channel within 1e-6 of each field's largest value
// (the chunked solver couples its chunks more weakly, so the iterations
// differ on the way; 800 further outer iterations take what remains of the
// iteration error far below that). The options add the F 316 and F 104 terms
// that the chunked pressure finishing must take too.
TEST(WaterSolveNewFlow, ChunkedRunsMatchTheSerialRun) {
    const std::string options = "F 316 5\nF 104 1\n";
    const std::vector<double> serial = smallChannel(options, 800);
    const std::vector<double> one = smallChannel(options + "F 206 1\n", 800);
    const std::vector<double> four = smallChannel(options + "F 206 4\n", 800);
    ASSERT_FALSE(serial.empty());
    ASSERT_EQ(serial.back(), 1.0) << "the serial run converged";
    EXPECT_TRUE(one == serial) << "one chunk gives the serial bits";
    ASSERT_EQ(four.size(), serial.size());
    ASSERT_EQ(four.back(), 1.0) << "the four-chunk run converged";
    const std::size_t cells = (serial.size() - 1) / 6;
    const char* names[] = {"U", "V", "W", "k", "epsilon", "p"};
    for (std::size_t f = 0; f < 6; ++f) {
        // Velocities against the speed of the flow, the others against their
        // own largest value.
        const std::size_t scaleField = f < 3 ? 0 : f;
        double scale = 0.0, diff = 0.0;
        for (std::size_t c = 0; c < cells; ++c) {
            scale = std::max(scale, std::fabs(serial[scaleField * cells + c]));
            diff = std::max(diff, std::fabs(four[f * cells + c] - serial[f * cells + c]));
        }
        std::printf("%s: largest difference %.3g of %.3g\n", names[f], diff, scale);
        EXPECT_LT(diff, 1e-6 * scale) << names[f];
    }
}

// The long sloped channel with the free surface (60 x 5 columns, S 0.001,
// ks 0.05 m, 12 m3/s) reaches the log-law depth in its middle reach, within
// 1 % of the main driver's depth on the same case (0.9156 m).
TEST(WaterSolveNewFlow, SlopedChannelReachesUniformFlow) {
    CaseDir dir;
    const LongChannelRun run = runLongChannel(dir, "F 328 1\n");
    ASSERT_TRUE(run.converged) << dir.read("zidido");
    const SlopedChannel channel;
    const Reach& reach = run.reach;
    std::printf("log-law depth %.4f m, computed %.4f m; surface slope %.6f\n", run.logLawDepth, reach.depth,
                reach.surfaceSlope);
    EXPECT_GT(reach.points, 3);
    EXPECT_NEAR(reach.depth / run.logLawDepth, 1.0, 0.05);
    EXPECT_NEAR(reach.depth / 0.9156, 1.0, 0.01);
    EXPECT_NEAR(reach.surfaceSlope / channel.slope, 1.0, 0.05);
}

// A closed lake over a sloping bed stays at rest through the separate steps:
// upright and sheared columns, pressure-gradient methods F 114 = 0 and 1.
TEST(WaterSolveNewFlow, LakeStaysAtRest) {
    for (const double shear : {0.0, 0.3})
        for (const int method : {0, 1}) expectLakeAtRest(watersolve_new, shear, method, false, true);
}

// The coupled driver on the wide rough channel: its friction slope within 8 %
// of the main driver's, the depth-mean velocity within 8 % of the log law
// with u* from its own slope, and no cell with a defect above 1e-6 of the
// inflow.
TEST(WaterSolveFastFlow, WideChannelMatchesTheMainDriverAndTheLogLaw) {
    const WideChannel main = wideChannel("");
    // Its pressure correction settles more slowly than the main driver's, and
    // its run stops at a residual of 1e-3: each further call is one more
    // coupled step and pressure correction.
    const WideChannel fast = wideChannel("F 170 1\nK 1 12000 12000\n", 2000);
    ASSERT_TRUE(main.converged);
    ASSERT_TRUE(fast.converged);
    std::printf("friction slope %.4e (main driver %.4e, %+.2f %%), largest cell defect / inflow %.3g\n", fast.slope,
                main.slope, 100.0 * (fast.slope / main.slope - 1.0), fast.cellDefect);
    // The coupled step differs from the separate equations on purpose: k and
    // epsilon diffuse with the momentum viscosity, where the separate epsilon
    // equation divides it by 1.3. That alone leaves the friction some 7 %
    // below the main driver's: the main driver with epsilon's viscosity left
    // undivided (and its source factor 1.3 dropped to match) comes within
    // 1 % of this run's slope and log-law ratio. The inflow is the same
    // uniform one in both drivers.
    EXPECT_NEAR(fast.slope / main.slope, 1.0, 0.08);
    const double h = 1.0, ks = 0.01, ustar = std::sqrt(9.81 * h * fast.slope);
    std::printf("depth-mean velocity / log law: %.4f (main driver %.4f)\n",
                fast.mean / (ustar / 0.4 * std::log(11.0 * h / ks)),
                main.mean / (std::sqrt(9.81 * h * main.slope) / 0.4 * std::log(11.0 * h / ks)));
    EXPECT_NEAR(fast.mean / (ustar / 0.4 * std::log(11.0 * h / ks)), 1.0, 0.08);
    EXPECT_LT(fast.cellDefect, 1e-6);
}

// The coupled driver with the free surface after every outer iteration on the
// long sloped channel: the log-law depth within 5 %, the main driver's depth
// on the same case (0.9156 m) within 2 %.
TEST(WaterSolveFastFlow, SlopedChannelReachesUniformFlow) {
    CaseDir dir;
    const LongChannelRun run = runLongChannel(dir, "F 170 1\n");
    ASSERT_TRUE(run.converged) << dir.read("zidido");
    const Reach& reach = run.reach;
    std::printf("log-law depth %.4f m, computed %.4f m; surface slope %.6f\n", run.logLawDepth, reach.depth,
                reach.surfaceSlope);
    EXPECT_GT(reach.points, 3);
    EXPECT_NEAR(reach.depth / run.logLawDepth, 1.0, 0.05);
    EXPECT_NEAR(reach.depth / 0.9156, 1.0, 0.02);
}

// The lake stays at rest through the coupled driver (F 114 = 0). Its pressure
// carries no weight of the water (the coupled momentum rows have no
// gravity), so only the velocities are compared.
TEST(WaterSolveFastFlow, LakeStaysAtRest) {
    for (const double shear : {0.0, 0.3}) expectLakeAtRest(watersolve_fast, shear, 0, true, false);
}
