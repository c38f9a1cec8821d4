// The side files "cyclic", "inflow" and "inspace": the first fuzzed byte
// chooses the file, the rest is its text, read after the control file of the
// channel case (with a series of inflow times for "inspace"), by the control
// reader and once more on their own.
#include "engine/setup/control_reader.h"
#include "engine/setup/side_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const names[] = {"cyclic", "inflow", "inspace"};
    const int which = data[0] % 3;
    tryInput([&] {
        writeCaseFile("control", channelControl() + (which == 2 ? "F 294 5\n" : ""));
        writeCaseFile(names[which], data + 1, size - 1);
        kread();
        if (which == 0) readCyclicFile();
        if (which == 1) readInflowFile();
        if (which == 2) readInspaceFile();
    });
    return 0;
}
