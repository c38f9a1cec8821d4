// The face steps of the grid metrics: geometry and side data of every face,
// the corrections of the special grids (wedges, multi-neighbour lists,
// near-vertical faces, block joins), the boundary classes, and the donors of
// the boundary faces of nested blocks.
#include "engine/grid/metric_faces.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/grid/geometry.h"
#include "engine/grid/metric.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/grid/cell_sides.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"

namespace {

// Side codes as seen from a cell.
constexpr int South = 1, East = 2, North = 3, West = 4, Bottom = 5, Top = 6;

bool within(int value, int low, int high) { return value >= low && value <= high; }

// Top has no case of its own and falls to the default, so any code outside 1 to 6 would also come
// back as Bottom; the callers here pass only the six codes.
int oppositeSide(int side) {
    switch (side) {
        case South: return North;
        case East: return West;
        case North: return South;
        case West: return East;
        case Bottom: return Top;
        default: return Bottom;
    }
}

// Half size of a cell across a face on `side`.
double* halfSizesAcross(int side) {
    if (side == South || side == North) return Cjdist;
    if (side == East || side == West) return Cidist;
    return Ckdist;
}

// Steps along a column never exceed the number of cells, so a broken link
// cannot hold a walk for ever.
int bedCellBelow(int c) {
    // The loop stops at the cell whose Ccellb is 0, which is the bed cell itself. A start cell of
    // 0 comes back as 0.
    for (int steps = 0; c > 0 && Ccellb[c] > 0 && steps < NoCells; ++steps) c = Ccellb[c];
    return c;
}

// Counts the cell itself and all cells below it, so a bed cell has level 1, the cell above it 2,
// and cell 0 gives 0.
int levelFromBed(int c) {
    int level = 0;
    for (; c > 0 && level < NoCells; c = Ccellb[c]) ++level;
    return level;
}

// A type of 0 means that the face has no cell on that side, or that the cell does not name the
// face as one of its own; far and dist are then 0 too.
struct SideData {
    int type;
    int far;
    double dist;
};

// The side of face f that cell c forms, as the sides are tested in order
// s, e, n, w, b, t (a later match wins).
SideData sideOf(int c, int f) {
    // The far cell is the neighbour on the other side of c, away from the face. For the east face
    // of c it is the west neighbour of c, and the distance is Cidist[c].
    SideData data{0, 0, 0.0};
    for (int side = South; side <= Top; ++side)
        if (facesOnSide(side)[c] == f)
            data = {side, neighboursOnSide(oppositeSide(side))[c], halfSizesAcross(side)[c]};
    return data;
}

// Checks all indexes before the first write, so a rejected face keeps its old values. Index 0
// passes for the cells because a boundary face has 0 in place of its missing cell.
bool computeFace(int f) {
    const int p1 = Fpoint1[f], p2 = Fpoint2[f], p3 = Fpoint3[f], p4 = Fpoint4[f];
    const int c1 = Fcell1[f], c2 = Fcell2[f];
    for (int p : {p1, p2, p3, p4})
        if (!within(p, 0, NoPoints)) return false;
    if (!within(c1, 0, NoCells) || !within(c2, 0, NoCells)) return false;

    // The cross product of the two diagonals has twice the face's area as its length and the
    // normal as its direction. Corners (0,0), (1,0), (1,1), (0,1) in a level plane give diagonals
    // (-1,-1) and (1,-1), so cz = 2, the area is 1 and the normal points up.
    const double ax = PointX[p1] - PointX[p3], ay = PointY[p1] - PointY[p3], az = PointZ[p1] - PointZ[p3];
    const double bx = PointX[p2] - PointX[p4], by = PointY[p2] - PointY[p4], bz = PointZ[p2] - PointZ[p4];
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
    Farea[f] = 0.5 * length;
    // The small term keeps the division defined for a face without area, which then gets a zero
    // normal instead of NaN.
    FnormX[f] = cx / (length + 1e-20);
    FnormY[f] = cy / (length + 1e-20);
    FnormZ[f] = cz / (length + 1e-20);
    FvecX[f] = 0.5 * cx;
    FvecY[f] = 0.5 * cy;
    FvecZ[f] = 0.5 * cz;

    // A side without a cell keeps nothing of an earlier grid.
    const SideData first = c1 > 0 ? sideOf(c1, f) : SideData{0, 0, 0.0};
    const SideData second = c2 > 0 ? sideOf(c2, f) : SideData{0, 0, 0.0};
    Ftype1[f] = first.type;
    FfarCell1[f] = first.far;
    Fdist1[f] = first.dist;
    Ftype2[f] = second.type;
    FfarCell2[f] = second.far;
    Fdist2[f] = second.dist;

    // The height of a side face is the same from either cell; a boundary face
    // without a first cell takes it from its second.
    const int side = first.type != 0 ? first.type : second.type;
    // Height is the mean z of the two upper corners less that of the two lower ones. The upper
    // pair is 2 and 3 on s and n faces but 3 and 4 on e and w faces, so the side code has to be
    // known first.
    const double z1 = PointZ[p1], z2 = PointZ[p2], z3 = PointZ[p3], z4 = PointZ[p4];
    if (side == South || side == North)
        Fheight[f] = 0.5 * (z2 + z3 - z1 - z4);
    else if (side == East || side == West)
        Fheight[f] = 0.5 * (z3 + z4 - z1 - z2);
    else
        Fheight[f] = 0.0;
    return true;
}

// One multi-neighbour side: its count, the listed cells, the listed cells'
// faces towards the cell (their face on the opposite side), and what those
// faces take from the cell.
struct MultiSide {
    int* count;
    int** cells;
    int* facing;
    int side;
};

// The table is rebuilt from the global array pointers at each call, so it holds no pointer from
// before a reallocation. Each row pairs a side with the opposite face array: cells listed to the
// east touch the cell with their west faces.
std::vector<MultiSide> multiSides() {
    return {{CmultiCountE, CmultiCellE, Csurfw, East},
            {CmultiCountW, CmultiCellW, Csurfe, West},
            {CmultiCountN, CmultiCellN, Csurfs, North},
            {CmultiCountS, CmultiCellS, Csurfn, South}};
}

// The multi-neighbour steps run only when the count and cell arrays of all four sides exist; a
// single absent one switches them off.
bool multiListsExist() {
    for (const MultiSide& s : multiSides())
        if (!s.count || !s.cells) return false;
    return true;
}

// The first matching test decides, so the order is part of the result. A bottom face without a
// first cell gets -1 before the area test and is not treated as thin, however small it is; the F
// 70 = 5 branch comes before both.
int faceClass(int f) {
    const int c1 = Fcell1[f], c2 = Fcell2[f];
    if (c1 > 0 && c2 > 0) return 1;
    const int m = F70;
    if (m == 5) return Ftype1[f] == Top && c2 == 0 ? -1 : 0;
    if (Ftype1[f] == Top && c2 == 0 && m != 4) return 0;
    if (Ftype2[f] == Bottom && c1 == 0) return -1;
    // A thin boundary face gets 0 or 2 here whatever the remaining F 70 cases would say.
    if (Farea[f] < F193) return classifySurfaceColumn(f);
    if (m == 0 || m == 3 || m == 4) return -1;
    if (m == 1) return Ftype1[f] == 0 && Ftype2[f] == Bottom ? -1 : 0;
    return 0;
}

struct Vec3 {
    double x, y, z;
};

// A plain mean of the four corners, not weighted by area: a corner that is named twice counts
// twice.
Vec3 faceCentre(int f) {
    const int p[4] = {Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f]};
    Vec3 c{0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        c.x += PointX[p[k]];
        c.y += PointY[p[k]];
        c.z += PointZ[p[k]];
    }
    return {0.25 * c.x, 0.25 * c.y, 0.25 * c.z};
}

// The cell of block 1 above the face centre (strictly higher centre) nearest
// in three dimensions; the first of equal distances.
int nearestCellAbove(const Vec3& centre, int first, int last) {
    // The result stays 0 when no cell centre lies above the face; findDonors takes 0 as no donor.
    // Squared distances are enough for the comparison.
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int d = first; d <= last; ++d) {
        if (!(Cz[d] > centre.z)) continue;
        const double dx = Cx[d] - centre.x, dy = Cy[d] - centre.y, dz = Cz[d] - centre.z;
        const double distance = dx * dx + dy * dy + dz * dz;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = d;
        }
    }
    return best;
}

// The four top cells of block 1 nearest in plan on the outer side of face f,
// each moved down its column to the cell whose centre level is closest to the
// face centre.
void nearestOuterColumns(int f, const Vec3& centre, int first, int last, int donors[4]) {
    // Donors must lie outside the block of the face. With a first cell that is the side the normal
    // points to, so the dot product must be positive; with only a second cell it must be negative.
    // Centres exactly in the plane of the face are refused.
    const bool hasFirstCell = Fcell1[f] > 0;
    for (int slot = 0; slot < 4; ++slot) {
        int best = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (int d = first; d <= last; ++d) {
            if (Ccellt[d] != 0) continue;
            bool taken = false;
            // Only earlier slots are compared, as later ones are not filled yet. When fewer than
            // four columns qualify, the remaining slots stay 0.
            for (int s = 0; s < slot; ++s) taken = taken || donors[s] == d;
            if (taken) continue;
            const double dx = Cx[d] - centre.x, dy = Cy[d] - centre.y;
            const double dot = dx * FnormX[f] + dy * FnormY[f];
            if (hasFirstCell ? !(dot > 0) : !(dot < 0)) continue;
            const double distance = dx * dx + dy * dy;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = d;
            }
        }
        donors[slot] = best;
    }
    // This descent must wait until all four slots are chosen: the test for taken columns compares
    // top cells, and a donor already moved down would let its column be picked again. A slot of 0
    // skips the walk and stays 0.
    for (int slot = 0; slot < 4; ++slot) {
        int best = 0;
        double bestGap = std::numeric_limits<double>::infinity();
        int steps = 0;
        for (int d = donors[slot]; d > 0 && steps <= NoCells; d = Ccellb[d], ++steps) {
            const double gap = std::fabs(Cz[d] - centre.z);
            if (gap < bestGap) {
                bestGap = gap;
                best = d;
            }
        }
        donors[slot] = best;
    }
}

// Writes only the rows of its own entry in ListedDonor and ListedDirection, which lets
// nestedDonors run it from several threads at once.
void findDonors(int entry, int first, int last) {
    const int f = ListedFace[entry];
    const Vec3 centre = faceCentre(f);
    // A top face with F 241 set fills only slot 0; the other three keep these zeros and get zero
    // directions below.
    int donors[4] = {0, 0, 0, 0};
    if (F241 > 0 && Ftype1[f] == Top)
        donors[0] = nearestCellAbove(centre, first, last);
    else
        nearestOuterColumns(f, centre, first, last, donors);
    for (int slot = 0; slot < 4; ++slot) {
        const int d = donors[slot];
        ListedDonor[entry][slot] = d;
        double* direction = ListedDirection[entry][slot];
        if (d == 0) {
            direction[0] = direction[1] = direction[2] = 0.0;
            continue;
        }
        const double dx = Cx[d] - centre.x, dy = Cy[d] - centre.y, dz = Cz[d] - centre.z;
        // The small term under the root keeps the length above zero, so a donor centre that
        // coincides with the face centre gives a zero direction.
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz + 1e-20);
        direction[0] = dx / length;
        direction[1] = dy / length;
        direction[2] = dz / length;
    }
}

}  // namespace

int classifySurfaceColumn(int f) {
    if (f < 1 || f > NoSurfaces) return 0;
    const int c1 = Fcell1[f], c2 = Fcell2[f];
    if (within(c1, 1, NoCells) && Ccellb[c1] > 0) {
        // The test looks at the bed cell's neighbour, not at that of c1. If c1 stands in the
        // fourth layer with nothing beside it to the east, but its bed cell has an east neighbour,
        // the face gets 2.
        const int bed = bedCellBelow(c1);
        if (Ftype1[f] == East) return Ccelle[bed] ? 2 : 0;
        if (Ftype1[f] == North) return Ccelln[bed] ? 2 : 0;
    }
    if (within(c2, 1, NoCells) && Ccellb[c2] > 0) {
        const int bed = bedCellBelow(c2);
        if (Ftype2[f] == South) return Ccells[bed] ? 2 : 0;
        if (Ftype2[f] == West) return Ccellw[bed] ? 2 : 0;
    }
    return 0;
}

namespace metric_faces {

// Has to pass before multiNeighbourFaces, which uses the listed cells and their faces as indexes
// without checking them again.
bool multiNeighbourListsFit() {
    if (F137 <= 0 || !multiListsExist()) return true;
    for (int c = 1; c <= NoCells; ++c)
        for (const MultiSide& s : multiSides()) {
            const int count = s.count[c];
            // An empty list is skipped before the pointer test, so a cell without extra neighbours
            // needs no list allocated.
            if (count == 0) continue;
            if (count < 0 || count > znumber || s.cells[c] == nullptr) {
                zlog("\nIn metric, Error: the multi-neighbour list of cell %d holds %d cells, but there is room "
                     "for %d\n",
                     c, count, s.cells[c] == nullptr ? 0 : znumber);
                return false;
            }
            for (int k = 0; k < count; ++k) {
                const int n = s.cells[c][k];
                if (!within(n, 1, NoCells) || !within(s.facing[n], 1, NoSurfaces)) {
                    zlog("\nIn metric, Error: the multi-neighbour list of cell %d names cell %d, which does not "
                         "exist or has no face towards it\n",
                         c, n);
                    return false;
                }
            }
        }
    return true;
}

int computeFaces() {
    const int team = gridTeamSize();
    // One slot for each chunk, so the threads share no result variable. A team of 0 runs serially
    // and still needs one slot.
    std::vector<int> bad(team > 0 ? team : 1, 0);
    forEachChunk(1, NoSurfaces, team, [&bad](int chunk, int first, int last) {
        int found = 0;
        for (int f = first; f <= last; ++f)
            if (!computeFace(f) && found == 0) found = f;
        bad[chunk] = found;
    });
    for (int f : bad)
        if (f != 0) return f;
    return 0;
}

// The areas and volumes are multiplied in place, so this must run once on freshly computed values;
// a second run would double them again.
void wedgeCells() {
    if (F235 != 2 && F235 != 3 && F235 != 22) return;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ctrekant[c] == 0) continue;
        if (F235 == 2) {
            for (int side : {South, East, North, West})
                if (neighboursOnSide(side)[c] > 0) Farea[facesOnSide(side)[c]] *= 2.0;
        } else if (F235 == 3) {
            Cvol[c] *= 2.0;
        } else {
            Careax[c] = std::max(Farea[Csurfe[c]], Farea[Csurfw[c]]);
            Careay[c] = std::max(Farea[Csurfs[c]], Farea[Csurfn[c]]);
        }
    }
}

void multiNeighbourFaces() {
    if (F137 <= 0 || !multiListsExist()) return;
    for (int c = 1; c <= NoCells; ++c)
        for (const MultiSide& s : multiSides()) {
            const int count = s.count[c];
            if (count <= 0) continue;
            // The listed cells east or north of c have c as the first cell of their facing face;
            // those to the west or south have it as the second. An east list of three cells
            // therefore writes c, East, the west neighbour of c and Cidist[c] into side one of
            // three faces.
            const bool firstSide = s.side == East || s.side == North;
            for (int k = 0; k < count; ++k) {
                const int f = s.facing[s.cells[c][k]];
                const int far = neighboursOnSide(oppositeSide(s.side))[c];
                const double half = halfSizesAcross(s.side)[c];
                if (firstSide) {
                    Fcell1[f] = c;
                    Ftype1[f] = s.side;
                    FfarCell1[f] = far;
                    Fdist1[f] = half;
                } else {
                    Fcell2[f] = c;
                    Ftype2[f] = s.side;
                    FfarCell2[f] = far;
                    Fdist2[f] = half;
                }
            }
            // The ordinary neighbour on that side keeps its own half size on
            // its face towards the cell.
            const int neighbour = neighboursOnSide(s.side)[c];
            // Without an ordinary neighbour, or a face of it towards the cell, there is nothing to
            // restore.
            if (neighbour <= 0) continue;
            const int back = facesOnSide(oppositeSide(s.side))[neighbour];
            if (back <= 0) continue;
            const double half = halfSizesAcross(s.side)[neighbour];
            if (firstSide)
                Fdist2[back] = half;
            else
                Fdist1[back] = half;
        }
}

void nearVerticalFaces() {
    if (F230 != 1) return;
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0 || !(FnormZ[f] < 0.01)) continue;
        // w is the mean vertical normal of the two cells' top faces. A level surface has w = 1 and
        // adds no vertical part; w = 0.8 gives nz = 0.6, which turns a normal (1, 0, 0) into about
        // (0.86, 0, 0.51) after scaling. The max guards the root against a w rounded to just above
        // 1.
        const double w = 0.5 * (FnormZ[Csurft[c1]] + FnormZ[Csurft[c2]]);
        const double nx = FnormX[f], ny = FnormY[f], nz = std::sqrt(std::max(0.0, 1.0 - w * w));
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-20;
        FnormX[f] = nx / length;
        FnormY[f] = ny / length;
        FnormZ[f] = nz / length;
        // The area vector is rebuilt from the new normal so that the two agree; Farea itself does
        // not change.
        FvecX[f] = Farea[f] * FnormX[f];
        FvecY[f] = Farea[f] * FnormY[f];
        FvecZ[f] = Farea[f] * FnormZ[f];
    }
}

void blockJoins() {
    auto present = [](int f) {
        return Ftype1[f] != 0 ? SideData{Ftype1[f], FfarCell1[f], Fdist1[f]}
                              : SideData{Ftype2[f], FfarCell2[f], Fdist2[f]};
    };
    auto fillEmpty = [](int f, bool sideOne, const SideData& data) {
        if (sideOne) {
            Ftype1[f] = data.type;
            FfarCell1[f] = data.far;
            Fdist1[f] = data.dist;
        } else {
            Ftype2[f] = data.type;
            FfarCell2[f] = data.far;
            Fdist2[f] = data.dist;
        }
    };
    for (int p = 1; p <= NoSurfacePairs; ++p) {
        const int a = SurfacePairs[p][0], b = SurfacePairs[p][1];
        // Both sides and both empty flags are read before either face is written. Otherwise face b
        // could be handed back its own data through the freshly filled face a. Fcell1 and Fcell2
        // are not exchanged.
        const SideData fromA = present(a), fromB = present(b);
        const bool emptyA = Ftype1[a] == 0, emptyB = Ftype1[b] == 0;
        fillEmpty(a, emptyA, fromB);
        fillEmpty(b, emptyB, fromA);
    }
}

void faceClasses() {
    forEachChunk(1, NoSurfaces, gridTeamSize(), [](int, int first, int last) {
        for (int f = first; f <= last; ++f) {
            FaceKind[f] = faceClass(f);
            const int t = Ftype2[f];
            // The sign depends on the second cell's side code alone; a face without one has code 0
            // and gets -1.
            FaceSign[f] = t == South || t == West || t == Bottom ? 1 : -1;
        }
    });
    // The face-list builder sets the discharge faces to 1 again.
    for (int g = 1; g < DischargeGroupCount; ++g)
        for (int k = 0; k < DischargeGroups[g].surfno; ++k) FaceKind[DischargeGroups[g].surf[k]] = 0;
}

// Has to follow faceClasses, which sets every FaceKind anew. It changes only faces of class -1;
// other classes stay.
void partitionEdges() {
    if (F308 <= 0 || NoBlocks < 1 || !zval) return;
    const GridBlock& block = Blocks[1];
    if (!within(block.ifirst, 0, G1 + 1) || !within(block.ilast, 0, G1 + 1) || !within(block.jfirst, 0, G1_2 + 1) ||
        !within(block.jlast, 0, G1_2 + 1))
        return;
    auto openSide = [](int i, int j, int* faces) {
        // Slot 0 of zval holds the number of the column's bottom cell as a double. It is
        // range-checked before the cast, and 0 means an empty column, for which the walk up does
        // not start.
        const double bottom = zval[i][j][0];
        int c = bottom >= 0 && bottom <= NoCells ? static_cast<int>(bottom) : 0;
        for (int steps = 0; within(c, 1, NoCells) && steps < NoCells; c = Ccellt[c], ++steps) {
            const int f = faces[c];
            if (f > 0 && FaceKind[f] == -1) FaceKind[f] = 0;
        }
    };
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        openSide(block.ifirst, j, Csurfw);
        openSide(block.ilast, j, Csurfe);
    }
}

void thinFaces() {
    if (F159_5 != 5 && F159_5 != 6) return;
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0 || !(Farea[f] < F193)) continue;
        // Each cell loses its link across the face, so neither reaches the other through its
        // neighbour arrays. The code is checked first because a type of 0 names no side. The face
        // then has no cells and class 0.
        if (within(Ftype1[f], South, Top)) neighboursOnSide(Ftype1[f])[c1] = 0;
        if (within(Ftype2[f], South, Top)) neighboursOnSide(Ftype2[f])[c2] = 0;
        FaceKind[f] = 0;
        Fcell1[f] = 0;
        Fcell2[f] = 0;
    }
}

void listedFaceClasses() {
    for (int e = 1; e <= NoListedCells; ++e) {
        const int f = ListedFace[e];
        // Either cell may see the face as its bottom, so both codes are tested.
        const bool bedFace = Ftype1[f] == Bottom || Ftype2[f] == Bottom;
        if (!(bedFace && Blocks[ListedBlock[e]].bedFromGeodata == 1)) FaceKind[f] = 0;
    }
}

void groupLevels() {
    // The faces' levels are needed by F 174 and by an "inflow" file whose
    // cross-section points give the inflow per level.
    if (F174 == 0 && InflowMaxI <= 0) return;
    for (int g = 1; g < DischargeGroupCount; ++g) {
        DischargeGroup& group = DischargeGroups[g];
        // A group without a level array is passed over.
        if (!group.level) continue;
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k];
            group.level[k] = levelFromBed(Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f]);
        }
    }
}

void nestedDonors() {
    if (NoListedCells <= 1) return;
    if (F126 > 0) {
        // The whole table is written, not just the existing blocks, so no flag survives from an
        // earlier grid. Only blocks of level 1 get 1, and no donors are searched in this mode.
        for (int b = 0; b < BlockTableSize; ++b)
            NestedBlockFlag[b] = b >= 1 && b <= NoBlocks && Blocks[b].level == 1 ? 1 : 0;
        return;
    }
    int first = 1, last = 0;  // no candidates without a block 1
    if (NoBlocks >= 1) {
        first = Blocks[1].cellstart;
        last = Blocks[1].cellend;
    }
    forEachChunk(1, NoListedCells, gridTeamSize(), [first, last](int, int from, int to) {
        for (int e = from; e <= to; ++e) findDonors(e, first, last);
    });
}

}  // namespace metric_faces
