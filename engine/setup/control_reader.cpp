#include "engine/setup/control_reader.h"

#include <cctype>
#include <cstdio>

#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/run_state.h"

#ifndef FLOXA3_VERSION
#define FLOXA3_VERSION "0"
#endif

namespace {

constexpr int EndOfPass = 0xFF;  // a byte 0xFF ends a pass like the end of the file

// The letters of the first pass and their readers.
using LetterReader = void (*)(std::FILE*);
LetterReader firstPassReader(int c) {
    switch (c) {
        case 'F': return readFDataSet;
        case 'G': return readGDataSet;
        case 'H': return readHDataSet;
        case 'I': return readIDataSet;
        case 'K': return readKDataSet;
        case 'L': return readLDataSet;
        case 'M': return readMDataSet;
        case 'N': return readNDataSet;
        case 'P': return readPDataSet;
        case 'Q': return readQDataSet;
        case 'S': return readSDataSet;
        case 'T': return readTitle;
        case 'W': return readWDataSet;
        default: return nullptr;
    }
}

void firstPass(std::FILE* in) {
    for (long examined = 0; examined < FirstPassLimit; ++examined) {
        const int c = std::fgetc(in);
        if (c == EOF || c == EndOfPass) return;
        if (LetterReader reader = firstPassReader(c)) reader(in);
    }
}

void discard(std::FILE* in, int n) {
    for (int i = 0; i < n; ++i)
        if (std::fgetc(in) == EOF) return;
}

void secondPass(std::FILE* in) {
    for (long examined = 0; examined < SecondPassLimit; ++examined) {
        const int c = std::fgetc(in);
        if (c == EOF || c == EndOfPass) return;
        if (c == 'F') {
            // The run-choice and run-option letters may hold a B.
            int number = 0;
            if (std::fscanf(in, "%d", &number) == 1 && (number == 2 || number == 7)) discard(in, 10);
        } else if (c == 'T') {
            discard(in, 30);
        } else if (c == 'B') {
            readBDataSet(in);
        }
    }
}

void setAllDefaults() {
    setFDefaults();
    setGDefaults();
    setLetterDefaults();
    setQDefaults();
    resetRunCounters();
    setGridTableDefaults();
}

}  // namespace

bool readDataSetNumber(std::FILE* in, char letter, const char* format, int* number) {
    if (std::fscanf(in, format, number) == 1) return true;
    zlog("Warning: the letter %c in control is not followed by a data set number; read as text\n", letter);
    return false;
}

void readTitle(std::FILE* in) {
    // The title keeps at most 68 characters; the character that ends it (the
    // line end, or the 69th) becomes a blank.
    constexpr int LastPosition = 69;
    for (int i = 1; i <= LastPosition; ++i) {
        const int c = std::fgetc(in);
        const bool ends = c == EOF || !std::isprint(c) || i == LastPosition;
        Title[i] = ends ? ' ' : static_cast<char>(c);
        if (ends) {
            Title[i + 1] = '\0';
            return;
        }
    }
}

void kread() {
    if (!zididoStartFresh()) {
        setStatusText(CannotOpenZidido);
        fatalExit(-3);
    }
    std::FILE* in = std::fopen("control", "r");
    if (!in) {
        setStatusText("cannot open file 'control' ");
        zlog("Error, cannot open file 'control'\n");
        fatalExit(-4);
    }
    setStatusText(" Reading data file    ");
    setRoutineText(" In kread         ");
    zlog("FLOXA3 version " FLOXA3_VERSION " output file. Built " __DATE__ "\n");
    zlog("In kread \n\n");

    setAllDefaults();
    firstPass(in);
    std::fclose(in);
    checkControlAfterFirstPass();

    if (allocateStructuredArrays() != 0) fatalError(-3, "Could not allocate enough memory");
    zlog("%s\n\n", Title + 1);
    checkControlAfterAllocation();

    in = std::fopen("control", "r");
    if (!in) {
        setStatusText("cannot open file 'control' ");
        fatalExit(-3);
    }
    secondPass(in);
    std::fclose(in);

    finishControlReading();
    setStatusText(" Have read data file    ");
}
