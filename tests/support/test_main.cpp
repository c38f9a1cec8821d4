// The test programs' main. A test program run whole (ctest -L shards) has
// started its OpenMP threads long before its first death test: the death
// tests' forked children run without them (forked_child.h).
#include <gtest/gtest.h>

#include "tests/support/forked_child.h"

int main(int argc, char** argv) {
    runForkedChildrenOnOneThread();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
