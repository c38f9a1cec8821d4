// The Z data sets of "control": vertical grid levels as percentages of each
// column's depth.
#include "engine/setup/osiio2.h"

#include <cmath>
#include <cstdio>

#include "engine/platform/c_locale.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/structured_grid.h"

namespace {

// The percentage list is a fixed table of this many levels.
constexpr int MaxZLevels = 28;

[[noreturn]] void zInputError() { fatalError(1, "Input error for Z in control"); }

// One Z data set, right after its letter. A Z that no number follows is a
// word of the file's text, as for the other letters.
void readZDataSet(std::FILE* in) {
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    if (!readDataSetNumber(in, 'Z', "%d", &i1)) return;
    if (scanControl(in, "%d%d%d", &i2, &j1, &j2) != 3) zInputError();
    if (!(1 < i1 && i1 <= i2 && i2 <= G1 && 1 < j1 && j1 <= j2 && j2 <= G1_2)) zInputError();
    // Checked before any percentage is read: the table has no room for more.
    if (znumber > MaxZLevels) fatalError(2, "Increase array size in osiio2, line 388\n");

    double percent[MaxZLevels + 1] = {};
    for (int k = 1; k <= znumber; ++k) {
        double& p = percent[k];
        // A value that is not a number is named in "zidido" before the message.
        if (scanNumbers(in, "control", "%lf", &p) != 1 || !(p >= 0.0 && p <= 100.0)) zInputError();
        if (k > 1 && p < percent[k - 1]) zInputError();
    }
    if (znumber < 1 || std::fabs(percent[znumber] - 100.0) > 1e-5) zInputError();

    for (int i = i1; i <= i2; ++i)
        for (int j = j1; j <= j2; ++j) {
            double* level = zval[i][j];
            const double bottom = level[1], top = level[znumber];
            for (int k = 1; k <= znumber; ++k) level[k] = bottom + (top - bottom) * percent[k] * 0.01;
        }
}

}  // namespace

void gridchange() {
    std::FILE* in = std::fopen("control", "r");
    if (!in) {
        setStatusText(" cannot open file 'control'");
        fatalExit(-4);
    }
    setRoutineText(" Gridchange  ");
    if (!zlogTry(" In gridchange \n\n")) {
        cannotOpenLogExit();
    }
    if (!zval) {
        std::fclose(in);
        zlog("Error: the grid levels are not in memory; the Z data sets of control are not used\n");
        setStatusText(" No grid levels for gridchange  ");
        return;
    }
    const CLocaleScope numbers;
    for (int c; (c = std::fgetc(in)) != EOF && c != 0xFF;) {
        if (c == 'Z') {
            readZDataSet(in);
        } else if (c == 'P') {
            int number = 0;
            if (readDataSetNumber(in, 'P', " %d ", &number) && number == 3) readP3Values(in);
        }
    }
    zlog(" End of gridchange \n\n");
    std::fclose(in);
    setStatusText(" After gridchange  ");
}
