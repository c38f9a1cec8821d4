// The K, W, P, S, N, M, I, H, L and B data sets of "control".
#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"

void setLetterDefaults() {}

namespace {
void readNumberOnly(std::FILE* in, char letter, const char* format) {
    int number = 0;
    readDataSetNumber(in, letter, format, &number);
}
}  // namespace

void readKDataSet(std::FILE* in) { readNumberOnly(in, 'K', " %d "); }
void readWDataSet(std::FILE* in) { readNumberOnly(in, 'W', " %d "); }
void readPDataSet(std::FILE* in) { readNumberOnly(in, 'P', " %d "); }
void readHDataSet(std::FILE* in) { readNumberOnly(in, 'H', " %d "); }
void readSDataSet(std::FILE* in) { readNumberOnly(in, 'S', " %d"); }
void readIDataSet(std::FILE* in) { readNumberOnly(in, 'I', " %d"); }
void readNDataSet(std::FILE* in) { readNumberOnly(in, 'N', " %d"); }
void readMDataSet(std::FILE* in) { readNumberOnly(in, 'M', " %d"); }
void readLDataSet(std::FILE* in) { readNumberOnly(in, 'L', "%d"); }
void readBDataSet(std::FILE*) {}

void listLetterParams(std::vector<ParamRef>&) {}
