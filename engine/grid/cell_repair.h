#pragma once
// Repairs of a freshly built range of cells whose corners came partly from
// the faces and points of neighbouring columns layered by other rules.

// Raises every top corner point of cells firstCell..lastCell that lies below
// its bottom corner to that corner's level (a collapsed vertical edge), pass
// after pass until no point moves, so that no cell is folded. Returns the
// number of raises.
int raiseFoldedTopCorners(int firstCell, int lastCell);

// Every face of cells firstCell..lastCell must be made of the cell's own
// corner points. A cell named by a face with a foreign point leaves it (and
// the cell across it is no longer its neighbour there) and gets a face of its
// own corners on that side, a wall, unless those corners span no area. Faces
// from firstFace on that are left without a cell are removed (the last face
// takes the number). False when a new face would pass the F 65 capacity.
bool separateFacesOnForeignCorners(int firstCell, int lastCell, int firstFace);

// Removes face f from the face list: the last face takes its number, and the
// cells that named the last face name f.
void removeFace(int f);
