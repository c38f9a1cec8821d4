#pragma once
// The crest and trough marks of the dune search (F 370) on the longitudinal
// grid lines of block 1, which the dune statistics (an output file) and the
// sediment run's dune diffusion model share.
#include <cmath>
#include <cstdio>

#include "engine/setup/checked_file.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"

namespace dune_marks {

inline constexpr int Crest = 1;
inline constexpr int Trough = -1;

inline bool insidePoints(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

inline int lowestCell(int i, int j) {
    if (!insidePoints(i, j)) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return c > 0 && c <= NoCells ? c : 0;
}

// The crest window and the walks read F 370 value 5 grid lines beyond the
// searched stretch; both must stay inside the columns of block 1.
inline bool stretchInsideBlock1() {
    return NoBlocks >= 1 && F370_2 - F370_5 >= 1 && F370_3 + F370_5 <= Blocks[1].ilast &&
           F370_3 + F370_5 <= G1 + 1;
}

// The dune files are histories written along the sediment run: one that
// cannot be written is reported and counted as lost output, and the dune
// computation goes on (CheckedAppend::getOrDiscard).
// Crest and trough by the window rule. `level(k)` gives the level at index k
// or NaN where no level counts; `crestStrictDownstream` asks for a crest
// strictly above its downstream neighbours. A point meeting both rules is a
// trough.
template <typename Level>
int markByWindow(int i, int n, bool crestStrictDownstream, Level level) {
    const double z = level(i);
    bool crest = true, trough = true;
    for (int k = 1; k <= n; ++k) {
        const double up = level(i - k);
        if (!std::isnan(up)) {
            if (z < up) crest = false;
            if (z > up) trough = false;
        }
        const double down = level(i + k);
        if (!std::isnan(down)) {
            if (crestStrictDownstream ? !(z > down) : z < down) crest = false;
            if (z > down) trough = false;
        }
    }
    if (trough) return Trough;
    return crest ? Crest : 0;
}

}  // namespace dune_marks
