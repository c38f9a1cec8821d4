// What the control reader does after its first pass and after the arrays:
// F 50 by F 400, the geodata level scan, the thread team, the "fracres"
// probe, the checks of data sets that exclude each other, the size
// distribution, the G 13 regions, the default grid, F 370, F 236 and the
// time-output requests; and the order of these steps in the log.
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/run_state.h"
#include "engine/state/timeo_requests.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

// A further case in the same test: the arrays of the one before go, since
// the reader makes them only once.
void readCase(const CaseDir& dir, const std::string& text) {
    resetEngineState();
    readControl(dir, text);
}

void expectError(const ControlError& c) {
    CaseDir dir;
    dir.write("control", c.control);
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(c.code)), "") << c.control;
    EXPECT_TRUE(logEndsWith(dir, c.message)) << c.control << "\nlog:\n" << dir.read("zidido");
}

// Each combination that excludes another ends the run on a minimal file with
// its message: an input error (1) before the arrays are made, -1 after.
TEST(ControlChecks, CombinationsThatExcludeEachOtherEndTheRun) {
    const ControlError cases[] = {
        {"F 493 5\n", 1, "Error in control file: F 493 5 is only used with F 488 > 0\n\n"},
        {"G 1 10 10 5 2\nF 37 1\n", 1,
         "For sediment computations (F 37) it is necessary to specify N data sets\n"
         "in the control file, or use a 'fracres' file with an 'O' in the F 2 data set\n"},
        {"F 168 1\nF 36 15\n", 1,
         "Error in control file: F 168 does not work with F 36 13 to 19 unless F 357 is -1;\n"
         "use F 168 0 with these surface algorithms\n\n"},
        // The message names the data set that was tested.
        {"F 419 1\nF 328 1\n", 1, "Error in control file: F 419 data set only works with F 206 = 0 and F 328 = 0\n\n"},
        {"F 373 1\n", 1, "Error in control file: F 373 data set will only work with F 206 > 0 and F 328 = 0\n\n"},
        // Computations that would compute nothing, or divide by a time step of 0.
        {"K 1 0 5000\n", 1,
         "Error for K 1 in control: 0 outer iterations (time steps of a sediment run) compute nothing; give at "
         "least 1\n\n"},
        {"F 68 2\nF 2 YW\n", 1,
         "Error for F 68 in control: no water-flow computation exists for F 68 2 under letter W;\n"
         "use F 68 0, 1 or 3 (F 68 2 and 4 serve a sediment run)\n\n"},
        {"F 68 5\nF 2 YS\n", 1,
         "Error for F 68 in control: no water-flow computation exists for F 68 5 in a sediment run;\n"
         "use F 68 0 to 4\n\n"},
        {"F 68 2\nF 2 YS\n", 1,
         "Error for F 68 in control: F 68 2 keeps a restart's flow through the sediment run, and the\n"
         "letters of F 2 read none (letter R or B); without it every step would see a flow at rest\n\n"},
        {"F 68 4\nF 2 BS\n", 1,
         "Error for F 68 in control: a sediment run with F 68 4 cannot go on from \"alldata\" (letter B):\n"
         "its first step does not continue the whole run's depth-averaged flow; run the steps in one run, or restart with F 68 0\n\n"},
        {"F 311 1\nF 2 YWM\n", 1,
         "Error for F 311 in control: its depth-averaged block serves the shallow-water letter L only;\n"
         "leave F 311 out for a water flow (W) or sediment run (S)\n\n"},
        {"F 419 2\n", 1, "Error in control file: F 419 2 needs a time step (F 17): its storage term divides by it\n\n"},
        {"F 296 3\n", 1, "Error in control file: F 296 3 needs a time step (F 17): its storage term divides by it\n\n"},
        {"F 308 2\nF 209 1\nF 2 YW\n", 1,
         "Error for F 308 in control: the water flow (letter W) of a partitioned (MPI) run cannot be\n"
         "computed by this program; leave F 308 out, or use it to write the partitions (letter A)\n\n"},
        {"F 308 2\nF 2 YA\n", 1,
         "Error in control file: the F 209 data set has to be used when generating mpi grids (F 308 2)\n\n"},
        {"F 206 1\nF 328 1\nF 373 1\n", 1,
         "Error in control file: F 373 data set will only work with F 206 > 0 and F 328 = 0\n\n"},
        {"F 202 1 0.5\nF 174 1\n", 1,
         "Error in control file: F 202 and (F 174 1st integer != 0) must not be used together\n\n"},
        // Dredging without room for an operation would have no tables.
        {"F 386 1 0\n", 1,
         "Error in control file: F 386 1 needs room for at least one dredging or feeding operation (2nd. value of "
         "F 386 is 0)\n\n"},
        // The bed-slope transport with own rows per size has no second-order assembly.
        {"F 78 5 0.6\nF 63 1\n", 1,
         "Error in control file: F 78 5 (bed-slope transport of suspended sediment) cannot be used with F 63 1 "
         "(second-order concentration scheme)\n\n"},
        {"F 63 1\nF 78 9 0.6\n", 1,
         "Error in control file: F 78 9 (bed-slope transport of suspended sediment) cannot be used with F 63 1 "
         "(second-order concentration scheme)\n\n"},
        {"F 271 1\n", 1, "Error in control file: F 271 1 needs a time step (F 17): its storage term divides by it\n\n"},
        {"F 271 2\n", 1, "Error in control file: F 271 2 needs a time step (F 17): its storage term divides by it\n\n"},
        // Wall-law codes without a law, and the value F 120 puts in F 15.
        {"F 15 3\n", 1,
         "Error for F 15 in control: F 15 3 is no wall law, and the bed and the walls would have no friction;\n"
         "use 0 (rough, F 16), 5 (smooth), 8 or 9 (transitional), 11 or 19\n\n"},
        {"F 15 20\n", 1,
         "Error for F 15 in control: F 15 20 is no wall law, and the bed and the walls would have no friction;\n"
         "use 0 (rough, F 16), 5 (smooth), 8 or 9 (transitional), 11 or 19\n\n"},
        // Relaxation factors of 2 or more, whichever equation.
        {"K 3 5 5 5 5 5 5\n", 1,
         "Error for K 3 in control: value 1 is 5; a relaxation factor of 2 or more cannot converge.\n"
         "Give factors above 0 and below 2 (0.2 to 0.9 are usual; the default is 0.8 0.8 0.8 0.2 0.5 0.5)\n\n"},
        {"K 3 0.8 0.8 0.8 2 0.5 0.5\n", 1,
         "Error for K 3 in control: value 4 is 2; a relaxation factor of 2 or more cannot converge.\n"
         "Give factors above 0 and below 2 (0.2 to 0.9 are usual; the default is 0.8 0.8 0.8 0.2 0.5 0.5)\n\n"},
        // The levels of the multilevel flow are steady solves.
        {"F 152 2\nF 17 0.5\n", 1,
         "Error in control file: the multilevel water flow (F 152) computes a steady flow and cannot be used with a "
         "time step (F 17)\n\n"},
        {"F 33 0.1 3\nF 152 1\n", 1,
         "Error in control file: the multilevel water flow (F 152) computes a steady flow and cannot be used with a "
         "time step (F 17)\n\n"},
        // The pressure step of F 171 1 divides by the time term.
        {"F 171 1\n", 1,
         "Error in control file: F 171 1 needs a time step (F 17): without it the momentum coefficient it divides "
         "by is 0 away from the walls\n\n"},
        // The coupled driver's five-variable solver runs only with F 170 = 1,
        // F 206 = 0, F 164 at most 20 and the 9th value of G 50 not 1.
        {"F 170 2\n", 1,
         "Error for F 170 in control: the coupled solver of U, V, W, k and epsilon is F 170 = 1; no other value "
         "selects a computation\n\n"},
        {"F 170 1\nF 206 2\n", 1, "Error for F 170 in control: the coupled solver runs on one thread: F 206 must be 0\n\n"},
        {"F 170 1\nF 164 21\n", 1,
         "Error for F 170 in control: the coupled solver cannot be combined with the parallel solvers of F 164 above "
         "20\n\n"},
        {"F 170 1\nG 50 0 0 0 0 0 0 0 0 1 0\n", 1,
         "Error for F 170 in control: the coupled solver cannot be combined with the 9th value of G 50 set to 1\n\n"},
        // After the arrays.
        {"F 37 1\nF 64 0\n", -1,
         "Error in control file: When the F 37 data set is used, the F 64 data set must also be given\n"
         "Often F 64 11 is used in combination with F 37\n"},
        {"F 37 3\n", -1, "Error: Use F 255 5 data set with F 37 3\n"},
        {"F 202 1 0.5\nF 524 1 6\n", -1,
         "Error: Both F 524 and F 202 are used in the control file. Only one can be used\n\n"},
    };
    for (const ControlError& c : cases) expectError(c);
}

// The combinations the checks allow: the limits of each condition.
TEST(ControlChecks, AllowedCombinationsReadOn) {
    const char* const cases[] = {
        "F 493 5\nF 488 1\n",
        "G 1 10 10 5 1\nF 37 1\n",
        "G 1 10 10 5 2\nF 37 1\nN 0 1 0.5\nN 0 2 0.5\n",
        "F 168 1\nF 36 15\nF 357 -1 5\n",
        "F 168 1\nF 36 20\n",
        "F 296 1\nF 419 1\nF 104 1\nF 316 1\nF 17 0.5\n",
        // The parallel pressure-correction finishing has these terms too.
        "F 206 1\nF 296 1\nF 419 1\nF 104 1\nF 316 1\nF 17 0.5\n",
        // The storage terms with a time step, drivers for their letters.
        "F 296 3\nF 419 3\nF 17 0.5\n",
        "F 68 2\nF 2 RS\n",
        "F 68 4\nF 2 YS\n",
        "F 311 1\nF 2 YLM\n",
        "F 308 3\nF 209 2\nF 2 YA\n",
        "K 1 1 1\nF 2 YW\n",
        "F 206 1\nF 373 1\n",
        "F 202 1 0.5\n",
        "F 37 3\nF 255 5\n",
        "F 78 5 0.6\nF 63 2\n",
        "F 171 1\nF 17 0.5\n",
        "F 78 4 0.6\nF 63 1\n",
        "F 78 10 0.6\nF 63 1\n",
        "F 152 4\nF 17 1e-9\n",
        "F 17 0.5\nF 152 0\n",
        "F 170 1\nF 164 20\n",
        // F 328 = 1 takes the driver with separate steps, whatever F 170 says.
        "F 170 2\nF 328 1\nF 206 2\n",
        // Each wall law; the largest relaxation below 2; F 271 with a time
        // step, and its values that store nothing.
        "F 15 5\n", "F 15 8\n", "F 15 9\n", "F 15 11\n", "F 15 19\n",
        "K 3 1.99 1.99 1.99 1.99 1.99 1.99\n",
        "F 271 1\nF 17 0.5\n", "F 271 3\n",
    };
    for (const char* c : cases) {
        CaseDir dir;
        readCase(dir, c);
        EXPECT_EQ(dir.read("zidido").find("rror"), std::string::npos) << c;
    }
}

// Warnings and notes are logged and the reading goes on.
TEST(ControlChecks, WarningsGoOn) {
    const struct {
        const char* control;
        const char* text;
    } cases[] = {
        {"F 488 1\n", "Warning!! F 488 has only been tested with F 493 5.\n\n"},
        {"F 36 9\n", "Using F 36 9 in the control file should only be done in combination with F 323 1\n\n"},
        {"F 255 5\nF 205 1 1\n",
         "Warning: possible problem in control file: combination of the F 255 data with one of the F 144, F 205 or "
         "F 266 data sets"},
        {"F 14 0.5\n", "Warning: using artificial viscosity of 5.000000e-01\n"},
        {"F 23 0.5\n", "Using accellertated deposition routine\n"},
        {"F 17 10\nF 50 1\n", "Warning: the F 50 scalars are computed time-dependently without F 62 1"},
    };
    for (const auto& c : cases) {
        CaseDir dir;
        readCase(dir, c.control);
        EXPECT_NE(dir.read("zidido").find(c.text), std::string::npos) << c.control;
    }
    {
        // With F 62 1, or without a time step, the scalars need no warning.
        for (const char* control : {"F 17 10\nF 50 1\nF 62 1\n", "F 50 1\n"}) {
            CaseDir dir;
            readCase(dir, control);
            EXPECT_EQ(dir.read("zidido").find("F 62 1"), std::string::npos) << control;
        }
    }
    // Without a line end, what follows stands on the same line.
    CaseDir dir;
    readCase(dir, "F 255 5\nF 144 1 0\nF 14 0.5\n");
    EXPECT_TRUE(logHas(dir,
                       "Warning: possible problem in control file: combination of the F 255 data with one of the "
                       "F 144, F 205 or F 266 data setsWarning: using artificial viscosity of 5.000000e-01"));
}

// The default side-wall epsilon makes the slope follow the level count:
// a flow with it says which setting keeps the slope; the other settings of
// the side walls' epsilon, other models and walls without the wall laws
// say nothing.
TEST(ControlChecks, TheDefaultSideWallEpsilonSaysWhichSettingKeepsTheSlope) {
    const std::string note =
        "Note: F 409 0 takes half a column's width as the side walls' distance in epsilon, so the surface slope "
        "follows the level count\n(the example channel: 0.000572 on 2 levels, 0.000672 on 10, 0.000728 on 20); for "
        "a river reach use F 409 2 0.001 (docs/control.md, F 409)\n\n";
    const struct {
        const char* control;
        bool noted;
    } cases[] = {
        {"F 2 YW\n", true},          {"F 2 YW\nF 15 11\n", true},  {"F 2 YW\nF 70 4\n", true},
        {"F 2 YW\nF 409 2 0.001\n", false}, {"F 2 YW\nF 409 1 0.01\n", false}, {"F 2 YW\nF 24 1\n", false},
        {"F 2 YW\nF 15 19\n", false}, {"F 2 YW\nF 70 2\n", false},  {"F 2 Y\n", false},
    };
    for (const auto& c : cases) {
        CaseDir dir;
        readCase(dir, c.control);
        EXPECT_EQ(dir.read("zidido").find(note) != std::string::npos, c.noted) << c.control << dir.read("zidido");
    }
}

// The layering hung from the surface in a steady run says that k and
// epsilon relaxed by more than a half did not converge in a trapezoid and
// behind a bar; relaxed by 0.5, with a time step or another layering it
// says nothing.
TEST(ControlChecks, TheLayeringFromTheSurfaceSaysWhichRelaxationConverges) {
    const struct {
        const char* control;
        bool noted;
    } cases[] = {
        {"F 2 YW\nF 64 6\nK 3 0.9 0.9 0.9 0.5 0.8 0.8\n", true},
        {"F 2 YW\nF 64 6\nK 3 0.9 0.9 0.9 0.5 0.5 0.8\n", true},
        {"F 2 YW\nF 64 6\nK 3 0.9 0.9 0.9 0.5 0.5 0.5\n", false},
        {"F 2 YW\nF 64 6\n", false},
        {"F 2 YW\nF 64 6\nK 3 0.9 0.9 0.9 0.5 0.8 0.8\nF 17 1\n", false},
        {"F 2 YW\nF 64 11\nK 3 0.9 0.9 0.9 0.5 0.8 0.8\n", false},
    };
    for (const auto& c : cases) {
        CaseDir dir;
        readCase(dir, c.control);
        EXPECT_EQ(dir.read("zidido").find("Note: F 64 6 with k and epsilon relaxed by more than 0.5") != std::string::npos,
                  c.noted)
            << c.control << dir.read("zidido");
    }
    CaseDir dir;
    readCase(dir, "F 2 YW\nF 64 6\nK 3 0.9 0.9 0.9 0.5 0.8 0.8\n");
    EXPECT_NE(dir.read("zidido").find("Note: F 64 6 with k and epsilon relaxed by more than 0.5 (K 3 values 5 and 6: "
                                      "0.8, 0.8) diverged in a trapezoid whose banks stand dry\nand cycled behind a dry "
                                      "bar; 0.5 converged both (docs/flow.md)\n\n"),
              std::string::npos);
}

TEST(ControlChecks, TheSizeFractionsMustAddUpToOne) {
    const ControlError cases[] = {
        {"G 1 10 10 5 3\nN 0 1 0.3\nN 0 2 0.3\nN 0 3 0.3\n", -4,
         "Error, N - data sets : Sum of fractions = 9.000000e-01\nNumber of N data sets read: 3\n\n"},
        // No sediment size: nothing adds up to one.
        {"G 1 10 10 5 0\n", -4, "Error, N - data sets : Sum of fractions = 0.000000e+00\nNumber of N data sets read: 0\n\n"},
        {"G 1 10 10 5 2\nN 0 1 0.5\nN 0 2 0.5002\n", -4,
         "Error, N - data sets : Sum of fractions = 1.000200e+00\nNumber of N data sets read: 2\n\n"},
    };
    for (const ControlError& c : cases) expectError(c);
    CaseDir dir;
    readCase(dir, "G 1 10 10 5 2\nN 0 1 0.5\nN 0 2 0.50009\n");
    EXPECT_EQ(NoNDataSets, 2);
}

// Without N data sets a sediment case may take its distribution from
// "fracres", or from "fracres.mpi<n>" with F 308.
TEST(ControlChecks, AFracresFileStandsInForTheNDataSets) {
    {
        CaseDir dir;
        dir.write("fracres", "");
        readCase(dir, "G 1 10 10 5 2\nF 37 1\n");
        EXPECT_EQ(NoNDataSets, -1);
    }
    {
        CaseDir dir;
        dir.write("fracres.mpi3", "");
        readCase(dir, "F 308 3\nG 1 10 10 5 2\nF 37 1\n");
        EXPECT_EQ(NoNDataSets, -1);
    }
    // With F 308 only the numbered file counts.
    expectError({"F 308 3\nG 1 10 10 5 2\nF 37 1\n", 1,
                 "in the control file, or use a 'fracres' file with an 'O' in the F 2 data set\n"});
    // N data sets read: the file is not looked at.
    CaseDir dir;
    dir.write("fracres", "");
    readCase(dir, "N 0 1 1\n");
    EXPECT_EQ(NoNDataSets, 1);
}

TEST(ControlChecks, F400RaisesF50AboveTheSizes) {
    const struct {
        const char* control;
        int f50;
    } cases[] = {
        {"G 1 10 10 5 4\nF 50 2\nF 400 1\n", 5},
        {"G 1 10 10 5 4\nF 50 8\nF 400 1\n", 8},
        {"G 1 10 10 5 4\nF 50 2\n", 2},
        {"G 1 10 10 5 20\nF 400 1\n", 21},
    };
    for (const auto& c : cases) {
        CaseDir dir;
        readCase(dir, c.control);
        EXPECT_EQ(F50, c.f50) << c.control;
    }
}

// Without W 1 the water level and the first eleven levels come from the span
// of the "geodata" bed levels.
TEST(ControlChecks, GeodataGivesLevelsWithoutW1) {
    const std::string points = "E 0 0 110\nE 5 1 100\nE 3 4 120\nE 1 1 105\n";
    {
        CaseDir dir;
        dir.write("geodata", points);
        readCase(dir, "G 1 10 10 11 1\n");
        EXPECT_DOUBLE_EQ(W1_3, 121.0);
        for (int k = 1; k <= 11; ++k) EXPECT_DOUBLE_EQ(G3[k], 100.0 + 2 * (k - 1)) << k;
    }
    {
        // A line that is not a point ends the scan.
        CaseDir dir;
        dir.write("geodata", "E 0 0 110\nE 5 1 100\nX\nE 3 4 500\n");
        readCase(dir, "G 1 10 10 11 1\n");
        EXPECT_DOUBLE_EQ(W1_3, 111.0);
        EXPECT_DOUBLE_EQ(G3[11], 110.0);
    }
    const struct {
        const char* control;
        const char* geodata;
    } untouched[] = {
        {"W 1 50 1 3\n", points.c_str()},  // W 1 given
        {"F 20 3\n", "no points\n"},        // no E line: the levels stay
    };
    for (const auto& c : untouched) {
        CaseDir dir;
        dir.write("geodata", c.geodata);
        readCase(dir, c.control);
        EXPECT_DOUBLE_EQ(G3[2], 0.1) << c.control;
        EXPECT_DOUBLE_EQ(W1_3, W1Given ? 3.0 : 1.0) << c.control;
    }
}

// F 206 0 runs everything on one thread; the log shows the turbulence model
// and the F 206 value before the arrays.
TEST(ControlChecks, ThreadTeamAndItsLogLines) {
    omp_set_num_threads(3);
    omp_set_dynamic(1);
    CaseDir dir;
    readCase(dir, "F 24 4\n");
    EXPECT_EQ(omp_get_max_threads(), 1);
    EXPECT_EQ(omp_get_dynamic(), 0);
    const std::vector<std::string> log = dir.lines("zidido");
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[3], "TurbulenceModel = 4 (F 24)");
    EXPECT_EQ(log[4], "Number of threads: 0 (F 206)");
    EXPECT_EQ(log[5].rfind("Have allocated", 0), 0u);
}

// The steps in the order kread takes them, as the log shows.
TEST(ControlChecks, StepsFollowInTheirOrder) {
    CaseDir dir;
    readCase(dir, "T Order\nF 488 1\nF 14 0.5\nF 174 1\n");
    std::vector<std::string> log = dir.lines("zidido");
    ASSERT_GE(log.size(), 13u);
    ASSERT_EQ(log[7].rfind("Have allocated", 0), 0u);
    log[7] = "Have allocated";
    const std::vector<std::string> expected = {
        "In kread ",
        "",
        "TurbulenceModel = 0 (F 24)",
        "Number of threads: 0 (F 206)",
        "Warning!! F 488 has only been tested with F 493 5.",
        "",
        "Have allocated",
        " Order ",
        "",
        "Warning: using artificial viscosity of 5.000000e-01",
        "Have not used cyclic file",
        "Have not used inflow file",
    };
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), expected);
}

TEST(ControlChecks, G13RegionsMarkTheirColumns) {
    CaseDir dir;
    readCase(dir, "G 1 10 10 5 1\nG 13 1 2 5 3 4 2 3\nG 13 0 9 11 10 11 2 2\n");
    int marked = 0;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) marked += OutblockMask[i][j];
    EXPECT_EQ(marked, 8 + 6);
    EXPECT_EQ(OutblockMask[2][3], 1);
    EXPECT_EQ(OutblockMask[5][4], 1);
    EXPECT_EQ(OutblockMask[6][4], 0);
    EXPECT_EQ(OutblockMask[11][11], 1);
}

TEST(ControlChecks, DefaultGridOfUnitColumnsAndEvenLevels) {
    CaseDir dir;
    readCase(dir, "G 1 4 5 11 1\nW 1 50 1 1.0\n");
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 6; ++j) {
            EXPECT_EQ(xval[i][j], i);
            EXPECT_EQ(yval[i][j], j);
            for (int k = 1; k <= 11; ++k) EXPECT_DOUBLE_EQ(zval[i][j][k], (k - 1) / 10.0) << i << j << k;
            EXPECT_EQ(zval[i][j][12], 1.0);
            EXPECT_EQ(koominLevel[3][i][j], -10.0);
        }
    // The border stays as the allocation left it.
    EXPECT_EQ(xval[0][1], 0.0);
    EXPECT_EQ(zval[1][0][2], 0.0);
}

TEST(ControlChecks, F370BeyondTheCrossSectionsIsReported) {
    CaseDir dir;
    readCase(dir, "G 1 10 10 5 1\nF 370 1 2 12 3 1\n");
    EXPECT_TRUE(logHas(dir,
                       "Error in control file: index on F 370 data set larger than number of cross-sections on W 1 "
                       "data set"));
    CaseDir inside;
    readCase(inside, "G 1 10 10 5 1\nF 370 1 2 10 3 1\n");
    EXPECT_EQ(inside.read("zidido").find("F 370"), std::string::npos);
}

// With F 236 the slide plane is cleared, also when the arrays stay from an
// earlier reading.
TEST(ControlChecks, F236ClearsTheSlidePlane) {
    CaseDir dir;
    readCase(dir, "G 1 6 6 5 1\nF 236 1 0 0 0.8\n");
    koominLevel[6][2][2] = 5.0;
    koominLevel[6][7][7] = 5.0;
    kread();
    EXPECT_EQ(koominLevel[6][2][2], 0.0);
    EXPECT_EQ(koominLevel[6][7][7], 0.0);
}

TEST(ControlChecks, TimeOutputRequestsAreCleared) {
    CaseDir dir;
    dir.write("control", "F 20 3\n");
    TimeoCount = 2;
    TimeoRequests[1].time = 5.0;
    TimeoRequests[1].count = 2;
    TimeoRequests[1].letter[0] = 'h';
    TimeoRequests[19].index[24] = 7;
    kread();
    EXPECT_EQ(TimeoCount, 0);
    for (const TimeoRequest& r : TimeoRequests) {
        EXPECT_EQ(r.time, 0.0);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(std::string(r.letter, MaxTimeoItems), std::string(MaxTimeoItems, ' '));
        EXPECT_EQ(r.index[24], 0);
    }
}

}  // namespace
