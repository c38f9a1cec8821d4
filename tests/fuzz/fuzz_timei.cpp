// "timei": the fuzzed bytes are the time series of a transient channel case.
#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/control_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tryInput([&] {
        writeCaseFile("control", channelControl() + "F 17 10\n");
        writeCaseFile("timei", data, size);
        kread();
        if (allocateUnstructuredArrays() < 0) return;
        readTimei();
    });
    return 0;
}
