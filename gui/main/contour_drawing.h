#pragma once
// The plan-view contour map: one value of the chosen quantity per grid point
// of the shown block, its range and seven levels, the contour lines of each
// level, the block outline and the edge of the wet area, the interpolation
// points, and the legends (colour bar, time, block and level, the quantity
// with its range, a scale bar).
//
// Everything here reads the engine state: the caller holds the engine-state
// mutex.
#include <string>

#include <wx/dc.h>

#include "engine/state/blocks.h"

// What the last contour drawing chose, shared by the contour drawings:
// the variable letter and the pixels per metre.
extern char ContourPlotVariable;
extern double ContourMapPixelScale;

// The seven levels, at these shares of the range (lowest first), and their
// pen colours.
constexpr int ContourLevelCount = 7;
inline constexpr double ContourLevelShares[ContourLevelCount] = {0.05, 0.20, 0.35, 0.50, 0.65, 0.80, 0.95};
struct ContourColour {
    unsigned char r, g, b;
};
inline constexpr ContourColour ContourLevelColours[ContourLevelCount] = {
    {0, 0, 128}, {0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 128, 128}, {255, 0, 0}, {128, 0, 0}};
inline constexpr ContourColour ContourOutlineColour{64, 64, 255};
inline constexpr ContourColour ContourPointColour{0, 0, 0};

// ---- The quantities -----------------------------------------------------------

// Point quantities are read at each grid point; cell and bed quantities per
// cell and averaged onto the grid points around it (bed quantities at the
// bed level).
enum class QuantityKind { Point, Cell, Bed };

// The numbers a legend takes before the range: none, the sediment size, the
// bed layer and the sediment size, or the F 277 value.
enum class LegendNumbers { None, Size, LayerAndSize, F277 };

struct ContourQuantity {
    char letter;
    int zSelector;  // for 'Z': which quantity; 0 for the other letters
    QuantityKind kind;
    const char* name;    // the Variable item that chooses it
    const char* legend;  // printf format of the legend
    LegendNumbers numbers;
};

// The quantity of a variable letter (and, for 'Z', of its selector); nullptr
// for a letter without one.
const ContourQuantity* findContourQuantity(char letter, int zSelector);

// False when an engine array that the quantity reads does not exist in this
// case (porosity without porosity data, a bed quantity without bed columns,
// a plane of the plan arrays that the options do not make).
bool contourQuantityAvailable(const ContourQuantity& quantity);

// The choices a value computation reads.
struct ContourChoice {
    int bedLayer = 1;
    int sedimentSize = 1;
    int zSelector = 0;
};

// Puts the value of `quantity` at every grid point i = ifirst − 1..ilast,
// j = jfirst − 1..jlast of `block` into `plotval`. Cell and bed quantities are
// the top-face-weighted mean of the four cells around the point at the level
// PlotLevel (a bed quantity first sets PlotLevel to 1); while P 8 is not 0
// they are not recomputed and `plotval` keeps its values.
void computeContourValues(const GridBlock& block, const ContourQuantity& quantity, const ContourChoice& choice);

// The range of `plotval` over the grid points of `block` whose column is wet,
// from minimum 1e8 and maximum −1e8 (so no wet point leaves it there). NaN
// values are passed over.
struct ContourRange {
    double min = 1e8;
    double max = -1e8;
};
ContourRange findContourRange(const GridBlock& block);

// ContourLevels[0..6] := min + share × (max − min).
void placeContourLevels(const ContourRange& range);

// ---- The picture ----------------------------------------------------------------

// The settings of the window being drawn.
struct ContourMapView {
    double scale = 1.0;
    int offsetX = 0;
    int offsetY = 100;
    int lineThickness = 1;
    int bedLayer = 1;
    int sedimentSize = 1;
    int zSelector = 0;
    char variable = 'v';
    bool gridShown = true;  // false: no block outline and no wet-area edge
    int blockShown = 1;  // a block that does not exist falls back to block 1
    int scaleMode = 0;   // 0: the range is found and written to ContourMin, ContourMax
};

// What a drawing did.
struct ContourMapResult {
    bool drawn = false;    // false: the picture has no area; nothing was drawn
    int block = 0;         // the block drawn, 0 for none
    std::string legend;    // the legend line of the quantity
    int lines = 0;         // contour lines drawn, all levels
    double pixelScale = 0; // pixels per metre
};

// Draws the whole contour map on `dc`, a picture of width × height pixels.
ContourMapResult drawContourMap(wxDC& dc, const ContourMapView& view, int width, int height);
