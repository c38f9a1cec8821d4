// "unstruc": the fuzzed bytes are the grid file of the channel case, read with
// everything that completes the grid, as letter U does.
#include "engine/setup/case_files.h"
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
        writeCaseFile("unstruc", data, size);
        kread();
        if (allocateUnstructuredArrays() < 0) return;
        ReadUnstructure();
    });
    return 0;
}
