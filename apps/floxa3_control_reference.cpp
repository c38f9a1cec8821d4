// Writes the reference of the control file: floxa3-control-reference
// MEANINGS OUTPUT (docs/control-meanings.txt and docs/control.md).
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/setup/control_reference.h"

int main(int argc, char** argv) {
    // The count includes the program name, so 3 means exactly two arguments; a wrong call ends
    // with 2, a failed read or write with 1.
    if (argc != 3) {
        std::fprintf(stderr, "usage: floxa3-control-reference MEANINGS OUTPUT\n");
        return 2;
    }
    ControlMeanings meanings;
    std::string error;
    if (!readControlMeanings(argv[1], meanings, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << renderControlReference(meanings);
    // Closing flushes what is still buffered, so the single test below catches a failed open,
    // write or flush.
    out.close();
    if (!out) {
        std::fprintf(stderr, "Cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("Wrote %s\n", argv[2]);
    return 0;
}
