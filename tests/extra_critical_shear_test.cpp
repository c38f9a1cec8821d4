// F 131 gives a sediment size an extra critical shear stress: the bed gives
// up none of that size where the bed shear stays below it. On the erosion
// flume, clear water over a 0.3 mm sand bed erodes some 120 kg in 300 s;
// with an extra critical shear far above any shear of the flow the bed must
// stay where it is and nothing leaves the flume.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/case_dir.h"

namespace {

namespace fs = std::filesystem;

struct Totals {
    double bedChange = 1e30, outflow = 1e30;
};

// The last running totals of the sediment balance in "zidido".
Totals runErosionFlume(const std::string& extra) {
    CaseDir dir;
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / "erosion";
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "README.md") fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    dir.write("control", dir.read("control") + extra);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Totals t;
    for (const std::string& line : dir.lines("zidido")) {
        double bed, in, out;
        if (std::sscanf(line.c_str(), "Continuity: Bedchange %lg kg, Inflow %lg kg, Outflow %lg kg", &bed, &in, &out) ==
            3) {
            t.bedChange = bed;
            t.outflow = out;
        }
    }
    return t;
}

}  // namespace

TEST(ExtraCriticalShear, HoldsTheFlumeBedWhereTheShearStaysBelowIt) {
    const Totals free = runErosionFlume("");
    EXPECT_LT(free.bedChange, -50.0);  // kg: the flume erodes without it
    EXPECT_GT(free.outflow, 50.0);

    const Totals held = runErosionFlume("F 131 1 1000\n");  // 1000 Pa for the only size
    EXPECT_NEAR(held.bedChange, 0.0, 1e-9);
    EXPECT_NEAR(held.outflow, 0.0, 1e-9);
}
