/*
 * Keeps one atomic flag per option effect, which different threads may set without a lock. Relaxed
 * order is enough because a flag publishes no other data.
 */
#include "engine/state/option_marks.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace {

std::array<std::atomic<bool>, static_cast<std::size_t>(OptionEffect::Count)> acted{};

std::atomic<bool>& flag(OptionEffect option) { return acted[static_cast<std::size_t>(option)]; }

}  // namespace

void markOptionActed(OptionEffect option) { flag(option).store(true, std::memory_order_relaxed); }

bool optionActed(OptionEffect option) { return flag(option).load(std::memory_order_relaxed); }

void resetOptionEffects() {
    for (auto& a : acted) a.store(false, std::memory_order_relaxed);
}
