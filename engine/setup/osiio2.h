#pragma once
// The Z data sets of "control": new vertical grid levels for rectangular
// areas of the structured grid.

// Reads "control" character by character and, for every Z data set
// "Z i1 i2 j1 j2 p1 .. p_znumber", moves the levels k = 1..znumber of every
// grid point of the area (1 < i1 <= i2 <= G 1, 1 < j1 <= j2 <= G 1 value 2)
// to z1 + (zn - z1) p_k / 100, with z1 and zn the point's levels 1 and
// znumber before the change. The percentages run from 0 to 100 without
// decreasing and end at 100. A P 3 data set is read again, with its checks.
//
// Needs the structured arrays of the case (kread). Ends with the status
// " After gridchange  ". An input error ends the process with 1 after "Input
// error for Z in control" in "zidido"; more than 28 levels end it with 2;
// a "control" or "zidido" that cannot be opened ends it with -3. A Z data set
// is checked whole before any level changes; those before it keep their
// changes.
void gridchange();
