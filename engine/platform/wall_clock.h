#pragma once

// Wall-clock seconds since an arbitrary start, for timing lines.
double wallSeconds();
