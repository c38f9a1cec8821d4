#pragma once
// A grid in memory for the plot-window tests: a box grid with its metrics, as
// the engine leaves a grid it has made (GridReady 1), in a case directory of
// its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <wx/frame.h>

#include "engine/grid/metric.h"
#include "engine/state/contact.h"
#include "gui/main/window_registry.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

// One block of columnsI × columnsJ columns of 1 m, 3 cells each; the bed
// rises 1 m per metre of x (so the bed level is z = x) under a flat water
// surface at 30 m.
inline BoxGridShape slopedBlock(int columnsI, int columnsJ) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{columnsI, columnsJ}};
    shape.bedSlopeX = 1.0;
    shape.water = 30.0;
    return shape;
}

struct GridInMemory {
    CaseDir dir;
    BoxGrid grid;
    explicit GridInMemory(const BoxGridShape& shape = slopedBlock(20, 10)) : grid(shape) {
        EXPECT_EQ(metric(), 0);
        GridReady = 1;
    }
};

// The bundled channel example's files in `dir`, with the run letters cut to
// the grid (the window starts the water flow) and the outer iterations to
// `outerIterations`.
void copyChannelExample(const CaseDir& dir, int outerIterations = 300);

// Closes every window a test left open and lets the toolkit delete them.
void closeAllPlotWindows();

// A stand-in computation for the drawing stress tests: on a thread of its own
// it holds the computation claim and makes its grid afresh at every
// iteration (every array freed and made again, in two sizes by turns, with a
// velocity field), passing a safe point between iterations, until stopped.
class RegeneratingEngine {
public:
    RegeneratingEngine();
    ~RegeneratingEngine();  // stops it
    RegeneratingEngine(const RegeneratingEngine&) = delete;
    RegeneratingEngine& operator=(const RegeneratingEngine&) = delete;
    void stop();
    int generations() const { return generations_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> generations_{0};
    std::thread thread_;
};

// Handles the toolkit's events for `time`, sending "Update window" to
// `frame` every 25 ms.
void redrawWhilePumping(wxFrame* frame, std::chrono::milliseconds time);
