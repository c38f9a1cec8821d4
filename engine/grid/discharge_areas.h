#pragma once
#include <vector>

// --- Discharge-group faces ------------------------------------------------------

// Lists the faces of discharge group g (1..9) through which its water enters
// or leaves the grid, from its plan points and its level range, into its
// `surf` list (from the start; `surfno` counts them), flags them in Fflagflow,
// marks their cells in CdischargeGroup (+g for an inflow group, -g otherwise)
// and sets the group's `area` to the sum of their areas. Each point selects the
// block-edge segment whose midpoint is nearest to it (by |dx| + |dy|); a face
// is listed once however many points select it. A group without faces, or
// with more than its points and levels allow, is reported in "zidido". Returns
// the number of faces listed (0 for a group number outside 1..9).
int setDischargeAreas(int group);
// After group g's face list was changed by hand (faces appended or removed,
// its type changed): the faces in `formerFaces` that left the list lose
// their flow flag and their cells' group mark, every group's listed faces are
// flagged and marked again in group order (a face two groups share keeps its
// flag), and group g's area becomes the sum of its faces' areas, as the list
// builder leaves them. Nothing happens while the grid or its face tables do
// not exist.
void reflagDischargeGroup(int g, const std::vector<int>& formerFaces);

// After a new grid: clears CdischargeGroup, then rebuilds the face lists of
// every group that has points and either a discharge (above 1e-20 in size) or
// faces listed before (a group without a discharge of its own may carry
// water, and its old list would name faces of the old grid). A group that
// lists faces without points, held by holdUnlistableGroupFaces before the
// grid was replaced, gets the faces found at the held places; the other
// groups keep their lists. With cyclic inflow (F 174) or an "inflow"
// file it also stores each listed face's cell level counted from the bed.
// The groups' lists are built on the F 206 thread team when F 206 is above 0
// and F 269 is not 1; the flags, marks, areas and reports follow in group
// order either way.
void setAllDischargeAreas();

// Called by the grid generator before it replaces a grid: every group that
// lists faces but has no points to list them from has each face held by its
// column, its cell's level from the bed and its side, so that the next
// setAllDischargeAreas finds them on the new grid (a face whose cell the new
// column no longer has is left out, with a warning naming the group).
void holdUnlistableGroupFaces();
