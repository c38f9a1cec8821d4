#pragma once
// The density of water at temperature t (deg C) relative to 1000 kg/m3, with
// its maximum near 4 deg C. One law for every density term of the flow.
#include <cmath>

inline double relativeDensity(double t) {
    return (1.0 - 9.297173e-06 * std::pow(std::fabs(t - 4.029325), 1.894816)) * 0.9999726;
}
