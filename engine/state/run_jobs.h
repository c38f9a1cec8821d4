#pragma once
// The table of engine functions the run sequence and the sediment time loop
// call for the jobs of other subsystems (the water flow, the writers, slides).
// The run sequence (engine/setup/run/engine_start.cpp) fills it with the real
// functions before the program starts; tests replace entries to observe the
// order of the jobs or to stand in for a subsystem.
struct RunJobs {
    double (*allocateUnstructuredArrays)();
    int (*readTimei)();
    int (*ReadUnstructure)();
    int (*writeUnstruc)();
    int (*readAlldata)();
    int (*writeAlldata)();
    int (*writeCompres)();
    int (*writeCon2res)();
    int (*readConcRestart)();
    int (*readres)();
    int (*writeKoosurfMpi)();
    int (*writeBedroughNew)();
    int (*writeWeirStl)();
    int (*writeOutputFiles)();
    int (*startComponents)();
    int (*initFlowField)();
    int (*shallowWater2D)();
    int (*Groundwater)();
    int (*computeBackwaterLevels)();
    int (*concRijn)();
    void (*slideMovement)();
    int (*ComputeSlideLocation)();
    void (*soilStresses)();
    void (*morphology_tsc)();
    int (*readKoosurf)();
    int (*Unstructure)();
    int (*readStlFile)();
    int (*interpolateBed)();
    void (*setSolverRange)();
    int (*WaterSolve)();
    int (*watersolve_new)();
    int (*watersolve_fast)();
    int (*watersolve_multilevel)();
    int (*watersolve_hystat)();
    int (*watersolve_2d)();
};
RunJobs& runJobs();
