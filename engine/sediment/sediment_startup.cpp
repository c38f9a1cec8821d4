// The start of a sediment run: totals and ranges reset, monitoring files
// created, the control data checked (each failure with its own exit code),
// the settings logged, and the initial bed layers and masses set up.
#include <algorithm>

#include "engine/output/output.h"
#include "engine/setup/checked_int.h"
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/flow/pressure_gradients.h"
#include "engine/grid/bed_columns.h"
#include "engine/sediment/option_effects.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/sediment_loop_helpers.h"
#include "engine/sediment/sediment_option_notes.h"
#include "engine/setup/bagger_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/timei_series.h"

using namespace sediment_loop;

namespace {

bool freshStart() { return FracresRead == 0 && F306 == 0 && AlldataRestart == 0; }

void resetTotalsAndRanges() {
    if (AlldataRestart == 0) setStimet(0.0);
    BedMoveDefAbs = BedMoveDef = BedChangeMass = InflowMass = OutflowMass = SuspVolumeDefect = 0.0;
    ErosionBelowFixedBed = BedOutflowDefect = BedChangeVolume = 0.0;
    MaxContinuityDefect = AverageBedChange = LargestBedChange = 0.0;
    FirstCell = FirstSurface = FirstBedCell = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    LastBedCell = NoBedCells;
    for (int b = 1; b <= NoBlocks; ++b) Blocks[b].sedimentActive = Blocks[b].noColumns == 0 ? 1 : 0;
    CfAtStart = Cf;
}

void checkSlideAngleCase() {
    if (F56 >= 203 && F56 <= 206 && NoBlocks >= 1 && Blocks[1].jlast - Blocks[1].jfirst > 0)
        fatalError(1,
                   "Error for F 56 %d: is only coded for a 2D case: methods 203 to 206 slide along a grid one "
                   "column wide (a longitudinal section), this one has %d;\nuse F 56 200 or 202 on a grid wider than "
                   "one column\n\n",
                   F56, Blocks[1].jlast - Blocks[1].jfirst + 1);
}

void setRunConstants() {
    const int n = sizes();
    if (F106 > 0) {
        maxgrain = F106;
    } else {
        maxgrain = 0.0;
        for (int s = 1; s <= std::min(n, MaxSedimentSizes); ++s) maxgrain = std::max(maxgrain, S_3[s]);
    }
    GridGroupCount = 1;
    for (int b = 1; b <= G25; ++b) GridGroupCount = std::max(GridGroupCount, G25_3[b]);
    for (int s = 0; s < SedimentSizeSlots; ++s) {
        SizeInflow[s] = SizeOutflow[s] = SizeBedChange[s] = SizeSuspended[s] = 0.0;
        Bvollefttot[s] = SizeDefectRatio[s] = SizeBedLayerChange[s] = 0.0;
        SizeSuspendedStart[s] = SizeBedLayerStart[s] = 0.0;
        SizeDredged[s] = SizeFed[s] = 0.0;
    }
}

// Negative or undefined concentrations are cleared before the start masses.
void cleanConcentrationsAndStartMass() {
    const int n = std::min(sizes(), MaxRunSizes);
    for (int s = 1; s <= n; ++s) {
        double mass = 0.0;
        for (int c = FirstCell; c <= LastCell; ++c) {
            if (Cconc[s][c] < 0 || std::isnan(Cconc[s][c])) Cconc[s][c] = 0.0;
            if (Cconc_old && (Cconc_old[s][c] < 0 || std::isnan(Cconc_old[s][c]))) Cconc_old[s][c] = 0.0;
            mass += Cconc[s][c] * Cvol[c] * 1000.0 * F11;
        }
        SizeSuspendedStart[s] = mass;
        SizeSuspendedStart[0] += mass;
    }
}

// Grid groups and the F 188 range must name blocks that exist; otherwise
// the ranges of a step would start at cell 0.
void checkRanges() {
    for (int group = 1; group <= GridGroupCount && G25 > 0; ++group) {
        bool found = false;
        for (int b = 1; b <= std::min(G25, NoBlocks); ++b) found = found || G25_3[b] == group;
        if (!found) fatalError(1, "Error for G 25 in control: grid group %d holds no block\n\n", group);
    }
    if (F188 > NoBlocks || F188 < -1)
        fatalError(1, "Error for F 188 in control: block %d does not exist\n\n", F188);
    if (F188 == -1) {
        bool nested = false;
        for (int b = 1; b <= NoBlocks; ++b) nested = nested || Blocks[b].level > 0;
        if (!nested) fatalError(1, "Error for F 188 -1 in control: there is no nested or refined block\n\n");
    }
}

void runStartChecks() {
    if (NoNDataSets == 0 && FracresRead == 0 && F306 == 0 && AlldataRestart == 0)
        fatalError(-8,
                   "Error in input data: a sediment computation needs the grain size distribution of the bed:\n"
                   "give N data sets in control, or read a \"fracres\" file with the letter O in F 2\n\n");
    if (FlagTSC == 0)
        fatalError(-9,
                   "In FLOXA 2 you have to specify a value on the F 37 data set \n"
                   "in the control file to compute sediment transport\n\n");
    if (TimeoCount > 0) {
        startTimeo();
    }
    if (F17 < 1e-8)
        fatalError(-7,
                   "Error in control file: a sediment computation needs a time step;\n"
                   "give F 33 (or F 17) in control\n\n");
    if (sizes() > MaxRunSizes) fatalError(1, "Error- Increase nsm in utsc and recompile\n");
    if (F277 == 2 && F453 == 0)
        fatalError(-5,
                   "Error in control file: If you use F 277 2, you also have to use F 453 with an integer above "
                   "zero\n");
    checkRanges();
}

}  // namespace

// A letter of F 10 other than R computes the bed concentration with its own
// formula in place of the one F 84 chooses, so the line names that formula.
const char* sedimentFormulaLine() {
    if (F111 != 0) return "Using sediment transport formula in DLL\n\n";
    switch (F10) {
        case 'E': return "Using Engelund-Hansen's total load formula\n";
        case 'I': return "Using Einstein's beload formula\n";
        case 'S': return "Using Shen and Hung's formula\n";
        case 'A': return "Using Ackers and White's formula\n";
        case 'Y': return "Using Yang's streampower formula\n";
        case 'M': return "Using Mayer-Peter-Mueller's bedload formula\n";
        default: break;
    }
    switch (F84) {
        case 0: return "Using van Rijns suspended load formula\n\n";
        case 1: return "Using van Rijns bed load formula\n\n";
        case 2: return "Using van Rijns suspended and bed load formulas\n\n";
        case 3: return "Using Wu's sediment transport formula\n\n";
        case 5: return "Using Mayer-Peter and M\xFCllers sediment transport formula\n\n";
        case 6: return "Using Engelund-Hansens sediment transport formula\n\n";
        case 7: return "Using Hillebrands sediment transport formulas\n\n";
        case 8: return "Using Engelund-Hansens formula modified for critical shear\n\n";
        case 9: return "Using Engelund-Hansens formula modified for d50 and critical shear\n\n";
        case 11: return "Using Engelund-Hansens formula modified for d50\n\n";
        default: return nullptr;
    }
}

namespace {

// Whether an inflow group brings sediment: an M value of slot 1 (every size
// enters with it) or a concentration of the "timei" series.
bool ladenInflow() {
    for (int g = 1; g <= 9; ++g)
        if (DischargeGroups[g].type == 1 && M_5[g].runningNumber[1] >= 0 && M_5[g].value[1] > 0.0) return true;
    if (TimeiConc)
        for (int row = 0; row < std::max(TimeiCount, 1); ++row)
            if (TimeiConc[row])
                for (int col = 0; col < 20; ++col)
                    if (TimeiConc[row][col] > 0.0) return true;
    return false;
}

// Settings under which the input would be ignored or the sediment balance
// cannot close are refused before the first step, naming the data sets.
void refuseSettingsThatCannotWork() {
    // Without a time series every size enters with the concentration of
    // slot 1 of its group; a slot 2..n that no scalar (F 50) takes would be
    // read and never used.
    const bool series = TimeSeriesOn > 0 && TimeiCount >= 1 && TimeiTimes && TimeiDischarge;
    if (sizes() > 1 && !series)
        for (int g = 1; g <= 9; ++g)
            for (int m = 2; m <= sizes() && m < MSlots; ++m)
                if (M_5[g].runningNumber[m] >= 0 && m >= F50)
                    fatalError(1,
                               "Error for M %d %d in control: every size enters with the concentration of slot 1 "
                               "(M %d 1);\ngive the sizes apart in the \"timei\" series\n\n",
                               g, m, g);
    // The implicit pick-up solves the bed cells alone; the sediment an inflow
    // brings into the cells above them would stay there.
    if (F303 == 2 && FlagTSC == 2 && sizes() > 1 && ladenInflow()) {
        bool levelsAbove = false;
        for (int b = 1; b <= NoBedCells && !levelsAbove; ++b) levelsAbove = Bcell[b] > 0 && Ccellt[Bcell[b]] > 0;
        if (levelsAbove)
            fatalError(1,
                       "Error for F 303 2 in control: the implicit pick-up solves the bed cells only and cannot "
                       "carry a laden inflow\n(M data sets or \"timei\"); use F 303 0 or 1\n\n");
    }
    // The implicit pick-up is a form of the iterations of several sizes on
    // the two-layer bed; one size (F 37 2) and the multi-layer bed (F 37 3)
    // iterate otherwise, and the value would change nothing unsaid.
    if (F303 >= 2 && !(FlagTSC == 2 && sizes() > 1))
        zlog("Note: F 303 %d has no effect in this run: the implicit pick-up works with several grain sizes on "
             "the two-layer bed (F 37 2), and this run has %s\n\n",
             F303, FlagTSC == 3 ? "the multi-layer bed (F 37 3)" : sizes() > 1 ? "another bed model (F 37)" : "one size");
    // The plane rotation of slide method 201 blends the repose tangent with
    // the one of F 270 by the flow direction; without F 270 that tangent is
    // 0 and every tilted column facing the flow is laid flat, its corners
    // dragging the neighbours' bed along.
    if (F56 == 201 && !(F270_2 >= 0.01))
        fatalError(1,
                   "Error for F 56 201 in control: the slide blends its angle with F 270 value 2, which is not given;\n"
                   "give F 270 201 with both tangents, or use F 56 200\n\n");
    // F 255 2 never moves the grid's bed, on which dredging and feeding
    // work: the pit was dredged again in every step (366 kg against 117 kg)
    // and the fed sand was booked but never reached the grid.
    if (F386 > 0 && !(F255 == 0 || F255 == 1 || (F255 >= 3 && F255 <= 5)))
        fatalError(1,
                   "Error for F 386 %d with F 255 %d in control: dredging and feeding work on the grid's bed, which "
                   "this bed change never moves;\nuse F 255 0, 1, 3, 4 or 5 with F 386\n\n",
                   F386, F255);
    // A feed that the chosen method does not take (the Z feed of "bagger"
    // enters only through the layers, F 386 1, or the multi-layer bed change,
    // F 37 3 with F 386 2) would be read and never fed.
    if (F386 >= 2 && F386 <= 4) {
        if (BaggerCount == -1 && BaggerTarget) readBaggerOperations();
        for (int op = 0; op <= BaggerCount && op < BaggerOperationSlots; ++op) {
            const int kind = BaggerKind[op];
            if ((kind == BaggerFeedThickness || kind == BaggerFeedPoints) && !feedIsApplied(kind))
                fatalError(1,
                           "Error for F 386 %d with F 37 %d: the %s feed of \"bagger\" is not fed by this method;\n"
                           "use F 386 1, or D points with F 37 2 or 3 (Z with F 37 3 and F 386 2)\n\n",
                           F386, FlagTSC, kind == BaggerFeedThickness ? "Z" : "D");
        }
    }
}

void logSettings() {
    zlog("Relaxation: %lf %lf %lf %lf\n", K3[1], K3[4], K3[5], K3[6]);
    if (const char* line = sedimentFormulaLine()) zlog("%s", line);
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.discharge > 1e-20)
            zlog("Discharge group %d: Discharge = %lf, Area = %lf, surfaces = %d\n", g, group.discharge, group.area,
                 group.surfno);
    }
    // The concentration equations and the bed exchange take the fall
    // velocity as a settling speed; a negative one runs the exchange
    // backwards, and the bed grows from sediment the water never held.
    for (int s = 1; s <= F79_2 && s <= MaxSedimentSizes; ++s)
        if (S_4[s] < 0.0)
            zlog("Warning: the fall velocity of size %d is %lg m/s (S data set). It is the settling speed and must "
                 "be positive; with a negative value the sediment rises and the bed change is wrong\n",
                 s, S_4[s]);
}

void logCrossSections() {
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        double area = 0.0, width = 0.0;
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            int top = 0;
            for (int c = storedCellIndex(zval[i][j][0] + 0.5); c > 0; c = Ccellt[c]) {
                area += 0.5 * (Farea[Csurfe[c]] + Farea[Csurfw[c]]);
                top = c;
            }
            if (top > 0) width += 2.0 * Cjdist[top];
        }
        zlog("Section %d, Area = %lf, width = %lf, averagedepth = %lf\n", i, area, width,
             width > 0 ? area / width : 0.0);
    }
}

// Sediment thickness above the non-erodible level at grid point (i, j).
double thicknessAt(int i, int j) { return zval[i][j][1] - koominLevel[3][i][j]; }

double meanThickness(int i, int j) {
    return 0.25 * (thicknessAt(i, j) + thicknessAt(i - 1, j) + thicknessAt(i - 1, j - 1) + thicknessAt(i, j - 1));
}

// Solid fraction of a layer from the sorting of its grain sizes (F 264 -1).
double sortingSolidFraction(int k, int b) {
    double mean = 0.0, variance = 0.0;
    for (int s = 1; s <= sizes(); ++s) mean += std::log(S_3[s]) / std::log(2.0) * BSedDistrib[k][s][b];
    for (int s = 1; s <= sizes(); ++s) {
        const double phi = std::log(S_3[s]) / std::log(2.0);
        variance += BSedDistrib[k][s][b] * (phi - mean) * (phi - mean);
    }
    const double fraction = 1.0 - (0.36 - 0.06 * variance);
    if (!(fraction > 0.05)) return 0.05;
    return std::min(fraction, 0.99);
}

void setNFractions(int k, int b) {
    for (int s = 1; s <= sizes(); ++s) BSedDistrib[k][s][b] = NFractions[0][s];
}

double layerStackThickness(int b) {
    double sum = 0.0;
    for (int k = 0; k < F134; ++k) sum += BSedDistrib[k][0][b];
    return sum;
}

// The layers must match the sediment the grid holds above the non-erodible
// level, when both come from files.
void checkStackAgainstGrid(int b, int i, int j) {
    const double layers = layerStackThickness(b);
    const double grid = meanThickness(i, j);
    if (std::fabs(grid - layers) / (layers + grid + 0.01) <= 0.1) return;
    if (F310 == 0)
        fatalError(-8,
                   "Error for cell %d (i = %d, j = %d): the grid holds %lf m of sediment, the bed layers %lf m;\n"
                   "\"fracres\", \"bedres\", \"koomin\" and the grid do not agree: F 310 1 or 2 fits the layers "
                   "to the grid\n\n",
                   b, i, j, grid, layers);
    if (F310 != 1) return;
    if (grid > layers) {
        BSedDistrib[0][0][b] += grid - layers;
        return;
    }
    double rest = layers - grid;
    for (int k = 0; k < F134 && rest >= 1e-10; ++k) {
        double& thickness = BSedDistrib[k][0][b];
        if (thickness < rest) {
            rest -= thickness;
            thickness = 0.0;
        } else {
            thickness -= rest;
            rest = 0.0;
        }
    }
}

// Where the non-erodible level came from, for the messages that name it: a
// file read for it, else the data set read last.
std::string nonErodibleSource() {
    for (const char* name : {"koomink", "koomin"})
        if (std::FILE* f = std::fopen(name, "r")) {
            std::fclose(f);
            return std::string("the \"") + name + "\" file";
        }
    char text[64];
    if (F41which == 42)
        std::snprintf(text, sizeof text, "F 42 %g", F42);
    else if (F41which == 41 || F41which == 375)
        std::snprintf(text, sizeof text, "F %d %g", F41which, F41);
    else
        std::snprintf(text, sizeof text, "the default non-erodible level");
    return text;
}

// F 249 keeps a non-erodible level that lies above the bed; the sediment
// above it would be of negative thickness, which no bed can hold. Said in
// the terms of the data sets before the first step.
void refuseLevelAboveBed(int i, int j) {
    if (!freshStart()) return;
    const int corners[4][2] = {{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}};
    for (const auto& p : corners) {
        const double above = koominLevel[3][p[0]][p[1]] - zval[p[0]][p[1]][1];
        if (!(above > 1e-9)) continue;
        fatalError(-44,
                   "Error for F 249 %d with %s in control: the non-erodible level lies %.4g m above the bed at grid "
                   "point i,j=%d %d;\nF 249 keeps it there, a negative sediment thickness: leave out F 249 (the "
                   "level is then lowered to the bed) or give a level at or below the bed\n\n",
                   F249, nonErodibleSource().c_str(), above, p[0], p[1]);
    }
}

void initialBedColumn(int i, int j, int b) {
    refuseLevelAboveBed(i, j);
    Bedmove[b] = 0.0;
    if (FlagTSC == 3 && BerosionLayer) BerosionLayer[b] = 0;
    if (F277 > 0 && Bdefect) Bdefect[b] = 0.0;
    BlayerTop[b] = F134 - 1;
    if (F385 > 4 && BminLevel)
        BminLevel[b] = columnHasCells(i, j) ? cornerMean(koominLevel[3], i, j) : cornerMean(koominLevel[0], i, j);
    if (freshStart()) {
        const int corners[4][2] = {{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}};
        double top = 0.0;
        for (const auto& p : corners) top += 0.25 * std::min(maxgrain, thicknessAt(p[0], p[1]));
        BSedDistrib[1][0][b] = top;
        BSedDistrib[0][0][b] = std::max(0.0, meanThickness(i, j) - top);
        setNFractions(0, b);
        setNFractions(1, b);
    }
    if (FlagTSC == 3 && Bsolidfraction) {
        for (int k = 0; k <= F134; ++k) Bsolidfraction[k][b] = F26;
        if (F264 == -1)
            for (int k = F134 - 1; k >= 0; --k) Bsolidfraction[k][b] = sortingSolidFraction(k, b);
    }
    if ((F255 == 3 || FlagTSC == 3) && BstartLevel) BstartLevel[b] = bedLevelMean(i, j);
    if (F134 > 2 && freshStart()) {
        const int top = BlayerTop[b];
        const double lower = BSedDistrib[0][0][b];
        BSedDistrib[top][0][b] = BSedDistrib[1][0][b];
        setNFractions(top, b);
        for (int s = 1; s <= sizes(); ++s) Bvolleft[s][b] = 0.0;
        for (int k = 0; k < top; ++k) {
            setNFractions(k, b);
            BSedDistrib[k][0][b] = lower / (F134 - 1);
        }
    }
    if (FlagTSC == 3 && AlldataRestart != 0)
        for (int k = F134 - 1; k >= 1; --k) {
            BlayerTop[b] = k;
            if (BSedDistrib[k][0][b] >= 1e-20) break;
            BSedDistrib[k][0][b] = 0.0;
        }
    if (FlagTSC == 3 && F443 == 1 && FracresRead != 0) {
        const double sediment = std::max(0.0, bedLevelMean(i, j) - cornerMean(koominLevel[3], i, j));
        const int top = maxgrain > sediment ? 0 : F134 - 1;
        const double active = std::min(maxgrain, sediment);
        BlayerTop[b] = top;
        BSedDistrib[top][0][b] = active;
        const double rest = sediment - active;
        if (rest > 0 && F134 > 1)
            for (int k = F134 - 2; k >= 0; --k) BSedDistrib[k][0][b] = rest / (F134 - 1);
    }
    if (F134 > 2 && F458 > 0)
        for (int k = BlayerTop[b]; k >= 0; --k) setNFractions(k, b);
    if (FracresRead != 0 && F1 == 'D' && BSedDistrib[F134 - 1][0][b] > maxgrain)
        zlog("Warning in reading fracres file: the top layer at i,j = %d %d is thicker than the coarsest grain\n"
             "(%lf m against %lf m)\n\n",
             i, j, BSedDistrib[F134 - 1][0][b], maxgrain);
    if (BSedDistrib[1][0][b] < 0) fatalError(-44, "Error, startup, negative bed layer at i,j=%d %d\n", i, j);
    if (!freshStart()) checkStackAgainstGrid(b, i, j);
}

void setupInitialBed() {
    forBedColumns([](int i, int j) {
        const int b = pointbed[i][j];
        if (b > 0) initialBedColumn(i, j, b);
    });
    if (F417 > 0 && Bplastic)
        for (int s = 0; s <= sizes(); ++s)
            for (int b = 0; b <= NoBedCells; ++b) Bplastic[s][b] = 0.0;
}

// The non-erodible level follows the layers read from a file (F 310 2).
void nonErodibleFromLayers() {
    forBedPoints([](int i, int j) {
        const int around[4] = {pointbed[i][j], pointbed[i + 1][j], pointbed[i][j + 1], pointbed[i + 1][j + 1]};
        double sum = 0.0;
        int count = 0;
        for (int b : around)
            if (b > 0) {
                sum += layerStackThickness(b);
                ++count;
            }
        koominLevel[3][i][j] = zval[i][j][1] - sum / (count + 1e-10);
    });
}

void initialBedMass() {
    const int n = sizes();
    const double density = 1000.0 * F11;
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        const int topLayer = FlagTSC == 3 ? BlayerTop[b] : 1;
        for (int k = 0; k <= topLayer; ++k) {
            const double solid = (FlagTSC == 3 && Bsolidfraction) ? Bsolidfraction[k][b] : F26;
            const double volume = BSedDistrib[k][0][b] * Barea[b] * solid * density;
            SizeBedLayerStart[0] += volume;
            for (int s = 1; s <= n; ++s) SizeBedLayerStart[s] += volume * BSedDistrib[k][s][b];
        }
    }
}

void logHeader() {
    zlog("\n ***** In morphology_tsc **********\n\n");
    zlog("FlagTSC = %d, Hydrostatic = %d, NoBlocks = %d, iterGlobalMax = %d\n", FlagTSC, Hydrostatic, NoBlocks,
         iterGlobalMax);
    zlog("Volume of geometry: %20.14e qubic meters\n", StartVolume);
    // With the suspended mass at the start, the continuity report's totals
    // close the mass balance of the run on their own.
    zlog("Suspended sediment at the start: %lg kg\n", SizeSuspendedStart[0]);
    zlog("Bed concentration flags: %d %d %d %d %d %d\n", F30[0], F30[1], F30[2], F30[3], F30[4], F30[5]);
    if (F1 == 'D' && G29 > 0) {
        double volume = 0.0;
        for (int i = G29; i <= G29_2; ++i)
            for (int j = G29_3; j <= G29_4; ++j) {
                const int b = pointbed[i][j];
                if (b > 0) volume += meanThickness(i, j) * Barea[b];
            }
        zlog("G 29 data set sediment thickness: %lf m3\n", volume);
    }
}

void hydrostaticStartPressure() {
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellt[c] > 0) continue;  // start from every top cell
        double depth = 0.0;
        for (int k = c; k > 0; k = Ccellb[k]) {
            depth += Ckdist[k];
            Pres[k] = 9810.0 * depth;
            depth += Ckdist[k];
        }
    }
}

}  // namespace

void startSedimentRun() {
    checkDuneStretch();
    resetTotalsAndRanges();
    createHistoryFiles();
    if (F1 == 'D' && F36 == 9) zlog("Manning-Stricklers value of %lf is used\n", W1);
    checkSlideAngleCase();
    if (F17 < 1e-15) zlog("A time step (F 33) is needed in the control file to compute sediment transport (F 37)\n\n");
    if (FlagTSC != 0) SedimentRunStartTime = wallSeconds();
    createModelFiles();
    resetBraidingIndex();
    resetDuneDiffusionModel();
    setRunConstants();
    StartVolume = 0.0;
    for (int c = FirstCell; c <= LastCell; ++c) StartVolume += Cvol[c];
    cleanConcentrationsAndStartMass();
    if (sizes() <= MaxRunSizes) sumSuspendedMass();
    BedMake();
    LastBedCell = NoBedCells;
    runStartChecks();
    refuseSettingsThatCannotWork();
    noteSedimentOptionsWithoutPartner();
    logSettings();
    noteInertSedimentOptions();
    if (F385 > 0) {
        const int cohesion = readCohesion();
        // A missing or unusable input file is a failed start, not a finished one.
        if (cohesion == CohesionFileMissing)
            fatalError(CohesionFileMissing, "\nError: F 385 2 data set is specified in 'control' file and 'cohesion' "
                                            "file can not be read\n\n");
        if (cohesion == CohesionBadNumber)
            fatalError(CohesionFileMissing, "\nError: the 'cohesion' file is not used: it holds a number that is "
                                            "not finite\n\n");
    }
    if (F1 == 'L') logCrossSections();
    setupInitialBed();
    if (F310 == 2 && !freshStart()) nonErodibleFromLayers();
    // The emptied first layer is the run's start bed, not a change the
    // continuity table books: it is emptied before the start mass is summed.
    if (F30[0] == 2)
        for (int b = 1; b <= NoBedCells; ++b)
            for (int s = 0; s <= sizes(); ++s) BSedDistrib[1][s][b] = 0.0;
    initialBedMass();
    logHeader();
    if (Cconc_old) {
        const int lastRow = sizes() == 1 ? 1 : sizes();
        const int firstRow = sizes() == 1 ? 1 : 0;
        for (int s = firstRow; s <= lastRow; ++s)
            for (int c = FirstCell; c <= LastCell; ++c) Cconc_old[s][c] = 0.0;
    }
    if (F545 == 2 && hydrostaticStartHeld()) hydrostaticStartPressure();
    // A restart goes on counting the steps its file had counted, as it goes
    // on with its time; a fresh run counts from its first step.
    SedimentStepsBefore = AlldataRestart == 0 ? 0 : SedimentStepsDone;
    SedimentStepsDone = SedimentStepsBefore;
    Iter = 1;
}
