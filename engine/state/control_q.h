#pragma once
// The Q data sets of "control": processes acting on the scalar components
// (their number is F 50, at most 10), and the names of the components.

// One process, in the order the Q data sets were read (numbered from 0). A
// record holds only the fields its kind reads; the others keep what the
// table held.
struct QRecord {
    int k;           // component
    int n;           // kind
    int ints[6];     // a, b, c, d, e, f
    double values[10];  // value1 .. value10
};
constexpr int QRecordCapacity = 200;
extern QRecord QRecords[QRecordCapacity];
extern int NoQRecords;

// One name per component 0..9, at most 40 characters; Q 0 sets the name of
// its component, F 67 the name of component 0.
constexpr int ScalarNameCount = 10;
constexpr int ScalarNameLength = 40;
extern char ScalarNames[ScalarNameCount][ScalarNameLength + 1];
