// The concentration restart files: "compres" (the water-quality components
// per cell), "con2res" (the suspended sediment per size and cell) and
// "fracres" (thickness and size fractions of the bed layers per grid column).
//
// Writers check every write and the close, and name the file and the reason
// when one fails, so that a full disk never leaves a short restart file that
// looks complete.
//
// The reader takes the three files as one restart: when one of them is cut
// short or holds a column outside the grid, the values already read are put
// back as they were, the reason goes to "zidido" with the file and the line,
// and nothing counts as read. Faults the case cannot go on from (counts that
// do not fit the grid, fractions that do not sum to 1) end the process.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/setup/numbered_names.h"
#include "engine/platform/c_locale.h"
#include "engine/sediment/bed_mixture/bed_mixture.h"
#include "engine/setup/case_files.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/writer_result.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

int nsed() { return F79_2; }

// Cells 1..cellCount() have a row entry in every per-cell array.
int cellCount() { return std::clamp(NoCells, 0, MaxCeller - 1); }

// ---- writing ------------------------------------------------------------

// Closes a written file; false, with the file and the reason in "zidido",
// when a write or the close failed.
std::string numberedRestartName(const char* plain, const char* withMpi) {
    return NumberedOutputName(mpiName(plain, withMpi), 3);
}

// The bed column of grid column (i, j); 0 for none and for a number the bed
// arrays cannot hold.
int bedColumnAt(int i, int j) {
    if (i < 1 || j < 1 || i > G1 + 1 || j > G1_2 + 1) return 0;
    const int b = pointbed[i][j];
    return b > 0 && b < bedColumnCapacity() ? b : 0;
}

// The all-layer form: every layer of the stack, and the point lines before
// the first column of each block.
bool allLayerFracres() { return FlagTSC >= 3 && F134 != 2; }

void writeFracresLines(std::FILE* f) {
    const bool allLayers = allLayerFracres();
    const int before = allLayers ? 1 : 0;
    for (int k = 1; k <= std::clamp(NoBlocks, 0, MaxBlocks); ++k) {
        const GridBlock& block = Blocks[k];
        for (int i = block.ifirst - before; i <= block.ilast; ++i)
            for (int j = block.jfirst - before; j <= block.jlast; ++j) {
                const int b = bedColumnAt(i, j);
                std::fprintf(f, "%d %d", i, j);
                auto layer = [&](int l) {
                    for (int s = 0; s <= nsed(); ++s) std::fprintf(f, " %lf", BSedDistrib[l][s][b]);
                };
                if (allLayers) {
                    for (int l = F134 - 1; l >= 0; --l) layer(l);
                } else {
                    layer(1);
                    layer(0);
                }
                std::fprintf(f, "\n");
            }
    }
}

// ---- reading ------------------------------------------------------------

// Copies of the values a restart overwrites, put back when it fails halfway.
class Undo {
public:
    void keep(double* row, int count) {
        if (row && count > 0) saved_.emplace_back(row, std::vector<double>(row, row + count));
    }
    void restore() const {
        for (const auto& [row, values] : saved_) std::copy(values.begin(), values.end(), row);
    }

private:
    std::vector<std::pair<double*, std::vector<double>>> saved_;
};

// A restart file cut short or damaged: the values go back, "zidido" says
// which file and line, and the status line names the file.
int refuse(const Undo& undo, std::FILE* f, const char* file, int result, const char* why, int line) {
    undo.restore();
    std::fclose(f);
    zlog("Error reading the '%s' file: %s on line %d; no value of the concentration restart files was used\n", file,
         why, line);
    setStatusTextF(" Error reading %s file ", file);
    return result;
}

// Skips to the start of the next line.
void skipLine(std::FILE* f) {
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
    }
}

// The component concentrations. 0 when read or missing, else the result of
// the refusal.
int readCompres(Undo& undo) {
    std::FILE* f = std::fopen("compres", "r");
    if (!f) {
        setStatusText("could not open 'compres' file ");
        return 0;
    }
    if (!Ccomp) return refuse(undo, f, "compres", ConcRestartDamaged, "there are no component arrays", 1);
    for (int m = 0; m < F50; ++m) undo.keep(Ccomp[m], cellCount() + 1);
    for (int c = 1; c <= cellCount(); ++c) {
        for (int m = 0; m < F50; ++m)
            if (scanNumbers(f, "compres", "%le", &Ccomp[m][c]) != 1)
                return refuse(undo, f, "compres", ConcRestartDamaged, "the values of a cell are missing", c);
        skipLine(f);
    }
    std::fclose(f);
    setStatusText("have read 'compres' file ");
    return 0;
}

// A suspended concentration is a volume fraction of sediment in the water:
// a number, not below zero (beyond round-off), and no more than the bed
// itself holds (its solid fraction, F 26). Empty when it can be; else why
// not, naming the cell and the size (row 0 is the sum over the sizes).
std::string impossibleConcentration(double value, int size, int cell) {
    char what[96];
    if (!std::isfinite(value))
        std::snprintf(what, sizeof what, "is not a number");
    else if (value < -1e-12)
        std::snprintf(what, sizeof what, "is below zero");
    else if (value > F26)
        std::snprintf(what, sizeof what, "is above the solid fraction of the bed (F 26) %g", F26);
    else
        return std::string();
    char row[48];
    if (size == 0)
        std::snprintf(row, sizeof row, "the sum over the sizes");
    else
        std::snprintf(row, sizeof row, "size %d", size);
    char text[240];
    std::snprintf(text, sizeof text, "the concentration of cell %d (%s), %g, %s", cell, row, value, what);
    return text;
}

// The suspended concentrations, into the previous step too when the case
// keeps one. 0 when read or missing, else the result of the refusal.
int readCon2res(Undo& undo) {
    const std::string name = mpiName("con2res", "con2res.mpi%d");
    const char* file = name.c_str();
    std::FILE* f = std::fopen(file, "r");
    if (!f) {
        setStatusTextF("have not used file '%s' ", file);
        return 0;
    }
    int cells = 0, sizes = 0;
    if (std::fscanf(f, "%d %d", &cells, &sizes) != 2)
        return refuse(undo, f, file, ConcRestartDamaged, "the counts of cells and sizes cannot be read", 1);
    if (cells != NoCells || sizes != nsed()) {
        std::fclose(f);
        fatalError(-1, "Error reading %s file: it holds %d cells and %d sizes, the grid and control %d and %d\n",
                   file, cells, sizes, NoCells, nsed());
    }
    if (!Cconc) return refuse(undo, f, file, ConcRestartDamaged, "there are no concentration arrays", 1);
    for (int s = 0; s <= nsed(); ++s) {
        undo.keep(Cconc[s], cellCount() + 1);
        if (Cconc_old) undo.keep(Cconc_old[s], cellCount() + 1);
    }
    for (int c = 1; c <= cellCount(); ++c)
        for (int s = 0; s <= nsed(); ++s) {
            if (scanNumbers(f, file, "%le", &Cconc[s][c]) != 1)
                return refuse(undo, f, file, ConcRestartDamaged, "the values of a cell are missing", c + 1);
            if (const std::string why = impossibleConcentration(Cconc[s][c], s, c); !why.empty())
                return refuse(undo, f, file, ConcRestartDamaged, why.c_str(), c + 1);
            // A steady case keeps no previous step.
            if (Cconc_old) Cconc_old[s][c] = Cconc[s][c];
        }
    std::fclose(f);
    setStatusTextF("have read '%s' file ", file);
    return 0;
}

[[noreturn]] void badFractionSum(std::FILE* f, int i, int j, int layer, double sum) {
    std::fclose(f);
    if (layer < 0) fatalError(2, "Error in fracres, i=%d,j=%d, sum of fractions = %lf\n", i, j, sum);
    fatalError(2, "Error in fracres, i=%d,j=%d, layer %d, sum of fractions = %lf\n", i, j, layer, sum);
}

double fractionSum(const double* values) {
    double sum = 0.0;
    for (int s = 1; s <= nsed(); ++s) sum += values[s];
    return sum;
}

// Thickness and fractions of one layer, values[0..nsed].
void storeLayer(int layer, int b, const double* values) {
    for (int s = 0; s <= nsed(); ++s) BSedDistrib[layer][s][b] = values[s];
}

// Mean over the four corner points (i, j), (i-1, j), (i-1, j-1), (i, j-1) of
// grid column (i, j), of a plane of levels and of the bed level.
double cornerMean(double** plane, int i, int j) {
    return 0.25 * (plane[i][j] + plane[i - 1][j] + plane[i - 1][j - 1] + plane[i][j - 1]);
}
double bedLevelMean(int i, int j) {
    return 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
}

// The fractions-only form: the composition of every layer, and with F 37 = 2
// the thickness of the two layers from the sediment above the fixed bed.
void storeFractionsOnly(std::FILE* f, int i, int j, int b, std::vector<double>& values, std::vector<double>& sums) {
    // values[1..nsed] hold the fractions; entry 0 is not in this form.
    const double sum = fractionSum(values.data());
    if (std::fabs(sum - 1.0) > 1e-4) badFractionSum(f, i, j, -1, sum);
    for (int s = 1; s <= nsed(); ++s) {
        values[s] /= sum;
        sums[s] += values[s];
        for (int layer = 0; layer <= std::max(0, F134 - 1); ++layer) BSedDistrib[layer][s][b] = values[s];
    }
    if (FlagTSC == 2) {
        const double h = std::max(0.0, bedLevelMean(i, j) - cornerMean(koominLevel[3], i, j));
        const double top = std::min(nominalActiveLayerThickness(), h);
        BSedDistrib[1][0][b] = top;
        BSedDistrib[0][0][b] = std::max(0.0, h - top);
    }
}

void logGrainSizes(const std::vector<double>& sums, int lines) {
    zlog("Computed grain size distribution from fracres file: \n");
    for (int s = 1; s <= nsed(); ++s) zlog("%d %lf %lf\n", s, S_3[s], sums[s] / lines);
}

// The bed layers per grid column, in the layout F 443, F 37 and F 134 give.
int readFracres(Undo& undo, void (*makeBedColumns)()) {
    const std::string name = mpiName("fracres", "fracres.mpi%d");
    const char* file = name.c_str();
    std::FILE* f = std::fopen(file, "r");
    if (!f) {
        setStatusTextF("cannot open file %s ", file);
        return ConcRestartNoFracres;
    }
    if (NoBedCells == 0) makeBedColumns();
    if (!BSedDistrib || !pointbed) return refuse(undo, f, file, ConcRestartDamaged, "there are no bed layer arrays", 1);

    enum class Form { FractionsOnly, TwoLayers, AllLayers };
    const Form form = F443 == 1 ? Form::FractionsOnly
                      : (FlagTSC <= 2 || F134 == 2) ? Form::TwoLayers
                                                    : Form::AllLayers;
    const int layers = form == Form::FractionsOnly ? 1 : form == Form::TwoLayers ? 2 : F134;
    // Layers 0..F134 exist; every form may write layer 1.
    if (F134 < 1)
        return refuse(undo, f, file, ConcRestartDamaged, "the layers of the file do not fit the F 134 bed layers", 1);
    for (int layer = 0; layer <= F134; ++layer)
        for (int s = 0; s <= nsed(); ++s) undo.keep(BSedDistrib[layer][s], NoBedCells + 1);

    const long long maxLines = static_cast<long long>(G1) * G1_2 * 20 + 1;
    const int first = form == Form::FractionsOnly ? 1 : 0;  // that form has no thickness
    std::vector<double> values(static_cast<size_t>(layers) * (nsed() + 1));
    std::vector<double> sums(nsed() + 1, 0.0);
    int fractionLines = 0;
    for (long long line = 1; line <= maxLines; ++line) {
        const int l = static_cast<int>(line);
        int i = 0, j = 0;
        const int got = std::fscanf(f, "%d %d", &i, &j);
        if (got == EOF) break;
        if (got != 2) return refuse(undo, f, file, ConcRestartDamaged, "the column indexes cannot be read", l);
        if (i < 0 || j < 0 || i > G1 + 1 || j > G1_2 + 1) {
            char why[96];
            std::snprintf(why, sizeof why, "the column i=%d, j=%d lies outside the grid", i, j);
            return refuse(undo, f, file, ConcRestartBadIndex, why, l);
        }
        for (int layer = 0; layer < layers; ++layer)
            for (int s = first; s <= nsed(); ++s)
                if (scanNumbers(f, file, "%le", &values[layer * (nsed() + 1) + s]) != 1)
                    return refuse(undo, f, file, ConcRestartDamaged, "the values of the column are cut short", l);
        // The writer's lines before a block's first column carry no bed.
        const int b = bedColumnAt(i, j);
        if (b == 0) continue;
        if (form == Form::FractionsOnly) {
            storeFractionsOnly(f, i, j, b, values, sums);
            ++fractionLines;
            continue;
        }
        for (int n = 0; n < layers; ++n) {
            const double* layerValues = &values[n * (nsed() + 1)];
            const double sum = fractionSum(layerValues);
            // The file holds the top layer first.
            const int layer = layers - 1 - n;
            if (sum < 0.999 || sum > 1.001) badFractionSum(f, i, j, form == Form::AllLayers ? layer : -1, sum);
            storeLayer(layer, b, layerValues);
        }
    }
    FracresRead = 1;
    std::fclose(f);
    if (form == Form::FractionsOnly && fractionLines > 0 && F1 == 'D') logGrainSizes(sums, fractionLines);
    return ConcRestartRead;
}

}  // namespace

int writeCompres() {
    if (F50 == 0) return -1;
    CLocaleScope cLocale;
    const std::string name = P9 != 0 ? NumberedOutputName("compres.", 3) : "compres";
    if (!Ccomp) {
        zlog("The file '%s' was not written: there are no component concentrations\n", name.c_str());
        return 1;
    }
    CheckedFile file(name);
    std::FILE* f = file.get();
    if (!f) {
        setStatusText("cannot open file 'compres' ");
        return 1;
    }
    for (int c = 1; c <= cellCount(); ++c) {
        for (int m = 0; m < F50; ++m) std::fprintf(f, "%e ", Ccomp[m][c]);
        std::fprintf(f, "\n");
    }
    if (!file.finish()) return 1;
    setStatusText("have written 'compres' file ");
    return 0;
}

int writeCon2res() {
    CLocaleScope cLocale;
    const std::string name = P9 != 0 ? numberedRestartName("con2res.", "con2res.mpi%d.")
                                     : mpiName("con2res.new", "con2res.mpi%d.new");
    if (!Cconc) {
        zlog("The file '%s' was not written: there are no sediment concentrations\n", name.c_str());
        return 1;
    }
    for (int c = 1; c <= cellCount(); ++c) {
        double sum = 0.0;
        for (int s = 1; s <= nsed(); ++s) sum += Cconc[s][c];
        Cconc[0][c] = sum;
    }
    CheckedFile file(name);
    std::FILE* f = file.get();
    if (!f) {
        setStatusTextF("cannot open file '%s' ", name.c_str());
        return 1;
    }
    std::fprintf(f, "%d %d\n", NoCells, nsed());
    for (int c = 1; c <= cellCount(); ++c) {
        for (int s = 0; s <= nsed(); ++s) std::fprintf(f, "%e ", Cconc[s][c]);
        std::fprintf(f, "\n");
    }
    if (!file.finish()) return 1;
    setStatusText("have written 'con2res' file ");
    return 0;
}

int writeFracres(int numbered) {
    CLocaleScope cLocale;
    const bool isNumbered = numbered == 1 && numberedOutputOn();
    std::string name;
    if (!isNumbered)
        name = mpiName("fracres.new", "fracres.mpi%d.new");
    else if (F308 != 0)
        name = NumberedOutputName("fracres.mpi" + std::to_string(F308) + ".", 5, ".new");
    else
        name = NumberedOutputName("fracres_", 5, ".new");
    if (!BSedDistrib || !pointbed) {
        zlog("The file '%s' was not written: there are no bed layers\n", name.c_str());
        return OutputFailed;
    }
    // A name that cannot be created has been reported and counted as lost
    // output, so that the run does not end as finished.
    CheckedFile file(name);
    std::FILE* f = file.get();
    if (!f) return OutputFailed;
    writeFracresLines(f);
    return file.finish() ? OutputWritten : OutputFailed;
}

int readConcRestartFiles(void (*makeBedColumns)()) {
    CLocaleScope cLocale;
    Undo undo;
    if (F50 != 0)
        if (const int result = readCompres(undo); result != 0) return result;
    if (FlagTSC > 0)
        if (const int result = readCon2res(undo); result != 0) return result;
    if (F306 > 0) return ConcRestartRead;
    return readFracres(undo, makeBedColumns);
}
