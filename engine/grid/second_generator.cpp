/*
 * Turns the columns of the structured blocks into an unstructured grid of points, cells and faces.
 * Unstructure2 drives it: it finds the depth scale, sends the blocks through buildBlock, then
 * lists boundary cells, numbers bed columns and builds the soil block. buildBlock goes from level
 * counts at the grid points (LayerLevels, antlin) to cell counts of the columns (LayerCells, ant),
 * then to point stacks, cell numbers, face numbers and the faces themselves. The steps share these
 * tables and the running counters NoPoints, NoCells and NoSurfaces, so their order is fixed. Where
 * neighbouring stacks differ in size, surplus faces collapse at a point of the shorter stack.
 */
#include "engine/grid/second_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/grid/column_flagging.h"
#include "engine/grid/column_layering.h"
#include "engine/grid/discharge_groups.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/soil_blocks.h"
#include "engine/grid/unstructure.h"
#include "engine/setup/arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/grid/pond_removal.h"
#include "engine/state/grid_generation.h"

namespace {

// Points the second generator placed at levels of G 3 in this generation.
long givenLevelsUsed = 0;

// G 3 places levels only with F 488 1, between the top of the layers that
// follow the bed and the water level: where the layers reach the water (the
// example channel) no level of G 3 lies between, and the grid came out the
// same to the bit with and without it. The run says so once.
void noteUnusedGivenLevels() {
    // The counter rises only in pointStacks under F 488 1. With F 488 2 it stays 0, so a given G 3
    // then leads to the note.
    if (G3Given == 0 || givenLevelsUsed > 0) return;
    if (F488 == 1)
        zlogOnce("G3-second-generator",
                 "Note: G 3 has no effect: the second grid generator (F 488 1) adds its levels only between the top "
                 "of the bed layers and the water level, and none lies there\n\n");
    else
        zlogOnce("G3-second-generator",
                 "Note: G 3 has no effect: the second grid generator with F 488 %d lays every level by its own law "
                 "(only F 488 1 reads G 3)\n\n",
                 F488);
}

// Levels this close count as the same level.
constexpr double LevelGuard = 1e-10;

const char* const IncreaseF65 = "Increase numbers on the F 65 data set in the control file\n\n";

// The third index of zval holds two kinds of values: 1 is the bed and znumber the water level,
// while index 0 takes the number of the column's lowest cell, written by numberCells.
double bedAt(int i, int j) { return zval[i][j][1]; }
double waterAt(int i, int j) { return zval[i][j][znumber]; }

// Unstructure2 gives up when one of these is missing, before the generation writes to them.
// pointbed, Broughness, Cbedcell and CthinNeighbour are not asked for here, because the code that
// needs them tests them itself.
bool tablesExist() {
    return xval && yval && zval && ant && antlin && LayerLevels && LayerCells && LayerTop && FirstPointAt && FirstFaceI &&
           FirstFaceJ && FirstFaceK && bottomcell && oldbottomcell && OutblockMask && PointMaxCells && ColumnArea &&
           Csurfe && Fcell1 && Fpoint1 && Cpoint1 && Ccelle && PointX;
}

// The columns of the block, the only ones its faces join: a column outside
// counts as one without cells.
struct BlockColumns {
    // Held by reference: the block record has to stay in place while this object lives.
    // numberFaces and buildFaces make one for the length of their own call.
    const GridBlock& b;
    bool inside(int i, int j) const { return i >= b.ifirst && i <= b.ilast && j >= b.jfirst && j <= b.jlast; }
    int cells(int i, int j) const { return inside(i, j) ? ant[i][j] : 0; }
};

// Half a layer of the point's lower layer, the distance a G 3 level keeps
// from the layer top and the water level.
double halfLayer(int levels, double thickness) { return levels > 1 ? 0.5 * thickness / (levels - 1) : 0.5 * thickness; }

// The G 3 levels that stand as fixed levels over a point with layer top
// `top`, water level `water` and half layer `h`, in rising order.
template <class Use>
void forFixedLevels(double top, double water, double h, Use&& use) {
    // Both limits are strict. With top 2.0, water 5.0 and h 0.25 a level counts between 2.25 and
    // 4.75. The rising order comes from G3 itself, as nothing is sorted here. levelCounts counts
    // with this function and pointStacks places points with it, so a change of the test reaches
    // both and keeps counts and stacks alike.
    for (int k = 1; k <= znumber; ++k) {
        const double g = G3[k];
        if (g > top + h && g < water - h) use(g);
    }
}

// The level counts of the points of a block (LayerLevels and antlin).
void levelCounts(const GridBlock& b, double scale, double factor, bool roughness) {
    // Mean over the four columns around the point. At the block's edge the indices are clamped, so
    // an edge column stands for its missing neighbour and weighs double; at the corner point of
    // the block the same column is taken four times.
    auto meanRoughness = [&](int i, int j) {
        double sum = 0.0;
        int n = 0;
        for (int ci = i; ci <= i + 1; ++ci)
            for (int cj = j; cj <= j + 1; ++cj) {
                const int bi = std::clamp(ci, b.ifirst, b.ilast), bj = std::clamp(cj, b.jfirst, b.jlast);
                const int column = pointbed[bi][bj];
                // Columns without a usable bed number are left out of the mean. If none of the
                // four has one, the result is 0 and the roughness rule does not apply to the
                // point, provided F 531 is not negative.
                if (column < 1 || column >= bedColumnCapacity()) continue;
                sum += Broughness[column];
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    };
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            const double bed = bedAt(i, j), water = waterAt(i, j), top = LayerTop[i][j];
            const double d = top - bed;
            int levels;
            if (d < F94)
                levels = 1;
            else if (d < F94_2 || (roughness && d > 0 && F531 < meanRoughness(i, j) / d))
                levels = 2;
            else {
                // The relative depth raised to F 87 is spread over the levels above the first two.
                // With znumber 11, F 87 1, factor 1 and half the depth scale: 0.5 * 9 + 2 = 6.5,
                // cut to 6 levels, which means 5 layers. The clamp comes before the conversion to
                // int, so a huge value cannot overflow it, and a result that is not finite gives
                // 2.
                const double law = std::trunc(std::pow(std::max(d, 0.0) * scale, F87) * (znumber - 2) * factor + 2);
                // A layer thicker than MaxDepth (F 209 below the real depth)
                // would need more levels than the grid has.
                levels = std::isfinite(law) ? static_cast<int>(std::clamp(law, 2.0, static_cast<double>(znumber))) : 2;
            }
            // LayerLevels counts the levels that follow the bed, antlin these plus the fixed ones
            // above. Later steps get the number of fixed levels as antlin - LayerLevels, so code
            // that changes one of the two must think of the other.
            LayerLevels[i][j] = levels;
            int total = levels;
            // Example: bed 0, layer top 3, water 6 and 4 levels give a half layer of 0.5. Of the G
            // 3 levels 3.2, 4, 5 and 5.8 those between 3.5 and 5.5 count, so 4 and 5 are added,
            // then the water level itself: 4 + 2 + 1 = 7.
            if (F488 == 1 && d > 0) {
                forFixedLevels(top, water, halfLayer(levels, d), [&](double) { ++total; });
                if (water > top + LevelGuard) ++total;
            }
            antlin[i][j] = total;
        }
}

// Column (i, j) lies between the grid lines i-1 and i and between j-1 and j, so i and j must be at
// least 1.
int mostOfCorners(int** table, int i, int j) {
    return std::max({table[i - 1][j - 1], table[i][j - 1], table[i][j], table[i - 1][j]});
}

// The largest difference is taken corner by corner; it is not the difference of the two largest
// counts. Corners with 7 points of which 4 are layer levels, and 6 of which 2 are, give 4 fixed
// levels, from the second corner.
int mostFixedOfCorners(int i, int j) {
    int most = 0;
    for (const auto& [pi, pj] : {std::pair{i - 1, j - 1}, std::pair{i, j - 1}, std::pair{i, j}, std::pair{i - 1, j}})
        most = std::max(most, antlin[pi][pj] - LayerLevels[pi][pj]);
    return most;
}

// A column gets as many layers as its richest corner asks for, and as many fixed-level cells on
// top. Corners with fewer points share them between several cells, which lose their height there.
// Four corners with a single level and no fixed ones give 0 cells. The call overwrites ant, so
// masks and the removal of columns have to come after it.
void columnCounts(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            LayerCells[i][j] = std::max(mostOfCorners(LayerLevels, i, j) - 1, 0);
            ant[i][j] = LayerCells[i][j] + std::max(mostFixedOfCorners(i, j), 0);
        }
}

// F 492: pairs of thin points on the block's interior lines get a common
// level count and a water level F 94 above their bed.
void thinPointRule(const GridBlock& b) {
    // Both counts get the same number, so the pair has no fixed levels left. The water level in
    // zval is changed as well, and later readers of zval see the new value.
    auto setPair = [](int i1, int j1, int i2, int j2, int c) {
        for (const auto& [i, j] : {std::pair{i1, j1}, std::pair{i2, j2}}) {
            antlin[i][j] = LayerLevels[i][j] = c;
            zval[i][j][znumber] = zval[i][j][1] + F94;
        }
    };
    // The last row and line are left out because the tests look at column i + 1 or j + 1, which
    // must still lie in the block.
    for (int j = b.jfirst; j <= b.jlast - 1; ++j)
        for (int i = b.ifirst; i <= b.ilast - 1; ++i) {
            // A pair qualifies when both points have one level and the columns on both sides of
            // the line between them have PointMaxCells above 0. Two levels then give this line one
            // face.
            if (F492 == 1) {
                if (antlin[i][j - 1] == 1 && antlin[i][j] == 1 && PointMaxCells[i][j] > 0 && PointMaxCells[i + 1][j] > 0)
                    setPair(i, j - 1, i, j, 2);
                if (antlin[i - 1][j] == 1 && antlin[i][j] == 1 && PointMaxCells[i][j] > 0 && PointMaxCells[i][j + 1] > 0)
                    setPair(i - 1, j, i, j, 2);
            } else {
                // The line is raised to as many faces as the larger of the two columns has cells:
                // with 3 and 2 cells, and points of at most 3 levels, both points get 4 levels.
                // ant keeps the counts from before this call; a pair set here is seen by later
                // pairs through antlin, while the cell counts wait for the second columnCounts in
                // buildBlock.
                const int m1 = std::max(ant[i][j], ant[i + 1][j]);
                if (antlin[i][j - 1] <= m1 && antlin[i][j] <= m1) setPair(i, j - 1, i, j, m1 + 1);
                const int m2 = std::max(ant[i][j], ant[i - 1][j]);
                if (antlin[i - 1][j] <= m2 && antlin[i][j] <= m2) setPair(i - 1, j, i, j, m2 + 1);
            }
        }
}

// The number of points in the stack of each grid point of this generation.
class StackSizeTable {
public:
    // The table is sized from the current G 1 values, with indices 0 to G1 + 1 and 0 to G1_2 + 1.
    // It must be called before the first set or size of a generation: it clears the sizes of the
    // previous one and gives the table its length.
    void reset() { sizes_.assign(static_cast<std::size_t>(G1 + 2) * static_cast<std::size_t>(G1_2 + 2), 0); }
    int size(int i, int j) const { return inside(i, j) ? sizes_[index(i, j)] : 0; }
    void set(int i, int j, int n) {
        if (inside(i, j)) sizes_[index(i, j)] = n;
    }

private:
    static bool inside(int i, int j) { return i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }
    static std::size_t index(int i, int j) {
        // The factors are widened before the multiplication, so a large grid cannot overflow int.
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(G1_2 + 2) + static_cast<std::size_t>(j);
    }
    std::vector<int> sizes_;
};
StackSizeTable StackSizes;

// A new point, tested against the capacity before it is written.
void addPoint(double x, double y, double z) {
    // Point numbers start at 1 and NoPoints is the last one in use. With MaxPoints 1000 the
    // highest number given out is 999.
    if (NoPoints >= MaxPoints - 1)
        fatalError(-4, "Error in grid generation, NoPoints = %d, increase numbers on F 65 data set\n\n", NoPoints + 1);
    ++NoPoints;
    PointX[NoPoints] = x;
    PointY[NoPoints] = y;
    PointZ[NoPoints] = z;
}

void pointStacks(const GridBlock& b) {
    auto hasCells = [](int i, int j) {
        return i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1 && ant[i][j] > 0;
    };
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            if (antlin[i][j] <= 0) continue;
            // A point is needed when one of the four columns around it has cells. hasCells tests
            // against the array limits and not the block's, so it may also look at columns beyond
            // the block's edge.
            if (!hasCells(i, j) && !hasCells(i + 1, j) && !hasCells(i, j + 1) && !hasCells(i + 1, j + 1)) continue;
            // The number the next addPoint will give. The stack's points follow one another
            // without a gap, which lets stackPoint find a point by adding its position to this
            // number.
            FirstPointAt[i][j] = NoPoints + 1;
            // A dry point (bed above the water) stands at the water level, as
            // in the other layerings.
            const double x = xval[i][j], y = yval[i][j], water = waterAt(i, j);
            const double bed = std::min(bedAt(i, j), water);
            const double top = LayerTop[i][j];
            const int levels = std::max(LayerLevels[i][j], 1);
            const double thickness = std::max(0.0, top - bed);
            // At least 1, so that a point with a single level does not divide by zero.
            const double span = std::max(levels - 1, 1);
            for (int a = 1; a <= levels; ++a) {
                double share;
                // F 511 shifts the layers. With 5 levels a value of 2 gives the shares 0, 0.0625,
                // 0.25, 0.5625 and 1, thin layers at the bed; 1 gives even steps; 0.5 gives 0,
                // 0.4375, 0.75, 0.9375 and 1, thin layers at the top. A single level stands at the
                // bed when F 511 is above 1, and at the layer top when it lies between 0 and 1.
                if (F511 > 1)
                    share = levels > 1 ? std::pow((a - 1) / span, F511) : 0.0;
                else
                    share = 1 - std::pow((levels - a) / span, 1 / F511);
                double z = bed + share * thickness;
                if (F519 == 1) z = std::min(z, water);
                addPoint(x, y, z);
            }
            // The stack order is layer levels from the bed up, then fixed levels in rising order,
            // then the water level. lineFacesBuild and columnFacesBuild find their points by
            // position and depend on it.
            if (F488 == 1 && thickness > 0) {
                forFixedLevels(top, water, halfLayer(LayerLevels[i][j], thickness), [&](double g) {
                    addPoint(x, y, g);
                    ++givenLevelsUsed;
                });
                if (water > top - LevelGuard) addPoint(x, y, water);
            }
            // The size is taken from the points really added and not from antlin, so stackPoint
            // can stay within the stack when the two differ.
            StackSizes.set(i, j, NoPoints - FirstPointAt[i][j] + 1);
        }
}

// The cell numbers of the block's columns, bottom up from ColumnFirstCell.
void numberCells(const GridBlock& b) {
    // The cells of a column have consecutive numbers, so the cell at height n above the lowest is
    // bottomcell + n, and the top one is bottomcell + ant - 1. The face builders compute
    // neighbours in this way without a table.
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            if (ant[i][j] <= 0) continue;
            bottomcell[i][j] = NoCells + 1;
            zval[i][j][0] = NoCells + 1;
            NoCells += ant[i][j];
            // Tested while the cells are only counted; the cells' tables are filled later, in
            // buildFaces.
            if (NoCells >= MaxCeller - 1)
                fatalError(-4, "Error in grid generation, NoCells = %d, MaxCeller = %d\n%s", NoCells, MaxCeller,
                           IncreaseF65);
        }
}

// The faces of a grid line between the points A and B.
int lineFaces(int ia, int ja, int ib, int jb) {
    // The rule of columnCounts applied to the two ends of a line instead of four corners. With 4
    // layer levels and 3 fixed ones at A, and 2 and 4 at B, the line has 3 + 4 = 7 faces.
    const int lmax = std::max(LayerLevels[ia][ja], LayerLevels[ib][jb]);
    const int fixed = std::max(antlin[ia][ja] - LayerLevels[ia][ja], antlin[ib][jb] - LayerLevels[ib][jb]);
    return std::max(lmax - 1, 0) + std::max(fixed, 0);
}

// The three groups lie one behind the other: firstI to firstJ - 1, firstJ to firstK - 1 and firstK
// to last. An empty group has its first number equal to the next group's.
struct FaceRanges {
    int firstI, firstJ, firstK, last;
};

// Hands out the face numbers and builds nothing. Example: one column of 2 cells whose corners have
// 3 levels, in an empty grid. The two lines of the first group take faces 1 to 4, those of the
// second 5 to 8 and the horizontal faces 9 to 11.
FaceRanges numberFaces(const GridBlock& b) {
    const BlockColumns columns{b};
    FaceRanges r{};
    // Until the end of this function NoSurfaces is the next free number and not the last one used.
    // The subtraction after the loops restores the usual meaning.
    NoSurfaces += 1;
    r.firstI = NoSurfaces;
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            if (columns.cells(i, j) <= 0 && columns.cells(i + 1, j) <= 0) continue;
            const int n = lineFaces(i, j - 1, i, j);
            if (n <= 0) continue;
            FirstFaceI[i][j] = NoSurfaces;
            NoSurfaces += n;
        }
    r.firstJ = NoSurfaces;
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
            if (columns.cells(i, j) <= 0 && columns.cells(i, j + 1) <= 0) continue;
            const int n = lineFaces(i - 1, j, i, j);
            if (n <= 0) continue;
            FirstFaceJ[i][j] = NoSurfaces;
            NoSurfaces += n;
        }
    r.firstK = NoSurfaces;
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            if (ant[i][j] <= 0) continue;
            FirstFaceK[i][j] = NoSurfaces;
            // One horizontal face below each cell and one on top of the column.
            NoSurfaces += ant[i][j] + 1;
        }
    NoSurfaces -= 1;
    r.last = NoSurfaces;
    // The limit is checked before buildFaces writes the first face of this block.
    if (NoSurfaces >= MaxFlater - 1)
        fatalError(-4, "Error in grid generation, NoSurfaces = %d, MaxFlater = %d\n%s", NoSurfaces, MaxFlater,
                   IncreaseF65);
    return r;
}

// Point k of the stack of point (i, j), counted from 0. The rules that
// clean the level counts after they were made can leave a count above the
// points its stack got: such a point's top stands for the levels it lacks.
int stackPoint(int i, int j, int k) {
    // A position beyond the stack gives its top point, a negative one its lowest: with 3 points,
    // position 5 yields the third.
    const int size = StackSizes.size(i, j);
    return FirstPointAt[i][j] + std::clamp(k, 0, std::max(size - 1, 0));
}

// Cell c1 lies on the side of the lower index, or below, and c2 on the other; 0 means no cell on
// that side. The four points go round the face, and cellTables translates this order into the
// corner numbers of the cells.
void setFace(int f, int c1, int c2, int p1, int p2, int p3, int p4) {
    markGridChanged();
    Fcell1[f] = c1;
    Fcell2[f] = c2;
    Fpoint1[f] = p1;
    Fpoint2[f] = p2;
    Fpoint3[f] = p3;
    Fpoint4[f] = p4;
}

// The faces of one vertical grid line from point A to point B, between the
// columns `first` (Fcell1) and `second` (Fcell2). `iGroup`: a line in j
// direction between an i pair of columns (corner order lower A, lower B,
// upper B, upper A); otherwise the order is lower A, upper A, upper B,
// lower B.
void lineFacesBuild(const BlockColumns& columns, int start, int ia, int ja, int ib, int jb, int iw, int jw, int ie,
                    int je, bool iGroup) {
    const int la = LayerLevels[ia][ja], lb = LayerLevels[ib][jb];
    const int na = antlin[ia][ja], nb = antlin[ib][jb];
    const int lmax = std::max(la, lb);
    const int count = lineFaces(ia, ja, ib, jb);
    struct Column {
        int first = 0, layers = 0, cells = 0;
    };
    // A column without cells keeps zeros, so layerCell and fixedCell answer 0 for it and the face
    // becomes one with a cell on one side only.
    auto columnOf = [&](int i, int j) {
        Column c;
        c.cells = columns.cells(i, j);
        if (c.cells > 0) {
            c.first = bottomcell[i][j];
            c.layers = LayerCells[i][j];
        }
        return c;
    };
    const Column w = columnOf(iw, jw), e = columnOf(ie, je);
    // Faces outside the range that numberFaces reserved for this line are dropped; writing them
    // would overwrite the faces of another line.
    auto place = [&](int f, int c1, int c2, int lowA, int upA, int lowB, int upB) {
        if (f < start || f >= start + count) return;
        const int pla = stackPoint(ia, ja, lowA), pua = stackPoint(ia, ja, upA);
        const int plb = stackPoint(ib, jb, lowB), pub = stackPoint(ib, jb, upB);
        if (iGroup)
            setFace(f, c1, c2, pla, plb, pub, pua);
        else
            setFace(f, c1, c2, pla, pua, pub, plb);
    };
    // Layer faces, from the top of the layer down.
    for (int f = 0; f <= lmax - 2; ++f) {
        const bool lowest = f == lmax - 2;
        // Counted from the layer top, except that the lowest face belongs to the column's lowest
        // cell. A column of 4 layers beside a line of 2 layer faces gives its top layer cell to
        // the upper face and its first cell to the lower; the two cells between have no height on
        // this line and get no face here.
        auto layerCell = [&](const Column& c) {
            if (c.cells <= 0) return 0;
            if (lowest) return c.first;
            const int cell = c.first + c.layers - 1 - f;
            return cell < c.first ? 0 : cell;
        };
        // Stack positions of the face's lower and upper end at one point. With 3 levels at a point
        // and 5 at the other end, the faces from the top run over positions 1-2, 1-1, 1-1 and 0-1:
        // the surplus faces collapse at position 1 and the lowest layer keeps its height.
        auto corners = [&](int l, int& low, int& up) {
            if (l <= 1) {
                low = up = 0;
            } else if (lowest) {
                low = 0;
                up = 1;
            } else {
                low = std::max(1, l - 2 - f);
                up = std::max(1, l - 1 - f);
            }
        };
        int lowA, upA, lowB, upB;
        corners(la, lowA, upA);
        corners(lb, lowB, upB);
        place(start + lmax - 2 - f, layerCell(w), layerCell(e), lowA, upA, lowB, upB);
    }
    // Fixed-level faces, from the top down.
    for (int g = 0;; ++g) {
        // g counts down from the top of the longer stack. With 7 points at the longer stack, lmax
        // 4 and fixed cells beside the line, the faces start + 5, start + 4 and start + 3 are
        // built; the numbers below belong to the layer faces.
        const int f = start + std::max(na, nb) - 2 - g;
        if (f < start + lmax - 1) break;
        auto fixedCell = [&](const Column& c) {
            if (c.cells <= 0) return 0;
            const int cell = c.first + c.cells - 1 - g;
            return cell < c.first + c.layers ? 0 : cell;
        };
        const int c1 = fixedCell(w), c2 = fixedCell(e);
        if (c1 == 0 && c2 == 0) break;
        // Position la - 1 is the layer top of point A. Once the fixed levels of a point are used
        // up, both ends stay there: la 4 and na 7 give 5-6, 4-5, 3-4 and then 3-3.
        place(f, c1, c2, std::max(la - 1, na - 2 - g), std::max(la - 1, na - 1 - g), std::max(lb - 1, nb - 2 - g),
              std::max(lb - 1, nb - 1 - g));
    }
}

// The horizontal faces of column (i, j).
void columnFacesBuild(int i, int j) {
    markGridChanged();
    // Relies on numberCells for the lowest cell and on numberFaces for the first face. Face first
    // + m lies on top of the m-th cell counted from 1, and face first itself is the bed.
    const int c0 = bottomcell[i][j], layers = LayerCells[i][j], n = ant[i][j], first = FirstFaceK[i][j];
    const std::pair<int, int> corners[4] = {{i - 1, j - 1}, {i, j - 1}, {i, j}, {i - 1, j}};
    int p[4];
    for (int m = 0; m < 4; ++m) p[m] = stackPoint(corners[m].first, corners[m].second, 0);
    setFace(first, 0, c0, p[0], p[1], p[2], p[3]);
    // Starts at the bed points, so a column without layers still has a base for the fixed-level
    // faces.
    int topLayer[4] = {p[0], p[1], p[2], p[3]};
    for (int e = 0; e < layers; ++e) {
        for (int m = 0; m < 4; ++m) {
            const auto [pi, pj] = corners[m];
            const int l = LayerLevels[pi][pj];
            // The same choice as the upper ends in lineFacesBuild, so that horizontal and side
            // faces meet in the same points. A corner with 5 levels gives positions 4, 3, 2, 1 and
            // then stays at 1; a corner with one level stays at 0.
            const int k = l <= 1 ? 0 : (l - e < 3 ? 1 : l - 1 - e);
            p[m] = stackPoint(pi, pj, k);
            if (e == 0) topLayer[m] = p[m];
        }
        setFace(first + layers - e, c0 + layers - e - 1, c0 + layers - e, p[0], p[1], p[2], p[3]);
    }
    for (int f = 0; f <= n - layers - 1; ++f) {
        for (int m = 0; m < 4; ++m) {
            const auto [pi, pj] = corners[m];
            const int q = stackPoint(pi, pj, antlin[pi][pj] - 1 - f);
            // A corner with fewer fixed levels than the column would fall back into its layers
            // here. The comparison of heights holds it at the layer top, and the cells above have
            // no height at this corner.
            p[m] = PointZ[q] >= PointZ[topLayer[m]] ? q : topLayer[m];
        }
        setFace(first + n - f, c0 + n - f - 1, c0 + n - f, p[0], p[1], p[2], p[3]);
    }
    // The loops name the cell above a face by adding 1, which on top of the column gives a number
    // that belongs to no cell of it. The top face has no cell above, hence the 0.
    Fcell2[first + n] = 0;
}

// The cells' tables from the faces first..last of one group: the first cell
// takes the face on side `firstSide` with the corners `firstCorners`, the
// second on the opposite side with `secondCorners`. Cell 0 is no cell and
// gets nothing.
void cellTables(int first, int last, int* firstFaces, int* secondFaces, int* const firstCorners[4],
                int* const secondCorners[4], int* firstNeighbours, int* secondNeighbours) {
    // Points and neighbours are copied from the face to the cells on both sides. A cell that no
    // face of the group names, because its side has collapsed, keeps the entries it had.
    int* const facePoints[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 > 0) {
            firstFaces[c1] = f;
            for (int k = 0; k < 4; ++k) firstCorners[k][c1] = facePoints[k][f];
            firstNeighbours[c1] = c2;
        }
        if (c2 > 0) {
            secondFaces[c2] = f;
            for (int k = 0; k < 4; ++k) secondCorners[k][c2] = facePoints[k][f];
            secondNeighbours[c2] = c1;
        }
    }
}

void buildFaces(const GridBlock& b, const FaceRanges& r) {
    // The loops repeat the skip tests of numberFaces, so that exactly the lines with numbers of
    // this generation are built. A change of a test has to be made in both functions.
    const BlockColumns columns{b};
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            if (columns.cells(i, j) <= 0 && columns.cells(i + 1, j) <= 0) continue;
            if (lineFaces(i, j - 1, i, j) <= 0) continue;
            lineFacesBuild(columns, FirstFaceI[i][j], i, j - 1, i, j, i, j, i + 1, j, true);
        }
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
            if (columns.cells(i, j) <= 0 && columns.cells(i, j + 1) <= 0) continue;
            if (lineFaces(i - 1, j, i, j) <= 0) continue;
            lineFacesBuild(columns, FirstFaceJ[i][j], i - 1, j, i, j, i, j, i, j + 1, false);
        }
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i)
            if (ant[i][j] > 0) columnFacesBuild(i, j);

    // Corners 1 to 4 of a cell go round its bottom from point (i-1, j-1) over (i, j-1) and (i, j)
    // to (i-1, j), and 5 to 8 lie above them. Each list names, for the four face points in turn,
    // the corner of the cell they are. The lists must match the point order that lineFacesBuild
    // uses for this group.
    int* const eastCorners[4] = {Cpoint2, Cpoint3, Cpoint7, Cpoint6};
    int* const westCorners[4] = {Cpoint1, Cpoint4, Cpoint8, Cpoint5};
    cellTables(r.firstI, r.firstJ - 1, Csurfe, Csurfw, eastCorners, westCorners, Ccelle, Ccellw);
    // These faces are stored as lower A, upper A, upper B, lower B, so the lists alternate between
    // bottom and top corners differently from the first group.
    int* const northCorners[4] = {Cpoint4, Cpoint8, Cpoint7, Cpoint3};
    int* const southCorners[4] = {Cpoint1, Cpoint5, Cpoint6, Cpoint2};
    cellTables(r.firstJ, r.firstK - 1, Csurfn, Csurfs, northCorners, southCorners, Ccelln, Ccells);
    int* const topCorners[4] = {Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    int* const bottomCorners[4] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4};
    cellTables(r.firstK, r.last, Csurft, Csurfb, topCorners, bottomCorners, Ccellt, Ccellb);
    for (int* table : {Csurfs, Csurfe, Csurfn, Csurfw, Csurft, Csurfb}) table[0] = 0;
}

// The extremes of the levels over the blocks with bed columns; false (after
// the lines of the F 369 check) when a level is absurd.
bool levelExtremes(double& largest, double& lowestBed, double& highestWater) {
    largest = 0.0;
    // Start values that any real level replaces. If no block takes part, the highest water stays
    // below the lowest bed, and Unstructure2 then leaves G 3 as it is.
    lowestBed = 1e300;
    highestWater = -1e300;
    for (int n = 1; n <= NoBlocks; ++n) {
        const GridBlock& b = Blocks[n];
        if (b.auxKind != 0 || b.noColumns != 0) continue;
        for (int j = b.jfirst - 1; j <= b.jlast; ++j)
            for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
                const double bed = bedAt(i, j), water = waterAt(i, j);
                // The comparisons are false for NaN, which is why it needs a test of its own.
                auto absurd = [](double z) { return std::isnan(z) || z < -1000.0 || z > 10000.0; };
                if (F369 == 1 && (absurd(bed) || absurd(water))) {
                    zlog("Bug found for z values in grid: (%d,%d), Iter = %d\n", i, j, Iter.load());
                    zlog("Z levels: %lf %lf\n", bed, water);
                    zlog("Iter = %d\n", Iter.load());
                    PauseFlag = 40;
                    setStatusText("Bug in grid found");
                    return false;
                }
                largest = std::max(largest, water - bed);
                lowestBed = std::min(lowestBed, bed);
                highestWater = std::max(highestWater, water);
            }
    }
    return true;
}

// The first indices must be at least 1 because the points of a block begin one line before its
// columns. The last ones may reach G1 and G1_2, as the arrays have one more line for looks at the
// next column.
bool blockFits(const GridBlock& b, int number) {
    if (b.ifirst >= 1 && b.jfirst >= 1 && b.ifirst <= b.ilast && b.jfirst <= b.jlast && b.ilast <= G1 &&
        b.jlast <= G1_2)
        return true;
    zlog("Error in grid generation: block %d (columns i = %d..%d, j = %d..%d) does not fit the grid of the G 1 data "
         "set; it gets no cells\n",
         number, b.ifirst, b.ilast, b.jfirst, b.jlast);
    return false;
}

void buildBlock(GridBlock& b, double scale) {
    const double factor = b.level == 1 ? 1.0 : F192;
    // Unstructure2 numbers the bed columns after the blocks are built. A block whose first column
    // has no number yet is therefore layered by depth alone.
    const bool roughness = F531 > 1e-5 && pointbed && Broughness && pointbed[b.ifirst][b.jfirst] > 0;
    if (roughness)
        layersPerColumn2(b.ifirst, b.ilast, b.jfirst, b.jlast, scale, factor);
    else
        levelCounts(b, scale, factor, false);
    flagColumnsByDepthWindow(b.ifirst, b.ilast, b.jfirst, b.jlast);
    if (F503 > 0) {
        // Provisional cell counts from the total levels, in place while copyColumnCornerTypes
        // runs. columnCounts replaces them right after.
        for (int j = b.jfirst; j <= b.jlast; ++j)
            for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = mostOfCorners(antlin, i, j) - 1;
        copyColumnCornerTypes();
    }
    columnCounts(b);
    if (F492 == 1 || F492 == 2) {
        thinPointRule(b);
        columnCounts(b);
    }
    // Masked columns lose their cells only now, since columnCounts would give them back.
    // removePonds then sees them as columns without cells and does not spread through them.
    if (NoOutblockRegions > 0)
        for (int j = b.jfirst; j <= b.jlast; ++j)
            for (int i = b.ifirst; i <= b.ilast; ++i)
                if (OutblockMask[i][j] == 1) ant[i][j] = 0;
    if (F506 > 0) dropBadColumns(b.ifirst, b.ilast, b.jfirst, b.jlast);
    // The strict fill of removePonds reads the wet sides, so they have to be flagged first.
    if (F394 > 1000) markWetFaces();
    if (F394 > 0 && NoBedCells > 0) removePonds();
    // With F 506 above 0 the columns are dropped before the ponds are removed, with F 506 0
    // afterwards. F 394 2 adds the later pass in both cases.
    if (F506 == 0 || F394 == 2) dropBadColumns(b.ifirst, b.ilast, b.jfirst, b.jlast);
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            // Columns emptied above lose their layers too. The face builders rely on LayerCells
            // not exceeding ant when they separate layer cells from fixed-level cells.
            ant[i][j] = std::max(ant[i][j], 0);
            LayerCells[i][j] = std::min(LayerCells[i][j], ant[i][j]);
        }
    // From here the cell counts are final. The stacks need ant to know which points are used, the
    // faces need the cell numbers and stacks, and numberFaces has to reserve the ranges that
    // buildFaces fills.
    pointStacks(b);
    numberCells(b);
    const FaceRanges faces = numberFaces(b);
    buildFaces(b, faces);
}

// Bed-column numbers of every column of every block, i outer and j inner.
bool numberBedColumns2() {
    const long long room = bedColumnCapacity();
    int n = 0;
    for (int number = 1; number <= NoBlocks; ++number) {
        const GridBlock& b = Blocks[number];
        if (b.ifirst < 1 || b.jfirst < 1 || b.ilast > G1 || b.jlast > G1_2) continue;
        for (int i = b.ifirst; i <= b.ilast; ++i)
            for (int j = b.jfirst; j <= b.jlast; ++j) {
                // Number 0 stands for no column, so a capacity of 100 holds 99 columns.
                if (n + 1 >= room) {
                    zlog("Error in grid generation: the blocks have more bed columns than the %lld the bed-column "
                         "arrays hold\n",
                         room - 1);
                    return false;
                }
                ++n;
                pointbed[i][j] = n;
                const int bottom = bottomcell[i][j];
                // A bottom cell of 0 passes this test and writes entry 0; Unstructure2 sets that
                // entry back to 0 afterwards.
                if (bottom >= 0 && bottom < MaxCeller) Cbedcell[bottom] = n;
                if (F36 == 0 && FlagTSC == 0 && Bcell) Bcell[n] = bottom;
                if (Bkooi) Bkooi[n] = i;
                if (Bkooj) Bkooj[n] = j;
            }
    }
    return true;
}

// F 548: per bed column the cell count of a column of at least two cells
// beside a column of one cell, else 0.
void thinNeighbours() {
    if (F548 <= 0 || !CthinNeighbour || !pointbed) return;
    const long long room = bedColumnCapacity();
    for (int number = 1; number <= NoBlocks; ++number) {
        const GridBlock& b = Blocks[number];
        if (b.ifirst < 1 || b.jfirst < 1 || b.ilast > G1 || b.jlast > G1_2) continue;
        for (int i = b.ifirst; i <= b.ilast; ++i)
            for (int j = b.jfirst; j <= b.jlast; ++j) {
                const int column = pointbed[i][j];
                if (column < 1 || column >= room) continue;
                const bool thinBeside =
                    ant[i - 1][j] == 1 || ant[i + 1][j] == 1 || ant[i][j + 1] == 1 || ant[i][j - 1] == 1;
                // A column of 4 cells beside one of 1 cell gets 4; a column of 1 cell, or one
                // whose neighbours have 2 or more, gets 0.
                CthinNeighbour[column] = ant[i][j] >= 2 && thinBeside ? ant[i][j] : 0;
            }
    }
    CthinNeighbour[0] = 1;
}

}  // namespace

// levelCounts reads just the four limits of the block, so a temporary record is enough. The counts
// cover the points from ifirst - 1 and jfirst - 1 on.
void layersPerColumn2(int ifirst, int ilast, int jfirst, int jlast, double scale, double factor) {
    GridBlock b{};
    b.ifirst = ifirst;
    b.ilast = ilast;
    b.jfirst = jfirst;
    b.jlast = jlast;
    levelCounts(b, scale, factor, pointbed && Broughness);
}

// Returns 0 when the grid is complete and another code when the generation stops early. Some of
// those returns come after resetGridArrays2, so a failed call does not leave the previous grid
// usable.
int Unstructure2() {
    if (F1 == 'P')
        GridStartTime = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    setStatusText("Unstructure2 grid generation");
    if (stimet() < 0.001 || F1 == 'D') zlog("Generating grid with F 64 %d algorithm2. \n", F64);
    if (F308 > 0 && F209 < 0) zlog("Error: the F 209 data set has to be used when generating mpi grids\n");
    if (F488 != 1 && F488 != 2) {
        // Any other value would build the layer on the layer tops of an
        // earlier generation.
        zlog("Error in grid generation: F 488 = %d; the second grid generator takes the values 1 and 2\n", F488);
        return SecondGeneratorModeUnknown;
    }
    // The arrays are made at the first generation and used again by later ones.
    if (!Cxvel) {
        const double allocated = allocateUnstructuredArrays();
        MaxBlockLevel = 0;
        for (int n = 1; n <= NoBlocks && n <= MaxBlocks; ++n)
            MaxBlockLevel = n == 1 ? Blocks[n].level : std::max(MaxBlockLevel, Blocks[n].level);
        if (allocated < -0.01) {
            zlog("Error in allocation of arrays. The array size is probably\n"
                 "larger than what is available of memory on your computer\n\n");
            setStatusText(" Error in array allocation       ");
            return GridArraysMissing;
        }
    }
    if (!tablesExist()) {
        zlog("Error in grid generation: the arrays of the second grid generator do not exist\n");
        setStatusText(" Error in array allocation       ");
        return GridArraysMissing;
    }
    pausePoint(1, "PauseFlag = 1");
    // The halt is tested before the reset, so a stop here leaves the tables of the last grid as
    // they were.
    if (PauseFlag == 30) {
        setStatusText("PauseFlag = 30");
        return GridGenerationHalted;
    }
    resetGridArrays2();
    StackSizes.reset();
    givenLevelsUsed = 0;

    double largest = 0.0, lowestBed = 0.0, highestWater = 0.0;
    if (!levelExtremes(largest, lowestBed, highestWater)) return GridGenerationHalted;
    CurrentMaxDepth = largest;
    MaxDepth = layeringDepthScale(MaxDepth, largest);
    // A positive F 209 overrides the depth scale found from the levels. Points deeper than it
    // reach a relative depth above 1, and the clamp in levelCounts limits them.
    if (F209 > 0) MaxDepth = F209;
    // The small addend avoids a division by zero when the depth scale is 0.
    const double scale = 1.0 / (MaxDepth + 1e-10);
    // Without a given G 3 the levels are spread from the lowest bed to the highest water. For 0 to
    // 10 with znumber 6, F 510 1 gives 0, 2, 4, 6, 8, 10 and F 510 2 gives 0, 0.4, 1.6, 3.6, 6.4,
    // 10.
    if (G3Given == 0 && F488 == 1 && highestWater >= lowestBed) {
        for (int k = 0; k <= znumber - 1 && k + 1 <= MaxLevels; ++k)
            G3[k + 1] = lowestBed + (highestWater - lowestBed) * std::pow(static_cast<double>(k) / (znumber - 1), F510);
        G3[0] = G3[1];
    }
    computeColumnAreas();
    // Has to be settled before the blocks are built, because levelCounts and thinPointRule compare
    // and compute with F 94.
    if (F94 < 0) computeF94();
    // The soil block of the last generation is built again at the end; a
    // first generation has none, and its last block is a block of the river.
    if ((F236 > 1 || F262 > 0) && NoBlocks > 1 &&
        (Blocks[NoBlocks].soilBlock == 1 || (NoBlocks == 2 && inSoilPlaceOf(Blocks[2], Blocks[1]))))
        NoBlocks -= 1;

    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks); ++number) {
        GridBlock& b = Blocks[number];
        if (b.auxKind == 1) continue;
        // The ranges are taken from the running counters before and after the block. A block that
        // gets no cells ends with cellend one below cellstart, an empty range.
        b.cellstart = NoCells + 1;
        b.firstsurface = NoSurfaces + 1;
        b.firstpoint = NoPoints + 1;
        if (blockFits(b, number)) {
            buildBlock(b, scale);
            b.sedimentActive = 1;
        }
        b.cellend = NoCells;
        b.lastsurface = NoSurfaces;
        b.lastpoint = NoPoints;
    }

    FirstCell = FirstSurface = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    if (F1 == 'D') checkGridTopology();
    if (const int listed = listBoundaryCells(); listed != 0) return listed;
    // Bed columns are numbered in the first iterations only, so their numbers stay the same when
    // the grid is generated again later. It follows the block loop because it reads bottomcell.
    if (Iter <= 1 && Cbedcell && pointbed && !numberBedColumns2()) return GridBlocksOutside;
    if (Cbedcell) {
        Cbedcell[0] = 0;
        if (Bkooi) Bkooi[0] = 0;
        if (Bkooj) Bkooj[0] = 0;
    }
    zval[0][0][1] = 0.0;
    zval[0][0][znumber] = 0.0;
    applyWaterEdgeOptions();
    if (F236 > 1 || F262 > 0) {
        if (F262 > 0 && F236 == 0) zlog("Warning: F 262 data is set without setting slide data set F 236\n\n");
        const int soil = F289_2 != 0 ? buildSoilBlock2(1) : buildSoilBlock(1);
        // A block table whose second record is another block keeps it: the
        // generation fails instead of overwriting it.
        if (soil == SoilBlockRefused) return GridBlocksOutside;
        if (soil != 0) fatalExit(-1);
    }
    // Taken after the soil block, so whatever that adds to the counters is included.
    NoBlocksWritten = NoBlocks;
    NoCellsWritten = NoCells;
    NoSurfacesWritten = NoSurfaces;
    NoConnectionsWritten = NoConnections;
    if ((F314 > 0 || F314_2 > 0) && DischargeGroups[1].surfno == 0) setAutoDischargeGroups();
    // Needs the final cell counts and the bed-column numbers, so it stands near the end.
    thinNeighbours();
    noteUnusedGivenLevels();
    setStatusText("End Unstructure2");
    MetricDone = 0;
    return 0;
}
