#include "engine/state/discharge_groups.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/setup/zidido_log.h"

DischargeGroup DischargeGroups[DischargeGroupCount];
std::vector<double> GroupFaceWater;

namespace {

std::mutex listMutex;

// The lists stay for the life of the process: they are never freed, so a
// pointer taken from a record stays valid whatever resets the engine state.
template <class T>
T* permanentList(std::size_t count) {
    void* block = std::calloc(count, sizeof(T));
    if (!block)
        fatalError(2, "Could not allocate the lists of the discharge groups: %.2lf Mbyte\n",
                   static_cast<double>(count * sizeof(T)) * 1e-6);
    return static_cast<T*>(block);
}

}  // namespace

void requireDischargeGroupLists() {
    std::lock_guard lock(listMutex);
    for (DischargeGroup& g : DischargeGroups) {
        if (!g.x) g.x = permanentList<double>(MaxGroupPoints);
        if (!g.y) g.y = permanentList<double>(MaxGroupPoints);
        if (!g.surf) g.surf = permanentList<int>(MaxGroupFaces);
        if (!g.level) g.level = permanentList<int>(MaxGroupFaces);
        if (!g.columns) g.columns = permanentList<int>(MaxGroupColumnEntries);
    }
}

void setDischargeGroupDefaults() {
    requireDischargeGroupLists();
    for (DischargeGroup& g : DischargeGroups) {
        g.type = 1;
        g.zeroGradient = 0;
        g.lowLevel = 1;
        g.topLevel = 151;
        g.surfno = 0;
        g.xyno = 0;
        g.discharge = 0.0;
        g.columns[0] = 0;
    }
}

void resetDischargeGroups() {
    for (DischargeGroup& g : DischargeGroups) {
        g.reserved1 = 0;
        g.reserved2 = 0.0;
        g.kInflow = 0.0;
        g.epsilonInflow = 0.0;
        g.area = 0.0;
        // The faces' levels of the last grid: a group's face without one
        // finds its level from the cells below it.
        if (g.level) std::fill(g.level, g.level + MaxGroupFaces, 0);
    }
    setDischargeGroupDefaults();
    GroupFaceWater.clear();
}
