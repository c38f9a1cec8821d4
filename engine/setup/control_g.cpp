// The G data sets of "control".
#include "engine/setup/control_reader.h"

void setGDefaults() {}

void readGDataSet(std::FILE* in) {
    int number = 0;
    readDataSetNumber(in, 'G', "%d", &number);
}
