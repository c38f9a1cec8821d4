// The side files "cyclic", "inflow" and "inspace" of a case directory.
#include "engine/setup/side_files.h"

#include <algorithm>
#include <cstdio>

#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_params.h"
#include "engine/state/side_files.h"
#include "engine/state/sediment.h"

namespace {

constexpr long MaxInflowLines = 600000;
constexpr int LastInflowI = 499;
constexpr int LastInflowJ = 49;
constexpr long MaxInspaceCharacters = 60000;
constexpr int EndOfText = 0xFF;  // a byte 0xFF ends "inspace" like the end of the file

// A side file open for reading, closed when its reader returns.
struct OpenFile {
    std::FILE* f;
    explicit OpenFile(const char* name) : f(std::fopen(name, "r")) {}
    ~OpenFile() {
        if (f) std::fclose(f);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

// ---- "inspace" ---------------------------------------------------------------

void readInspaceA(std::FILE* in) {
    if (std::fscanf(in, "%d", &InspaceA) != 1 || InspaceA <= 0)
        fatalError(-8, "Error in reading the inspace file, the A data set has to be used with an integer\n");
}

// B s v1 .. v10: constant inflow of size s, only without a time series.
void readInspaceB(std::FILE* in) {
    if (F294 != 0)
        fatalError(-12,
                   "Error in inspace file or F 294 data set: The B data set in the inspace\n"
                   "file can not be used with the F 294 data set in the control file\n");
    int s = 0;
    // The table has room for sizes 1..InspaceBSize-1.
    if (std::fscanf(in, "%d", &s) != 1 || s < 1 || s > F79_2 || s >= InspaceBSize || !InspaceB)
        fatalError(-8, "Error in reading the inspace file, not correct first integer on the B data set\n");
    for (int n = 1; n <= InspaceValues; ++n)
        if (scanNumbers(in, "inspace", "%lf ", &InspaceB[s][n]) != 1)
            fatalError(-8, "Error in reading the inspace file, not enough data on the B data set\n");
}

// T t: a new time of the series; the times rise and fit the F 294 table.
void readInspaceT(std::FILE* in) {
    if (F294 <= 0)
        fatalError(-9,
                   "Error in reading inspace file, the T data set has to be used together with the F 294 data set\n");
    double time = 0;
    if (scanNumbers(in, "inspace", "%lf", &time) != 1)
        fatalError(-8, "Error in reading inspace file, no time on the T data set for time step %d\n",
                   InspaceTimeCount);
    // The table holds F 294 + 2 times; one more has no room.
    if (InspaceTimeCount >= F294 + 2) fatalError(-10, "Error in reading inspace file, increase F 294 integer\n");
    if (InspaceTimeCount > 0 && time < InspaceTimes[InspaceTimeCount - 1])
        fatalError(-11, "Error in reading inspace file, time steps has to increase for time step %d\n",
                   InspaceTimeCount);
    InspaceTimes[InspaceTimeCount++] = time;
}

// C s v1 .. v10: the inflow of size s at the last time read.
void readInspaceC(std::FILE* in) {
    if (F294 <= 0)
        fatalError(-9,
                   "Error in reading inspace file, the C data set has to be used together with the F 294 data set\n");
    if (InspaceTimeCount == 0)
        fatalError(-9, "Error in reading inspace file, a T data set has to be given before the C data set\n");
    const int t = InspaceTimeCount - 1;
    const double time = InspaceTimes[t];
    int s = 0;
    // The table has room for sizes 1..InspaceSizeSlots-1.
    if (std::fscanf(in, "%d", &s) != 1 || s < 1 || s > F79_2 || s >= InspaceSizeSlots) {
        zlog("Error in reading the inspace file, not correct first integer on the C data set\n");
        fatalError(-8, "for time step %lf\n\n", time);
    }
    for (int n = 1; n <= InspaceValues; ++n)
        if (scanNumbers(in, "inspace", "%lf ", &InspaceC[t][s][n]) != 1) {
            zlog("Error in reading the inspace file, not enough data on the C data set\n");
            fatalError(-8, "for time step %lf, size no: %d, point no: %d\n\n", time, s, n);
        }
}

}  // namespace

void readCyclicFile() {
    OpenFile file("cyclic");
    if (!file.f) {
        zlog("Have not used cyclic file\n");
        return;
    }
    int last = 0;
    for (int k = 1; k <= znumber && k <= MaxLevels; ++k) {
        int level = 0;
        double a = 0, b = 0, c = 0;
        // A line that cannot be read (or holds a value that is not a number,
        // reported) ends the profile.
        if (scanNumbers(file.f, "cyclic", "%d %lf %lf %lf\n", &level, &a, &b, &c) != 4 || level != k) break;
        CyclicProfileA[k] = a;
        CyclicProfileB[k] = b;
        CyclicProfileC[k] = c;
        last = level;
    }
    zlog("Have read %d points from cyclic file\n", last);
    if (last > 1) CyclicProfileRead = 1;
}

void readInflowFile() {
    // Nothing of an earlier case stays.
    for (auto* table : {InflowValue1, InflowValue2, InflowValue3, InflowValue4, InflowValue5})
        std::fill(&table[0][0], &table[0][0] + InflowRows * InflowColumns, 0.0);
    InflowMaxI = InflowMaxJ = 0;
    OpenFile file("inflow");
    if (!file.f) {
        zlog("Have not used inflow file\n");
        return;
    }
    long lines = 0;
    for (; lines < MaxInflowLines; ++lines) {
        char letter = 0;
        int i = 0, j = 0;
        const int n = std::fscanf(file.f, "%c %d %d", &letter, &i, &j);
        if (n < 1) break;
        if (letter != 'D') fatalError(-8, "Error in reading inflow file, the D data set has to be used\n");
        if (n < 3) break;
        if (i > LastInflowI || j > LastInflowJ)
            fatalError(-2, "Error in reading inflow file, too large indexes in inflow file: %d %d\n", i, j);
        if (i < 0 || j < 0)
            fatalError(-2, "Error in reading inflow file, negative indexes in inflow file: %d %d\n", i, j);
        double v[5] = {};
        if (scanNumbers(file.f, "inflow", "%lf %lf %lf %lf %lf\n", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5) {
            zlog("Error in reading inflow file for line: %d %d\n", i, j);
            fatalError(2, "Note that five floating point numbers must be given\n");
        }
        InflowValue1[i][j] = v[0];
        InflowValue2[i][j] = v[1];
        InflowValue3[i][j] = v[2];
        InflowValue4[i][j] = v[3];
        InflowValue5[i][j] = v[4];
        if (i > InflowMaxI) InflowMaxI = i;
        if (j > InflowMaxJ) InflowMaxJ = j;
    }
    zlog("Have read %ld points in a %d x %d array from inflow file\n", lines, InflowMaxI, InflowMaxJ);
}

void readInspaceFile() {
    // Nothing of an earlier case stays.
    InspaceA = 0;
    if (InspaceB) std::fill(&InspaceB[0][0], &InspaceB[0][0] + InspaceBSize * InspaceBSize, 0.0);
    InspaceTimeCount = 0;
    OpenFile file("inspace");
    if (!file.f) return;
    int c = std::fgetc(file.f);
    if (c == 'A') readInspaceA(file.f);
    for (long taken = 0; taken < MaxInspaceCharacters; ++taken) {
        c = std::fgetc(file.f);
        if (c == EOF || c == EndOfText) break;
        switch (c) {
            case 'B': readInspaceB(file.f); break;
            case 'T': readInspaceT(file.f); break;
            case 'C': readInspaceC(file.f); break;
            default: break;
        }
    }
    zlog("Inspace file read: \n");
}
