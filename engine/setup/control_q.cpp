// The Q data sets of "control".
#include "engine/setup/control_reader.h"

void setQDefaults() {}

void readQDataSet(std::FILE* in) {
    int kind = 0;
    readDataSetNumber(in, 'Q', "%d", &kind);
}
