// The finishing forms, the region record and the ways an equation stops the
// run.
#include "engine/solver/equation.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

// Held by the first thread that stops the run, until the process ends: a
// second thread that fails at the same moment waits here instead of writing
// a second report.
std::mutex stopMutex;

// Common end of the stops, in a fixed order: take the mutex, set the flag, write the log, set the
// status text, leave. The mutex comes first so that a second failing thread gets no further than
// this point.
[[noreturn]] void endRun(const std::string& text, const char* status) {
    // A computation that ends alone lets go of the mutex: the next one may
    // stop too.
    std::unique_lock stopping(stopMutex);
    // release() gives up ownership without unlocking, so the mutex stays locked when the whole
    // process is ending. Otherwise the lock object still owns it and unlocks when it is destroyed.
    if (!fatalEndsOnlyTheComputation()) stopping.release();
    ErrorBreak = 1;
    // The text goes in as an argument, not as the format, so a percent sign in a message is
    // printed as it stands.
    if (!zlogTry("%s", text.c_str())) {
        cannotOpenLogExit();
    }
    // A null status leaves the present status text as it is.
    if (status) setStatusText(status);
    fatalExit(EquationErrorExit);
}

// Cells are numbered from 1, so a link of 0 or one beyond NoCells means there is no neighbour.
bool isCell(int c) { return c >= 1 && c <= NoCells; }
// An array that is not allocated reads as 0, so a report can be written whichever options are on.
// The index itself is not checked.
double value(const double* a, int i) { return a ? a[i] : 0.0; }
int value(const int* a, int i) { return a ? a[i] : 0; }

// The end cell of a column walk through `link` (Ccellb down, Ccellt up).
int columnEnd(int c, const int* link) {
    // The step count bounds the walk even if the links form a ring. With link[7] = 4 and link[4] =
    // 0, a walk from 7 ends at 4; a cell without a link is its own end.
    for (int steps = 0; steps < NoCells && isCell(link[c]); ++steps) c = link[c];
    return c;
}

}  // namespace

void appendReport(std::string& out, const char* fmt, ...) {
    char line[512];
    va_list args;
    va_start(args, fmt);
    // Text beyond 511 characters is cut, including a newline at its end, so long reports are built
    // from several calls.
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    out += line;
}

void stopEquation(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    endRun(text, nullptr);
}

void stopEquationOrKeep(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // endRun does not return, so the lines below run only for a stop that is kept until the region
    // ends.
    if (!fatalKeptUntilRegionEnd()) endRun(text, nullptr);
    // The stop's lock, for a moment: a stop that ends the process meanwhile
    // keeps it, and nothing more is written.
    std::lock_guard stopping(stopMutex);
    // Only the stop that is accepted here sets the flag and writes its message; a refused one
    // returns silently.
    if (!keepFatalForRegionEnd(EquationErrorExit)) return;
    ErrorBreak = 1;
    // A log that cannot take it is met again by the note the end writes.
    zlogTry("%s", text);
}

// The whole dump is gathered in one string and handed to endRun once. Neighbour values are listed
// as top, bottom, east, north, west, south; where seven are printed, the cell itself comes first.
void reportCapError(int c) {
    const double cap = Cap[c];
    const int t = Ccellt[c], b = Ccellb[c], e = Ccelle[c], n = Ccelln[c], w = Ccellw[c], s = Ccells[c];
    const int ft = Csurft[c], fb = Csurfb[c], fe = Csurfe[c], fn = Csurfn[c], fw = Csurfw[c], fs = Csurfs[c];
    std::string out;
    appendReport(out, "Error 2, Cap(%d) = %e\n", c, cap);
    appendReport(out, "Velocities: %e %e %e\n", value(Cxvel, c), value(Cyvel, c), value(Czvel, c));
    appendReport(out, "Volume = %e, Ckdist = %e\n", value(Cvol, c), value(Ckdist, c));
    appendReport(out, "Neighbour indexes: %d %d %d %d %d %d\n", t, b, e, n, w, s);
    appendReport(out, "Ftype1: %d %d %d %d %d %d\n", value(Ftype1, ft), value(Ftype1, fb), value(Ftype1, fe),
            value(Ftype1, fn), value(Ftype1, fw), value(Ftype1, fs));
    appendReport(out, "Ftype2: %d %d %d %d %d %d\n", value(Ftype2, ft), value(Ftype2, fb), value(Ftype2, fe),
            value(Ftype2, fn), value(Ftype2, fw), value(Ftype2, fs));
    appendReport(out, "Neighbour anb: %e %e %e %e %e %e\n", Cat[c], Cab[c], Cae[c], Can[c], Caw[c], Cas[c]);
    // The second-neighbour coefficients are printed only when all six arrays exist.
    if (Caee && Caww && Cann && Cass && Catt && Cabb)
        appendReport(out, "Neighbour anbb: %e %e %e %e %e %e\n", Catt[c], Cabb[c], Caee[c], Cann[c], Caww[c], Cass[c]);
    appendReport(out, "Cidist, l+nb: %e %e %e %e %e %e %e\n", value(Cidist, c), value(Cidist, t), value(Cidist, b),
            value(Cidist, e), value(Cidist, n), value(Cidist, w), value(Cidist, s));
    appendReport(out, "Cjdist, l+nb: %e %e %e %e %e %e %e\n", value(Cjdist, c), value(Cjdist, t), value(Cjdist, b),
            value(Cjdist, e), value(Cjdist, n), value(Cjdist, w), value(Cjdist, s));
    appendReport(out, "Side fluxes (tbenws): %e %e %e %e %e %e\n", value(Fflux, ft), value(Fflux, fb), value(Fflux, fe),
            value(Fflux, fn), value(Fflux, fw), value(Fflux, fs));
    // These are the faces on the far side of each neighbour, such as the top face of the top
    // neighbour.
    appendReport(out, "Side-side fluxes (tbenws): %e %e %e %e %e %e\n", value(Fflux, Csurft[t]), value(Fflux, Csurfb[b]),
            value(Fflux, Csurfe[e]), value(Fflux, Csurfn[n]), value(Fflux, Csurfw[w]), value(Fflux, Csurfs[s]));
    appendReport(out, "Side areas (tbenws): %e %e %e %e %e %e\n", value(Farea, ft), value(Farea, fb), value(Farea, fe),
            value(Farea, fn), value(Farea, fw), value(Farea, fs));
    appendReport(out, "Gammas: l+anbb: %e %e %e %e %e %e %e\n", value(CnutH, c), value(CnutV, t), value(CnutV, b),
            value(CnutH, e), value(CnutH, n), value(CnutH, w), value(CnutH, s));
    const int bottom = columnEnd(c, Ccellb);
    // The lowest cell's Cz less its Ckdist: 2.0 and 0.5 give a bed level of 1.5. The water level
    // below adds Ckdist in the top cell instead.
    appendReport(out, "Bed level: %e\n", value(Cz, bottom) - value(Ckdist, bottom));
    const int column = value(Cbedcell, bottom);
    // Column 0 means no bed column, which is also what a missing Cbedcell gives. The index must
    // lie within both the column count and the allocated capacity before the arrays are read.
    if (column > 0 && column <= NoBedCells && column < bedColumnCapacity())
        appendReport(out, "b = %d, i = %d, j = %d\n", column, value(Bkooi, column), value(Bkooj, column));
    const int top = columnEnd(c, Ccellt);
    appendReport(out, "Water level: %e\n", value(Cz, top) + value(Ckdist, top));

    char status[StatusTextSize];
    // The status text gets this one line, cut to its size, while the log gets the full dump.
    std::snprintf(status, sizeof status, "Error, Cap(%d) = %e\n", c, cap);
    endRun(out, status);
}

FinishingForm momentumFinishing() {
    FinishingForm form;
    form.kind = FinishingKind::Momentum;
    // F74 is read when the form is made, so a later change does not reach an existing form.
    form.timeTermAfterRelaxation = F74 != 0;
    return form;
}

FinishingForm momentumStepFinishing() {
    // Starting from the general momentum form keeps its F74 choice; only the two steps that the
    // driver does itself are turned off, so they are not applied twice.
    FinishingForm form = momentumFinishing();
    form.specialCellsInFinishing = false;
    form.nestedCouplingInFinishing = false;
    return form;
}

FinishingForm transportFinishing(double relaxation, const double* values, bool relaxFixedCells) {
    FinishingForm form;
    form.kind = FinishingKind::Transport;
    form.relaxation = relaxation;
    // Only the pointer is kept, so the array must stay alive until the finishing has used it.
    form.relaxationValues = values;
    form.relaxFixedCells = relaxFixedCells;
    return form;
}

FinishingForm pressureFinishing(bool secondForm) {
    FinishingForm form;
    form.kind = FinishingKind::PressureCorrection;
    form.secondPressureForm = secondForm;
    return form;
}

// Both vectors get one entry per chunk, at least one: 4 chunks give 4 entries, 0 still gives 1.
// chunkBadCell takes its size from chunkResidual, which works because chunkResidual is declared
// before it in the struct. Its starting 0 is no valid cell number.
FinishingRegion::FinishingRegion(int length, double factor)
    : chunkLength(length),
      relaxation(factor),
      chunkResidual(static_cast<std::size_t>(std::max(parallelChunks(), 1)), 0.0),
      chunkBadCell(chunkResidual.size(), 0) {}
