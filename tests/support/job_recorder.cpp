#include "tests/support/job_recorder.h"

#include <cstdio>
#include <fstream>

#include "engine/setup/run/engine_start.h"
#include "engine/setup/result_check.h"
#include "engine/state/contact.h"
#include "engine/state/grid.h"

namespace {
int timeiResult = 0;
int unstructureResult = 0;
double allocationResult = 0;

void record(const char* name) {
    std::FILE* f = std::fopen("jobs.log", "a");
    if (!f) return;
    std::fprintf(f, "%s\n", name);
    std::fclose(f);
}

#define RECORD_INT(name) \
    int name##Fake() {   \
        record(#name);   \
        return 0;        \
    }
// A fake driver stands for a flow that converged in one outer iteration,
// and a fake generation for a grid with a cell: the run sequence takes a
// steady flow that made no iteration, or a grid without cells, as nothing
// computed.
#define RECORD_DRIVER(name)  \
    int name##Fake() {       \
        record(#name);       \
        Iter = 1;            \
        noteFlowConverged(); \
        return 0;            \
    }
int UnstructureFake() {
    record("Unstructure");
    NoCells = 1;
    return 0;
}
#define RECORD_VOID(name) \
    void name##Fake() { record(#name); }

RECORD_INT(writeUnstruc)
// Letter B reads a grid with its flow, and the fake stands for one.
int readAlldataFake() {
    record("readAlldata");
    NoCells = 1;
    MetricDone = 1;
    return 0;
}
RECORD_INT(writeAlldata)
RECORD_INT(writeCompres)
RECORD_INT(writeCon2res)
RECORD_INT(readConcRestart)
RECORD_INT(readres)
RECORD_INT(writeKoosurfMpi)
// Letters K and V read the points of "geodata"; their fakes stand for a
// case that has them (the run sequence refuses the letters without points).
int writeBedroughNewFake() {
    record("writeBedroughNew");
    NoGeodata = 1;
    return 0;
}
RECORD_INT(writeWeirStl)
RECORD_INT(writeOutputFiles)
RECORD_INT(startComponents)
RECORD_INT(initFlowField)
RECORD_INT(shallowWater2D)
RECORD_INT(Groundwater)
RECORD_INT(computeBackwaterLevels)
RECORD_INT(concRijn)
RECORD_VOID(slideMovement)
RECORD_INT(ComputeSlideLocation)
RECORD_VOID(soilStresses)
RECORD_VOID(morphology_tsc)
RECORD_INT(readKoosurf)
RECORD_INT(readStlFile)
int interpolateBedFake() {
    record("interpolateBed");
    NoGeodata = 1;
    return 0;
}
RECORD_VOID(setSolverRange)
RECORD_DRIVER(WaterSolve)
RECORD_DRIVER(watersolve_new)
RECORD_DRIVER(watersolve_fast)
RECORD_DRIVER(watersolve_multilevel)
RECORD_DRIVER(watersolve_hystat)
RECORD_DRIVER(watersolve_2d)

int readTimeiFake() {
    record("readTimei");
    return timeiResult;
}
int ReadUnstructureFake() {
    record("ReadUnstructure");
    if (unstructureResult == 0) {
        NoCells = 1;
        MetricDone = 1;  // the reader computes the metric of what it read
    }
    return unstructureResult;
}
double allocateFake() { return allocationResult; }
}  // namespace

void setReadTimeiResult(int code) { timeiResult = code; }
void setReadUnstructureResult(int code) { unstructureResult = code; }
void setAllocationResult(double bytes) { allocationResult = bytes; }

void recordJobs() {
    // The results an earlier test of the process chose.
    timeiResult = unstructureResult = 0;
    allocationResult = 0;
    runJobs() = RunJobs{
        allocateFake, readTimeiFake, ReadUnstructureFake, writeUnstrucFake, readAlldataFake,
        writeAlldataFake, writeCompresFake, writeCon2resFake, readConcRestartFake, readresFake,
        writeKoosurfMpiFake, writeBedroughNewFake, writeWeirStlFake, writeOutputFilesFake,
        startComponentsFake, initFlowFieldFake, shallowWater2DFake, GroundwaterFake,
        computeBackwaterLevelsFake, concRijnFake, slideMovementFake, ComputeSlideLocationFake,
        soilStressesFake, morphology_tscFake, readKoosurfFake, UnstructureFake, readStlFileFake,
        interpolateBedFake, setSolverRangeFake, WaterSolveFake, watersolve_newFake, watersolve_fastFake,
        watersolve_multilevelFake, watersolve_hystatFake, watersolve_2dFake,
    };
}

std::vector<std::string> recordedJobs() {
    std::vector<std::string> jobs;
    std::ifstream in("jobs.log");
    for (std::string line; std::getline(in, line);) jobs.push_back(line);
    return jobs;
}
