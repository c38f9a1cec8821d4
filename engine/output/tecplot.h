#pragma once
// What the two Tecplot writers (the plan file and the 3-D finite-element
// file) share. Both are ASCII files that declare their variables as a comma
// and the name in double quotes, and write their numbers in the C locale.
//
// A Tecplot reader keeps one array per variable name, so a name that is
// already in the file (several letters are declared as "Error") gets a suffix
// " 2", " 3", ... Values that are not finite numbers are written as 0 with one
// warning line per file in "zidido" (VtkFile::value does the counting).
#include <set>
#include <string>
#include <vector>

#include "engine/state/control_g.h"

// The plan file. The first argument has no effect. `block` 0 or below: the
// plot block (F 268) in "tecplot2.dat" or numbered "tec2_N.dat". `block`
// above 0: numbered, that block in "tec2_n<block>_N.dat"; unnumbered, one
// zone per block of the grid in "tecplot2.dat" (the per-block files share
// that name, so each per-block call leaves it whole). Returns an
// OutputResult (output_dispatcher.h).
int writeTecplot2D(int force, int block);

// The 3-D finite-element file: "tecplfe.dat" or numbered. The argument has no
// effect. Returns an OutputResult.
int writeTecplot3D(int force);

// The variable names of one file.
class TecplotNames {
public:
    // `fixed` are the names of the file's own leading variables.
    explicit TecplotNames(std::initializer_list<const char*> fixed);
    // The declaration ,"name" of one variable, with a suffix inside the quotes
    // when the name is already in the file.
    std::string take(const std::string& declaration);

private:
    std::set<std::string> used_;
};

// The G 24 items in table order.
std::vector<OutputVariable> tecplotItems();
