#pragma once
// Blocks from plan-view grids made elsewhere: each operation appends one block
// to the block table (block NoBlocks + 1, which also becomes EditBlock) and
// fills the plan positions (xval, yval), bed levels (zval[i][j][1]) and water
// levels (zval[i][j][znumber]) of its grid points. Columns start at i = 2 and
// j = 2; the block's last column is the largest i and j of the file.
//
// "koosurf": lines "%d %d %lf %lf %lf %lf" (i, j, x, y, bed level, water
// level). Reading stops at the first line that does not hold all six numbers,
// and after 10,000,000 lines. Indexes start at 1.
//
// "koosurf.nes": a nested grid, records that start with an integer. A marker
// (999997, 999998 or 999999) is followed by a header "i1 i2 j1 j2 ir jr xr yr
// s r h": the region i1..i2, j1..j2 of the outer grid that the nested grid
// covers, the anchor point (ir, jr) of the nested grid and where it goes
// (xr, yr), the scale s (>= 0), the clockwise rotation r in degrees and a
// water level h. Any other integer is the i of a grid point "j x y bed water"
// (with marker 999997 one value more, which is read and not used). The last
// marker sets how the points get their water level: their own (999997,
// 999998) or h (999999). Without a marker the file is read like "koosurf".
//
// Every index and count read is checked before it is used: a point index
// below 1, a file without a column of points (largest i or j below 2), an
// anchor that is not a point of the nested grid and a covered region outside
// the grid are refused with a message in "zidido".

// The block outline of letter Y: "koosurf" as block NoBlocks + 1 with
// jfirst 2. Missing file: "Error, can not open koosurf file", exit -4. A block
// that does not fit G 1 (largest i at least ni - 1, or jlast at least
// nj - 1): "Error, increase the G 1 values in control file and try again",
// the sizes it needs, exit -4; so does a file whose points cannot make a
// block. Ends with "Have read koosurf file: max i: %d, max j: %d". Returns 0.
int readKoosurf();

// The grid editor's "Block from koosurf": as readKoosurf, but the block is
// placed after the last block in j (j raised by that block's jlast), a missing
// or unusable file only leaves a message, and nothing is logged on success.
void addBlockFromKoosurf();

// The grid editor's "Add nested from koosurf": "koosurf.nes" as a nested
// block (level 1) placed after the last block in j. A bad header (fewer than
// eleven numbers, i2 < i1, j2 < j1, s < 0, an anchor outside the nested grid)
// ends the process with -9999999; a block that does not fit G 1 with -5. With
// a marker the points are scaled by s, turned clockwise by r degrees about the
// anchor and moved so that the anchor lands on (xr, yr); "control.nes" gets
// the G 13 data set that takes the covered region out, and with i1 above 0
// the region is added to the G 13 regions (more than 499: exit 1). A record
// cut short ends the reading with a message; the records before it count.
// EditBlock is 0 afterwards.
void addNestedBlock();
