#pragma once
// F parameters that the G, K, W, P, S, N, M, I, H, L, B and Q data sets
// compare with. Each holds its default until its F data set is read.

extern int F50;        // number of scalar components (0..10)
extern int MaxCeller;  // F 65 value 1: cell capacity
extern int F134;       // number of bed layers
extern int F250;       // F 250, also the fourth value of G 62
extern int F260;       // 0: sediment sizes must be given coarsest first
extern int F308;       // MPI process number / partition count
extern int F385;
extern int F404;
