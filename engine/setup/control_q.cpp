// The Q data sets of "control".
#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"

void setQDefaults() {}

void readQDataSet(std::FILE* in) {
    int kind = 0;
    readDataSetNumber(in, 'Q', "%d", &kind);
}

void listQParams(std::vector<ParamRef>&) {}
