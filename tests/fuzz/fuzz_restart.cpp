// "bedres" and "result": the first fuzzed byte chooses the file (even: the
// bed restart, odd: the flow result), the rest is its text, read onto the
// channel case's grid as letter R does.
#include "engine/setup/case_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    tryInput([&] {
        readChannelGrid();
        writeCaseFile(data[0] % 2 == 0 ? "bedres" : "result", data + 1, size - 1);
        readres();
    });
    return 0;
}
