#pragma once
// The grid editor: a plan view of the blocks of the structured grid and of the
// geodata bed points, with menus that shape blocks, mark fixpoints, and run
// the engine's grid routines on one block. Its edits live in the engine's own
// arrays, so a later computation and every plot window use the edited grid.
//
// The picture is drawn into a bitmap of the frame's outer size, in frame
// pixels (origin at the outer corner, caption and menu bar included); the
// paint handler shows it shifted by the client area's place in the frame, so
// a point drawn at frame pixel (px, py) is where the mouse finds it.
//
// Commands that regenerate or rewrite the grid run only while no computation
// holds the one-computation claim, and always under the engine-state mutex.
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "gui/editors/grid_editor_state.h"

enum GridEditorId {
    ID_GE_QUIT = 10004,
    ID_GE_WRITE_FIXPOINTS = 1235,
    ID_GE_SHOW_ALL_NUMBERS = 1335,
    ID_GE_SHOW_10TH_NUMBERS = 1336,
    ID_GE_SHOW_100TH_NUMBERS = 1337,
    ID_GE_VIEW_GRID_CELLS = 1221,
    ID_GE_LINE_THICKNESS = 1200,
    ID_GE_ALL_BLOCKS = 1238,
    ID_GE_BLOCK1 = 1140,
    ID_GE_BLOCK2 = 1141,
    ID_GE_BLOCK3 = 1142,
    ID_GE_BLOCK4 = 1143,
    ID_GE_BLOCK5 = 1144,
    ID_GE_READ_GEODATA = 10010,
    ID_GE_WRITE_GEODATA = 10011,
    ID_GE_SHOW_GEODATA = 1217,
    ID_GE_SHOW_GEODATA2 = 1216,
    ID_GE_SHOW_GEODATA3 = 1208,
    ID_GE_HIDE_GEODATA = 1218,
    ID_GE_MORE_POINTS = 1219,
    ID_GE_LESS_POINTS = 1220,
    ID_GE_EDIT_GEODATA = 1215,
    ID_GE_STOP_EDIT_GEODATA = 1229,
    ID_GE_NEW_SIZE = 1120,
    ID_GE_CORNER1 = 1225,
    ID_GE_CORNER2 = 1226,
    ID_GE_CORNER3 = 1227,
    ID_GE_CORNER4 = 1228,
    ID_GE_DELETE_BLOCK = 1121,
    ID_GE_BLOCK_FROM_KOOSURF = 1209,
    ID_GE_ADD_NESTED = 1240,
    ID_GE_NESTED_FROM_KOOSURF = 1241,
    ID_GE_COORDINATES = 1134,
    ID_GE_FIXPOINTS_ALL = 1201,
    ID_GE_FIXPOINTS_SIDES = 1234,
    ID_GE_DELETE_LAST_FIXPOINT = 1202,
    ID_GE_DELETE_FIXPOINT_MOUSE = 1222,
    ID_GE_FIXPOINTS_ON_LINE = 1223,
    ID_GE_CONNECT_MODE = 1239,
    ID_GE_DELETE_LAST_CONNECTION = 1242,
    ID_GE_NEW_WATER_LEVEL = 1243,
    ID_GE_LEFT = 1130,
    ID_GE_RIGHT = 1131,
    ID_GE_UP = 1132,
    ID_GE_DOWN = 1133,
    ID_GE_ENLARGE = 1100,
    ID_GE_SHRINK = 1101,
    ID_GE_SQUARES_ENLARGE = 1230,
    ID_GE_SQUARES_SHRINK = 1231,
    ID_GE_CONTRAST_ENLARGE = 1232,
    ID_GE_CONTRAST_SHRINK = 1233,
    ID_GE_SCALE_COLOURS = 1236,
    ID_GE_COLOUR_MODE = 1237,
    ID_GE_SIDES = 1203,
    ID_GE_ELLIPTIC = 1204,
    ID_GE_TRANSFINITE_I = 1205,
    ID_GE_TRANSFINITE_J = 1206,
    ID_GE_BED_INTERPOLATION = 1207,
    ID_GE_3D_GRID = 1210,
};

// What one drawing put into the picture (frame pixels), for whoever needs to
// know more than the pixels say.
struct GridEditorText {
    int x, y;
    std::string text;
};
struct GridEditorPicture {
    bool drawn = false;
    int geodataSquares = 0;   // squares drawn
    std::vector<GridEditorText> texts;
};

// One mouse action on the editor's picture, in frame pixels (origin at the
// frame's outer corner, as the drawing places points). A press acts once; a
// motion with the right button held drags the picked point.
struct EditorMouse {
    enum Kind { LeftDown, RightDown, RightDrag };
    Kind kind = LeftDown;
    int x = 0;
    int y = 0;
};

class GridEditorFrame : public wxFrame {
public:
    GridEditorFrame(wxWindow* parent, const wxString& title);
    ~GridEditorFrame() override;

    // Draws the whole picture afresh (completing a new block whose corners are
    // placed and applying the fixpoint modes first) and shows it. Keeps the
    // previous picture when the engine does not let go of its state in time.
    void Draw();

    double scale = 1.0;
    double pixelsPerMetre = 1.0;
    double contrast = 1.0;
    double worldXMin = 0.0;
    double worldYMin = 0.0;
    double windowHeight = 0.0;
    double windowWidth = 0.0;
    int offsetX = 20;
    int offsetY = 50;
    int geodataShown = 0;
    int leftClicked = 0;
    int fixpointMode = 0;
    int geodataDensity = 0;
    int outlineOnly = 1;
    int cornerSet[4] = {0, 0, 0, 0};
    int squareSize = 2;
    int colourMode = 0;
    int numberInterval = 10;
    int connectMode = 0;
    int nestedBlock = 0;
    int newBlockPending = 0;
    int lineThickness = 1;
    int newWaterLevelGiven = 0;
    int pickedBlock = 0;
    wxMenuBar* menuBar = nullptr;
    wxMenu* moveMenu = nullptr;
    wxMenu* scaleMenu = nullptr;
    wxMenu* addBlockMenu = nullptr;
    wxMenu* defineMenu = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* generateMenu = nullptr;
    wxMenu* geodataMenu = nullptr;
    wxMenu* viewMenu = nullptr;
    int viewBlock = 1;

    // The mouse on the picture: the left button places a corner, adds a
    // geodata point or picks the grid point nearest the pointer; the right
    // button drags the picked point, connects it to an edge point of another
    // block, or deletes the geodata point under the pointer. Each action ends
    // by drawing the window.
    void handleMouse(const EditorMouse& mouse);

    const wxBitmap& picture() const { return picture_; }
    const GridEditorPicture& lastDrawing() const { return lastDrawing_; }
    // Where the client area starts in frame pixels.
    wxPoint clientOrigin() const;

private:
    wxBitmap picture_;
    GridEditorPicture lastDrawing_;

    void buildMenus();
    void drawInto(class GridEditorCanvas& canvas);
    void completeNewBlock();
    void applyFixpointMode();
    void drawAndRefresh();

    void OnQuitGridEditor(wxCommandEvent& event);
    void OnWriteFixpoints(wxCommandEvent& event);
    void OnViewShowAllGridNumbers(wxCommandEvent& event);
    void OnViewShow10thGridNumbers(wxCommandEvent& event);
    void OnViewShow100thGridNumbers(wxCommandEvent& event);
    void OnViewGridCells(wxCommandEvent& event);
    void OnViewLineThickness(wxCommandEvent& event);
    void OnViewAllBlocks(wxCommandEvent& event);
    void OnViewBlock1(wxCommandEvent& event);
    void OnViewBlock2(wxCommandEvent& event);
    void OnViewBlock3(wxCommandEvent& event);
    void OnViewBlock4(wxCommandEvent& event);
    void OnViewBlock5(wxCommandEvent& event);
    void OnReadGeodata(wxCommandEvent& event);
    void OnWriteGeodata(wxCommandEvent& event);
    void OnShowGeodata(wxCommandEvent& event);
    void OnShowGeodata2(wxCommandEvent& event);
    void OnHideGeodata(wxCommandEvent& event);
    void OnGeodataShowMorePoints(wxCommandEvent& event);
    void OnGeodataShowLessPoints(wxCommandEvent& event);
    void OnAddDeleteGeodataPoints(wxCommandEvent& event);
    void OnStopAddingDeletingGeodataPoints(wxCommandEvent& event);
    void OnAddBlockNewSize(wxCommandEvent& event);
    void OnAddNestedBlock(wxCommandEvent& event);
    void OnAddBlockUpstreamRightCorner(wxCommandEvent& event);
    void OnAddBlockUpstreamLeftCorner(wxCommandEvent& event);
    void OnAddBlockDownstreamLeftCorner(wxCommandEvent& event);
    void OnAddBlockDownstreamRightCorner(wxCommandEvent& event);
    void OnAddBlockDelete(wxCommandEvent& event);
    void OnBlockFromKoosurf(wxCommandEvent& event);
    void OnAddNestedFromKoosurf(wxCommandEvent& event);
    void OnDefineCoordinates(wxCommandEvent& event);
    void OnDefineSetFixpointsAll(wxCommandEvent& event);
    void OnDefineSetFixpointsSides(wxCommandEvent& event);
    void OnDefineDeleteLastFixpoint(wxCommandEvent& event);
    void OnDefineDeleteFixpointWithMouse(wxCommandEvent& event);
    void OnDefineAddFixpointsOnLine(wxCommandEvent& event);
    void OnDefineConnectPointsMode(wxCommandEvent& event);
    void OnDefineDeleteLastConnection(wxCommandEvent& event);
    void OnDefineNewWaterLevel(wxCommandEvent& event);
    void OnMoveLeft(wxCommandEvent& event);
    void OnMoveRight(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnScaleEnlarge(wxCommandEvent& event);
    void OnScaleShrink(wxCommandEvent& event);
    void OnScaleGeodataSquaresEnlarge(wxCommandEvent& event);
    void OnScaleGeodataSquaresShrink(wxCommandEvent& event);
    void OnScaleEnlargeGeopointContrast(wxCommandEvent& event);
    void OnScaleShrinkGeopointContrast(wxCommandEvent& event);
    void OnScaleGeodataPointColours(wxCommandEvent& event);
    void OnScaleChangeColourMaxMin(wxCommandEvent& event);
    void OnGenerateSides(wxCommandEvent& event);
    void OnGenerateElliptic(wxCommandEvent& event);
    void OnGenerateTransfiniteI(wxCommandEvent& event);
    void OnGenerateTransfiniteJ(wxCommandEvent& event);
    void OnGenerateBedInterpolation(wxCommandEvent& event);
    void OnGenerate3DGrid(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

    void leftPress(int mx, int my, double wx, double wy);
    void rightPress(int mx, int my, double wx, double wy, bool drag);

    wxDECLARE_EVENT_TABLE();
};

// The main window's "GridEditor": opens the editor when none is open (no grid
// is needed), stores it in TheGridEditor, shows and draws it. Returns the open
// editor (the one already open, or the new one).
GridEditorFrame* openGridEditor();

// Whether block b of the block table is in use.
bool editorBlockExists(int b);

// Sets the water level (grid levels znumber and znumber + 1) of every point of
// block b that the structured arrays hold.
void setBlockWaterLevel(int b, double level);

// The open grid editor, or nullptr.
GridEditorFrame* openGridEditorFrame();
