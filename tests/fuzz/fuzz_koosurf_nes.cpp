// "koosurf.nes": the fuzzed bytes are a nested grid added (as the grid
// editor adds it) to the blocks of the channel case's "koosurf", then the
// grid is made with its metrics.
#include "engine/grid/grid.h"
#include "engine/grid/koosurf_blocks.h"
#include "engine/grid/metric.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tryInput([&] {
        // Room in j for a second block beside the first.
        std::string control = channelControl();
        control.replace(control.find("G 1 8 6 5 1"), 11, "G 1 8 14 5 1");
        writeCaseFile("control", control);
        writeCaseFile("koosurf", channelKoosurf());
        writeCaseFile("koosurf.nes", data, size);
        kread();
        if (allocateUnstructuredArrays() < 0) return;
        readKoosurf();
        addNestedBlock();
        if (Unstructure() >= 0) metric();
    });
    return 0;
}
