// Grid services this build does not have yet.
#include "engine/grid/grid.h"
#include "engine/setup/zidido_log.h"

int Unstructure() { logNotAvailable("Grid generation"); return 0; }
int readStlFile() { logNotAvailable("Reading stlfile.stl"); return 0; }
int interpolateBed() { logNotAvailable("Bed interpolation from geodata"); return 0; }
int readGeodata() { logNotAvailable("Reading the geodata file"); return -2; }
void writeKoordinaNew() { logNotAvailable("Writing koordina.new"); }
void mapNestedBedCells() { logNotAvailable("Parent columns of nested blocks"); }
void findParentCells() { logNotAvailable("Finding the parent cells of nested blocks"); }
