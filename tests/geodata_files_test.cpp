// The geodata point and fixpoint files the windows write: exact lines, no
// file without points, a fixpoint file that "control" reads back, and a failed
// write that leaves the earlier file whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <string>

#include "engine/grid/geodata_files.h"
#include "engine/state/control_letters.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

// Three points in arrays with room for more, as the reader leaves them.
struct ThreePoints {
    double x[8] = {0, 10, 10}, y[8] = {0, 0, 5}, z[8] = {1, 2, 3};
    ThreePoints() {
        GeodataX = x;
        GeodataY = y;
        GeodataZ = z;
        GeodataCapacity = 8;
        NoGeodata = 3;
    }
    ~ThreePoints() {
        GeodataX = GeodataY = GeodataZ = nullptr;
        GeodataCapacity = NoGeodata = 0;
    }
};

const char* const ThreePointLines =
    "E 0.000000 0.000000 1.000000\n"
    "E 10.000000 0.000000 2.000000\n"
    "E 10.000000 5.000000 3.000000\n"
    "Z 0 0 0\n";

TEST(GeodataFile, PointLinesThenTheEndLineInTheCNumberFormat) {
    CaseDir dir;
    resetEngineState();
    ThreePoints points;
    // A comma-decimal locale in the calling thread changes nothing.
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(writeGeodataFile("geodata.new"), FileWritten);
    if (comma) std::setlocale(LC_ALL, "C");
    EXPECT_EQ(dir.read("geodata.new"), ThreePointLines);
    EXPECT_FALSE(dir.exists("geodata.new.tmp"));

    points.x[1] = 1250;
    points.y[1] = 380.5;
    points.z[1] = 12.34;
    NoGeodata = 2;
    EXPECT_EQ(writeGeodataFile("geodata.new"), FileWritten);
    EXPECT_EQ(dir.lines("geodata.new")[1], "E 1250.000000 380.500000 12.340000");
    EXPECT_EQ(dir.lines("geodata.new").size(), 3u);
}

TEST(GeodataFile, NoPointsNoFileAndAnOlderFileStays) {
    CaseDir dir;
    resetEngineState();
    dir.write("geodata.new", "older\n");
    EXPECT_EQ(writeGeodataFile("geodata.new"), NothingToWrite);
    EXPECT_EQ(dir.read("geodata.new"), "older\n");
    EXPECT_EQ(writeGeodataFile("geodata.dat"), NothingToWrite);
    EXPECT_FALSE(dir.exists("geodata.dat"));
}

// The count is never read past the arrays the points stand in.
TEST(GeodataFile, CountBeyondTheArraysWritesOnlyWhatTheyHold) {
    CaseDir dir;
    resetEngineState();
    const ThreePoints points;
    GeodataCapacity = 3;
    NoGeodata = 1000;
    EXPECT_EQ(writeGeodataFile("geodata.new"), FileWritten);
    EXPECT_EQ(dir.read("geodata.new"), ThreePointLines);
}

TEST(GeodataFile, FailedWritesLeaveTheEarlierFile) {
    CaseDir dir;
    resetEngineState();
    const ThreePoints points;
    dir.write("geodata.new", "older\n");

    std::filesystem::create_directory(dir.path() / "geodata.new.tmp");
    EXPECT_EQ(writeGeodataFile("geodata.new"), FileOpenFailed);
    EXPECT_EQ(dir.read("geodata.new"), "older\n");
    std::filesystem::remove(dir.path() / "geodata.new.tmp");

    // Every write to /dev/full fails: the error is found, not reported as success.
    ASSERT_EQ(symlink("/dev/full", (dir.path() / "geodata.new.tmp").c_str()), 0);
    EXPECT_EQ(writeGeodataFile("geodata.new"), FileWriteFailed);
    EXPECT_EQ(dir.read("geodata.new"), "older\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "geodata.new.tmp"));

    ASSERT_EQ(symlink("/dev/full", (dir.path() / "control.fix.tmp").c_str()), 0);
    dir.write("control.fix", "older\n");
    NoFixpoints = 1;
    W6[1] = 5;
    W6_2[1] = 2;
    EXPECT_EQ(writeFixpointFile("control.fix"), FileWriteFailed);
    EXPECT_EQ(dir.read("control.fix"), "older\n");
}

TEST(FixpointFile, OneLinePerFixpointInListOrder) {
    CaseDir dir;
    resetEngineState();
    EXPECT_EQ(writeFixpointFile("control.fix"), FileWritten);
    EXPECT_TRUE(dir.exists("control.fix"));
    EXPECT_EQ(dir.read("control.fix"), "") << "no fixpoint: an empty file";

    NoFixpoints = 2;
    W6[1] = 5;
    W6_2[1] = 2;
    W6[2] = 5;
    W6_2[2] = 7;
    EXPECT_EQ(writeFixpointFile("control.fix"), FileWritten);
    EXPECT_EQ(dir.read("control.fix"), "W 6 5 2\nW 6 5 7\n");
}

// The written lines, copied into "control", give the same fixpoints.
TEST(FixpointFile, ControlReadsTheLinesBack) {
    CaseDir dir;
    resetEngineState();
    NoFixpoints = 3;
    const int is[] = {0, 5, 5, 20}, js[] = {0, 2, 7, 10};
    for (int k = 1; k <= 3; ++k) {
        W6[k] = is[k];
        W6_2[k] = js[k];
    }
    ASSERT_EQ(writeFixpointFile("control.fix"), FileWritten);

    resetEngineState();
    readControl(dir, "G 1 30 20 5 6 1\n" + dir.read("control.fix"));
    ASSERT_EQ(NoFixpoints, 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(W6[k], is[k]);
        EXPECT_EQ(W6_2[k], js[k]);
    }
}

}  // namespace
