#pragma once
// What the grid editor's window, its drawing, its mouse handling and its entry
// windows share. There is at most one grid editor, so one copy serves the
// program; the open editor itself is the weak slot TheGridEditor
// (gui/main/window_registry.h), which empties when the window is destroyed.
// EditBlock, the block the engine's grid routines work on, is engine state
// (engine/state/run_state.h).

extern int PickedPointI, PickedPointJ;  // picked grid point; PickedPointI 0: none
extern int HitPointI, HitPointJ;        // grid point under the hit marker
extern double PointerX, PointerY;       // world position stored by the mouse handling
extern int CornerMode;                  // 1..4: the next left click places that corner
extern int UserColourRange;             // 1: ColourLevelMin/Max as the user gave them
extern double ColourLevelMin, ColourLevelMax;
extern int GeodataEditMode;             // 1: clicks add and delete geodata points
extern double NewGeodataLevel;
extern double NewWaterLevel;
extern double NewBlockWaterLevel;
extern int LastGeodataMouseX, LastGeodataMouseY;
extern int GridEditorDrawing;           // 1 while a drawing runs
