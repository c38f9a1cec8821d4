// The restart reader `readres` (run letter R and the window's "Read result"):
// the bed restart file "bedres", then the flow solution from "result" (text)
// or "resultb" (binary, F 48 = 15), as the result writers wrote them.
//
// After the grid-point levels of "bedres" the grid is generated again
// (Unstructure, metric, BedMake), so that the bed-cell lines and the flow
// values fall on the cells the previous run had.
//
// Every number read back that addresses an array is checked against the grid
// in memory before it is used: the grid indexes of the point lines against the
// structured arrays of G 1, the bed-cell numbers and their bottom cells against
// the bed columns and cells, the cell and face numbers of the flow records
// against the cells and faces. A file that does not fit is reported in "zidido"
// with its name and the value, the status line says which file failed, and
// readres returns a code instead of writing past an array:
//   0  read;
//   1  no "result" file: what "bedres" gave stays;
//   2  the grid counts of "result" or the size of "resultb" differ from the grid;
//   3  a line or record of "bedres" or "result" that cannot be read or does not
//      fit the grid;
//   4  the regenerated grid has no usable metrics (metric stopped the run);
//   5  the grid cannot be generated again from the levels of "bedres" (the
//      generator's messages and status line say why).
// Sizes of "bedres" that differ from the control file, and an unreadable
// "resultb", end the process (-3, -4), as the case cannot go on with them.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "engine/platform/c_file.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/setup/numbered_names.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/case_files.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

namespace {

enum ReadresCode {
    ReadresDone = 0,
    ReadresNoResult = 1,
    ReadresGridDiffers = 2,
    ReadresBadContent = 3,
    ReadresNoMetric = 4,
    ReadresNoGrid = 5,
};

constexpr const char* BedresErrorStatus = " Error reading bedres file        ";
constexpr const char* ResultErrorStatus = " Error reading result file        ";

using InputFile = CFile;

// ---- bedres -----------------------------------------------------------------

// The lines of "bedres", one at a time: every record of the file is one line,
// so a line that lacks a value is found out on its own line instead of taking
// its values from the next.
class LineReader {
public:
    explicit LineReader(std::FILE* f) : f_(f) {}
    ~LineReader() { std::free(buffer_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    // The next line (with its line end), or null at the end of the file.
    const char* next() {
        if (getline(&buffer_, &capacity_, f_) < 0) return nullptr;
        ++line_;
        return buffer_;
    }
    // The number (from 1) of the line next() gave last.
    long line() const { return line_; }

private:
    std::FILE* f_;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    long line_ = 0;
};

// Reads `count` numbers from `text` into `values`; false when fewer stand
// there or one is not a finite number (reported with `file` and `line`).
bool readNumbers(const char* text, double* values, std::size_t count, const char* file, long line) {
    for (std::size_t v = 0; v < count; ++v) {
        char* end = nullptr;
        values[v] = std::strtod(text, &end);
        if (end == text) return false;
        if (!acceptFinite(values[v], file, line)) return false;
        text = end;
    }
    return true;
}

std::string formatted(const char* fmt, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    return text;
}

// Reports a "bedres" that does not fit the grid, with the file's name.
int bedresError(const std::string& name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int bedresError(const std::string& name, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string what = formatted(fmt, args);
    va_end(args);
    zlog("Error reading bedres file '%s': %s\n", name.c_str(), what.c_str());
    setStatusText(BedresErrorStatus);
    return ReadresBadContent;
}

struct BedresHeader {
    char letter = 0;
    int ni = 0, nj = 0, nk = 0, nsed = 0, bedCells = 0, cells = 0;
    double maxDepth = 0;
};

// ", <what> <in the file> (<expected>)" when the two differ: the sizes a
// message names are only those that do not fit.
std::string differing(const char* what, int inFile, int expected) {
    if (inFile == expected) return "";
    char part[96];
    std::snprintf(part, sizeof part, ", %s %d (%d)", what, inFile, expected);
    return part;
}

// The sizes of the file must be those of the control file; the case cannot
// go on with another grid or other sizes.
void checkBedresSizes(const BedresHeader& h) {
    if (h.ni == G1 && h.nj == G1_2 && h.nk == znumber && h.nsed == F79_2) return;
    const std::string sizes = differing("grid lines in i", h.ni, G1) + differing("grid lines in j", h.nj, G1_2) +
                              differing("grid lines in k", h.nk, znumber) +
                              differing("sediment sizes", h.nsed, F79_2);
    zlog("Error in reading bedres file: array size is not correct: in the file (in control)%s\n", sizes.c_str());
    fatalExit(2);
}

struct PointLine {
    int i, j;
    double bottomCell, bed, water, nonErodible, bedChange;
};

// The grid-point lines of the blocks that have bed columns, as the writer
// wrote them; nothing is stored until every line has been read and checked.
// The bottom cell of a grid-point line is a cell of the grid the file was
// written from (0 for a dry column): `cells` is that grid's count.
int readPointLines(LineReader& in, const std::string& name, int cells, std::vector<PointLine>& lines) {
    int expected = 0;
    for (int k = 1; k <= NoBlocks; ++k) {
        const GridBlock& block = Blocks[k];
        if (block.noColumns != 0 || block.auxKind != 0) continue;
        expected += (block.ilast - block.ifirst + 2) * (block.jlast - block.jfirst + 2);
    }
    for (int n = 1; n <= expected; ++n) {
        PointLine p{};
        const char* text = in.next();
        const long line = in.line();
        if (!text || scanLine(text, name.c_str(), line, "%d %d %lf %lf %lf %lf %lf", &p.i, &p.j, &p.bottomCell,
                              &p.bed, &p.water, &p.nonErodible, &p.bedChange) != 7)
            return bedresError(name, "grid point line %d of %d cannot be read", n, expected);
        if (!(p.bottomCell >= 0 && p.bottomCell <= std::max(cells, 0)))
            return bedresError(name, "grid point (%d, %d) on line %ld has the bottom cell %g; the file's grid has the "
                               "cells 1 to %d",
                               p.i, p.j, line, p.bottomCell, cells);
        if (p.i < 0 || p.i > G1 + 1 || p.j < 0 || p.j > G1_2 + 1)
            return bedresError(name, "grid point (%d, %d) lies outside the grid (i from 0 to %d, j from 0 to %d)",
                                p.i, p.j, G1 + 1, G1_2 + 1);
        lines.push_back(p);
    }
    return ReadresDone;
}

void storePointLines(const std::vector<PointLine>& lines) {
    for (const PointLine& p : lines) {
        zval[p.i][p.j][0] = p.bottomCell;
        zval[p.i][p.j][1] = p.bed;
        zval[p.i][p.j][znumber] = p.water;
        if (koominLevel) {
            koominLevel[3][p.i][p.j] = p.nonErodible;
            koominLevel[1][p.i][p.j] = p.bedChange;
        }
    }
}

// The layers of a bed-cell line, in the writer's order.
std::vector<int> bedLayersOnLine(char letter) {
    std::vector<int> layers;
    if (BlayerTop && F134 > 2 && FlagTSC == 3) {
        for (int layer = F134 - 1; layer >= 0; --layer) layers.push_back(layer);
    } else {
        layers.push_back(1);
        if (letter != 'H') layers.push_back(0);
    }
    return layers;
}

struct BedCellLine {
    int bottomCell;
    double roughness, cellRoughness, bedformHeight;
    std::vector<double> layerValues;  // per layer of the line: thickness, then the nsed fractions
};

int readBedCellLines(LineReader& in, const std::string& name, char letter, std::vector<BedCellLine>& lines) {
    const std::vector<int> layers = bedLayersOnLine(letter);
    const std::size_t values = layers.size() * static_cast<std::size_t>(F79_2 + 1);
    for (int c = 1; c <= NoBedCells; ++c) {
        int number = 0, used = 0;
        BedCellLine line{};
        const char* text = in.next();
        if (!text || scanLine(text, name.c_str(), in.line(), "%d %d %lf %lf %lf%n", &number, &line.bottomCell,
                              &line.roughness, &line.cellRoughness, &line.bedformHeight, &used) != 5)
            return bedresError(name, "the line of bed cell %d of %d cannot be read", c, NoBedCells);
        if (number != c)
            return bedresError(name, "bed cell %d stands where the grid has bed cell %d", number, c);
        if (line.bottomCell < 0 || line.bottomCell > NoCells)
            return bedresError(name, "bed cell %d has the bottom cell %d, and the grid has the cells 1 to %d", c,
                                line.bottomCell, NoCells);
        line.layerValues.resize(values);
        if (!readNumbers(text + used, line.layerValues.data(), values, name.c_str(), in.line()))
            return bedresError(name, "the bed layers of bed cell %d cannot be read", c);
        lines.push_back(std::move(line));
    }
    return ReadresDone;
}

void storeBedCellLines(const std::vector<BedCellLine>& lines, char letter) {
    const std::vector<int> layers = bedLayersOnLine(letter);
    for (int c = 1; c <= static_cast<int>(lines.size()); ++c) {
        const BedCellLine& line = lines[c - 1];
        Bcell[c] = line.bottomCell;
        if (Broughness) Broughness[c] = line.roughness;
        if (Croughness && line.bottomCell > 0) Croughness[line.bottomCell] = line.cellRoughness;
        if (BbedformHeight) BbedformHeight[c] = line.bedformHeight;
        std::size_t v = 0;
        for (int layer : layers)
            for (int s = 0; s <= F79_2; ++s, ++v)
                if (BSedDistrib && layer <= F134) BSedDistrib[layer][s][c] = line.layerValues[v];
    }
}

int readBedres(std::FILE* f, const std::string& name) {
    LineReader in(f);
    // The first line is a header whose iteration is not used.
    if (!in.next()) return bedresError(name, "the file is empty");
    BedresHeader h;
    const char* sizes = in.next();
    if (!sizes || scanLine(sizes, name.c_str(), 2, " %c %d %d %d %d %d %lf %d", &h.letter, &h.ni, &h.nj, &h.nk,
                           &h.nsed, &h.bedCells, &h.maxDepth, &h.cells) != 8)
        return bedresError(name, "its second line does not hold a letter, five sizes, the depth and the cells");
    checkBedresSizes(h);

    std::vector<PointLine> points;
    if (const int code = readPointLines(in, name, h.cells, points); code != ReadresDone) return code;
    storePointLines(points);
    MaxDepth = h.maxDepth;

    // A failed generation leaves a partly built grid: nothing is read onto it.
    if (const int generated = Unstructure(); generated < 0) {
        zlog("The grid cannot be generated again from the bedres file '%s' (code %d); the restart is not read "
             "further\n",
             name.c_str(), generated);
        return ReadresNoGrid;
    }
    if (metric() != 0) {
        zlog("The grid made from the bedres file '%s' has no usable metrics; the restart is not read further\n",
             name.c_str());
        return ReadresNoMetric;
    }
    BedMake();
    if (!Bcell) return bedresError(name, "there are no bed-cell arrays for its bed cells");

    std::vector<BedCellLine> bedCells;
    if (const int code = readBedCellLines(in, name, h.letter, bedCells); code != ReadresDone) return code;
    storeBedCellLines(bedCells, h.letter);
    return ReadresDone;
}

// ---- result, text -------------------------------------------------------------

// Reports a "result" record that cannot be read or does not fit the grid.
int resultError(const std::string& name, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int resultError(const std::string& name, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string what = formatted(fmt, args);
    va_end(args);
    zlog("Error reading result file '%s': %s\n", name.c_str(), what.c_str());
    setStatusText(ResultErrorStatus);
    return ReadresBadContent;
}

void reportGridDifference(const int counts[6]) {
    const std::string sizes = differing("points", counts[0], NoPoints) + differing("cells", counts[1], NoCells) +
                              differing("faces", counts[2], NoSurfaces) + differing("blocks", counts[3], NoBlocks) +
                              differing("connections", counts[4], NoConnections) +
                              differing("connecting faces", counts[5], NoSurfacePairs);
    zlog("Error reading result file, array size is not the same as in the grid: in the file (in the grid)%s;\n"
         "see F 112, F 209, F 99 and the letter H of F 2 in docs/control.md and docs/restarts.md\n",
         sizes.c_str());
}

// The six counts of a U record against the grid. A result written before a
// soil block was appended (its cells end at block 1's last cell) fits too.
bool countsFitGrid(const int counts[6]) {
    if (NoBlocks >= 2 && Blocks[2].soilBlock == 1 && counts[1] == Blocks[1].cellend) return true;
    return counts[0] == NoPoints && counts[1] == NoCells && counts[2] == NoSurfaces && counts[3] == NoBlocks &&
           counts[4] == NoConnections && counts[5] == NoSurfacePairs;
}

double eddyViscosity(double k, double epsilon) {
    const double nut = 90.0 * k * k / (epsilon + 1e-20) + F72 + F34;
    return nut < F88 ? nut : F88;
}

// The records are lines that start with their key letter and a number: "U"
// with the grid counts, "C" with a cell's values, "F" with a face's flux.
// The first line is the title-and-time line and is never a record: a file
// written by an earlier build carries the case title there, which may hold
// "C 2" or "F 1" as words. Any other line (the iteration, the residuals, the
// column header, a blank line) is skipped. A key whose number reads but whose
// values do not is a damaged record, and the reading stops with an error.
int readResultText(std::FILE* f, const std::string& name) {
    setRoutineText(" Readres-reading results ");
    zlog(" In readres \n\n");
    LineReader in(f);
    int cellRecords = 0;
    int facesInFile = 0;  // from the file's counts: the number of its last face record
    int lastFace = 0;
    in.next();  // the title-and-time line
    for (const char* text; (text = in.next()) != nullptr;) {
        const long line = in.line();
        text += std::strspn(text, " \t");
        const char key = text[0];
        if (key != 'U' && key != 'C' && key != 'F') continue;
        int number = 0, used = 0;
        if (key == 'U') {
            int counts[6];
            if (std::sscanf(text + 1, "%d%d%d%d%d%d", &counts[0], &counts[1], &counts[2], &counts[3], &counts[4],
                            &counts[5]) != 6)
                continue;
            if (!countsFitGrid(counts)) {
                reportGridDifference(counts);
                setStatusText(ResultErrorStatus);
                return ReadresGridDiffers;
            }
            facesInFile = counts[2];
            continue;
        }
        if (std::sscanf(text + 1, "%d%n", &number, &used) != 1) continue;
        const char* values = text + 1 + used;
        if (key == 'C') {
            double v[6];
            if (scanLine(values, name.c_str(), line, "%lf%lf%lf%lf%lf%lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                         &v[5]) != 6)
                return resultError(name, "the values of cell %d cannot be read", number);
            if (number < 1 || number > NoCells)
                return resultError(name, "cell number %d lies outside the cells 1 to %d of the grid", number,
                                    NoCells);
            Cxvel[number] = v[0];
            Cyvel[number] = v[1];
            Czvel[number] = v[2];
            Ckinen[number] = v[3];
            Cepsilon[number] = v[4];
            Pres[number] = v[5];
            const double nut = eddyViscosity(v[3], v[4]);
            if (CnutH) CnutH[number] = nut;
            if (CnutV) CnutV[number] = nut;
            ++cellRecords;
        } else {
            double flux;
            if (scanLine(values, name.c_str(), line, "%lf", &flux) != 1)
                return resultError(name, "the flux of face %d cannot be read", number);
            if (number < 1 || number > NoSurfaces)
                return resultError(name, "face number %d lies outside the faces 1 to %d of the grid", number,
                                    NoSurfaces);
            Fflux[number] = flux;
            lastFace = number;
            if (number == NoSurfaces) break;
        }
    }
    // A file cut short (a full disk, a copy that stopped) would leave the
    // later cells and faces as they were before the read.
    if (lastFace < facesInFile)
        return resultError(name, "the file ends before the flux of face %d; it is cut short", facesInFile);
    // An empty file or a directory of the name holds no flow: the restart
    // asked for would silently become a fresh run.
    if (std::ferror(f))
        return resultError(name, "it cannot be read (%s); no restart flow was read", std::strerror(errno));
    if (cellRecords == 0) return resultError(name, "it holds no cell values (an empty file?); no restart flow was read");
    ResultRead = 1;
    zlog("Have read %d cell values from %s file\n", cellRecords, name.c_str());
    return ReadresDone;
}

// ---- resultb ------------------------------------------------------------------

int readResultBinary() {
    InputFile in("resultb", "rb");
    if (!in) {
        // A missing input is the case's fault, not the log's: exit code -3
        // stays for a "zidido" that cannot be written.
        const int why = errno;
        zlog("Error: letter R with F 48 15 reads the binary result file 'resultb', and it cannot be opened: %s\n",
             std::strerror(why));
        setStatusText("cannot open file 'resultb' ");
        return ReadresBadContent;
    }
    const long cellBytes = static_cast<long>(sizeof(double)) * (NoCells + 1L);
    const long faceBytes = static_cast<long>(sizeof(double)) * (NoSurfaces + 1L);
    const long expected = 6 * cellBytes + faceBytes;
    long size = -1;
    if (std::fseek(in.get(), 0, SEEK_END) == 0) size = std::ftell(in.get());
    std::rewind(in.get());
    if (size > expected) {
        zlog("Error reading 'resultb' file: it holds %ld bytes, and the grid of %d cells and %d faces needs %ld\n",
             size, NoCells, NoSurfaces, expected);
        setStatusText(ResultErrorStatus);
        return ReadresGridDiffers;
    }
    const std::size_t cellValues = static_cast<std::size_t>(NoCells) + 1;
    bool complete = size == expected;
    for (double* values : {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Pres})
        complete = complete && std::fread(values, sizeof(double), cellValues, in.get()) == cellValues;
    const std::size_t faceValues = static_cast<std::size_t>(NoSurfaces) + 1;
    complete = complete && std::fread(Fflux, sizeof(double), faceValues, in.get()) == faceValues;
    if (!complete) fatalError(-4, "Error reading 'resultb' file\n");
    // A value that is not a number would spread through the first iteration.
    const char* arrays[] = {"x-velocity", "y-velocity", "z-velocity", "kinetic energy", "dissipation", "pressure"};
    int a = 0;
    for (const double* values : {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Pres}) {
        for (int c = 1; c <= NoCells; ++c)
            if (!std::isfinite(values[c])) {
                const std::string record = std::string(arrays[a]) + " of cell " + std::to_string(c);
                logNonFiniteRecord("resultb", record.c_str(), values[c]);
                fatalError(-4, "Error reading 'resultb' file\n");
            }
        ++a;
    }
    for (int face = 1; face <= NoSurfaces; ++face)
        if (!std::isfinite(Fflux[face])) {
            const std::string record = "flux of face " + std::to_string(face);
            logNonFiniteRecord("resultb", record.c_str(), Fflux[face]);
            fatalError(-4, "Error reading 'resultb' file\n");
        }
    return ReadresDone;
}

void copyToPreviousStep() {
    if (!Cxvel_old) return;
    const std::pair<double*, const double*> copies[] = {{Cxvel_old, Cxvel}, {Cyvel_old, Cyvel},
                                                        {Czvel_old, Czvel}, {Pres_old, Pres},
                                                        {Ckinen_old, Ckinen}, {Cepsilon_old, Cepsilon}};
    for (const auto& [to, from] : copies)
        if (to)
            for (int c = 1; c <= NoCells; ++c) to[c] = from[c];
}

bool flowFieldExists() { return Cxvel && Cyvel && Czvel && Ckinen && Cepsilon && Pres && Fflux; }

}  // namespace

int readres() {
    CLocaleScope cLocale;
    if (!flowFieldExists()) {
        zlog("There are no flow arrays in memory; the result files cannot be read\n");
        setStatusText(ResultErrorStatus);
        return ReadresBadContent;
    }

    const std::string bedresName = mpiName("bedres", "bedres.mpi%d");
    {
        InputFile bedres(bedresName, "r");
        if (!bedres && errno != ENOENT) {
            return bedresError(bedresName, "the file cannot be opened: %s", std::strerror(errno));
        } else if (!bedres) {
            zlog("Have not used 'bedres' file\n");
        } else if (const int code = readBedres(bedres.get(), bedresName); code != ReadresDone) {
            return code;
        }
    }

    if (F48 == 15) {
        if (const int code = readResultBinary(); code != ReadresDone) return code;
    } else {
        const std::string resultName = mpiName("result", "result.mpi%d");
        InputFile result(resultName, "r");
        if (!result) {
            // A file that is there but cannot be read (its permissions) is
            // refused as an empty one is: the flow computed from rest would
            // be taken for the restart's.
            const int why = errno;
            if (why != ENOENT)
                return resultError(resultName, "the file cannot be opened: %s; no restart flow was read",
                                   std::strerror(why));
            setStatusTextF("cannot open file %s ", resultName.c_str());
            zlog("Warning: have not been able to open the file '%s' for reading: %s\n\n", resultName.c_str(),
                 std::strerror(why));
            return ReadresNoResult;
        }
        if (const int code = readResultText(result.get(), resultName); code != ReadresDone) return code;
    }

    copyToPreviousStep();
    FlowInitialised = 1;
    setStatusText(" Have finished reading 'result'");
    return ReadresDone;
}
