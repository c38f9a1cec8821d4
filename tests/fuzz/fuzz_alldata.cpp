// "alldata": the fuzzed bytes are the grid restart of the channel case, read
// as letter B does.
#include "engine/setup/case_files.h"
#include "engine/setup/run/alldata_restart.h"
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
        writeCaseFile("alldata", data, size);
        kread();
        if (allocateUnstructuredArrays() < 0) return;
        readAlldata();
    });
    return 0;
}
