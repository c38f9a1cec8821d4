#pragma once
// The K, W, P, S, N, M, I, H, L and B data sets are read in three files; each
// gives its defaults and its parameters to setLetterDefaults and
// listLetterParams.
#include <vector>

#include "engine/setup/data_set_table.h"

void setKWDefaults();
void listKWParams(std::vector<ParamRef>& out);
void setPDefaults();
void listPParams(std::vector<ParamRef>& out);
void setSizeLetterDefaults();  // S, N, M, I, H, L, B
void listSizeLetterParams(std::vector<ParamRef>& out);
