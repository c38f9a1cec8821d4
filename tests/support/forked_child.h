#pragma once
// A death test forks the test process. A forked child has none of the
// OpenMP threads its parent started, but the runtime still counts on them:
// the child's first parallel region waits for them for ever. A test program
// run whole starts them long before its first death test.
//
// After this call every forked child runs each parallel region on its own
// thread (as an inactive region), whatever the region asks for. A death
// test checks how the process ends and what it says, which one thread
// computes as well.
void runForkedChildrenOnOneThread();
