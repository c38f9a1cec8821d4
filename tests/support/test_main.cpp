// The test programs' main. A death test's child is started afresh (the
// "threadsafe" style re-executes the program for it) rather than forked: a
// fork of a process whose OpenMP threads already run has none of them and
// hangs at its first parallel region, and a test run whole has started them
// long before its first death test. --gtest_death_test_style and
// GTEST_DEATH_TEST_STYLE still choose.
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!std::getenv("GTEST_DEATH_TEST_STYLE")) GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
