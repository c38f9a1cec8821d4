// Making cells one at a time: the faces and points of a free cell, the faces
// and points neighbours share, the fixed corner layout of every face, the two
// point numberings, the wedge corners, the look-ups of createCellAt, whole
// blocks, and the capacity and request checks made before a cell is written.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <tuple>
#include <vector>

#include "engine/grid/cell_creation.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

int* faceOf(int side) {
    int* const t[7] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    return t[side];
}
int* cornerOf(int m) {
    int* const t[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return t[m];
}
std::array<int, 4> facePoints(int f) { return {Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f]}; }
std::array<int, 8> cellCorners(int c) {
    return {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c], Cpoint5[c], Cpoint6[c], Cpoint7[c], Cpoint8[c]};
}

// A box cell between x0..x0+1, y0..y0+1, z0..z1 with nothing to take over.
void pendBox(double x0, double y0, double z0, double z1) {
    const double x[5] = {0, x0, x0 + 1, x0 + 1, x0}, y[5] = {0, y0, y0, y0 + 1, y0 + 1};
    for (int m = 1; m <= 4; ++m) {
        PendX[m] = PendX[m + 4] = x[m];
        PendY[m] = PendY[m + 4] = y[m];
        PendZ[m] = z0;
        PendZ[m + 4] = z1;
    }
    for (int s = SideS; s <= SideT; ++s) PendCell[s] = PendSurf[s] = 0;
}

// The corner layout and the cell-to-face rule hold for every face of cell c:
// its slots hold the cell's corners in the fixed order, and the cell sits in
// Fcell1 of its e, n, t faces and in Fcell2 of its s, w, b faces.
void expectFacesOfCell(int c) {
    const std::array<int, 8> corners = cellCorners(c);
    for (int side = SideS; side <= SideT; ++side) {
        const int f = faceOf(side)[c];
        ASSERT_GT(f, 0) << "side " << side;
        std::array<int, 4> expected{};
        for (int slot = 0; slot < 4; ++slot) expected[slot] = corners[FaceCornerLayout[side][slot] - 1];
        EXPECT_EQ(facePoints(f), expected) << "side " << side;
        const bool first = side == SideE || side == SideN || side == SideT;
        EXPECT_EQ(first ? Fcell1[f] : Fcell2[f], c) << "side " << side;
    }
}

TEST(CellCreation, AFreeCellMakesSixFacesAndEightPointsInTheFixedLayout) {
    CaseDir dir;
    KernelGrid grid;
    pendBox(0, 0, 0, 1);
    ASSERT_EQ(createCell(1), CellMade);
    EXPECT_EQ(NoSurfaces, 6);
    EXPECT_EQ(NoPoints, 8);
    EXPECT_EQ(NoCells, 0);  // counted by the caller

    // Faces in side order; points in increasing corner number within each new
    // face: s makes corners 1, 2, 5, 6, e then 3, 7, n then 4, 8.
    EXPECT_EQ(cellCorners(1), (std::array<int, 8>{1, 2, 5, 7, 3, 4, 6, 8}));
    const std::array<int, 4> slots[7] = {{}, {1, 3, 4, 2}, {2, 5, 6, 4}, {7, 8, 6, 5},
                                         {1, 7, 8, 3}, {1, 2, 5, 7}, {3, 4, 6, 8}};
    for (int side = SideS; side <= SideT; ++side) {
        const int f = faceOf(side)[1];
        EXPECT_EQ(f, side);
        EXPECT_EQ(facePoints(f), slots[side]) << "side " << side;
        // The cell's side code will go into the slot it occupies; the metrics
        // fill Ftype, not the cell maker.
        const bool first = side == SideE || side == SideN || side == SideT;
        EXPECT_EQ(Fcell1[f], first ? 1 : 0) << "side " << side;
        EXPECT_EQ(Fcell2[f], first ? 0 : 1) << "side " << side;
        EXPECT_EQ(Ftype1[f], 0);
        EXPECT_EQ(Ftype2[f], 0);
    }
    // Each corner's point stands where its pending coordinates put it.
    for (int m = 1; m <= 8; ++m) {
        const int p = cornerOf(m)[1];
        EXPECT_EQ(std::make_tuple(PointX[p], PointY[p], PointZ[p]), std::make_tuple(PendX[m], PendY[m], PendZ[m]))
            << "corner " << m;
    }
}

TEST(CellCreation, CreateCellAtNumbersNewPointsInSlotOrder) {
    CaseDir dir;
    KernelGrid grid;
    pendBox(0, 0, 0, 1);
    ASSERT_EQ(createCellAt(1, 3, 3, 1), CellMade);
    EXPECT_EQ(NoSurfaces, 6);
    EXPECT_EQ(NoPoints, 8);
    // s makes corners 1, 5, 6, 2; e then 3, 7; n then 4, 8.
    EXPECT_EQ(cellCorners(1), (std::array<int, 8>{1, 4, 5, 7, 2, 3, 6, 8}));
    expectFacesOfCell(1);
}

TEST(CellCreation, NeighboursShareOneFaceAndFourPoints) {
    CaseDir dir;
    KernelGrid grid;
    pendBox(0, 0, 0, 1);
    ASSERT_EQ(createCell(1), CellMade);

    // East of it, taking over its east face.
    pendBox(1, 0, 0, 1);
    PendCell[SideW] = 1;
    PendSurf[SideW] = Csurfe[1];
    ASSERT_EQ(createCell(2), CellMade);
    EXPECT_EQ(NoSurfaces, 11);
    EXPECT_EQ(NoPoints, 12);
    const int shared = Csurfe[1];
    EXPECT_EQ(Csurfw[2], shared);
    EXPECT_EQ(Fcell1[shared], 1);
    EXPECT_EQ(Fcell2[shared], 2);
    EXPECT_EQ(Ccellw[2], 1);
    EXPECT_EQ(Cpoint1[2], Cpoint2[1]);
    EXPECT_EQ(Cpoint4[2], Cpoint3[1]);
    EXPECT_EQ(Cpoint5[2], Cpoint6[1]);
    EXPECT_EQ(Cpoint8[2], Cpoint7[1]);
    EXPECT_EQ(PointX[Cpoint2[2]], 2.0);
    expectFacesOfCell(1);
    expectFacesOfCell(2);

    // West of cell 1, taking over its west face (made as a w face, so its
    // Fcell1 is still empty): the new cell becomes Fcell1.
    pendBox(-1, 0, 0, 1);
    PendCell[SideE] = 1;
    PendSurf[SideE] = Csurfw[1];
    ASSERT_EQ(createCell(3), CellMade);
    EXPECT_EQ(Fcell1[Csurfw[1]], 3);
    EXPECT_EQ(Fcell2[Csurfw[1]], 1);
    EXPECT_EQ(Cpoint2[3], Cpoint1[1]);
    EXPECT_EQ(Cpoint7[3], Cpoint8[1]);
    EXPECT_EQ(NoPoints, 16);
    expectFacesOfCell(3);
}

TEST(CellCreation, ZeroHeightCornersShareAPointOnlyWhenAskedAndTheBottomIsKnown) {
    struct Case {
        int f299;
        bool onACellBelow;  // the bottom corners come from the top face of the cell below
        int newPoints;
        bool collapsed;
    };
    for (const Case& c : {Case{0, true, 4, false}, Case{1, true, 3, true}, Case{1, false, 8, false},
                          Case{0, false, 8, false}}) {
        CaseDir dir;
        KernelGrid grid;
        F299 = c.f299;
        int cell = 1;
        if (c.onACellBelow) {
            pendBox(0, 0, 0, 1);
            ASSERT_EQ(createCell(1), CellMade);
            cell = 2;
        }
        const int before = NoPoints;
        pendBox(0, 0, 1, 2);
        PendZ[5] = PendZ[1];  // corner 1 has no height
        if (c.onACellBelow) {
            PendCell[SideB] = 1;
            PendSurf[SideB] = Csurft[1];
        }
        ASSERT_EQ(createCell(cell), CellMade);
        EXPECT_EQ(NoPoints - before, c.newPoints) << "F 299 " << c.f299 << ", below " << c.onACellBelow;
        EXPECT_EQ(Cpoint5[cell] == Cpoint1[cell], c.collapsed);
        expectFacesOfCell(cell);
    }
}

TEST(CellCreation, CreateCellAtTakesTopCornersFromAColumnStartingOneLevelHigher) {
    struct Case {
        int di, dj;             // where the higher column lies: west (-1, 0) or south (0, -1)
        int topA, topB;         // the two top corners it gives
        int fromA, fromB;       // the bottom corners of its cell that they are
    };
    for (const Case& c : {Case{-1, 0, 5, 8, 2, 3}, Case{0, -1, 5, 6, 4, 3}}) {
        CaseDir dir;
        KernelGrid grid;
        const int i = 4, j = 4, k = 1;
        pendBox(c.di, c.dj, 1, 2);  // the neighbour's cell at level k + 1
        ASSERT_EQ(createCell(1), CellMade);
        cellijk[i + c.di][j + c.dj][k + 1] = 1;
        pendBox(0, 0, 0, 1);
        ASSERT_EQ(createCellAt(2, i, j, k), CellMade);
        EXPECT_EQ(NoPoints, 8 + 6);
        EXPECT_EQ(cornerOf(c.topA)[2], cornerOf(c.fromA)[1]);
        EXPECT_EQ(cornerOf(c.topB)[2], cornerOf(c.fromB)[1]);
        expectFacesOfCell(2);
    }
}

TEST(CellCreation, WithF64Two) {
    // No cell below: the bottom face comes first, so corners 1 to 4 get the
    // first new points, and a zero-height edge collapses whatever F 299 says.
    {
        CaseDir dir;
        KernelGrid grid;
        F64 = 2;
        F299 = 0;
        pendBox(0, 0, 0, 1);
        PendZ[7] = PendZ[3];
        ASSERT_EQ(createCellAt(1, 3, 3, 1), CellMade);
        EXPECT_EQ(Csurfb[1], 1);
        EXPECT_EQ(PendSurf[SideB], 1);
        EXPECT_EQ(cellCorners(1), (std::array<int, 8>{1, 2, 3, 4, 5, 6, 3, 7}));
        EXPECT_EQ(NoPoints, 7);
        EXPECT_EQ(NoSurfaces, 6);
        EXPECT_EQ(Fcell2[1], 1);
        EXPECT_EQ(Fcell1[1], 0);
        expectFacesOfCell(1);
    }
    // A south column whose point lies at the height of the new corner (or
    // lower) gives it to both the bottom and the top corner there; a higher
    // point is not taken.
    for (double southLevel : {0.0, 0.5, -0.5}) {
        CaseDir dir;
        KernelGrid grid;
        F64 = 2;
        const int i = 4, j = 4;
        pendBox(0, -1, southLevel, southLevel + 1);
        ASSERT_EQ(createCell(1), CellMade);
        cellijk[i][j - 1][1] = 1;  // the first cell of the south column at or above level 1
        pendBox(0, 0, 0, 1);
        ASSERT_EQ(createCellAt(2, i, j, 1), CellMade);
        const bool shared = southLevel - 0.0 < 1e-8;
        EXPECT_EQ(Cpoint1[2] == Cpoint4[1], shared) << southLevel;
        EXPECT_EQ(Cpoint2[2] == Cpoint3[1], shared) << southLevel;
        EXPECT_EQ(Cpoint5[2] == Cpoint1[2], shared) << southLevel;
        EXPECT_EQ(NoPoints, 8 + (shared ? 4 : 8)) << southLevel;
        expectFacesOfCell(2);
    }
}

TEST(CellCreation, AFlatBoxHasExactlyItsFacesAndPoints) {
    struct Shape {
        int ni, nj, nk;
    };
    for (bool atLevel : {false, true})
        for (const Shape& s : {Shape{1, 1, 1}, Shape{3, 2, 2}, Shape{2, 4, 3}}) {
            CaseDir dir;
            KernelGrid grid;
            const GridBlock b = KernelGrid::block(2, 1 + s.ni, 2, 1 + s.nj);
            KernelGrid::placeBlock(b, 0, 0, 1, 2);
            for (int i = 1; i <= 1 + s.ni; ++i)
                for (int j = 1; j <= 1 + s.nj; ++j) KernelGrid::setLevels(i, j, -1, 2);
            KernelGrid::buildBlock(b, s.nk, atLevel);
            const int cells = s.ni * s.nj * s.nk;
            EXPECT_EQ(NoCells, cells);
            EXPECT_EQ(NoSurfaces, 3 * cells + s.nj * s.nk + s.ni * s.nk + s.ni * s.nj)
                << s.ni << "x" << s.nj << "x" << s.nk << (atLevel ? " at level" : "");
            EXPECT_EQ(NoPoints, (s.ni + 1) * (s.nj + 1) * (s.nk + 1));
            std::set<std::tuple<double, double, double>> places;
            for (int p = 1; p <= NoPoints; ++p) places.insert({PointX[p], PointY[p], PointZ[p]});
            EXPECT_EQ(static_cast<int>(places.size()), NoPoints) << "no point is made twice";
            for (int c = 1; c <= cells; ++c) {
                expectFacesOfCell(c);
                if (Ccelle[c]) {
                    EXPECT_EQ(Csurfe[c], Csurfw[Ccelle[c]]);
                }
                if (Ccelln[c]) {
                    EXPECT_EQ(Csurfn[c], Csurfs[Ccelln[c]]);
                }
                if (Ccellt[c]) {
                    EXPECT_EQ(Csurft[c], Csurfb[Ccellt[c]]);
                }
            }
        }
}

TEST(CellCreation, ACellIsRefusedBeforeItCouldOverrunAnArray) {
    struct Case {
        const char* what;
        KernelGridSize size;
        std::string countLine;
    };
    KernelGridSize cells, faces, points;
    cells.cells = 3;    // cell 2 would reach MaxCeller - 1
    faces.faces = 8;    // a second cell would need faces 7 to 12
    points.points = 12; // a second cell would need points 9 to 16
    for (const Case& c : {Case{"cells", cells, "NoCells=0, MaxCeller=3"},
                          Case{"faces", faces, "NoSurface=6, MaxFlater=8"},
                          Case{"points", points, "NoPoints=8, MaxPoints=12"}}) {
        CaseDir dir;
        KernelGrid grid(c.size);
        pendBox(0, 0, 0, 1);
        ASSERT_EQ(createCell(1), CellMade) << c.what;
        pendBox(1, 0, 0, 1);
        PendSurf[SideW] = Csurfe[1];
        EXPECT_EQ(createCell(2), -8) << c.what;  // minus the largest count
        EXPECT_EQ(NoSurfaces, 6) << c.what;
        EXPECT_EQ(NoPoints, 8) << c.what;
        EXPECT_EQ(Csurfw[2], 0) << c.what;
        EXPECT_EQ(Fcell2[Csurfe[1]], 0) << c.what;
        EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small. Increase with the F 65 data set."), 1);
        EXPECT_EQ(KernelGrid::logCount(c.countLine), 1) << c.what;
    }
}

TEST(CellCreation, RequestsThatCannotBeMetChangeNothing) {
    CaseDir dir;
    KernelGrid grid;
    pendBox(0, 0, 0, 1);
    PendSurf[SideW] = 3;  // no face exists yet
    EXPECT_EQ(createCell(1), CellRequestInvalid);
    EXPECT_EQ(KernelGrid::logCount("cannot take over face 3 on its west side"), 1);
    PendSurf[SideW] = 0;
    EXPECT_EQ(createCell(0), CellRequestInvalid);
    EXPECT_EQ(createCellAt(1, 0, 3, 1), CellRequestInvalid);
    EXPECT_EQ(createCellAt(1, 3, 3, 0), CellRequestInvalid);
    EXPECT_EQ(createCellAt(1, 3, 3, znumber + 1), CellRequestInvalid);
    EXPECT_EQ(NoSurfaces, 0);
    EXPECT_EQ(NoPoints, 0);
    EXPECT_EQ(Cpoint1[1], 0);
}

}  // namespace
