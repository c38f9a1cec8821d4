// The exported channel example (40 x 8 columns of 10 cells) read by
// OpenFOAM's own tools: checkMesh accepts the polyMesh and finds the engine's
// volume, blockMesh builds the same mesh from the blockMeshDict, and
// potentialFoam, simpleFoam and interFoam run a few steps on the exported
// fields. Needs the Debian package "openfoam" ("make test" installs it); the
// tests skip, saying so, where it is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/openfoam_case.h"

namespace fs = std::filesystem;

namespace {

#define REQUIRE_OPENFOAM()                                                                                  \
    if (!openFoamAvailable())                                                                                \
    GTEST_SKIP() << "OpenFOAM is not installed (the Debian package openfoam, which 'make test' installs); " \
                    "the exported case is not checked with its tools"

// The exported channel example in the test's case directory.
void exportChannelExample(const CaseDir& dir) {
    generateChannelExampleGrid(dir);
    ASSERT_EQ(NoCells, 3200);
    writeOpenFoam();
    ASSERT_TRUE(dir.exists("levels")) << "the export did not finish";
}

std::string tail(const std::string& text) { return text.size() > 3000 ? text.substr(text.size() - 3000) : text; }

// The number after `label` in checkMesh's output, -1 when it is not there.
double reported(const std::string& output, const std::string& label) {
    const std::size_t at = output.find(label);
    if (at == std::string::npos) return -1;
    return std::stod(output.substr(at + label.size()));
}

// "name  size  nPoints ..." lines of checkMesh's patch table.
int patchSize(const std::string& output, const std::string& patch) {
    std::smatch m;
    if (!std::regex_search(output, m, std::regex("\\n\\s*" + patch + "\\s+(\\d+)\\s"))) return -1;
    return std::stoi(m[1]);
}

void expectMeshOk(const FoamRun& run) {
    EXPECT_EQ(run.exitCode, 0) << tail(run.output);
    EXPECT_NE(run.output.find("\nMesh OK."), std::string::npos) << tail(run.output);
    EXPECT_NE(run.output.find("Upper triangular ordering OK."), std::string::npos) << tail(run.output);
    EXPECT_NE(run.output.find("Min volume = "), std::string::npos);
    EXPECT_GT(reported(run.output, "Min volume = "), 0.0);
    EXPECT_EQ(run.output.find("***"), std::string::npos) << tail(run.output);
}

double engineVolume() {
    double v = 0;
    for (int c = 1; c <= NoCells; ++c) v += Cvol[c];
    return v;
}

}  // namespace

TEST(OpenFoamTools, CheckMeshAcceptsTheExportedPolyMesh) {
    REQUIRE_OPENFOAM();
    CaseDir dir;
    exportChannelExample(dir);
    const fs::path foam = dir.path() / "mesh";
    makeFoamCase(foam, dir.path(), FoamSolver::Mesh, 1);
    const FoamRun run = runFoam(foam, "checkMesh");
    expectMeshOk(run);
    EXPECT_EQ(reported(run.output, "    cells:           "), 3200);
    EXPECT_EQ(reported(run.output, "    faces:           "), 10400);
    EXPECT_EQ(reported(run.output, "    internal faces:  "), 8800);
    EXPECT_EQ(reported(run.output, "    points:          "), 4059);
    const double total = reported(run.output, "Total volume = ");
    EXPECT_NEAR(total, engineVolume(), 1e-6 * engineVolume()) << tail(run.output);
    const std::vector<std::pair<std::string, int>> sizes = {{"freeSurface", 320}, {"inletWater", 80},
                                                            {"outletWater", 80},  {"bedWall", 320},
                                                            {"rightSide", 400},   {"leftSide", 400}};
    for (const auto& [patch, n] : sizes) EXPECT_EQ(patchSize(run.output, patch), n) << patch;
}

TEST(OpenFoamTools, BlockMeshBuildsTheSameMeshFromTheBlockMeshDict) {
    REQUIRE_OPENFOAM();
    CaseDir dir;
    exportChannelExample(dir);
    const fs::path foam = dir.path() / "blocks";
    makeFoamCase(foam, dir.path(), FoamSolver::Mesh, 1);
    fs::remove_all(foam / "constant" / "polyMesh");
    const FoamRun blockMesh = runFoam(foam, "blockMesh");
    ASSERT_EQ(blockMesh.exitCode, 0) << tail(blockMesh.output);
    const FoamRun run = runFoam(foam, "checkMesh");
    expectMeshOk(run);
    EXPECT_EQ(reported(run.output, "    cells:           "), 3200);
    EXPECT_EQ(reported(run.output, "    faces:           "), 10400);
    EXPECT_NEAR(reported(run.output, "Total volume = "), engineVolume(), 1e-6 * engineVolume());
    const std::vector<std::pair<std::string, int>> sizes = {{"freeSurface", 320}, {"inletWater", 80},
                                                            {"outletWater", 80},  {"bedWall", 320},
                                                            {"rightSide", 400},   {"leftSide", 400}};
    for (const auto& [patch, n] : sizes) EXPECT_EQ(patchSize(run.output, patch), n) << patch;
}

// The solvers read every exported field with its boundary conditions and run
// without error: potentialFoam on U and p, simpleFoam 20 iterations of the
// k-epsilon model, interFoam 5 time steps of the two-phase flow.
TEST(OpenFoamTools, SolversRunOnTheExportedFields) {
    REQUIRE_OPENFOAM();
    CaseDir dir;
    exportChannelExample(dir);

    const fs::path potential = dir.path() / "potential";
    makeFoamCase(potential, dir.path(), FoamSolver::Potential, 1);
    const FoamRun p = runFoam(potential, "potentialFoam");
    EXPECT_EQ(p.exitCode, 0) << tail(p.output);
    EXPECT_NE(p.output.find("\nEnd\n"), std::string::npos) << tail(p.output);

    const fs::path simple = dir.path() / "simple";
    makeFoamCase(simple, dir.path(), FoamSolver::Simple, 20);
    const FoamRun s = runFoam(simple, "simpleFoam");
    EXPECT_EQ(s.exitCode, 0) << tail(s.output);
    EXPECT_NE(s.output.find("\nTime = 20\n"), std::string::npos) << tail(s.output);
    EXPECT_NE(s.output.find("\nEnd\n"), std::string::npos) << tail(s.output);
    // Continuity errors of every iteration are finite numbers.
    const std::regex continuity("time step continuity errors : sum local = ([^,]+), global = ([^,]+),");
    int found = 0;
    for (auto it = std::sregex_iterator(s.output.begin(), s.output.end(), continuity); it != std::sregex_iterator();
         ++it) {
        ++found;
        EXPECT_TRUE(std::isfinite(std::stod((*it)[1]))) << (*it)[0];
        EXPECT_TRUE(std::isfinite(std::stod((*it)[2]))) << (*it)[0];
    }
    EXPECT_EQ(found, 20);
    EXPECT_TRUE(fs::exists(simple / "20" / "U"));

    const fs::path inter = dir.path() / "inter";
    makeFoamCase(inter, dir.path(), FoamSolver::Inter, 5);
    const FoamRun i = runFoam(inter, "interFoam");
    EXPECT_EQ(i.exitCode, 0) << tail(i.output);
    EXPECT_NE(i.output.find("\nEnd\n"), std::string::npos) << tail(i.output);
    EXPECT_EQ(std::count(i.output.begin(), i.output.end(), '\n') > 0, true);
    const std::regex steps("\\nTime = ");
    EXPECT_EQ(std::distance(std::sregex_iterator(i.output.begin(), i.output.end(), steps), std::sregex_iterator()), 5)
        << tail(i.output);
}

// A cell whose vertical edge has no height, with the two faces at that edge
// written as triangles: checkMesh accepts it and finds its volume.
TEST(OpenFoamTools, CheckMeshAcceptsACellWithAnEdgeWithoutHeight) {
    REQUIRE_OPENFOAM();
    CaseDir dir;
    buildWedgeCell();
    writeOpenFoam();
    ASSERT_TRUE(dir.exists("levels")) << "the export did not finish";
    const fs::path foam = dir.path() / "wedge";
    makeFoamCase(foam, dir.path(), FoamSolver::Mesh, 1);
    const FoamRun run = runFoam(foam, "checkMesh");
    expectMeshOk(run);
    EXPECT_EQ(reported(run.output, "    cells:           "), 1);
    EXPECT_EQ(reported(run.output, "    faces:           "), 6);
    EXPECT_EQ(reported(run.output, "    points:          "), 7);
    EXPECT_NEAR(reported(run.output, "Total volume = "), 1.5, 1e-6);
}
