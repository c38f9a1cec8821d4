// Every layering of the grid generator (each F 64 value that makes cells, the
// multi-neighbour columns of F 137 and the second generator of F 488 1 and 2)
// on two awkward beds: a basin with dry banks steeper than the step-point
// slope and a bed step, and a small bed sloping across j. Each grid must be
// usable by the flow: every cell's top corners at or above its bottom ones,
// every point of a cell's faces one of the cell's own eight corners, no point
// above the water surface (dry corners lie at the water level), and 200 outer
// iterations of the water flow (or fewer to convergence) without a value that
// is not a number and without divergence. The flow must keep its mass: the
// faces that join a short column's top cell to several cells of a taller one
// carry the same water from both sides, and where the flow settles every
// cross-section carries the inflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"

namespace {

constexpr double WaterLevel = 11.0;

struct Bed {
    const char* name;
    int columnsI, columnsJ;
    double dx, dy;
    double discharge;  // m3/s through the west end and out of the east end
    double (*level)(int i, int j);  // bed level of point (i, j), from 1
    // The flow settles within the 200 outer iterations on every layering;
    // on the basin with its dry banks none does yet, whatever the layering.
    bool settles;
};

// 20 x 8 columns of 2 m x 1 m. The outer point line on each side is a bank
// top (12.5 m), the next a dry bank 0.3 m above the water (11.3 m) that falls
// to the channel; the channel bed is 10.0 m, 10.5 m downstream of x = 20 m.
double basinLevel(int i, int j) {
    if (j == 1 || j == 9) return 12.5;
    if (j == 2 || j == 8) return 11.3;
    return i <= 11 ? 10.0 : 10.5;
}

// 4 x 4 columns of 1 m, the bed rising 0.2 m per metre across j.
double slopeLevel(int, int j) { return 10.0 + 0.2 * (j - 1); }

const Bed Beds[] = {{"Basin", 20, 8, 2.0, 1.0, 1.0, basinLevel, false},
                    {"Slope", 4, 4, 1.0, 1.0, 0.5, slopeLevel, true}};

struct Generator {
    std::string name;
    std::string lines;  // the control lines that choose it
};

std::vector<Generator> generators() {
    std::vector<Generator> list;
    // 0, 1, 30 and 31 cut the columns at the levels of G 3.
    const std::string levels = "G 3 9.6 9.8 10.0 10.2 10.4 10.6 10.8 11.0\n";
    auto add = [&](int v) {
        const bool fixed = v == 0 || v == 1 || v == 30 || v == 31;
        list.push_back({"F64_" + std::to_string(v), "F 64 " + std::to_string(v) + "\n" + (fixed ? levels : "")});
    };
    for (int v = 0; v <= 15; ++v) add(v);
    for (int v : {30, 31, 32, 33, 35, 36, 37, 38}) add(v);
    list.push_back({"F64_100", "F 64 100\n"});
    list.push_back({"F137_1", "F 64 11\nF 137 1\n"});
    list.push_back({"F488_1", "F 488 1\n"});
    list.push_back({"F488_2", "F 488 2\n"});
    return list;
}

void writeCase(const CaseDir& dir, const Bed& bed, const Generator& g) {
    std::string koosurf;
    char line[200];
    for (int i = 1; i <= bed.columnsI + 1; ++i)
        for (int j = 1; j <= bed.columnsJ + 1; ++j) {
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, bed.dx * (i - 1), bed.dy * (j - 1),
                          bed.level(i, j), WaterLevel);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);
    std::string control = std::string("T ") + bed.name + " for the generator " + g.name + "\n";
    std::snprintf(line, sizeof line, "G 1 %d %d %d 1\n", bed.columnsI + 3, bed.columnsJ + 3, 8);
    control += line;
    control += g.lines;
    control += "F 65 40000 120000 60000 200 200\nF 314 1 1\n";
    std::snprintf(line, sizeof line, "F 237 1 %f\nF 237 2 %f\n", bed.discharge, bed.discharge);
    control += line;
    control += "K 1 200 200\nF 2 YW\n";
    dir.write("control", control);
}

const int* cornerArray(int k) {
    const int* corners[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return corners[k];
}

// The cells whose corners or faces break the rules, one line each.
std::vector<std::string> foldedCells() {
    std::vector<std::string> faults;
    const int* faces[6] = {Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    const int* facePoints[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    for (int c = 1; c <= NoCells; ++c) {
        std::set<int> own;
        for (int k = 1; k <= 8; ++k) own.insert(cornerArray(k)[c]);
        for (int k = 1; k <= 4; ++k) {
            const int bottom = cornerArray(k)[c], top = cornerArray(k + 4)[c];
            if (bottom < 1 || bottom > NoPoints || top < 1 || top > NoPoints) {
                faults.push_back("cell " + std::to_string(c) + ": corner " + std::to_string(k) + " has no point");
                continue;
            }
            if (PointZ[top] < PointZ[bottom] - 1e-9)
                faults.push_back("cell " + std::to_string(c) + ": top corner " + std::to_string(k + 4) + " at " +
                                 std::to_string(PointZ[top]) + " below bottom corner at " +
                                 std::to_string(PointZ[bottom]));
            for (int p : {bottom, top})
                if (PointZ[p] > WaterLevel + 1e-6)
                    faults.push_back("cell " + std::to_string(c) + ": corner point " + std::to_string(p) + " at " +
                                     std::to_string(PointZ[p]) + " above the water");
        }
        for (int side = 0; side < 6; ++side) {
            const int f = faces[side][c];
            if (f < 1 || f > NoSurfaces) continue;
            for (const int* slot : facePoints) {
                const int p = slot[f];
                if (p != 0 && own.count(p) == 0)
                    faults.push_back("cell " + std::to_string(c) + ": face " + std::to_string(f) + " has point " +
                                     std::to_string(p) + ", not a corner of the cell");
            }
        }
    }
    return faults;
}

std::vector<std::string> notNumbers() {
    std::vector<std::string> faults;
    struct Field {
        const char* name;
        const double* values;
    };
    const Field fields[] = {{"U", Cxvel}, {"V", Cyvel}, {"W", Czvel}, {"P", Pres}};
    for (const Field& f : fields) {
        if (!f.values) continue;
        for (int c = 1; c <= NoCells; ++c)
            if (!std::isfinite(f.values[c])) {
                faults.push_back(std::string(f.name) + " of cell " + std::to_string(c) + " is not a number");
                break;
            }
    }
    return faults;
}

// Discharge (m3/s) through the vertical plane x = xs, from the faces between
// a cell on each side of it. A top cell's face joined to several cells of a
// taller column is left out: the listed cells' own faces on the same plane
// carry it.
double sectionDischarge(double xs) {
    double q = 0.0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 < 1 || c2 < 1 || (FaceMultiLinked && FaceMultiLinked[f])) continue;
        const bool west1 = Cx[c1] < xs, west2 = Cx[c2] < xs;
        if (west1 == west2) continue;
        q += west1 ? Fflux[f] : -Fflux[f];
    }
    return q / 1000.0;
}

double faceFluxOf(const int* faces, int c) { return faces[c] > 0 ? Fflux[faces[c]] : 0.0; }

// The largest net outflow of a cell through its six faces (kg/s), over the
// cells between the first and the last column (xs to xe), whose end faces
// take the discharge.
double largestCellDefect(double xs, double xe) {
    double worst = 0.0;
    for (int c = 1; c <= NoCells; ++c) {
        if (Cx[c] < xs || Cx[c] > xe) continue;
        const double out = faceFluxOf(Csurfe, c) - faceFluxOf(Csurfw, c) + faceFluxOf(Csurfn, c) -
                           faceFluxOf(Csurfs, c) + faceFluxOf(Csurft, c) - faceFluxOf(Csurfb, c);
        worst = std::max(worst, std::fabs(out));
    }
    return worst;
}

// The largest difference between a value of a top cell's face joined to
// several cells of a taller column and the sum of that value over those
// cells' faces towards it: the flux (kg/s), the same water seen from its two
// sides, or a component of the area vector (m2), the same plane.
double joinedFaceMismatch(const double* value) {
    if (F137 <= 0) return 0.0;
    struct Side {
        const int* count;
        int* const* cells;
        const int* own;
        const int* facing;
    };
    const Side sides[4] = {{CmultiCountE, CmultiCellE, Csurfe, Csurfw},
                           {CmultiCountW, CmultiCellW, Csurfw, Csurfe},
                           {CmultiCountN, CmultiCellN, Csurfn, Csurfs},
                           {CmultiCountS, CmultiCellS, Csurfs, Csurfn}};
    double worst = 0.0;
    for (int c = 1; c <= NoCells; ++c)
        for (const Side& s : sides) {
            if (s.count[c] <= 0) continue;
            double listed = 0.0;
            for (int k = 0; k < s.count[c]; ++k) listed += value[s.facing[s.cells[c][k]]];
            worst = std::max(worst, std::fabs(value[s.own[c]] - listed));
        }
    return worst;
}

struct Combination {
    Bed bed;
    Generator generator;
};

std::vector<Combination> combinations() {
    std::vector<Combination> list;
    for (const Bed& bed : Beds)
        for (const Generator& g : generators()) {
            // The basin's banks leave F 64 14 walls between wet cells in more
            // than one cell in five: the run is refused before its first
            // iteration (the table of cases in flow_driver_options_test.cpp).
            if (std::string(bed.name) == "Basin" && g.name == "F64_14") continue;
            list.push_back({bed, g});
        }
    return list;
}

void PrintTo(const Combination& k, std::ostream* out) { *out << k.bed.name << " " << k.generator.name; }

class GeneratedGrid : public testing::TestWithParam<Combination> {};

std::string nameOf(const testing::TestParamInfo<Combination>& info) {
    return std::string(info.param.bed.name) + "_" + info.param.generator.name;
}

}  // namespace

TEST_P(GeneratedGrid, HasCellsInOrderAndCarriesTheFlow) {
    CaseDir dir;
    const Combination& k = GetParam();
    writeCase(dir, k.bed, k.generator);
    runGridAndWaterFlow();
    ASSERT_GT(NoCells, 0) << k.generator.name << " made no cells";
    const std::vector<std::string> folded = foldedCells();
    EXPECT_TRUE(folded.empty()) << folded.size() << " faults, the first: " << folded.front();
    const std::vector<std::string> nan = notNumbers();
    EXPECT_TRUE(nan.empty()) << nan.front();
    // 200 outer iterations, or fewer when the flow converged before.
    const std::string log = dir.read("zidido");
    EXPECT_EQ(log.find("Solution diverged"), std::string::npos) << log.substr(0, 2000);
    if (log.find("Solution converged") == std::string::npos) {
        EXPECT_GE(Iter.load(), 200) << log.substr(0, 2000);
    }
    // Mass: the joined faces carry what their listed faces carry, and where
    // the flow has settled every cross-section carries the inflow and no
    // cell between the end columns keeps a defect.
    const double inflow = 1000.0 * k.bed.discharge;  // kg/s
    EXPECT_LE(joinedFaceMismatch(Fflux), 1e-9 * inflow);
    for (const double* component : {FvecX, FvecY, FvecZ}) EXPECT_LE(joinedFaceMismatch(component), 1e-12);
    if (k.bed.settles) {
        for (int i = 1; i < k.bed.columnsI; ++i)
            EXPECT_NEAR(sectionDischarge(i * k.bed.dx), k.bed.discharge, 1e-3 * k.bed.discharge) << "section " << i;
        EXPECT_LE(largestCellDefect(k.bed.dx, (k.bed.columnsI - 1) * k.bed.dx), 1e-5 * inflow);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayering, GeneratedGrid, testing::ValuesIn(combinations()), nameOf);
