#pragma once
// Replaces the jobs of the run sequence with recorders that append their name
// to the file "jobs.log" of the case directory, so the order of the jobs can be
// read back, also after the process ended in a death test.
#include <string>
#include <vector>

void recordJobs();
std::vector<std::string> recordedJobs();
// What the fakes return, for the jobs whose result the run sequence reads.
void setReadTimeiResult(int code);
void setReadUnstructureResult(int code);
void setAllocationResult(double bytes);
