#include "tests/support/still_lake.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/flow/flow.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"

StillLake stillLakeState() {
    StillLake s;
    double pMin = 1e300, pMax = -1e300;
    for (int c = 1; c <= NoCells; ++c) {
        s.fastest = std::max({s.fastest, std::fabs(Cxvel[c]), std::fabs(Cyvel[c]), std::fabs(Czvel[c])});
        const double piezometric = Pres[c] + 9810.0 * Cz[c];
        pMin = std::min(pMin, piezometric);
        pMax = std::max(pMax, piezometric);
    }
    s.spread = NoCells > 0 ? pMax - pMin : 0.0;
    return s;
}

StillLake runStillLake(int pressureMethod, int iterations, int (*driver)(), int cellWeights) {
    for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
    TurbulenceModel = 6;
    F114 = pressureMethod;
    F33_2 = 1;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    // The hydrostatic start (the weight of the water above each cell centre)
    // in the first call only, and the cell weights of the W equation in the
    // form that the central vertical pressure difference balances in layers
    // of different thickness (in layers of one thickness it is the plain
    // weight of the cell).
    F545 = 1;
    F181 = cellWeights;
    iterGlobalMax = 1;
    int calls = 0;
    for (; calls < iterations && ErrorBreak.load() == 0; ++calls) {
        driver();
        F545 = 0;
    }
    StillLake s = stillLakeState();
    s.calls = calls;
    return s;
}

void expectGeneratedLakeStaysStill(const std::string& label) {
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    BedMake();
    const StillLake s = runStillLake(1);
    std::printf("%s: %d cells, fastest %.3g m/s, piezometric spread %.3g Pa after %d calls\n", label.c_str(), NoCells,
                s.fastest, s.spread, s.calls);
    std::ifstream in("zidido");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_EQ(s.calls, 1000);
    EXPECT_EQ(ErrorBreak.load(), 0) << log.str();
    EXPECT_LT(s.fastest, 1e-5);
    // 1 mm of water over the whole lake.
    EXPECT_LT(s.spread, 1e-3 * 9810.0);
}
