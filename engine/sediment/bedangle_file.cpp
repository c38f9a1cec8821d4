// The optional file "bedangle": per grid column the slope coefficients of the
// bed concentration and the angle of repose of the sand slides, in place of
// the single values of F 109 and F 56.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"

namespace {

// Degrees to radians, as the file's angles have always been converted.
constexpr double RadiansPerDegree = 3.1415 / 180.0;

// One line of the file without its end; false at the end of the file.
bool readLine(std::FILE* in, std::string& line) {
    line.clear();
    int ch;
    while ((ch = std::fgetc(in)) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
    return ch != EOF || !line.empty();
}

bool blank(const std::string& line) {
    for (char ch : line)
        if (!std::isspace(static_cast<unsigned char>(ch))) return false;
    return true;
}

// An angle the coefficients can be made of: a slope between flat and
// vertical. Flat would make 1 / tan infinite.
bool usableAngle(double degrees) { return degrees > 0.0 && degrees <= 90.0; }

}  // namespace

void readBedangle() {
    std::FILE* in = std::fopen("bedangle", "r");
    if (!in) {
        setStatusText("have not used 'bedangle' file ");
        return;
    }
    if (!BslopeUp || !BslopeDown || !BslopeMin || !BedAngleTan) {
        std::fclose(in);
        zlog("Error: the bedangle file is not read, its per-column arrays are missing (F 274 was 0 when the arrays "
             "were made)\n");
        return;
    }
    if (NoBedCells == 0) BedMake();

    // Every bed column starts from the control values, those of columns that
    // are dry now as well, so that a column that later takes water has them.
    for (int b = 1; b <= NoBedCells; ++b) {
        BslopeUp[b] = F109;
        BslopeDown[b] = F109_2;
        BslopeMin[b] = F109_3;
        BedAngleTan[b] = F56_2;
    }

    // The columns' values are gathered first and set only once the whole
    // file has been read: a number that is not finite makes the file unusable,
    // and then every column keeps the control values.
    struct ColumnAngles {
        int b;
        double up, down, min, tangent;
    };
    std::vector<ColumnAngles> read;
    const long long maxLines = 5LL * G1 * G1_2;
    long lineNumber = 0;
    std::string line;
    for (long long n = 0; n < maxLines && readLine(in, line);) {
        ++lineNumber;
        if (blank(line)) continue;
        ++n;
        int i = 0, j = 0;
        double angle1 = 0.0, angle2 = 0.0, value = 0.0, angle4 = 0.0;
        const int got = scanLine(line.c_str(), "bedangle", lineNumber, "%d %d %lf %lf %lf %lf", &i, &j, &angle1,
                                 &angle2, &value, &angle4);
        if (got == NonFiniteNumber) {
            std::fclose(in);
            zlog("Error: the bedangle file is not used: line %ld holds a number that is not finite; every column "
                 "keeps the values of F 109 and F 56\n",
                 lineNumber);
            return;
        }
        if (got != 6) break;
        if (i <= 0 || i >= G1 || j <= 0 || j >= G1_2) continue;
        const int b = pointbed ? pointbed[i][j] : 0;
        if (b <= 0) {
            zlog("Warning: bedangle line for column %d %d is not used: the column has no bed\n", i, j);
            continue;
        }
        if (!usableAngle(angle1) || !usableAngle(angle2) || !usableAngle(angle4)) {
            zlog("Warning: bedangle line for column %d %d is not used: the angles %g %g %g must lie above 0 and "
                 "at most 90 degrees\n",
                 i, j, angle1, angle2, angle4);
            continue;
        }
        read.push_back({b, 1.0 / std::tan(angle1 * RadiansPerDegree), 1.0 / std::tan(angle2 * RadiansPerDegree),
                        value, std::tan(angle4 * RadiansPerDegree)});
    }
    std::fclose(in);
    for (const ColumnAngles& a : read) {
        BslopeUp[a.b] = a.up;
        BslopeDown[a.b] = a.down;
        BslopeMin[a.b] = a.min;
        BedAngleTan[a.b] = a.tangent;
    }
    const int count = static_cast<int>(read.size());
    zlog("Have read %d bed angle data sets bedangle file\n", count);
    F274 = 2;
}
