#pragma once
// A vertical slice through the grid along one grid line: the longitudinal
// profile (line j, walking i) and the cross-section (line i, walking j). The
// cells of the columns on the line are drawn as quadrilaterals from their
// corner levels, outlined, shaded by a cell quantity and given the in-plane
// velocity; then the bed, the water surface and closed sides, the bed layers,
// the non-erodible and lower-limit levels, the groundwater table, the legends
// and the scale bars.
//
// The drawing reads the engine state: the caller holds the engine-state
// mutex.
#include <string>
#include <vector>

#include <wx/dc.h>

enum class SliceKind { Longitudinal, CrossSection };

// The settings of the window being drawn.
struct SliceView {
    SliceKind kind = SliceKind::Longitudinal;
    double scale = 1.0;
    double vectorScale = 1.0;
    double startVectorScale = 1.0;  // the window's vectorScale at its start
    double verticalScale = 1.0;
    int offsetX = 0;
    int offsetY = 0;
    int gridShown = 0;
    int vectorsShown = 0;
    int fillShown = 0;
    int bedMode = 0;        // longitudinal: 0 none, 1 filled layers, 2 outlined on white
    int lineThickness = 0;  // cross-section: 1 makes the main pens 2 pixels wide
    char variable = 'p';
    int blockShown = 1;     // 1: block 1 (and 2 with F 236), 2: block 2 alone
    int scaleMode = 0;      // 0: the range is found and written to ContourMin, ContourMax
};

struct SliceText {
    int x, y;
    std::string text;
};

// What a drawing did.
struct SliceDrawing {
    bool drawn = false;
    std::vector<int> blocks;  // the blocks drawn
    std::vector<int> lines;   // the grid line of each block drawn
    double length = 0;        // L, the distance the width is fitted to
    double zmin = 0, zmax = 0;
    double fitScale = 0;      // before the zoom
    double pixelScale = 0;    // s, pixels per metre
    double vectorFactor = 0;  // pixels per m/s
    double vmin = 0, vmax = 0;
    int cells = 0;            // cells drawn
    int arrows = 0;           // vectors drawn
    double longestArrow = 0;  // pixels from base to tip of the longest one
    int layers = 0;           // bed-layer polygons drawn
    bool filled = false;      // the cells were shaded
    std::string legend;       // the variable legend ("" for none)
    std::vector<SliceText> texts;
};

// Draws the whole slice on `dc`, a picture of width × height pixels, for the
// grid line `lineIndex` (LongProfileIndex or CrossSectionIndex).
SliceDrawing drawSlice(wxDC& dc, const SliceView& view, int lineIndex, int width, int height);
