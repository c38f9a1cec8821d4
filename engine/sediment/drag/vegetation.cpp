// Vegetation drag: the "vegdata" profiles, read once per run, are turned into
// a value per cell (`Cporosity`) at every assembly of a momentum, k or
// epsilon equation, and that value into drag terms of the equation.
#include "engine/sediment/drag/vegetation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

// Several causes share -4, so the exit code alone does not tell which check ended the run.
constexpr int ExitMissing = -4;
constexpr int ExitTooManySteps = -4;
constexpr int ExitOutOfRange = -4;
constexpr int ExitHeader = -5;
constexpr int ExitHeaderMissing = -6;
constexpr int ExitUnreadable = -7;
constexpr int ExitProfile = -8;

// Profile and step counts come from the F 201 control values, not from the file. The U record is
// only compared with them, so loops over Bveg and VegTime do not depend on what the file claims.
int levelsPerProfile() { return F201_2; }
int timeSteps() { return F201_3; }
bool severalSteps() { return F201_3 > 1; }

bool isCell(int c) { return c > 0 && c <= NoCells; }

// The bottom cell of column (i, j) and its bed column; 0 when it has none or
// the bed column lies outside the vegetation table.
int columnCell(int i, int j) {
    if (!zval || i < 0 || j < 0 || i > G1 + 1 || j > G1_2 + 1) return 0;
    // The bottom cell's number is kept as a floating point value in slot 0 of zval. A number
    // outside 1..NoCells becomes 0, which callers treat as "no column".
    const int c = static_cast<int>(zval[i][j][0]);
    return isCell(c) ? c : 0;
}
int bedOfCell(int c) {
    // 0 doubles as "no bed column", so entry 0 of Bveg is neither filled nor read here. Callers
    // must test for it before indexing.
    if (!Cbedcell || !isCell(c)) return 0;
    const int b = Cbedcell[c];
    return b > 0 && b < bedColumnCapacity() ? b : 0;
}

// Climbs from the bottom cell through the Ccellt links until a link leads to no valid cell. A
// bottom of 0 visits nothing, and the step limit ends the walk even if the links form a ring.
template <class Visit>
void forEachColumnCell(int bottom, Visit visit) {
    int c = bottom;
    for (int steps = 0; isCell(c) && steps <= NoCells; ++steps) {
        visit(c);
        c = Ccellt ? Ccellt[c] : 0;
    }
}

// Neither index is checked here: b must be a non-zero result of bedOfCell and t a step below
// timeSteps().
double profileAt(int b, int t, double z) {
    return vegetationProfileValue(Bveg[b][t][0], Bveg[b][t][1], levelsPerProfile(), z, severalSteps());
}

// ---------------------------------------------------------------------------
// The "vegdata" file
// ---------------------------------------------------------------------------

struct VegReader {
    // Closed by fail() when a record is rejected, otherwise by readVegdata once read() has
    // returned.
    std::FILE* in;
    int t = -1;          // index of the last T record
    bool header = false;
    bool stems = false, areal = false, canopy = false;
    int records = 0;
    char last = ' ';
    int lastI = 0, lastJ = 0;

    // Records that come before any T record are stored under step 0, so a file with a single time
    // step needs no T record.
    int step() const { return std::max(t, 0); }

    [[noreturn]] void fail(int code) {
        std::fclose(in);
        fatalExit(code);
    }

    void readHeader() {
        int a = 0, b = 0, c = 0;
        if (std::fscanf(in, "%d %d %d", &a, &b, &c) != 3 || a != F201 || b != F201_2 || c != F201_3) {
            zlog("Error in Vegdata file: U data set does not correspond with F 201 data set in control file\n");
            fail(ExitHeader);
        }
        header = true;
    }

    void readTime() {
        ++t;
        // Tested before VegTime is written, since t is its index. With F 201 value 3 equal to 3, a
        // fourth T record makes t = 3 and ends the run.
        if (t >= timeSteps()) {
            zlog("Error in Vegdata file: number of time steps is larger than what is given on the F 201 data set\n");
            fail(ExitTooManySteps);
        }
        double time = 0.0;
        if (scanNumbers(in, "vegdata", "%lf", &time) != 1) {
            zlog("Error in Vegdata file: T data set no. %d has no readable time\n", t + 1);
            fail(ExitTooManySteps);
        }
        VegTime[t] = time;
    }

    void readIndices(char letter, int& i, int& j) {
        if (std::fscanf(in, "%d %d", &i, &j) != 2) {
            zlog("Error in Vegdata file: %c data set without readable grid indices i j\n", letter);
            fail(ExitOutOfRange);
        }
        lastI = i;
        lastJ = j;
    }

    static bool inRange(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

    void cellError(int i, int j) { zlog("Error for cell (%d,%d) at time %d\n", i, j, t + 1); }

    // A V or A record: levels and values of one profile.
    void readProfile(char letter) {
        int i = 0, j = 0;
        readIndices(letter, i, j);
        if (!inRange(i, j)) fail(ExitOutOfRange);
        const int m = levelsPerProfile();
        // The record is collected here and checked in full before Bveg is touched. Records for
        // columns without a bed cell go through the same checks.
        std::vector<double> levels(m, 0.0), values(m, 0.0);
        int k = 0;
        int got = 0;
        while (k < m && (got = scanNumbers(in, "vegdata", "%lf", &levels[k])) == 1) ++k;
        // A level that is not a number ends the run (a short list of levels
        // is only reported, as the values after it show where it ends).
        if (got == NonFiniteNumber) fail(ExitProfile);
        if (k < m) {
            cellError(i, j);
            zlog("Have not read sufficient number of levels\n");
        }
        k = 0;
        while (k < m && scanNumbers(in, "vegdata", "%lf", &values[k]) == 1) ++k;
        if (k < m) {
            cellError(i, j);
            zlog("Have not read sufficient number of vegparam values\n");
            fail(ExitProfile);
        }
        // vegetationProfileValue looks for the first level above z and divides by the distance
        // between two levels, so each level must exceed the one below by more than 1e-10. A
        // profile of one level has nothing to compare.
        for (k = 0; k + 1 < m; ++k)
            if (levels[k + 1] <= levels[k] + 1e-10) {
                cellError(i, j);
                zlog("Levels must be given in rising order\n");
                zlog("Lev[%d] = %lf, Lev[%d] = %lf\n", k, levels[k], k + 1, levels[k + 1]);
                fail(ExitProfile);
            }
        (letter == 'V' ? stems : areal) = true;
        ++records;
        // The rest of the record's line: its white space.
        [[maybe_unused]] const int skipped = std::fscanf(in, " ");
        // A record for a column without a bottom cell or bed column is counted but its numbers are
        // dropped.
        const int c = columnCell(i, j), b = bedOfCell(c);
        if (b == 0) return;
        const int s = step();
        for (k = 0; k < m; ++k) {
            Bveg[b][s][0][k] = levels[k];
            Bveg[b][s][1][k] = values[k];
        }
        // Gives the cells a first value already during reading, which updateScourDepth needs on
        // its first call because it runs before interpolateCells. With several T records, the last
        // one read for the column stands. Cporosity must exist; both callers of readVegdata check
        // that.
        forEachColumnCell(c, [&](int cell) { Cporosity[cell] = profileAt(b, s, Cz[cell]); });
    }

    // An N or C record: `rows` rows of numbers, each scaled by F 514 value 3.
    // Rows beyond 0 and 1 are kept for the parameters of the C form.
    void readRows(char letter, int rows) {
        int i = 0, j = 0;
        readIndices(letter, i, j);
        if (!inRange(i, j)) fail(ExitOutOfRange);
        const int m = levelsPerProfile();
        // When b is 0 the numbers are still read, so that the file position moves past the record.
        const int b = bedOfCell(columnCell(i, j));
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < m; ++k) {
                double v = 0.0;
                if (scanNumbers(in, "vegdata", "%lf", &v) != 1) {
                    zlog("Error in Vegdata file, line i=%d, j=%d, timestep=%d, var=%d, level=%d\n", i, j, t, r, k);
                    fail(ExitUnreadable);
                }
                // Rows 0 and 1 land where profileAt expects levels and values. Unlike V and A
                // records, these do not set Cporosity, which stays as it was until
                // interpolateCells runs.
                if (b > 0) Bveg[b][step()][r][k] = v * F514_3;
            }
        (letter == 'N' ? canopy : areal) = true;
        ++records;
    }

    void read() {
        // Upper bound on the file position, tested after each skipped character or finished
        // record. G1 = 10, G1_2 = 5 and one time step give 10 * 4 * 1 * 5 * 40 = 8000. The cast
        // comes first so that the whole product is formed in 64 bits.
        const long long limit = static_cast<long long>(G1) * 4 * timeSteps() * G1_2 * 40;
        int ch;
        while ((ch = std::fgetc(in)) != EOF) {
            last = static_cast<char>(ch);
            // Characters other than these letters are skipped one by one. A record therefore
            // starts wherever one of the capitals stands, also inside free text between records.
            switch (ch) {
                case 'U': readHeader(); break;
                case 'T': readTime(); break;
                case 'V':
                case 'A': readProfile(static_cast<char>(ch)); break;
                case 'N': readRows('N', 2); break;
                case 'C': readRows('C', F201 + 1); break;
                default: break;
            }
            if (std::ftell(in) >= limit) break;
        }
    }

    // One N record makes the whole run a canopy run, whatever else was read. C records count as
    // areal, like A records.
    int kind() const {
        if (canopy) return VegetationCanopy;
        if (stems && areal) return VegetationMixed;
        if (areal) return VegetationAreal;
        if (stems) return VegetationStems;
        return VegetationNone;
    }
};

// Only this shape, one F 201 value of 1, four levels and one time step, may leave out the U
// record.
bool defaultProfileShape() { return F201 == 1 && F201_2 == 4 && F201_3 == 1; }

void readVegdata() {
    // Columns that get no record keep this 0 and so add no drag. Entry 0 is cleared too, as cell
    // numbers start at 1.
    if (Cporosity) std::fill_n(Cporosity, NoCells + 1, 0.0);
    std::FILE* in = std::fopen("vegdata", "r");
    if (!in) {
        zlog("Could not read 'vegdata' file\n\n");
        fatalExit(ExitMissing);
    }
    VegReader reader{in};
    reader.read();
    std::fclose(in);
    if (!reader.header && !defaultProfileShape()) {
        zlog("Error in vegdata file, U data set is missing\n");
        fatalExit(ExitHeaderMissing);
    }
    // With two or more steps the T records must match the count exactly, because vegetationStep
    // reads VegTime up to the last entry. For 3 steps and two T records, t + 1 is 2 and the run
    // ends.
    if (timeSteps() >= 2 && reader.t + 1 != timeSteps()) {
        zlog("Error in vegdata file: %d time steps given, while the\n", reader.t + 1);
        zlog("F 201 data set in the control file specifies %d data sets\n", timeSteps());
        fatalExit(ExitProfile);
    }
    if (F1 == 'D') {
        zlog("Have read %d data sets from vegdata file\n", reader.records);
        zlog("Last parameters: %c %d %d\n", reader.last, reader.lastI, reader.lastJ);
    }
    // Both callers read the file only while this is VegetationNotRead, so it is set last, after
    // all checks have passed.
    VegetationKind = reader.kind();
}

// ---------------------------------------------------------------------------
// Every call
// ---------------------------------------------------------------------------

bool scourAxis() { return F514 == 1 || F514 > 30; }

// The deepest point among the vegetated columns (value above 100) sets the
// scour depth: its reference level minus its bed level.
void updateScourDepth() {
    // F 514 = 1 searches all columns from j = 2; a value above 30 is itself the one j searched, so
    // 35 looks only at j = 35.
    const int jFrom = F514 == 1 ? 2 : F514, jTo = F514 == 1 ? G1_2 + 1 : F514;
    double lowest = 1e300, depth = 0.0;
    bool found = false;
    for (int i = 2; i <= G1 + 1; ++i)
        for (int j = std::max(jFrom, 0); j <= std::min(jTo, G1_2 + 1); ++j) {
            const int c = columnCell(i, j);
            // Cporosity still holds the values of the previous call, or of the file reading on the
            // first one. Bottom cells cleared by limitByPressureGradient are therefore passed
            // over. Of equally deep cells, the first found counts.
            if (c == 0 || Cporosity[c] <= 100.0 || Cz[c] >= lowest) continue;
            lowest = Cz[c];
            depth = koominLevel[0][i][j] - zval[i][j][1];
            found = true;
        }
    if (!found) depth = 0.0;
    // The depth only grows. With F514_2 = 0.1, a depth of 0.3 gives 0.4, and a later 0.2 leaves it
    // at 0.4. The offset applies even when no column qualified.
    ScourDepth = std::max(ScourDepth, std::max(0.0, depth + F514_2));
}

void interpolateCells(const VegetationStep& at) {
    for (int i = 2; i <= G1 + 1; ++i)
        for (int j = 2; j <= G1_2 + 1; ++j) {
            const int c = columnCell(i, j), b = bedOfCell(c);
            // Cells of such a column are not rewritten and keep the value they had.
            if (b == 0) continue;
            forEachColumnCell(c, [&](int cell) {
                // The weight is the share of step at.index; the rest comes from the step before.
                // Each profile is evaluated at the cell's own height first, so the two steps may
                // use different levels.
                double v = profileAt(b, at.index, Cz[cell]);
                if (at.weight < 1.0 && at.index > 0)
                    v = at.weight * v + (1.0 - at.weight) * profileAt(b, at.index - 1, Cz[cell]);
                Cporosity[cell] = v;
            });
        }
}

// Where the pressure changes steeply across a column's bed cell the
// vegetation there is taken out.
void limitByPressureGradient() {
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int c = columnCell(i, j);
            if (c == 0) continue;
            const int w = Ccellw[c], e = Ccelle[c], s = Ccells[c], n = Ccelln[c];
            // A column at an edge, lacking one of the four neighbours, keeps its vegetation.
            if (!isCell(w) || !isCell(e) || !isCell(s) || !isCell(n)) continue;
            // braidingIndex adds Cidist of two neighbouring cells to get their distance, so four
            // times the value spans the two outer neighbours on an even grid. Only the bottom cell
            // is cleared, and interpolateCells restores it at the next call if the gradient has
            // eased.
            if (std::fabs(Pres[w] - Pres[e]) / (4.0 * Cidist[c]) > F543 ||
                std::fabs(Pres[n] - Pres[s]) / (4.0 * Cjdist[c]) > F543)
                Cporosity[c] = 0.0;
        }
}

void reportOutOfRange(const VegetationStep& at) {
    for (int i = 2; i <= G1 + 1; ++i)
        for (int j = 2; j <= G1_2 + 1; ++j) {
            const int c = columnCell(i, j), b = bedOfCell(c);
            if (b == 0) continue;
            forEachColumnCell(c, [&](int cell) {
                const double v = Cporosity[cell];
                // Written as a test for the accepted range, so that a NaN, which fails both
                // comparisons, is reported too. Nothing is corrected here.
                if (v >= -10000000.0 && v <= 1000000.0) return;
                zlog("Error in setting porosity: value (%d) = %le \n", cell, v);
                zlog("i=%d,j=%d,b=%d,nx=%d,ny=%d,iTime=%d\n", i, j, b, G1 + 2, G1_2 + 2, at.index);
                zlog("midt = %le,\n", at.weight);
                const int m = std::min(4, levelsPerProfile());
                for (int k = 0; k < m; ++k) {
                    zlog("Bveg[b][iTime][0][%d] = %le,Bveg[b][iTime][1][%d] = %le\n", k, Bveg[b][at.index][0][k], k,
                         Bveg[b][at.index][1][k]);
                    // Step 0 has no predecessor and is printed twice instead.
                    const int before = std::max(at.index - 1, 0);
                    zlog("Bveg[b][iTime-1][0][%d] = %le,Bveg[b][iTime-1][1][%d] = %le\n", k, Bveg[b][before][0][k], k,
                         Bveg[b][before][1][k]);
                }
            });
        }
}

// A cell without a valid bottom face gets area 0, which removes its areal drag.
double bottomFaceArea(int c) {
    const int f = Csurfb ? Csurfb[c] : 0;
    return f > 0 && f <= NoSurfaces ? Farea[f] : 0.0;
}

void addMomentumDrag(int equation) {
    const double* velocity = equation == EquationU ? Cxvel : equation == EquationV ? Cyvel : Czvel;
    // The forms exclude each other and are tried in this order: a prescribed total for the U
    // equation, the canopy form, then the quadratic drag of F 115 = 1 or 2.
    if (F115 == 101 && equation == EquationU && std::fabs(F513) > 1e-20) {
        double vegetated = 0.0;
        for (int c = 1; c <= NoCells; ++c) vegetated += Cvol[c] * Cporosity[c];
        // No vegetated cell: the total drag has nowhere to go.
        if (vegetated == 0.0) return;
        // Each cell gets its share of volume times vegetation value, so the added sources sum to
        // F513 * 1000. For F513 = 0.004 and two cells with products 1 and 3, they receive 1 and 3
        // of the total 4.
        for (int c = 1; c <= NoCells; ++c) Csource[c] += Cvol[c] * (F513 * 1000.0 / vegetated) * Cporosity[c];
        return;
    }
    if (VegetationKind == VegetationCanopy) {
        // No velocity factor enters here, so this drag is linear in the velocity, unlike the
        // quadratic form below.
        for (int c = 1; c <= NoCells; ++c) Cap[c] += Cvol[c] * 1000.0 * Cporosity[c];
        return;
    }
    if (F115 != 1 && F115 != 2) return;
    const bool areal = VegetationKind == VegetationAreal;
    for (int c = 1; c <= NoCells; ++c) {
        const double u = velocity[c];
        const double coefficient = Ckdist[c] * 1000.0 * Cporosity[c] * (areal ? bottomFaceArea(c) : 1.0);
        // In Cap the coefficient is later multiplied by the velocity being solved for, so one
        // factor |u| is enough; the source needs both. With coefficient 50 and u = -2, Cap grows
        // by 100, while the explicit form adds 200 to Csource, a push against the negative flow.
        if (F115 == 1)
            Cap[c] += coefficient * std::fabs(u);
        else
            // The explicit form: the same force as the implicit one, against
            // the flow.
            Csource[c] -= coefficient * u * std::fabs(u);
    }
}

// An edge cell is itself nearly free of vegetation but has a vegetated cell directly above or
// below. Side neighbours do not count.
bool canopyEdge(int c) {
    if (Cporosity[c] >= 0.01) return false;
    const int below = Ccellb ? Ccellb[c] : 0, above = Ccellt ? Ccellt[c] : 0;
    return (isCell(below) && Cporosity[below] > 0.01) || (isCell(above) && Cporosity[above] > 0.01);
}

void addCanopyEdgeTurbulence(int equation) {
    for (int c = 1; c <= NoCells; ++c) {
        if (!canopyEdge(c)) continue;
        const double h = Ckdist[c];
        const double k = std::max(Ckinen[c], F138);
        if (equation == EquationK) {
            // The logarithm reaches 0 at h = F16 / 30 and turns negative below that, so F139_3
            // sets the floor. For h = 0.1 and F16 = 0.01, it is 2.5 * ln(300), about 14.3.
            const double kappa = std::max(F139_3, 2.5 * std::log(30.0 * h / F16));
            const double speed2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + Czvel[c] * Czvel[c];
            // The loss of k goes to Cap, where it scales with the k being solved for; the
            // production from the velocity goes to the source.
            Cap[c] += std::sqrt(k) * 164.31676725154983 * kappa / h * Cvol[c];
            Csource[c] += std::sqrt(300.0 * k) * 31.62 / kappa * speed2 / h * Cvol[c];
        } else {
            // Fixes epsilon at 0.1643 k^1.5 / (0.4 h).
            Cap[c] = 1e30;
            // Both terms are assigned, replacing what was assembled before, and 1e30 outweighs the
            // neighbour terms, leaving Csource / Cap as the solution. For k = 0.01 and h = 0.1,
            // that is 4.1e27 / 1e30, about 0.0041.
            Csource[c] = std::sqrt(k) * k * 1.6430000000000002e+29 / (0.4 * h);
        }
    }
}

}  // namespace

// Linear interpolation between levels; below the first level its value holds, above the last the
// result is 0. For levels 0, 1, 2 with values 10, 20, 40 and z = 1.5, the search stops at k = 2, w
// is 0.5 and the result 30.
double vegetationProfileValue(const double* levels, const double* values, int count, double z, bool several) {
    if (count < 1) return 0.0;
    if (z < levels[0]) return values[0];
    const double top = levels[count - 1];
    if (z > top) return 0.0;
    // Exactly at the top level, a run with several time steps gets 0 and a run with one step gets
    // the last value. A single level is settled by this point, so the search below has at least
    // two.
    if (z == top) return several ? 0.0 : values[count - 1];
    int k = 1;
    while (k < count - 1 && z >= levels[k]) ++k;
    const double w = std::max(0.0, levels[k] - z) / (levels[k] - levels[k - 1] + 1e-20);
    return w * values[k - 1] + (1.0 - w) * values[k];
}

VegetationStep vegetationStep(double x, int steps) {
    // Returns before VegTime is read, since a file with one step may have no T record.
    if (steps <= 1) return {0, 1.0};
    // Before the first entry the first profile holds as it is.
    if (x < VegTime[0]) return {0, 1.0};
    if (x >= VegTime[steps - 1]) return {steps - 1, 1.0};
    int t = 1;
    while (t < steps - 1 && x >= VegTime[t]) ++t;
    // The weight belongs to entry t, the remainder to t - 1. For entries 0, 100, 300 and x = 150,
    // t is 2 and the weight 50 / 200 = 0.25.
    return {t, (x - VegTime[t - 1]) / (VegTime[t] - VegTime[t - 1] + 1e-20)};
}

// Reads the file ahead of the first updateVegetation call, which then skips it. If an array is
// missing, nothing happens here and updateVegetation logs the message.
void readVegetationBeforeRegion() {
    if (F115 > 0 && Cporosity && Bveg && VegTime && VegetationKind == VegetationNotRead) readVegdata();
}

void updateVegetation() {
    if (!Cporosity || !Bveg || !VegTime) {
        zlogOnce("vegetation arrays",
                 "The vegetation drag (F 115) has no vegetation arrays in this run: no drag is added\n");
        return;
    }
    if (VegetationKind == VegetationNotRead) readVegdata();

    // With the scour option, the profiles are chosen by depth instead of time, so the T records
    // then hold scour depths.
    double axis = stimet();
    if (scourAxis()) {
        updateScourDepth();
        axis = ScourDepth;
    }
    const VegetationStep at = vegetationStep(axis, timeSteps());
    interpolateCells(at);
    // Has to follow interpolateCells, which would otherwise write the vegetation back into the
    // cleared cells.
    if (F543 > 0.0001) limitByPressureGradient();
    if (F1 == 'D') reportOutOfRange(at);

    const int equation = Equation;
    // The explicit form, F 115 = 2, leaves the vertical velocity without drag. For other equations
    // the cell values are still refreshed above.
    if (equation == EquationU || equation == EquationV || (equation == EquationW && F115 != 2))
        addMomentumDrag(equation);
    if (VegetationKind == VegetationCanopy && (equation == EquationK || equation == EquationEpsilon))
        addCanopyEdgeTurbulence(equation);
}
