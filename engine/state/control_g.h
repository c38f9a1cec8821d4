#pragma once
// Parameters of the G data sets of "control".

extern int F79_2;  // number of sediment sizes (fourth value of G 1)
