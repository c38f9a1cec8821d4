/*
 * Stores what the optional side files supply and clears the fixed tables, flags and counts between
 * cases.
 */
#include "engine/state/side_files.h"

#include <algorithm>

double CyclicProfileA[MaxLevels + 1];
double CyclicProfileB[MaxLevels + 1];
double CyclicProfileC[MaxLevels + 1];
int CyclicProfileRead;

double InflowValue1[InflowRows][InflowColumns];
double InflowValue2[InflowRows][InflowColumns];
double InflowValue3[InflowRows][InflowColumns];
double InflowValue4[InflowRows][InflowColumns];
double InflowValue5[InflowRows][InflowColumns];
int InflowMaxI, InflowMaxJ;

int InspaceA;
double* InspaceTimes;
double*** InspaceC;
int InspaceTimeCount;

void resetSideFiles() {
    for (double* profile : {CyclicProfileA, CyclicProfileB, CyclicProfileC}) std::fill(profile, profile + MaxLevels + 1, 0.0);
    CyclicProfileRead = 0;
    // Each table is one contiguous block of 500 x 51 = 25500 doubles, so a single fill from its
    // first element clears all rows.
    for (auto* table : {InflowValue1, InflowValue2, InflowValue3, InflowValue4, InflowValue5})
        std::fill(&table[0][0], &table[0][0] + InflowRows * InflowColumns, 0.0);
    InflowMaxI = InflowMaxJ = 0;
    InspaceA = 0;
    InspaceTimeCount = 0;
}
