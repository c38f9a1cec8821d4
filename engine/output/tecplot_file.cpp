/*
 * Keeps the variable names of a Tecplot header distinct and picks the list of G 24 output items.
 * The set of used names starts with the fixed columns and grows with every declaration, so names
 * must be taken in header order.
 */
#include <algorithm>

#include "engine/output/tecplot.h"

TecplotNames::TecplotNames(std::initializer_list<const char*> fixed) : used_(fixed.begin(), fixed.end()) {}

std::string TecplotNames::take(const std::string& declaration) {
    const std::size_t open = declaration.find('"'), close = declaration.rfind('"');
    if (open == std::string::npos || close <= open) return declaration;
    const std::string name = declaration.substr(open + 1, close - open - 1);
    std::string unique = name;
    if (used_.count(unique) != 0) {
        std::string base = name;
        while (!base.empty() && base.back() == ' ') base.pop_back();
        // A second "Ux" becomes "Ux 2", the next "Ux 3".
        for (int n = 2; used_.count(unique) != 0; ++n) unique = base + " " + std::to_string(n);
    }
    used_.insert(unique);
    return declaration.substr(0, open + 1) + unique + declaration.substr(close);
}

std::vector<OutputVariable> tecplotItems() {
    return std::vector<OutputVariable>(OutputVariables, OutputVariables + std::clamp(G24, 0, MaxOutputVariables + 1));
}
