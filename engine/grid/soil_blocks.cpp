#include "engine/grid/soil_blocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/grid/cell_creation.h"
#include "engine/grid/column_flagging.h"
#include "engine/grid/grid.h"
#include "engine/grid/unstructure.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/solver_range.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

int** SoilCellFlag = nullptr;
int** SoilPointLevels = nullptr;

namespace {

// Layers of koominLevel the builders use.
constexpr int NonErodibleLayer = 3;
constexpr int ThixotropicLayer = 5;
constexpr int SlideLayer = 7;

// Whether buildSoilBlock has run before in this process: its first call puts
// the thixotropic level on the bed.
bool soilBuiltBefore = false;

struct OwnedTable {
    std::vector<int> data;
    std::vector<int*> rows;
    int ni = -1, nj = -1;
    int** make(int rowsWanted, int columns) {
        if (ni != rowsWanted || nj != columns) {
            data.assign(static_cast<std::size_t>(rowsWanted) * columns, 0);
            rows.resize(rowsWanted);
            for (int i = 0; i < rowsWanted; ++i) rows[i] = data.data() + static_cast<std::size_t>(i) * columns;
            ni = rowsWanted;
            nj = columns;
        }
        return rows.data();
    }
    void release() {
        std::vector<int>().swap(data);
        std::vector<int*>().swap(rows);
        ni = nj = -1;
    }
};
OwnedTable cellFlagTable, pointLevelTable;

enum class Member { Split, Whole };  // buildSoilBlock, buildSoilBlock2

// The frame of one build: the two blocks and the shift between them.
struct SoilFrame {
    int a, b;
    int ifirst, ilast;   // columns in i (both blocks)
    int jfirst, jlast;   // columns of the soil block in j
    int D;               // soil point (l, k) lies under block a's point (l, k - D)
    int jfirstA, jlastA;
    bool reclaimed;      // record b is the soil block with its flag cleared
};

bool inSoil(const SoilFrame& f, int l, int k) {
    return l >= f.ifirst && l <= f.ilast && k >= f.jfirst && k <= f.jlast;
}

int cellAt(const SoilFrame& f, int l, int k, int level) {
    if (!inSoil(f, l, k) || level < 1 || level > znumber) return 0;
    return cellijk[l][k][level];
}

double& koomin(int layer, int i, int j) { return koominLevel[layer][i][j]; }

bool koominHasSoilLayers() { return koominLevel && koominLevelLayers > SlideLayer; }

// The thixotropic level of bed column (i, j) of the soil block, and whether it
// counts (a bed column; with `needBottom` one with a bottom cell). A missing
// level table counts as no column.
bool thixoOfColumn(int i, int j, bool needBottom, double& value) {
    if (!pointbed || !Bthixo) return false;
    const int bed = pointbed[i][j];
    if (bed <= 0 || bed > NoBedCells) return false;
    if (needBottom && (!Bcell || Bcell[bed] <= 0)) return false;
    value = Bthixo[bed];
    return true;
}

// Mean of the thixotropic level over the four columns that meet at soil point
// (l, k); 0 when none counts.
double averagedThixo(int l, int k, bool needBottom, int* inSlide = nullptr) {
    double sum = 0.0;
    int count = 0, slides = 0;
    const int ci[4] = {l, l + 1, l, l + 1}, cj[4] = {k, k, k + 1, k + 1};
    for (int n = 0; n < 4; ++n) {
        double v = 0.0;
        if (!thixoOfColumn(ci[n], cj[n], needBottom, v)) continue;
        sum += v;
        ++count;
        const int bed = pointbed[ci[n]][cj[n]];
        if (SlideNo && SlideNo[bed] > 0) ++slides;
    }
    if (inSlide) *inSlide = slides;
    return sum / (count + 1e-20);
}

// Record b: refused when it is another kind of block; otherwise set up as the
// soil block. False when refused (a line in "zidido" says why).
bool placeSoilRecord(SoilFrame& f, int a) {
    if (a < 1 || a > NoBlocks || a + 1 > MaxBlocks) {
        zlog("Error in grid generation: no soil block can be built beside block %d of %d\n", a, NoBlocks);
        return false;
    }
    const int b = a + 1;
    GridBlock& record = Blocks[b];
    const GridBlock& blockA = Blocks[a];
    f.a = a;
    f.b = b;
    f.ifirst = blockA.ifirst;
    f.ilast = blockA.ilast;
    f.jfirstA = blockA.jfirst;
    f.jlastA = blockA.jlast;
    f.jfirst = blockA.jlast + 3;
    f.jlast = f.jfirst + (blockA.jlast - blockA.jfirst);
    f.D = f.jlast - blockA.jlast;
    f.reclaimed = false;
    if (b <= NoBlocks && record.soilBlock != 1) {
        // The soil block itself, its flag cleared for a while by a computation
        // (the groundwater levels clear it around the surface stage), lies
        // exactly where the soil block goes; any other block is the user's.
        if (!inSoilPlaceOf(record, blockA)) {
            zlog("Error in grid generation: block %d is already a block of the grid, so the soil block of block %d "
                 "cannot be built there\n",
                 b, a);
            return false;
        }
        f.reclaimed = true;
    }
    // Every soil point, and the neighbour columns read beside the block, must
    // lie on the structured tables before anything is written.
    if (f.jlast >= G1_2) fatalError(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
    if (f.ifirst < 1 || f.ilast > G1 || blockA.jfirst < 1) {
        zlog("Error in grid generation: block %d lies outside the grid lines of the G 1 data set\n", a);
        return false;
    }
    return true;
}

void openSoilRecord(const SoilFrame& f) {
    GridBlock& record = Blocks[f.b];
    if (f.reclaimed) record.soilBlock = 1;
    if (record.soilBlock != 1) {
        // A record beyond the table may hold what an earlier block left.
        record.auxKind = 0;
        record.noColumns = 0;
        record.level = 0;
        NoBedCells = 0;
    }
    record.ifirst = f.ifirst;
    record.ilast = f.ilast;
    record.jfirst = f.jfirst;
    record.jlast = f.jlast;
    record.soilBlock = 1;
    // A soil record that a previous generation left after the table (the
    // generator drops it before the layering) is counted again.
    if (NoBlocks < f.b) NoBlocks = f.b;
    record.cellstart = NoCells + 1;
    record.firstsurface = NoSurfaces + 1;
    record.firstpoint = NoPoints + 1;
}

void closeSoilRecord(const SoilFrame& f) {
    GridBlock& record = Blocks[f.b];
    record.cellend = NoCells;
    record.lastsurface = NoSurfaces;
    record.lastpoint = NoPoints;
}

// Thixotropic levels at the soil points for buildSoilBlock, before the
// first-call and bed caps.
void splitThixoValues(const SoilFrame& f, std::vector<double>& value) {
    const int width = f.ilast - f.ifirst + 2;
    const int kFirst = f.jlastA + 2;
    auto at = [&](int l, int k) -> double& { return value[(k - kFirst) * width + (l - f.ifirst + 1)]; };
    for (int k = kFirst; k <= f.jlast; ++k)
        for (int l = f.ifirst - 1; l <= f.ilast; ++l) at(l, k) = averagedThixo(l, k, false);
    if (f.jlast == f.jfirst || f.ilast == f.ifirst) return;

    for (int k = kFirst; k <= f.jlast; ++k)
        for (int l = f.ifirst; l <= f.ilast - 1; ++l) {
            int slides = 0;
            const double mean = averagedThixo(l, k, false, &slides);
            const double v = slides > 2 ? mean : zval[l][k - f.D][1];
            at(l, k) = std::max(v, koomin(NonErodibleLayer, l, k - f.D));
        }
    for (int l = f.ifirst - 1; l <= f.ilast; ++l) {
        at(l, kFirst) = std::max(at(l, kFirst), koomin(NonErodibleLayer, l, f.jfirstA - 1));
        at(l, f.jlast) = std::max(at(l, f.jlast), koomin(NonErodibleLayer, l, f.jlastA));
    }
    for (int k = f.jfirst; k <= f.jlast; ++k)
        for (int l : {f.ifirst - 1, f.ilast})
            at(l, k) = std::max(zval[l][k - f.D][1], koomin(NonErodibleLayer, l, k));
}

// Steps 2 and 3: the thixotropic level and the geometry of every soil point.
void soilPointGeometry(const SoilFrame& f, Member member, bool firstCall) {
    const int width = f.ilast - f.ifirst + 2;
    const int kFirst = f.jlastA + 2;
    std::vector<double> value(static_cast<std::size_t>(width) * (f.jlast - kFirst + 1), 0.0);
    auto at = [&](int l, int k) -> double& { return value[(k - kFirst) * width + (l - f.ifirst + 1)]; };
    if (member == Member::Split) {
        splitThixoValues(f, value);
    } else {
        for (int k = kFirst; k <= f.jlast; ++k)
            for (int l = f.ifirst - 1; l <= f.ilast; ++l) at(l, k) = averagedThixo(l, k, true);
    }

    for (int k = kFirst; k <= f.jlast; ++k)
        for (int l = f.ifirst - 1; l <= f.ilast; ++l) {
            const int s = k - f.D;
            xval[l][k] = xval[l][s];
            yval[l][k] = yval[l][s];
            const double bed = zval[l][s][1];
            zval[l][k][znumber] = bed;
            zval[l][k][znumber + 1] = bed;
            double thixo = std::min(at(l, k), bed);
            if (member == Member::Split && firstCall) thixo = bed;
            koomin(ThixotropicLayer, l, k) = thixo;
            koomin(ThixotropicLayer, l, s) = thixo;
            const double nonErodible = koomin(NonErodibleLayer, l, s);
            if (member == Member::Split) {
                zval[l][k][1] = std::min(nonErodible, thixo - 0.001);
                koomin(NonErodibleLayer, l, k) = nonErodible;
                if (firstCall) koomin(SlideLayer, l, k) = koomin(SlideLayer, l, s) = 0.0;
            } else {
                zval[l][k][1] = nonErodible;
            }
        }
}

// Step 4: level counts per soil point from the thickness of the layered part.
void soilPointLevels(const SoilFrame& f, Member member) {
    const double scale = F192 / (MaxDepth + 1e-10);
    for (int k = f.jlastA + 2; k <= f.jlast; ++k)
        for (int l = f.ifirst - 1; l <= f.ilast; ++l) {
            const double top = zval[l][k][znumber];
            int levels = 1;
            if (member == Member::Whole) {
                const double t = top - zval[l][k][1];
                if (t < F94)
                    levels = 1;
                else if (t < F94_2)
                    levels = 2;
                else
                    levels = static_cast<int>(
                                 std::min(std::pow(t * scale, F87) * (znumber - 2), double(znumber - 2))) +
                             2;
            } else {
                const double t = top - koomin(ThixotropicLayer, l, k);
                if (F236 == 3)
                    levels = t > F94_2 ? 2 : 1;
                else if (t < F94_2)
                    levels = 1;
                else
                    levels = static_cast<int>(std::max(
                                 std::min(std::pow(t * scale, F504) * (znumber - 3), double(znumber - 3)), 2.0)) +
                             2;
                SoilPointLevels[l][k] = 2;
            }
            antlin[l][k] = levels;
            for (int kk = 1; kk <= znumber; ++kk) cellijk[l][k][kk] = 0;
        }
}

// Step 5: cells per soil column, the cut-out columns and regions.
void soilColumnCells(const SoilFrame& f, Member member) {
    for (int k = f.jfirst; k <= f.jlast; ++k)
        for (int l = f.ifirst; l <= f.ilast; ++l) {
            const int most = std::max({antlin[l - 1][k - 1], antlin[l][k - 1], antlin[l][k], antlin[l - 1][k]});
            const bool cut = OutblockMask && OutblockMask[l][k] == 1;
            ant[l][k] = cut ? 0 : most - 1;
            if (member == Member::Split) SoilCellFlag[l][k] = cut ? 0 : 1;
        }
    if (member == Member::Split) dropBadColumns(f.ifirst, f.ilast, f.jfirst, f.jlast);
    const int regions = std::clamp(NoOutblockRegions, 0, OutblockCapacity);
    for (int r = 1; r <= regions; ++r) {
        const OutblockRegion& region = OutblockRegions[r];
        for (int l = std::max(region.i1, f.ifirst); l <= std::min(region.i2, f.ilast); ++l)
            for (int k = std::max(region.j1, f.jfirst); k <= std::min(region.j2 - f.D, f.jlast); ++k) {
                ant[l][k] = 0;
                if (member == Member::Split) SoilCellFlag[l][k] = 0;
            }
    }
}

// Step 6: numbers. The lower cell of buildSoilBlock sits at level 2, the
// layered cells in the top ant levels.
void numberLayered(int l, int k) {
    for (int kk = znumber - ant[l][k] + 1; kk <= znumber; ++kk) cellijk[l][k][kk] = ++NoCells;
}

bool hasLowerCell(int l, int k) { return SoilCellFlag[l][k] > 0 || ant[l][k] > 0; }

void numberSoilCells(const SoilFrame& f, Member member) {
    if (member == Member::Whole) {
        for (int k = f.jfirst; k <= f.jlast; ++k)
            for (int l = f.ifirst; l <= f.ilast; ++l) {
                zval[l][k][0] = 0;
                if (ant[l][k] <= 0) continue;
                zval[l][k][0] = NoCells + 1;
                numberLayered(l, k);
            }
        return;
    }
    // A column that a region cuts out is not built, so it gets no number
    // either: a numbered cell without corners would have no volume.
    for (int k = f.jfirst; k <= f.jlast; ++k)
        for (int l = f.ifirst; l <= f.ilast; ++l) {
            zval[l][k][0] = 0;
            if (!hasLowerCell(l, k)) continue;
            cellijk[l][k][2] = ++NoCells;
            zval[l][k][0] = NoCells;
            if (F339 <= 0) numberLayered(l, k);
        }
    if (F339 > 0)
        for (int k = f.jfirst; k <= f.jlast; ++k)
            for (int l = f.ifirst; l <= f.ilast; ++l)
                if (hasLowerCell(l, k)) numberLayered(l, k);
}

// Plan corners of column (l, k): 1 (l-1, k-1), 2 (l, k-1), 3 (l, k), 4 (l-1, k).
constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};

void setPlanCorners(int l, int k) {
    for (int c = 1; c <= 4; ++c) {
        const int i = l + CornerDi[c], j = k + CornerDj[c];
        PendX[c] = PendX[c + 4] = xval[i][j];
        PendY[c] = PendY[c + 4] = yval[i][j];
    }
}

// The layering rule: corners of the cell at level kk of a column with n cells
// between zlow and zup at each corner point.
void layeredCorners(int l, int k, int kk, int n, int zlowLayer) {
    const int I = znumber - kk + 1, S = znumber - kk;
    const bool lowest = kk == znumber - n + 1;
    for (int c = 1; c <= 4; ++c) {
        const int i = l + CornerDi[c], j = k + CornerDj[c];
        const double G = antlin[i][j] - 1 + 1e-10;
        const double zup = zval[i][j][znumber];
        const double zlow = zlowLayer == 0 ? zval[i][j][1] : koomin(zlowLayer, i, j);
        double jb = I / G;
        if (!lowest) jb = std::min(jb, 1 - 1 / G);
        double jt = std::min(S / G, 1 - 1 / G);
        auto clip = [&](double v) { return v > 0.99999 ? 1.0 : (v < 1e-10 ? 0.0 : v); };
        jb = clip(jb);
        jt = clip(jt);
        if (zup < zlow) jb = jt = 0.0;
        PendZ[c] = zlow * jb + (1 - jb) * zup;
        PendZ[c + 4] = zlow * jt + (1 - jt) * zup;
    }
}

// The neighbour rule on one side: the column beside (ln, kn).
int layeredNeighbour(const SoilFrame& f, int l, int k, int kk, int ln, int kn) {
    if (!inSoil(f, ln, kn)) return 0;
    const int n = ant[l][k], ns = ant[ln][kn];
    if (ns <= 0) return 0;
    if (n == ns) return cellijk[ln][kn][kk];
    const int C = kk - (znumber - n + 1) + 1;
    if (C == 1) return cellijk[ln][kn][znumber - ns + 1];
    if (n > ns && C >= 2 && C <= n - ns + 1) return 0;
    return cellijk[ln][kn][kk];
}

void clearPending() {
    for (int s = 0; s <= SideT; ++s) PendCell[s] = PendSurf[s] = 0;
}

// Faces taken over from the west and south cells built before this one.
void takeSideFaces() {
    if (PendCell[SideW] > 0) PendSurf[SideW] = Csurfe[PendCell[SideW]];
    if (PendCell[SideS] > 0) PendSurf[SideS] = Csurfn[PendCell[SideS]];
}

int makeLayeredCells(const SoilFrame& f, int l, int k, int zlowLayer, int lowerCell) {
    const int n = ant[l][k];
    for (int kk = znumber - n + 1; kk <= znumber; ++kk) {
        clearPending();
        setPlanCorners(l, k);
        layeredCorners(l, k, kk, n, zlowLayer);
        PendCell[SideS] = layeredNeighbour(f, l, k, kk, l, k - 1);
        PendCell[SideE] = layeredNeighbour(f, l, k, kk, l + 1, k);
        PendCell[SideN] = layeredNeighbour(f, l, k, kk, l, k + 1);
        PendCell[SideW] = layeredNeighbour(f, l, k, kk, l - 1, k);
        const bool lowest = kk == znumber - n + 1;
        PendCell[SideB] = lowest ? 0 : cellijk[l][k][kk - 1];
        PendCell[SideT] = kk < znumber ? cellijk[l][k][kk + 1] : 0;
        takeSideFaces();
        if (PendCell[SideB] > 0) PendSurf[SideB] = Csurft[PendCell[SideB]];
        // The layered stack standing right on the lower cell takes over its
        // top face; the face names only the lower cell.
        const bool onLower = lowest && lowerCell > 0 && kk == 3;
        if (onLower) PendSurf[SideB] = Csurft[lowerCell];
        const int cell = cellijk[l][k][kk];
        if (const int made = createCell(cell); made != CellMade) return made;
        if (lowest && lowerCell > 0) {
            if (onLower) Fcell2[Csurfb[cell]] = 0;
            Ccellt[lowerCell] = cell;
        }
    }
    return CellMade;
}

int makeLowerCell(const SoilFrame& f, int l, int k) {
    clearPending();
    setPlanCorners(l, k);
    for (int c = 1; c <= 4; ++c) {
        const int i = l + CornerDi[c], j = k + CornerDj[c];
        PendZ[c] = zval[i][j][1];
        PendZ[c + 4] = koomin(ThixotropicLayer, i, j);
    }
    PendCell[SideS] = cellAt(f, l, k - 1, 2);
    PendCell[SideE] = cellAt(f, l + 1, k, 2);
    PendCell[SideN] = cellAt(f, l, k + 1, 2);
    PendCell[SideW] = cellAt(f, l - 1, k, 2);
    PendCell[SideB] = cellijk[l][k][1];
    PendCell[SideT] = cellijk[l][k][3];
    takeSideFaces();
    return createCell(cellijk[l][k][2]);
}

// While the soil cells are made, a top corner at the height of its known
// bottom corner becomes that same point. Soil layers collapse to zero height
// where a point has fewer levels than its column has cells; without this, a
// cell above such an edge would get its corner from one face and another
// number for the same point from the next, and the faces of neighbouring
// columns would disagree on their corners.
class CollapsedEdges {
public:
    CollapsedEdges() : saved_(F299) { F299 = std::max(F299, 1); }
    ~CollapsedEdges() { F299 = saved_; }
    CollapsedEdges(const CollapsedEdges&) = delete;
    CollapsedEdges& operator=(const CollapsedEdges&) = delete;

private:
    int saved_;
};

// Step 7: the cells, column by column from the bottom up.
int makeSoilCells(const SoilFrame& f, Member member) {
    const CollapsedEdges collapse;
    for (int k = f.jfirst; k <= f.jlast; ++k)
        for (int l = f.ifirst; l <= f.ilast; ++l) {
            int made = CellMade;
            if (member == Member::Whole) {
                if (ant[l][k] > 0) made = makeLayeredCells(f, l, k, 0, 0);
            } else if (hasLowerCell(l, k)) {
                made = makeLowerCell(f, l, k);
                if (made == CellMade) made = makeLayeredCells(f, l, k, ThixotropicLayer, cellijk[l][k][2]);
            }
            if (made != CellMade) return made;
        }
    return CellMade;
}

int buildSoil(int a, Member member) {
    SoilFrame f{};
    if (!placeSoilRecord(f, a)) return SoilBlockRefused;
    if (!koominHasSoilLayers() || !xval || !zval || !antlin || !ant || !cellijk || !ensureSoilTables()) {
        zlog("Error in grid generation: the level tables of the soil block do not exist\n");
        return SoilBlockRefused;
    }
    // The cells that a generation made for a reclaimed soil record as for an
    // ordinary block are dropped too: the soil cells replace them.
    if (member == Member::Split || (f.reclaimed && NoBlocks == f.b)) {
        const GridBlock& blockA = Blocks[a];
        NoCells = blockA.cellend;
        NoSurfaces = blockA.lastsurface;
        NoPoints = blockA.lastpoint;
    }
    if (member == Member::Split && f.b < 99) G26_2[f.b] = 0;
    openSoilRecord(f);
    const bool firstCall = !soilBuiltBefore;
    if (member == Member::Split) soilBuiltBefore = true;

    soilPointGeometry(f, member, firstCall);
    soilPointLevels(f, member);
    soilColumnCells(f, member);
    numberSoilCells(f, member);
    if (const int made = makeSoilCells(f, member); made != CellMade) {
        // createCell refused the cell before writing it and has written the
        // counts; the files and the advice follow.
        if (made == CellRequestInvalid) return CellRequestInvalid;
        return handleCapacityOverflow(true);
    }
    closeSoilRecord(f);
    if (member == Member::Split) setSolverRange();
    return 0;
}

}  // namespace

bool inSoilPlaceOf(const GridBlock& record, const GridBlock& blockA) {
    const int jfirst = blockA.jlast + 3;
    return record.ifirst == blockA.ifirst && record.ilast == blockA.ilast && record.jfirst == jfirst &&
           record.jlast == jfirst + (blockA.jlast - blockA.jfirst) && record.auxKind == 0 && record.level == 0 &&
           record.noColumns == 0;
}

bool ensureSoilTables() {
    const int rows = G1 + 2, columns = G1_2 + 2;
    if (rows < 1 || columns < 1) return false;
    SoilCellFlag = cellFlagTable.make(rows, columns);
    SoilPointLevels = pointLevelTable.make(rows, columns);
    return true;
}

void resetSoilBlockState() {
    soilBuiltBefore = false;
    cellFlagTable.release();
    pointLevelTable.release();
    SoilCellFlag = nullptr;
    SoilPointLevels = nullptr;
}

int buildSoilBlock(int a) { return buildSoil(a, Member::Split); }

int buildSoilBlock2(int a) { return buildSoil(a, Member::Whole); }
