#pragma once
// Bounds no real grid reaches: the coordinates and the levels of a grid
// point, in metres. The grid file readers and the grid editor refuse a
// point beyond them.
inline constexpr double MaxCoordinate = 1e9;
inline constexpr double MaxLevel = 1e5;
