// The G data sets of "control".
#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"

void setGDefaults() {}

void readGDataSet(std::FILE* in) {
    int number = 0;
    readDataSetNumber(in, 'G', "%d", &number);
}

void listGParams(std::vector<ParamRef>&) {}
