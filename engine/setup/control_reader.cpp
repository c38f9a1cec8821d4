#include "engine/setup/control_reader.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>

#include "engine/setup/arrays.h"
#include "engine/setup/data_set_table.h"
#include "engine/setup/result_check.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/run_state.h"

#ifndef FLOXA3_VERSION
#define FLOXA3_VERSION "0"
#endif

namespace {

// The data set whose values are being read, for the message of a value that
// is not a number; dataSetNumberRead: its number was read.
thread_local char currentLetter = ' ';
thread_local int currentNumber = 0;
thread_local bool dataSetNumberRead = false;
thread_local bool readingDataSetNumber = false;

constexpr int EndOfPass = 0xFF;  // a byte 0xFF ends a pass like the end of the file

// The file offset up to which the lines of data sets were checked in this
// pass: each line is looked at once.
thread_local long lineCheckedTo = 0;


void startLineChecks() { lineCheckedTo = 0; }

// A byte above 127 or a NUL on the line of the data set whose number was just
// read (its letter at `letterAt`) is refused, naming the line and the data
// set: a value holding it would read as far as the byte and skip the rest as
// text, and a line end can hide behind it.
void refuseUnreadableByteOnLine(std::FILE* in, long letterAt) {
    const long at = std::ftell(in);
    if (letterAt < lineCheckedTo || at < 0 || letterAt < 0) return;
    if (std::fseek(in, lineCheckedTo, SEEK_SET) != 0) return;
    // The line's start: the last line end before the letter.
    long lineStart = lineCheckedTo;
    for (long k = lineCheckedTo; k < letterAt; ++k) {
        const int c = std::fgetc(in);
        if (c == EOF) break;
        if (c == '\n') lineStart = k + 1;
    }
    std::fseek(in, lineStart, SEEK_SET);
    long k = lineStart;
    std::string text;
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n'; ++k) text += static_cast<char>(c);
    lineCheckedTo = k + 1;
    // A UTF-8 byte order mark (EF BB BF) with only blanks between it, the
    // line's start and the letter is an editor's mark of the encoding, not a
    // value: files joined together carry it before any data set.
    const std::size_t letter = static_cast<std::size_t>(letterAt - lineStart);
    const std::size_t mark = text.find("\xEF\xBB\xBF");
    const bool markBeforeLetter = mark != std::string::npos && mark + 3 <= letter &&
                                  text.find_first_not_of(" \t\r") == mark &&
                                  text.find_first_not_of(" \t\r", mark + 3) == letter;
    int bad = -1;
    long badAt = 0;
    for (std::size_t m = 0; m < text.size() && bad < 0; ++m) {
        if (markBeforeLetter && m >= mark && m < mark + 3) continue;
        const int c = static_cast<unsigned char>(text[m]);
        if (c == 0 || c >= 0x80) bad = c, badAt = lineStart + static_cast<long>(m);
    }
    if (bad < 0) {
        std::fseek(in, at, SEEK_SET);
        return;
    }
    std::fseek(in, badAt + 1, SEEK_SET);
    const long line = lineOfPosition(in);
    setStatusText(" Error in control file ");
    fatalError(1,
               "Error in control, line %ld: the byte 0x%02X on the line of %c %d cannot be read (a line of data sets "
               "holds plain ASCII text)\nError for %c %d in control\n",
               line, bad, currentLetter, currentNumber, currentLetter, currentNumber);
}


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

// The data sets that stand in the rest of the file, as "F 16, G 1": a letter
// of the first pass at the start of a line, followed by its number.
std::string dataSetsLeft(std::FILE* in) {
    std::string names;
    int listed = 0, more = 0;
    bool lineStart = true;
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (lineStart && firstPassReader(c) && c != 'T') {
            int number = 0;
            if (std::fscanf(in, "%d", &number) == 1) {
                if (listed++ < 20)
                    names += (names.empty() ? "" : ", ") + std::string(1, static_cast<char>(c)) + " " +
                             std::to_string(number);
                else
                    ++more;
            }
            c = std::fgetc(in);
            if (c == EOF) break;
        }
        lineStart = c == '\n';
    }
    if (more > 0) names += " and " + std::to_string(more) + " more";
    return names;
}

// The data set whose values were read last (its letter, number and where its
// line starts), for the message of a byte the reader cannot take.
struct LastDataSet {
    char letter = ' ';
    int number = 0;
    long start = -1;  // file offset of its letter; -1: none yet
};

// True when a line end lies between offsets `from` and `to`; the stream is
// left where it was.
bool lineEndBetween(std::FILE* in, long from, long to) {
    const long at = std::ftell(in);
    if (from < 0 || at < 0 || std::fseek(in, from, SEEK_SET) != 0) return true;
    bool found = false;
    for (long k = from; k < to && !found; ++k) {
        const int c = std::fgetc(in);
        found = c == EOF || c == '\n';
    }
    std::fseek(in, at, SEEK_SET);
    return found;
}

// A byte above 127 that the scanner met (the stream stands after it). On the
// line of a data set it stands among the values, and a byte 0xFF inside any
// line would end the reading there as if the file ended: both are refused.
// A byte 0xFF that starts a line ends the pass; other bytes above 127 in a
// comment or title are skipped.
void checkHighByte(std::FILE* in, int c, const LastDataSet& last) {
    const long at = std::ftell(in) - 1;
    const bool onDataSetLine = last.start >= 0 && !lineEndBetween(in, last.start, at);
    const bool lineStart = at <= 0 || lineEndBetween(in, at - 1, at);
    if (!onDataSetLine && (c != EndOfPass || lineStart)) return;
    std::fseek(in, at, SEEK_SET);
    const long line = lineOfPosition(in);
    setStatusText(" Error in control file ");
    if (onDataSetLine)
        fatalError(1, "Error in control, line %ld: the byte 0x%02X cannot be read among the values\nError for %c %d in control\n",
                   line, c, last.letter, last.number);
    else
        fatalError(1,
                   "Error in control, line %ld: the byte 0xFF inside a line would end the reading there;\n"
                   "remove it (a byte 0xFF only ends the file at the start of a line)\n",
                   line);
}

// A NUL byte the scanner met (the stream stands after it), on a line that
// holds no data set: no text file holds one, and a reader may take it for the
// end of a line.
[[noreturn]] void refuseNulByte(std::FILE* in) {
    const long line = lineOfPosition(in);
    setStatusText(" Error in control file ");
    fatalError(1, "Error in control, line %ld: a NUL byte (0x00) stands in the line; remove it (plain text holds none)\n",
               line);
}

void firstPass(std::FILE* in) {
    startLineChecks();
    LastDataSet last;
    for (long examined = 0; examined < FirstPassLimit; ++examined) {
        const int c = std::fgetc(in);
        if (c == EOF) return;
        if (c >= 0x80) checkHighByte(in, c, last);
        if (c == 0) refuseNulByte(in);
        if (c == EndOfPass) return;
        if (LetterReader reader = firstPassReader(c)) {
            const long start = std::ftell(in) - 1;
            dataSetNumberRead = false;
            reader(in);
            if (dataSetNumberRead && c != 'T') last = {static_cast<char>(c), currentNumber, start};
        }
    }
    // What stands after the limit would silently keep its defaults.
    const std::string left = dataSetsLeft(in);
    if (left.empty()) return;
    setStatusText(" Error in control file ");
    fatalError(1,
               "Error in control file: the reading stopped after %ld characters (a very long title or comment?);\n"
               "the data sets after that point were not read: %s\n",
               FirstPassLimit, left.c_str());
}

// Text saved as UTF-16 or UTF-32 holds a byte order mark or NUL bytes, and
// reads as nothing but defaults: it is refused, naming the encoding.
void refuseWideText() {
    std::FILE* in = std::fopen("control", "rb");
    if (!in) return;
    unsigned char head[4] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, in);
    const char* encoding = nullptr;
    if (got >= 4 && head[0] == 0xFF && head[1] == 0xFE && head[2] == 0 && head[3] == 0)
        encoding = "UTF-32 (little-endian byte order mark FF FE 00 00)";
    else if (got >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF)
        encoding = "UTF-32 (big-endian byte order mark 00 00 FE FF)";
    else if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE)
        encoding = "UTF-16 (little-endian byte order mark FF FE)";
    else if (got >= 2 && head[0] == 0xFE && head[1] == 0xFF)
        encoding = "UTF-16 (big-endian byte order mark FE FF)";
    // ASCII text saved in a wide encoding is half NUL bytes or more; a stray
    // NUL in plain text is refused with its line by the first pass.
    std::rewind(in);
    long bytes = 0, nuls = 0;
    for (int c; (c = std::fgetc(in)) != EOF; ++bytes)
        if (c == 0) ++nuls;
    if (!encoding && nuls > 0 && 4 * nuls >= bytes)
        encoding = "UTF-16 or UTF-32 (the file holds NUL bytes)";
    std::fclose(in);
    if (!encoding) return;
    setStatusText(" Error in control file ");
    fatalError(1,
               "Error: the file 'control' is saved as %s text; save it as plain text (ASCII or UTF-8)\n",
               encoding);
}

void discard(std::FILE* in, int n) {
    for (int i = 0; i < n; ++i)
        if (std::fgetc(in) == EOF) return;
}

void secondPass(std::FILE* in) {
    startLineChecks();
    for (long examined = 0; examined < SecondPassLimit; ++examined) {
        const int c = std::fgetc(in);
        if (c == EOF || c == EndOfPass) return;
        if (c == 'F') {
            // The run-choice and run-option letters may hold a B.
            int number = 0;
            if (scanControlValues(in, "%d", &number) == 1 && (number == 2 || number == 7)) discard(in, 10);
        } else if (c == 'T') {
            discard(in, 30);
        } else if (c == 'B') {
            readBDataSet(in);
        }
    }
}

void setAllDefaults() {
    clearCrossChecks();
    setFDefaults();
    setGDefaults();
    setLetterDefaults();
    setQDefaults();
    resetRunCounters();
    setGridTableDefaults();
}

}  // namespace


namespace {
thread_local int listsEndingAtText = 0;
}  // namespace

ListEndsAtText::ListEndsAtText() { ++listsEndingAtText; }
ListEndsAtText::~ListEndsAtText() { --listsEndingAtText; }

void refuseTextForValue(std::FILE* in, long start) {
    if (listsEndingAtText > 0) return;
    const long at = std::ftell(in);
    if (start < 0 || at < start) return;
    const int c = std::fgetc(in);
    std::fseek(in, at, SEEK_SET);
    // The values ran out at the end of the file or at the end of the line: a
    // missing value, which the data set's own count check judges.
    if (c == EOF || c == '\n' || c == '\r' || lineEndBetween(in, start, at)) return;
    std::string word;
    for (int k = 0; k < 16; ++k) {
        const int w = std::fgetc(in);
        if (w == EOF || w == ' ' || w == '\t' || w == '\n' || w == '\r') break;
        char one[8];
        std::snprintf(one, sizeof one, w >= 0x20 && w < 0x7F ? "%c" : "\\x%02X", w);
        word += one;
    }
    std::fseek(in, at, SEEK_SET);
    const long line = lineOfPosition(in);
    setStatusText(" Error in control file ");
    fatalError(1, "Error in control, line %ld: '%s' stands where %c %d expects a number\nError for %c %d in control\n",
               line, word.c_str(), currentLetter, currentNumber, currentLetter, currentNumber);
}

void refuseControlValue() {
    setStatusText(" Error in control file ");
    fatalError(1, "Error for %c %d in control\n", currentLetter, currentNumber);
}

void refuseControlInteger(std::FILE* in, const std::string& text, WholeNumber what) {
    const long line = lineOfPosition(in);
    const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    const char* why = what == WholeNumber::NotWhole ? "is not a whole number"
                                                    : "lies beyond the whole numbers -2147483648 to 2147483647";
    setStatusText(" Error in control file ");
    // The data set's own number, or a value of it.
    const std::string where = readingDataSetNumber
                                  ? formatText("the data-set number %s after %c", shown.c_str(), currentLetter)
                                  : formatText("%s, given where %c %d takes a whole number,", shown.c_str(),
                                               currentLetter, currentNumber);
    const std::string dataSet =
        readingDataSetNumber ? std::string(1, currentLetter) : formatText("%c %d", currentLetter, currentNumber);
    fatalError(1, "Error in control, line %ld: %s %s\nError for %s in control\n", line, where.c_str(), why,
               dataSet.c_str());
}

bool readDataSetNumber(std::FILE* in, char letter, const char* format, int* number) {
    currentLetter = letter;
    currentNumber = 0;
    const long letterAt = std::ftell(in) - 1;
    readingDataSetNumber = true;
    const int n = scanControlValues(in, format, number);
    readingDataSetNumber = false;
    if (n == 1) {
        currentNumber = *number;
        dataSetNumberRead = true;
        refuseUnreadableByteOnLine(in, letterAt);
        return true;
    }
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
    if (!zididoStartFresh()) cannotOpenLogExit();
    std::FILE* in = std::fopen("control", "r");
    if (!in) {
        setStatusText("cannot open file 'control' ");
        zlog("Error, cannot open file 'control'\n");
        fatalExit(-4);
    }
    // A new case starts clean: an end check that failed for the case read
    // before it in this process (the window computes case after case) would
    // otherwise keep every computation letter of this one from running.
    resetResultCheck();
    ErrorBreak = 0;
    setStatusText(" Reading data file    ");
    setRoutineText(" In kread         ");
    zlog("FLOXA3 version " FLOXA3_VERSION " output file. Built " __DATE__ "\n");
    zlog("In kread \n\n");

    // A folder named "control" opens, and reads as an empty file: the run
    // went on with every default.
    struct stat info {};
    if (fstat(fileno(in), &info) == 0 && !S_ISREG(info.st_mode)) {
        setStatusText("cannot open file 'control' ");
        fatalError(-4, "Error, cannot read file 'control': it is %s, not a file of data sets\n",
                   S_ISDIR(info.st_mode) ? "a directory" : "not a regular file");
    }
    refuseWideText();
    setAllDefaults();
    firstPass(in);
    if (std::ferror(in)) {
        setStatusText("cannot open file 'control' ");
        fatalError(-4, "Error, cannot read file 'control': %s\n", std::strerror(errno));
    }
    std::fclose(in);
    checkControlAfterFirstPass();

    refuseArraysBeyondMemory();
    if (allocateStructuredArrays() != 0) fatalError(2, "Could not allocate enough memory");
    zlog("%s\n\n", Title + 1);
    checkControlAfterAllocation();

    in = std::fopen("control", "r");
    if (!in) {
        setStatusText("cannot open file 'control' ");
        fatalExit(-4);
    }
    secondPass(in);
    std::fclose(in);

    finishControlReading();
    setStatusText(" Have read data file    ");
}
