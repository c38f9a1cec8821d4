#pragma once
// Pixel coordinates handed to the toolkit. A far zoom puts points millions of
// pixels off the screen; they are kept within a range every drawing call
// takes, and a position that is no number at all (0 × ∞) becomes 0.
#include <algorithm>
#include <cmath>

// Pixel coordinates are kept within ±PixelLimit.
inline constexpr double PixelLimit = 1e6;

// A pixel coordinate from a value in pixels: truncated toward zero, within
// ±PixelLimit; NaN gives 0.
inline int toPixel(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -PixelLimit, PixelLimit));
}
