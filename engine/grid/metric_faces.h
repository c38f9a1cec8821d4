#pragma once
// The face steps of `metric` (engine/grid/metric.h), in the order it runs
// them. Each runs over the whole grid after the cell metrics exist and after
// the counts and lists it reads were checked against their room.
namespace metric_faces {

// False (after a line in "zidido") when a multi-neighbour list of F 137 names
// faces outside the face arrays or the grid.
bool multiNeighbourListsFit();

// Area, normal and area vector of every face from its diagonals; its side
// codes, far cells, distances and height as seen from its two cells. Runs on
// the team of F 206. Returns the first face whose corner points or cells do
// not exist (nothing is computed for it), or 0.
int computeFaces();

// F 235: the face areas, volumes or projected areas of wedge cells.
void wedgeCells();
// F 137: the extra faces of the multi-neighbour lists take their cell.
void multiNeighbourFaces();
// F 230 = 1: normals of near-vertical faces between two cells.
void nearVerticalFaces();
// The coincident faces of block joins exchange their side data.
void blockJoins();
// FaceKind by F 70 (on the team of F 206), FaceSign, and class 0 for the faces
// of the discharge groups.
void faceClasses();
// F 308: the block-1 partition edges carry no wall law.
void partitionEdges();
// F 159 value 5 of 5 or 6: faces thinner than F 193 between two cells are cut.
void thinFaces();
// The listed faces of nested blocks keep their class only on a bed they take
// from the geodata.
void listedFaceClasses();
// F 174: the cell level of every discharge-group face.
void groupLevels();
// The donor cells of the listed faces of nested blocks (or NestedBlockFlag
// with F 126). Runs on the team of F 206.
void nestedDonors();

}  // namespace metric_faces
