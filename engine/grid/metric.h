#pragma once
// The geometry of the unstructured grid that the solvers need: for each cell
// its extent vectors, half sizes, centre, projected areas and volume; for each
// face its area, normal, side codes, far cells, distances and boundary class;
// the cell levels of the discharge-group faces; the donor cells of the
// boundary faces of nested blocks; the parent cells of nested blocks.
//
// `metric` runs after every change of the grid. It keeps a done flag
// (MetricDone): while the flag is 1 and F 523 is 0 a call returns at once, so
// the many calls that follow no grid change cost nothing.
//
// Failures. A cell of zero volume or with its top corners not vertically above
// its bottom corners cannot be computed with: the report goes to "zidido", the
// restart file is written and the process ends with -1. A cell whose top lies
// below its bottom (and a grid whose counts or indexes do not fit its arrays)
// stops the computation instead: the report goes to "zidido", PauseFlag becomes
// 10073 for an inverted cell, the status line says why, ErrorBreak becomes 1,
// MetricFailure keeps the code and `metric` returns it. The process and its
// windows stay; the caller returns the code in turn, and the run sequence ends.
//
// The per-cell and per-face loops run on the thread team of F 206 (serially
// for 0); every team size gives the same results, bit for bit.

// Results of `metric`: 0 when the metrics exist, MetricStopped when the
// computation has to stop.
constexpr int MetricStopped = -1;
// The pause code an inverted cell leaves in PauseFlag.
constexpr int InvertedCellPause = 10073;

int metric();

// True while the last grid-metric computation stopped the computation
// (MetricFailure is set); the run sequence ends on it.
bool metricFailed();

// The class of a thin boundary side face (used by the face classes): 2 when
// the face is a side face of an upper cell of a column whose bed cell has a
// neighbour on that side (the face stands above a lower neighbouring column),
// else 0. Looks at the first cell for e and n faces, then at the second cell
// for s and w faces; bed cells (no cell below) give 0.
int classifySurfaceColumn(int f);
