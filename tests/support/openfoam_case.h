#pragma once
// The channel example's grid exported as an OpenFOAM case, and the means to
// check such a case with OpenFOAM's own tools (Debian package "openfoam",
// which "make test" installs; its environment comes from its etc/bashrc).
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"

// Writes the channel example (examples/channel: 40 x 8 columns of 10 cells)
// into `dir` with the run letter Y only, and generates its grid in memory.
// `extra` lines (each ending in "\n") go at the end of the control file; a
// line of the example that begins like one of `drop` is left out.
void generateChannelExampleGrid(const CaseDir& dir, const std::string& extra = "",
                                const std::vector<std::string>& drop = {});

// One cell over 2 x 1 m of flat bed at level 0 under the sloping plane
// z = 1 - y + x/4 (volume 1.5 m3), whose north-west vertical edge has no
// height: its top corner 8 is its bottom corner 4 (a wedge, as cells at a
// dry edge become). Built straight into the engine state as block 1, with 7
// points.
void buildWedgeCell();

// The exported files by where an OpenFOAM case keeps them.
extern const std::vector<std::string> FoamFieldFiles;     // 0/
extern const std::vector<std::string> FoamPolyMeshFiles;  // constant/polyMesh/

// The etc/bashrc of the installed OpenFOAM; empty when it is not installed.
std::string openFoamBashrc();
// True when the environment script is there and gives the tools the tests
// run (checkMesh, blockMesh, potentialFoam, simpleFoam, interFoam).
bool openFoamAvailable();

// The exit code and the whole output of `command`, run by bash in `dir` with
// the OpenFOAM environment.
struct FoamRun {
    int exitCode;
    std::string output;
};
FoamRun runFoam(const std::filesystem::path& dir, const std::string& command);

enum class FoamSolver { Mesh, Potential, Simple, Inter };

// Makes case directory `caseDir` from the files exported into `exportDir`:
// the fields into 0/, the polyMesh files into constant/polyMesh/, the
// blockMeshDict into system/, and the dictionaries `solver` needs (controlDict,
// fvSchemes, fvSolution, transportProperties, turbulenceProperties and, for
// interFoam, g). `steps` is the number of iterations or time steps.
void makeFoamCase(const std::filesystem::path& caseDir, const std::filesystem::path& exportDir, FoamSolver solver,
                  int steps);
