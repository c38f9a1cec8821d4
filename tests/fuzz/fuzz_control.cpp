// The control file: the fuzzed bytes are "control", read as a run reads it.
#include "engine/setup/control_reader.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tryInput([&] {
        writeCaseFile("control", data, size);
        kread();
    });
    return 0;
}
