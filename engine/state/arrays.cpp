#include "engine/state/arrays.h"

#include "engine/state/grid_generation.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex registryMutex;
// Never destroyed: the blocks stay reachable, and valid, until the process
// ends, whatever order the static destructors run in.
std::vector<void*>& keptBlocks = *new std::vector<void*>;
BlockAllocator currentAllocator = nullptr;

}  // namespace

void setBlockAllocator(BlockAllocator allocator) {
    std::lock_guard lock(registryMutex);
    currentAllocator = allocator;
}

void* obtainBlock(std::size_t count, std::size_t size) {
    BlockAllocator allocator;
    {
        std::lock_guard lock(registryMutex);
        allocator = currentAllocator;
    }
    const std::size_t n = std::max<std::size_t>(count, 1);
    // A new block may take the place of a freed one: what was kept of the
    // grid in the old one is not the new grid's.
    markGridChanged();
    return allocator ? allocator(n, size) : std::calloc(n, size);
}

void keepBlocks(const std::vector<void*>& blocks) {
    std::lock_guard lock(registryMutex);
    keptBlocks.insert(keptBlocks.end(), blocks.begin(), blocks.end());
}

void discardBlocks(std::vector<void*>& blocks) {
    for (void* block : blocks) std::free(block);
    blocks.clear();
}

void releaseArrayBlocks() {
    markGridChanged();
    std::lock_guard lock(registryMutex);
    for (void* block : keptBlocks) std::free(block);
    keptBlocks.clear();
}

void releaseKeptBlock(void* block) {
    if (!block) return;
    markGridChanged();
    std::lock_guard lock(registryMutex);
    const auto it = std::find(keptBlocks.begin(), keptBlocks.end(), block);
    if (it == keptBlocks.end()) return;
    keptBlocks.erase(it);
    std::free(block);
}

std::size_t keptBlockCount() {
    std::lock_guard lock(registryMutex);
    return keptBlocks.size();
}
