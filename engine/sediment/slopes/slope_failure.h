#pragma once

// The slide-stability ratio of the cells of the slide block `block`, by the
// first value of F 289 (0 relaxed, 1 solved as an equation, 2 over two cells),
// and from it the failure level of each column and the slide state of each
// cell.
void slopeFailureRatio(int block);
void slopeFailureRatioImplicit(int block);
void slopeFailureRatioTwoCell(int block);
