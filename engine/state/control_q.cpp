/*
 * Stores the zero-initialized process table, its count and the component names.
 */
#include "engine/state/control_q.h"

QRecord QRecords[QRecordCapacity];
int NoQRecords;
char ScalarNames[ScalarNameCount][ScalarNameLength + 1];
