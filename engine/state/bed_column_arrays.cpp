/*
 * The globals defined here start null, and a null pointer is what marks a table as still to be
 * made, so repeated calls fill gaps without touching existing data.
 */
#include "engine/state/bed_column_arrays.h"

#include "engine/setup/zidido_log.h"
#include "engine/state/arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"

double* Cz_old;
double* Ckdist_old;
double* CinvAp_old;
int* BcellAbove_old;
double* BInflowSum;
double** Bplastic;
int* Bparent;
double* Bthixo;
int* BwetFlag;
int NoCellsWritten;

// Both factors are widened before the addition, so the product is formed in 64 bits: G1 = 10 and
// G1_2 = 5 give 13 * 8 = 104.
long long bedColumnCapacity() { return (static_cast<long long>(G1) + 3) * (static_cast<long long>(G1_2) + 3); }

namespace {

template <class T, std::size_t Depth>
void makeIfEmpty(const char* name, bool wanted, const ArrayShape<T, Depth>& shape, NestedPointer<T, Depth>& target) {
    if (!wanted || target) return;
    double bytes = 0;
    // A failed allocation leaves target null, so a later call tries again; the byte count is
    // dropped here.
    if (!allocateArray(shape, target, bytes)) zlog("Could not allocate %s: out of memory\n", name);
}

}  // namespace

void makeBedColumnArrays() {
    const long long cells = MaxCeller;
    const long long columns = bedColumnCapacity();
    const long long sizes = static_cast<long long>(F79_2) + 1;
    makeIfEmpty("Cz_old", F147_2 == 0, UnstructuredArray<double>(cells), Cz_old);
    makeIfEmpty("Ckdist_old", F147_2 == 2, UnstructuredArray<double>(cells), Ckdist_old);
    // Depends on Cxvel_old being set before this call; otherwise the table waits for a later call.
    makeIfEmpty("CinvAp_old", Cxvel_old != nullptr, UnstructuredArray<double>(cells), CinvAp_old);
    makeIfEmpty("BcellAbove_old", F339 > 0, UnstructuredArray<int>(columns), BcellAbove_old);
    makeIfEmpty("BInflowSum", true, UnstructuredArray<double>(columns), BInflowSum);
    makeIfEmpty("Bplastic", F417 > 0, UnstructuredArray2D<double>(sizes, columns), Bplastic);
}

void forgetBedColumnArrays() {
    // A pointer left set after its block is released would dangle, and makeIfEmpty would take it
    // for an existing table.
    Cz_old = Ckdist_old = CinvAp_old = nullptr;
    BcellAbove_old = nullptr;
    BInflowSum = nullptr;
    Bplastic = nullptr;
    Bparent = nullptr;
    Bthixo = nullptr;
    BwetFlag = nullptr;
    NoCellsWritten = 0;
}
