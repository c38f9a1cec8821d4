// "koosurf": the fuzzed bytes are the grid points of the channel case, read
// and made into a grid with its metrics, as letter Y does.
#include "engine/grid/grid.h"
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
        writeCaseFile("control", channelControl());
        writeCaseFile("koosurf", data, size);
        kread();
        if (allocateUnstructuredArrays() < 0) return;
        readKoosurf();
        if (Unstructure() >= 0) metric();
    });
    return 0;
}
