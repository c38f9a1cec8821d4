/*
 * Builds a small bed in vectors it owns and points the engine's global arrays at them. The
 * constructor sets the parameters, sizes the tables with one extra entry because columns and sizes
 * count from 1, and then hands out the pointers. setStack fills one column, and solidVolume and
 * stackThickness read the same globals, so they see what a bed routine changed. The pointers hold
 * only while the fixture lives.
 */
#include "tests/support/bed_fixture.h"

#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"

// The rows are sized before their addresses are taken. Calling make again invalidates the pointers
// it returned earlier.
double** BedFixture::Table::make(int count, int length) {
    rows.assign(count, std::vector<double>(length, 0.0));
    pointers.clear();
    for (auto& row : rows) pointers.push_back(row.data());
    return pointers.data();
}

BedFixture::BedFixture(int bedCells_, int sizes_, int layers_) : bedCells(bedCells_), sizes(sizes_), layers(layers_) {
    const int length = bedCells + 1;
    F79_2 = sizes;
    F134 = layers;
    F26 = 0.6;
    F11 = 2.65;
    F17 = 1.0;
    F412 = 1;
    F434 = 0;
    F445 = 1.0;
    F106 = -1.0;
    F264 = 0;
    F206 = 0;
    F501 = 10.0;
    F1 = ' ';
    for (int s = 1; s <= sizes; ++s) {
        S_3[s] = 0.01 / s;   // size 1 the coarsest
        S_4[s] = 0.1 / s;
    }
    NoBedCells = bedCells;
    FirstBedCell = 1;
    LastBedCell = bedCells;

    // The rows lie in one flat list, layer L and size s at L * (sizes + 1) + s. With two sizes,
    // layer 1 and size 2 is row 5.
    layerRows_.assign(static_cast<std::size_t>(layers + 1) * (sizes + 1), std::vector<double>(length, 0.0));
    layerPointers_.assign(layers + 1, {});
    for (int L = 0; L <= layers; ++L)
        for (int s = 0; s <= sizes; ++s) layerPointers_[L].push_back(layerRows_[L * (sizes + 1) + s].data());
    // Addresses are taken only after the inner lists are complete, since push_back may move their
    // storage.
    for (auto& p : layerPointers_) layerTable_.push_back(p.data());
    BSedDistrib = layerTable_.data();

    Bsolidfraction = solid_.make(layers + 1, length);
    Bbedchange = change_.make(sizes + 1, length);
    Bvolleft = left_.make(sizes + 1, length);
    Cconc = conc_.make(sizes + 1, length);
    CatOfSize = catOfSize_.make(sizes + 1, length);
    Bsource = source_.make(sizes + 1, length);
    Bap = ap_.make(sizes + 1, length);
    Bupflux = upflux_.make(sizes + 1, length);

    for (auto* v : {&bedmove_, &can_, &cas_, &caw_, &cae_, &cat_}) v->assign(length, 0.0);
    // Unit areas make volumes equal to thicknesses.
    area_.assign(length, 1.0);
    faceZ_.assign(length, 1.0);
    for (auto* v : {&top_, &kooi_, &kooj_, &erosionLayer_, &north_, &south_, &west_, &east_, &above_})
        v->assign(length, 0);
    cell_.assign(length, 0);
    bottomFace_.assign(length, 0);
    for (int b = 1; b <= bedCells; ++b) {
        cell_[b] = b;
        bottomFace_[b] = b;
        // The columns form one row along i: column 1 is at (2, 2), column 2 at (3, 2).
        kooi_[b] = b + 1;
        kooj_[b] = 2;
        for (int L = 0; L <= layers; ++L) Bsolidfraction[L][b] = F26;
    }
    Bedmove = bedmove_.data();
    Barea = area_.data();
    Can = can_.data();
    Cas = cas_.data();
    Caw = caw_.data();
    Cae = cae_.data();
    Cat = cat_.data();
    FvecZ = faceZ_.data();
    BlayerTop = top_.data();
    Bcell = cell_.data();
    Bkooi = kooi_.data();
    Bkooj = kooj_.data();
    BerosionLayer = erosionLayer_.data();
    Ccelln = north_.data();
    Ccells = south_.data();
    Ccellw = west_.data();
    Ccelle = east_.data();
    Ccellt = above_.data();
    Csurfb = bottomFace_.data();
}

// Clears the whole column first, so layers above the new stack keep no old material. The stack may
// hold at most layers + 1 entries; a layer with too few fractions makes at() throw.
void BedFixture::setStack(int b, const std::vector<Layer>& stack) const {
    for (int L = 0; L <= layers; ++L) {
        for (int s = 0; s <= sizes; ++s) BSedDistrib[L][s][b] = 0.0;
        Bsolidfraction[L][b] = F26;
    }
    for (std::size_t L = 0; L < stack.size(); ++L) {
        BSedDistrib[L][0][b] = stack[L].thickness;
        for (int s = 1; s <= sizes; ++s) BSedDistrib[L][s][b] = stack[L].fractions.at(s - 1);
        Bsolidfraction[L][b] = stack[L].solid;
    }
    // An empty stack gives -1, and both sums below are then 0.
    BlayerTop[b] = static_cast<int>(stack.size()) - 1;
}

// Row 0 of a layer is its thickness: 0.1 thick, fraction 0.5 and solid fraction 0.6 add 0.03.
double BedFixture::solidVolume(int b, int s) {
    double v = 0.0;
    for (int L = 0; L <= BlayerTop[b]; ++L) v += BSedDistrib[L][0][b] * BSedDistrib[L][s][b] * Bsolidfraction[L][b];
    return v;
}

double BedFixture::stackThickness(int b) {
    double t = 0.0;
    for (int L = 0; L <= BlayerTop[b]; ++L) t += BSedDistrib[L][0][b];
    return t;
}
