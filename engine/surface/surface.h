#pragma once
// Free-surface and water-level services used by the run sequence.

int Groundwater();
int computeBackwaterLevels();
