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

// The plan file of the plot block: "tecplot2.dat" or a numbered or per-block
// form. The first argument has no effect; `block` above 0 chooses the
// per-block name (the data are always the plot block's). Returns an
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
