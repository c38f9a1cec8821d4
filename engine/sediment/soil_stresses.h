#pragma once
// The failure ratio of the soil stresses and the slide state it gives.

// |(sx - sz) / (sz + sx + 1e-20)| of the normal stresses in x and z.
double soilFailureRatio(double sx, double sz);
// 2 above 1.1, 1 from 0.9 to 1.1, 0 below 0.9.
int slideStateOfRatio(double r);
