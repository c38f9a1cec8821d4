#pragma once
// Engine start-up and the run sequence of a case.

// Prepares the shared state, makes sure "control" exists (creating it with
// "no values given") and starts the run-sequence thread. Returns 1, or 0 when
// "control" can neither be opened nor created: then the status line and the
// standard error say so and no thread starts.
int startEngine();

// Thread entry: runs `initial` once.
void initialThread(void* arg);

// Reads the case, allocates the engine state and runs the run-choice letters.
void initial();

// The letters of the run choice (steps after the allocation): runs each
// capital among positions 0..9 of RunChoice, RunRepeats times, then finishes.
void runLetters();

// Waits until the run sequence has returned. True when it finished normally
// (status " Initial run finished       "), false when it ended early.
bool waitForRunSequence();

// The window's "Water flow computations" command. Starts `waterFlowThread`
// when no other computation runs; otherwise the status line says why not.
// True when the thread was started.
bool startWaterFlowThread();
void waterFlowThread(void* arg);

// Called by the view commands after they wrote their refusal into the status
// line; nothing more is needed.
void statusTextHook();

// The status text of a refused computation start.
inline constexpr const char* ComputationBusyText = " Another computation is running; not started ";

// The engine functions the run sequence calls. The table starts with the real
// functions; tests replace entries to observe the order of the jobs.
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
