// The solver of the depth-integrated (coarse) cells. Such cells have only the
// four horizontal neighbours, so their update has four terms (eight in the
// second-order form); the top and bottom coefficients are never read.
#include <algorithm>

#include "engine/solver/jacobi_passes.h"
#include "engine/solver/multigrid.h"
#include "engine/solver/point_update.h"
#include "engine/solver/sweep_passes.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/equation_arrays.h"

namespace {

// Calls run(update) with the coarse update of `form` as a generic (c, read)
// callable.
template <class Run>
void withCoarseUpdate(PointForm form, Run&& run) {
    const PointSystem k = currentPointSystem();
    const ListSides l = isListForm(form) ? currentListSides() : ListSides{};
    switch (form) {
        case PointForm::PlainFirst:
            run([&k](int c, auto read) { return plainSum<false, decltype(read), false>(k, c, read) / k.ap[c]; });
            break;
        case PointForm::PlainSecond:
            run([&k](int c, auto read) { return plainSum<true, decltype(read), false>(k, c, read) / k.ap[c]; });
            break;
        case PointForm::ListsFirst:
            run([&k, &l](int c, auto read) { return listSum<false, decltype(read), false>(k, l, c, read) / k.ap[c]; });
            break;
        case PointForm::ListsSecond:
            run([&k, &l](int c, auto read) { return listSum<true, decltype(read), false>(k, l, c, read) / k.ap[c]; });
            break;
    }
}

bool secondForm(PointForm form) { return form == PointForm::PlainSecond || form == PointForm::ListsSecond; }

bool jacobiBufferExists() { return CfJacobi && CfJacobi != Cf; }

}  // namespace

void solveCoarseCells(int first, int last, int sweeps) {
    first = std::max(first, 1);  // element 0 is no cell
    if (last < first || !Cf) return;
    const PointForm form = currentPointForm();
    withCoarseUpdate(form, [&](auto update) {
        const bool jacobi = jacobiBufferExists();
        if (F164 == 27 && jacobi) {
            // A missing neighbour reads element 0 of either buffer.
            Cf[0] = CfJacobi[0] = 0.0;
            jacobiPairsOneRegion(first, last, sweeps, Cf, CfJacobi, update);
            return;
        }
        if ((F164 == 29 || F164 == 30 || F164 == 33) && !secondForm(form) && last - first > 300 && jacobi) {
            Cf[0] = CfJacobi[0] = 0.0;
            jacobiPairs(first, last, sweeps, Cf, CfJacobi, update);
            return;
        }
        // The list form makes one pair of passes whatever the sweep count.
        inPlacePasses(Cf, first, last, isListForm(form) ? 1 : sweeps, update);
    });
}

void solveCoarseCellsInChunks(int record, int sweeps) {
    if (record < 1 || record > MaxBlocks || !Cf) return;
    const int first = std::max(Blocks[record].cellstart, 1), last = Blocks[record].cellend;
    if (last < first) return;
    const PointForm form = currentPointForm();
    const int passes = isListForm(form) ? 1 : sweeps;
    const int chunks = jacobiBufferExists() ? std::max(F206, 1) : 1;
    if (CfJacobi) CfJacobi[0] = 0.0;
    withCoarseUpdate(form, [&](auto update) { symmetricSweeps(Cf, CfJacobi, first, last, passes, chunks, update); });
}
