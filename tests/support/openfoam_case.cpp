/*
 * Takes the channel example from its control file to a generated grid, and turns exported files
 * into a case that OpenFOAM's tools can run. Grid generation edits the control text and then goes
 * through the engine's own reader and run letters. For a case, the exported files are copied into
 * OpenFOAM's directory layout and the dictionaries are composed as text that depends on the
 * solver. Tools run in a bash that has loaded the environment script, and their exit code and
 * output come back together.
 */
#include "tests/support/openfoam_case.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/channel_case.h"

namespace fs = std::filesystem;

void generateChannelExampleGrid(const CaseDir& dir, const std::string& extra, const std::vector<std::string>& drop) {
    std::istringstream in(channelExampleFile("control"));
    std::string control;
    for (std::string line; std::getline(in, line);) {
        // The example's own run letters go, so that the line appended below replaces them. The
        // blank after the 2 keeps data sets such as F 21 from matching.
        if (line.rfind("F 2 ", 0) == 0) continue;
        bool dropped = false;
        // Entries are compared as plain prefixes: "F 3" would also drop a line that begins with "F
        // 33", while "F 3 " would not.
        for (const std::string& d : drop) dropped = dropped || line.rfind(d, 0) == 0;
        if (!dropped) control += line + "\n";
    }
    // An extra text without its final newline would run into the F 2 line and spoil both.
    control += extra + "F 2 Y\n";
    dir.write("control", control);
    dir.write("koosurf", channelExampleFile("koosurf"));
    resetArrayPointers();
    kread();
    // Set after kread, so that the letter and the single repeat hold whatever the reader stored
    // there.
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "Y");
    RunRepeats = 1;
    runLetters();
}

// Starts from a cell with eight separate corners and then merges the last one away. Corners 4 and
// 8 coincide because the top plane at (0, 1) gives 1 - 1 + 0 = 0, the bed level.
void buildWedgeCell() {
    // The top is the plane z = 1 - y + x/4, which meets the bed at (0, 1).
    const HexCorners corners{{0, 2, 2, 0, 0, 2, 2, 0}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1.5, 0.5, 0}};
    buildSingleHexahedron(corners);
    // Corner 8, the last point, becomes corner 4 wherever it is used.
    Cpoint8[1] = Cpoint4[1];
    // The faces have to follow the cell, because a remaining 8 would lie beyond the new point
    // count. A face along the vanished edge then names point 4 twice.
    for (int* slot : {Fpoint1, Fpoint2, Fpoint3, Fpoint4})
        for (int f = 1; f <= NoSurfaces; ++f)
            if (slot[f] == 8) slot[f] = 4;
    // Point 8 was the last, so lowering the count drops it without renumbering the others.
    NoPoints = 7;
}

// The names are the same in the export and in the case. makeFoamCase copies each file listed here,
// and copy_file throws when one is absent.
const std::vector<std::string> FoamFieldFiles = {"alpha.water", "U", "k", "epsilon", "nut", "p_rgh", "p"};
const std::vector<std::string> FoamPolyMeshFiles = {"points", "faces", "owner", "neighbour", "boundary"};

// The first path that exists wins; openFoamAvailable takes the empty string as not installed.
std::string openFoamBashrc() {
    const char* const candidates[] = {"/usr/share/openfoam/etc/bashrc", "/usr/lib/openfoam/etc/bashrc"};
    for (const char* c : candidates)
        if (fs::exists(c)) return c;
    return "";
}

// The script passes through two shells: the sh started by popen strips the outer quotes and hands
// the text to bash, which loads the environment, changes directory and runs the command. Standard
// error is merged into the output. Gives -1 as the exit code when the pipe cannot be opened.
FoamRun runFoam(const fs::path& dir, const std::string& command) {
    // The environment script reads unset variables and may return non-zero
    // for parts it cannot set up; neither matters to the tools.
    const std::string script = ". '" + openFoamBashrc() + "' >/dev/null 2>&1; cd '" + dir.string() + "' && " + command;
    std::string quoted;
    // A quote cannot be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens the string again: '/tmp' becomes '\''/tmp'\''.
    for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    std::FILE* pipe = popen(("bash -c '" + quoted + "' 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    std::array<char, 4096> buffer;
    // Read to the end before pclose, which closes the pipe first: a tool still writing would be
    // cut short by a broken pipe.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // For a look at what the tools said when a test passes too.
    if (const char* log = std::getenv("FLOXA3_FOAM_LOG")) {
        // Appended, so that one run does not erase the output of the run before it.
        std::ofstream out(log, std::ios::app);
        out << "==== " << command << " in " << dir.string() << "\n" << output;
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

bool openFoamAvailable() {
    if (openFoamBashrc().empty()) return false;
    // Finding the script is not enough, since a solver may be absent all the same. The loop leaves
    // bash with code 1 at the first tool not found and ends with 0 when all five are there.
    const FoamRun run = runFoam(fs::temp_directory_path(),
                                "for t in checkMesh blockMesh potentialFoam simpleFoam interFoam; do "
                                "command -v $t >/dev/null || exit 1; done");
    return run.exitCode == 0;
}

namespace {

// Gives the FoamFile block that OpenFOAM expects at the head of a file. The object matches the
// name makeFoamCase writes the text under; a null location leaves that line out.
std::string header(const char* className, const char* object, const char* location = nullptr) {
    std::string text = "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       ";
    text += className;
    text += ";\n";
    if (location) text += std::string("    location    \"") + location + "\";\n";
    text += std::string("    object      ") + object + ";\n}\n\n";
    return text;
}

// Replaces an existing file; binary mode keeps the line ends as they are in the text.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// The end time and the write interval both follow from the step count, so results are written
// once, at the last step: 20 steps of interFoam end at 20 * 0.005 = 0.1 with a write interval of
// 20.
std::string controlDict(FoamSolver solver, int steps) {
    // Mesh has no solver of its own and falls through to the steady choice, here as in the
    // dictionaries below.
    const char* application = solver == FoamSolver::Inter       ? "interFoam"
                              : solver == FoamSolver::Potential ? "potentialFoam"
                                                                : "simpleFoam";
    // interFoam takes small fixed time steps; the steady solvers count
    // iterations as time.
    const double dt = solver == FoamSolver::Inter ? 0.005 : 1.0;
    // Must hold the whole formatted text, because snprintf cuts off what does not fit without an
    // error.
    char text[1200];
    std::snprintf(text, sizeof text,
                  "application     %s;\n"
                  "startFrom       startTime;\n"
                  "startTime       0;\n"
                  "stopAt          endTime;\n"
                  "endTime         %g;\n"
                  "deltaT          %g;\n"
                  "writeControl    timeStep;\n"
                  "writeInterval   %d;\n"
                  "purgeWrite      0;\n"
                  "writeFormat     ascii;\n"
                  "writePrecision  8;\n"
                  "writeCompression off;\n"
                  "timeFormat      general;\n"
                  "timePrecision   6;\n"
                  "runTimeModifiable false;\n"
                  "adjustTimeStep  no;\n"
                  "maxCo           1;\n"
                  "maxAlphaCo      1;\n"
                  "maxDeltaT       1;\n",
                  application, steps * dt, dt, steps);
    return header("dictionary", "controlDict", "system") + text;
}

// With the default divergence scheme set to none, OpenFOAM stops at a term that has no entry. Each
// div line must therefore be spelled exactly as the solver names the term, and a change of
// turbulence model can call for new lines.
std::string fvSchemes(FoamSolver solver) {
    std::string text = header("dictionary", "fvSchemes", "system");
    if (solver == FoamSolver::Inter) {
        text +=
            "ddtSchemes\n{\n    default         Euler;\n}\n\n"
            "gradSchemes\n{\n    default         Gauss linear;\n}\n\n"
            "divSchemes\n{\n"
            "    default         none;\n"
            "    div(rhoPhi,U)   Gauss linearUpwind grad(U);\n"
            "    div(phi,alpha)  Gauss vanLeer;\n"
            "    div(phirb,alpha) Gauss linear;\n"
            "    div(phi,k)      Gauss upwind;\n"
            "    div(phi,epsilon) Gauss upwind;\n"
            "    div(((rho*nuEff)*dev2(T(grad(U))))) Gauss linear;\n"
            "}\n\n";
    } else {
        // The bounded form takes out the part of the convection caused by a flux that does not
        // balance yet, as happens in a steady run before it converges.
        text +=
            "ddtSchemes\n{\n    default         steadyState;\n}\n\n"
            "gradSchemes\n{\n    default         Gauss linear;\n}\n\n"
            "divSchemes\n{\n"
            "    default         none;\n"
            "    div(phi,U)      bounded Gauss linearUpwind grad(U);\n"
            "    div(phi,k)      bounded Gauss upwind;\n"
            "    div(phi,epsilon) bounded Gauss upwind;\n"
            "    div((nuEff*dev2(T(grad(U))))) Gauss linear;\n"
            "    div(div(phi,U)) Gauss linear;\n"
            "}\n\n";
    }
    // The corrected schemes add the explicit part needed at faces that are not perpendicular to
    // the line between the cell centres.
    text +=
        "laplacianSchemes\n{\n    default         Gauss linear corrected;\n}\n\n"
        "interpolationSchemes\n{\n    default         linear;\n}\n\n"
        "snGradSchemes\n{\n    default         corrected;\n}\n\n"
        "wallDist\n{\n    method          meshWave;\n}\n";
    return text;
}

std::string fvSolution(FoamSolver solver) {
    std::string text = header("dictionary", "fvSolution", "system");
    if (solver == FoamSolver::Inter) {
        // Quoted keys are regular expressions, so one entry also serves the Final variant of a
        // field. In p_rghFinal, $p_rgh copies the entries above and the relTol after it overrides
        // 0.05 with 0; placed before the copy, it would be overwritten.
        text +=
            "solvers\n{\n"
            "    \"alpha.water.*\"\n    {\n"
            "        nAlphaCorr      1;\n        nAlphaSubCycles 1;\n        cAlpha          1;\n"
            "        MULESCorr       yes;\n        nLimiterIter    3;\n"
            "        solver          smoothSolver;\n        smoother        symGaussSeidel;\n"
            "        tolerance       1e-8;\n        relTol          0;\n    }\n"
            "    \"pcorr.*\"\n    {\n        solver          PCG;\n        preconditioner  DIC;\n"
            "        tolerance       1e-5;\n        relTol          0;\n    }\n"
            "    p_rgh\n    {\n        solver          PCG;\n        preconditioner  DIC;\n"
            "        tolerance       1e-7;\n        relTol          0.05;\n    }\n"
            "    p_rghFinal\n    {\n        $p_rgh;\n        relTol          0;\n    }\n"
            "    \"(U|k|epsilon).*\"\n    {\n        solver          smoothSolver;\n"
            "        smoother        symGaussSeidel;\n        tolerance       1e-6;\n        relTol          0;\n    }\n"
            "}\n\n"
            "PIMPLE\n{\n    momentumPredictor no;\n    nOuterCorrectors 1;\n    nCorrectors     2;\n"
            "    nNonOrthogonalCorrectors 0;\n}\n\n"
            "relaxationFactors\n{\n    equations\n    {\n        \".*\"            1;\n    }\n}\n";
    } else {
        // One text serves both steady tools: Phi and potentialFlow are for potentialFoam, SIMPLE
        // and the relaxation factors for simpleFoam. A pressure factor of 0.3 takes over 30
        // percent of each computed change.
        text +=
            "solvers\n{\n"
            "    p\n    {\n        solver          GAMG;\n        smoother        GaussSeidel;\n"
            "        tolerance       1e-6;\n        relTol          0.1;\n    }\n"
            "    Phi\n    {\n        solver          GAMG;\n        smoother        GaussSeidel;\n"
            "        tolerance       1e-6;\n        relTol          0.01;\n    }\n"
            "    \"(U|k|epsilon)\"\n    {\n        solver          smoothSolver;\n"
            "        smoother        symGaussSeidel;\n        tolerance       1e-5;\n        relTol          0.1;\n    }\n"
            "}\n\n"
            "SIMPLE\n{\n    nNonOrthogonalCorrectors 0;\n    consistent      no;\n}\n\n"
            "potentialFlow\n{\n    nNonOrthogonalCorrectors 0;\n}\n\n"
            "relaxationFactors\n{\n    fields\n    {\n        p               0.3;\n    }\n"
            "    equations\n    {\n        U               0.7;\n        \".*\"            0.7;\n    }\n}\n";
    }
    return text;
}

// For interFoam the first phase is the one whose fraction is solved for, so its name has to agree
// with the exported field alpha.water.
std::string transportProperties(FoamSolver solver) {
    std::string text = header("dictionary", "transportProperties", "constant");
    if (solver == FoamSolver::Inter)
        text +=
            "phases (water air);\n\n"
            "water\n{\n    transportModel  Newtonian;\n    nu              1e-06;\n    rho             1000;\n}\n\n"
            "air\n{\n    transportModel  Newtonian;\n    nu              1.48e-05;\n    rho             1;\n}\n\n"
            "sigma           0.07;\n";
    else
        text += "transportModel  Newtonian;\n\nnu              1e-06;\n";
    return text;
}

// The k-epsilon model reads k, epsilon and nut, which are among the exported fields.
std::string turbulenceProperties() {
    return header("dictionary", "turbulenceProperties", "constant") +
           "simulationType  RAS;\n\nRAS\n{\n    RASModel        kEpsilon;\n    turbulence      on;\n"
           "    printCoeffs     on;\n}\n";
}

// The exponents stand for mass, length and time first, so [0 1 -2] is m/s2; the vector points down
// because z is the vertical axis.
std::string gravity() {
    return header("uniformDimensionedVectorField", "g", "constant") +
           "dimensions      [0 1 -2 0 0 0 0];\nvalue           (0 0 -9.81);\n";
}

}  // namespace

// The directories come first, since copy_file does not create them. A repeated call overwrites the
// files it makes but leaves others, such as earlier time directories, in place.
void makeFoamCase(const fs::path& caseDir, const fs::path& exportDir, FoamSolver solver, int steps) {
    fs::create_directories(caseDir / "0");
    fs::create_directories(caseDir / "constant" / "polyMesh");
    fs::create_directories(caseDir / "system");
    for (const std::string& f : FoamFieldFiles)
        fs::copy_file(exportDir / f, caseDir / "0" / f, fs::copy_options::overwrite_existing);
    for (const std::string& f : FoamPolyMeshFiles)
        fs::copy_file(exportDir / f, caseDir / "constant" / "polyMesh" / f, fs::copy_options::overwrite_existing);
    fs::copy_file(exportDir / "blockMeshDict", caseDir / "system" / "blockMeshDict",
                  fs::copy_options::overwrite_existing);
    writeText(caseDir / "system" / "controlDict", controlDict(solver, steps));
    writeText(caseDir / "system" / "fvSchemes", fvSchemes(solver));
    writeText(caseDir / "system" / "fvSolution", fvSolution(solver));
    writeText(caseDir / "constant" / "transportProperties", transportProperties(solver));
    writeText(caseDir / "constant" / "turbulenceProperties", turbulenceProperties());
    // Only interFoam needs gravity here, as it solves for p_rgh, the pressure without its
    // hydrostatic part.
    if (solver == FoamSolver::Inter) writeText(caseDir / "constant" / "g", gravity());
}
