// F data sets that end the run: the message each writes to "zidido" (exactly,
// line ends included) and the exit code, and checks against other data sets,
// which do not depend on the order of the lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "tests/support/case_dir.h"

namespace {

// What the reader wrote to "zidido" after its two opening lines.
std::string logBody(const CaseDir& dir) {
    // Only the text on disk counts here: the reader ends in a child process in most tests, so the
    // parent can see its result through the file "zidido" but not through any variable the child
    // changed.
    const std::string log = dir.read("zidido");
    const std::string start = "In kread \n\n";
    const auto at = log.find(start);
    // When the opening lines are not there the whole log comes back, so a comparison that follows
    // fails and shows what was written instead of hiding it behind an empty string.
    return at == std::string::npos ? log : log.substr(at + start.size());
}

// Members are filled by position, so a row gives the control text, then the log, then the exit
// code if it is not 1.
struct Failure {
    const char* control;
    const char* log;  // everything the reader wrote after its opening lines
    // Takes the code as the program passes it to exit, so -1 is written as -1 in the tables even
    // though a POSIX shell would see 255.
    int exitCode = 1;
};

// Runs one refused control file from start to end. Each call makes its own CaseDir, so "zidido"
// holds the output of this run alone and the whole text after the opening lines can be compared,
// not just a part of it.
void expectFailure(const Failure& c) {
    CaseDir dir;
    dir.write("control", c.control);
    // EXPECT_EXIT runs kread() in a child process, which lets the test program live on after the
    // exit. It fails too if kread() returns without ending the run. The empty pattern matches any
    // text on stderr, so the message is judged only by the log below. POSIX keeps the low 8 bits
    // of an exit code, hence the conversion of the expected value.
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(c.exitCode)), "") << c.control;
    // An exact comparison: a missing line end or a second message after the first fails the row.
    // This must come after the EXPECT_EXIT, since the child writes the log.
    EXPECT_EQ(logBody(dir), c.log) << c.control;
}

// One row per kind of bound, with the standard message with and without its
// line end.
TEST(FChecks, ABadValueEndsTheRunWithTheDataSetMessage) {
    // Many rows sit right next to an accepted value. F 52 with 1.5 and 0.6 gives a sum of 2.1 and
    // is refused, while 1.5 and -0.5 give exactly 2.0 and pass in ValuesAtTheirBoundsPass. A word
    // in place of a number gives two lines, first the one naming the line and the word, then the
    // message of the data set.
    const Failure cases[] = {
        {"F 15 -1\n", "Error for F 15 in control"},                   // lower end of a range
        {"F 15 21\n", "Error for F 15 in control"},                   // upper end
        {"F 12 0\n", "Error for F 12 in control"},                    // a strict lower bound
        {"F 20 0\n", "Error for F 20 in control"},                    // > 0
        {"F 467 -1\n", "Error for F 467 in control\n"},               // >= 0, message with a line end
        {"F 11 2.65 1.5\n", "Error for F 11 in control"},             // the upper bound of value 2
        {"F 10 X\n", "Error for F 10 in control"},                    // a letter outside the set
        {"F 10 s\n", "Error for F 10 in control"},                    // letters are capitals
        {"F 61\n", "Error for F 61 in control"},                      // the count: no value at the end of the file
        {"F 53 1 2 3 x\n", "Error in control, line 1: 'x' stands where F 53 expects a number\nError for F 53 in control\n"},  // text where a number stands
        {"F 106 1e-11\n", "Error for F 106 in control"},              // a bound on the absolute value
        {"F 106 -100001\n", "Error for F 106 in control"},
        {"F 51 -2.5\n", "Error for F 51 in control"},
        {"F 389 0\n", "Error for F 389 in control"},                  // not 0
        {"F 532 1 0.5 1.0\n", "Error for F 532 in control\n"},        // not 1
        {"F 532 2 0.5 0.2\n", "Error for F 532 in control\n"},        // value 2 above value 3
        {"F 449 3 2\n", "Error for F 449 in control\n"},              // value 2 below value 1 when value 1 > 0
        {"F 449 -11 0\n", "Error for F 449 in control\n"},
        {"F 52 1 1.5 0.6\n", "Error for F 52 in control"},            // |value 2| + |value 3| above 2
        {"F 358 3 2 0 0 0 0\n", "Error for F 358 in control\n"},      // value 2 below value 1
        {"F 381 2 1\n", "Error for F 381 in control\n"},
        {"F 350 1 2 0 0\n", "Error for F 350 in control\n"},          // value 2 above value 1
        {"F 270 1 100 1\n", "Error for F 270 in control"},
        {"F 64 501\n", "Error for F 64 in control"},
        {"F 36 201\n", "Error for F 36 in control"},
        {"F 375 -1\n", "Error for F 375 in control"},
        {"F 41 10001\n", "Error for F 41 in control"},
        {"F 30 1 2 7 1 1 1\n", "Error for F 30 in control"},         // each value checked right after its read
        // Text where a number stands is refused, naming the line.
        {"F 17 x\n", "Error in control, line 1: 'x' stands where F 17 expects a number\nError for F 17 in control\n"},
    };
    // The checks in expectFailure are not fatal, so one bad row does not keep the later ones from
    // running, and the control text printed with a failure tells which row it was.
    for (const Failure& c : cases) expectFailure(c);
}

// F 15 takes 19 here: its bound of 20 passes the reader and is refused
// after it as no wall law (ControlChecks).
TEST(FChecks, ValuesAtTheirBoundsPass) {
    CaseDir dir;
    // All data sets stand on one line, so the reader must find the next F after the values of the
    // one before. F 10 and F 449 are given twice to try two accepted forms of each; the later one
    // replaces the earlier. F 532 has values 2 and 3 equal, which passes because only a value 2
    // above value 3 is refused.
    dir.write("control",
              "F 8 1 F 15 19 F 265 0.999 F 12 5 F 10 S F 10 M F 449 -10 0 F 449 0 -10 F 106 -100000 "
              "F 532 0 0.5 0.5 F 52 1 1.5 -0.5 F 247 5e10 0.5 F 270 0 0.01 70\n");
    // Called in the test process itself, not in a child, because the checks below read the globals
    // it sets. A refusal here would end the whole test program and not just this test.
    kread();
    EXPECT_EQ(F8, 1);
    EXPECT_EQ(F15, 19);
    // Exact equality holds because 0.999 in the control text and 0.999 in the code round to the
    // same double. Storing the value as a float would break this.
    EXPECT_EQ(F265, 0.999);
    EXPECT_EQ(F12, 5);
    // M comes from the second F 10 on the line; S was accepted first and then replaced.
    EXPECT_EQ(F10, 'M');
    // From the second F 449, with values 0 and -10. Value 2 is below value 1 there, which is
    // refused only when value 1 is above 0, as in the refused pair 3 and 2.
    EXPECT_EQ(F449_2, -10);
    EXPECT_EQ(F106, -100000);
    EXPECT_EQ(F52_3, -0.5);
    EXPECT_EQ(F247_2, 0.5);
    EXPECT_EQ(F56_2, 70) << "F 270 value 3 is F 56 value 2";
}

// The data sets with messages of their own, and the exit codes other than 1.
TEST(FChecks, OwnMessagesAndExitCodes) {
    // Rows without a third item expect exit code 1. Where a data set has several messages, the
    // rows separate the causes: F 269 with no number, with one number and with a negative second
    // number gives three cases. The F 337 rows that test its own numbers put F 308 2 first,
    // because without it the run ends with the MPI message. 1e308 still fits in a double, so it is
    // the river limit that refuses it and not an overflow.
    const Failure cases[] = {
        {"F 7 N Sediment\n",
         "Error for F 7 data set in control file\nUse 10 spaces after the letters on the F 7 data set\n", -1},
        {"F 337 1 2 3.0\n",
         "Error in control file. The F 337 data set can only be used\nwhen preceded by an F 308 (MPI) data set\n\n", -1},
        {"F 308 2 F 337 1 2\n", "Error for F 337 in control: have not read three numbers\n"},
        {"F 308 2 F 337 1 10 3.0\n", "Error for F 337 in control: 2nd integer not between 1 and 9\n"},
        {"F 308 2 F 337 99 1 3.0\n", "Error for F 337 in control: 1st integer not between 0 and 98\n"},
        {"F 65 60000 90000\n", "Error for F 65 in control: Have only read 2 numbers."},
        {"F 65 60000 5 60000 2 2\n", "Error for F 65 in control: too low numbers"},
        {"F 65 0 90000\n", "Error for F 65 in control: too low numbers"},  // bounds before the count
        {"F 33 1e-21 1\n", "Error for F 33 in control"},
        {"F 33 -1\n", "Error for F 33 in control"},
        {"F 33 0.5\n", "Two numbers are required on F 33 data set\n"},
        {"F 159 1 0 -1 1 0\n", "Error for F 159 in control\nDefault F 159: 1 0 0 1 0\n"},
        {"F 368 2 0.1\n", "Error for F 368 in control: have not read 6 numbers\n"},
        {"F 374 x\n", "Error in control, line 1: 'x' stands where F 374 expects a number\nError for F 374 in control\n"},
        {"F 376 1\n", "Error for F 376 in control: Have not read two numbers"},
        {"F 131 21 0.5\n", "Error for F 131 in control - index\n"},
        {"F 131 3 -0.5\n", "Error for F 131 in control - negative cohesion\n"},
        {"F 237 10 1.0\n", "Error for F 237 in control\n"},
        {"F 237 3 0.0\n", "Error for F 237, group 3: discharge is too low\n"},
        {"F 237 1 1e308\n", "Error for F 237, group 1: a discharge of 1e+308 m3/s is beyond any river (at most 1e+07 m3/s)\n"},
        {"F 237 2 40.0 F 237 1 2e7\n",
         "Error for F 237, group 1: a discharge of 2e+07 m3/s is beyond any river (at most 1e+07 m3/s)\n"},
        {"F 263 2 -1\n", "Error for F 263 in control\n"},
        {"F 317 99 1\n", "Error for F 317 in control\n"},
        {"F 318 5 0\n", "Error for F 318 in control\n"},
        {"F 330 0\n", "Error for F 330 in control - first integer\n"},
        {"F 330 2 1.0 5.0 1.0 2e8\n", "Error for F 330 in control, 1 parameter\n"},
        {"F 507 1 2 3 4 5 6 7 8 9\n", "Error for F 507 in control, j=10\n"},
        {"F 47 -1\n", "Error for F 47 in control"},
        {"F 113 9\n", "Error for F 113 in control"},  // no face-flux form above 8
        {"F 113 31\n", "Error for F 113 in control"},
        {"F 139 -1\n", "Error for F 139 in control, 1st. parameter\n"},
        {"F 139 1 -1\n", "Error for F 139 in control, 2nd. parameter\n"},
        {"F 174 x\n", "Error in control, line 1: 'x' stands where F 174 expects a number\nError for F 174 in control\n"},
        {"F 174 7 5 1.5\n", "Error for F 174 x 5 in control\n"},
        {"F 200 2 1.0 1.0 1.0\n", "Error for F 200 in control"},
        {"F 200 0 1.0 1.0\n", "Error for F 200 in control"},
        {"F 218 x\n", "Error in control, line 1: 'x' stands where F 218 expects a number\nError for F 218 in control\n"},
        {"F 273 2 -1\n", "Error for 2nd parameter on F 273 data set in control file\n"},
        {"F 287 6 3 2\n", "Error for F 287 6 in control\n"},
        {"F 371 9 0\n", "Error for F 371 in control: have not read 3 integers\n"},
        {"F 371 9 0 0 20\n", "Error for F 371 in control: Error for fourth parameter: FroudeSplit = 20.000000\n\n"},
        {"F 416 3 -1\n", "Error for F 416 3 in control\n"},
        {"F 82 -1 1 -1\n", "Error for F 82 in control, have read 3 of 5 floating point numbers,"},
        {"F 82 1 1 -1 1 1\n", "Error for F 82 in control, have read 5 of 5 floating point numbers,"},
        {"F 132 -1\n", "Error for F 132 in control - negative value\n"},
        {"F 205 1 -1\n",
         "Error for F 205 in control\nTwo values are needed, an integer and a number above 0.0\n"},
        {"F 238 1\n", "Error for F 238 in control\nYou have to give in two numbers: an integer and a float\n\n"},
        {"F 238 -1 0\n", "Error for F 238 in control\n"},
        {"F 242\n", "Error for F 242 in control\nHave not read any integer\n"},
        {"F 242 0\n", "Error for F 242 in control\nInvalid number on data set: 0\n"},
        {"F 246 1 2 3\n", "Error for F 246 in control, not correct number of parameters\n"},
        {"F 256\n", "Error for F 256 in control\nHave not read any floating point number\n"},
        {"F 256 -1\n", "Error for F 256 in control\n"},
        {"F 269 5\n", "Error for F 269 in control\nThe data set needs two integers. Default F 269 1 1\n"},
        {"F 269\n", "Error for F 269 in control\n"},
        {"F 269 1 -1\n", "Error for F 269 in control\n"},
        {"F 289 1 2 3\n",
         "Error for F 289 in control\nThere should be four integers on the data set. Now there is 3\n"},
        {"F 289 1 2 3 -4\n", "Error for F 289 in control\n"},
        {"F 369\n", "Error for F 369 in control: have not read 1 number\n"},
        {"F 377\n", "Error for F 377 in control: Have not read one number"},
        {"F 379 1 2\n", "Error for F 379 in control: Have not read three numbers"},
        {"F 384 1\n", "Error for F 384 in control: Have not read two numbers"},
        {"F 386 1\n", "Error for F 386 in control: Have not read two integers: Flag + MaxNo"},
        {"F 433 1 2000\n", "Error for F 433 in control. Are two numbers given?\n"},
        {"F 495 -1 0\n", "Error for F 495 in control\n"},
        {"F 495 1 0.5\n", "F 495 data set is discontinued from 14. nov. 2023 as it will break the ponds algorithm\n\n"},
        {"F 514 0 0 0\n", "Error for F 514 in control: Default: F 514 0 0.0 1.0\n"},
        {"F 515\n", "Error for F 515 in control\n"},
        {"F 524 1\n", "Error for F 524 in control\n"},
        {"F 293 -1\n", "Error for F 293 in control\n"},
    };
    for (const Failure& c : cases) expectFailure(c);
}

// Every pair of data sets the reader checks together gives the same answer
// whichever of the two lines comes first: the checks run once the whole file
// is read. `context` holds further lines the pair needs (F 255 5 goes with
// F 37 3); `log` is the end of "zidido" for a refused pair, null for one that
// is accepted.
TEST(FChecks, EveryPairCheckedTogetherIsJudgedTheSameInEitherOrder) {
    // A row is judged in one of three ways: log set means refused, warning set means accepted with
    // a text, and both null means accepted without an error text.
    struct Pair {
        const char* first;
        const char* second;
        // Written before the pair in both orders, so only the two lines under test change places.
        // Use an empty string when there is nothing to add, never null, since the loop reads its
        // first character.
        const char* context;
        // The run ends for each row that has this, whatever the text calls itself: F 292 with F
        // 168 and F 102 starts with "Warning" and still exits with 1.
        const char* log;
        // Used for refused pairs. Rows with a warning write 0 here only to reach the next member
        // by position; an accepted run is always expected to end with 0.
        int exitCode = 1;
        // Such a text may start with "Error", as for F 412 0 with F 56 204, although the run goes
        // on.
        const char* warning = nullptr;  // an accepted pair that is warned about
    } pairs[] = {
        {"F 56 204 1.0", "F 37 3", "F 255 5", nullptr},
        {"F 56 206 1.0", "F 37 2", "", "Error for F 56/F 37 data sets: F 56 206 should only be used with F 37 3\n\n"},
        {"F 110 1 0.5", "F 60 1 0", "", nullptr},
        {"F 110 1 0.5", "F 60 0 0", "", "Error for F 110 in control"},
        {"F 130 2 50 2 40", "G 1 50 40 5 1", "", nullptr},
        {"F 130 2 51 2 40", "G 1 50 40 5 1", "", "Error for F 130 in control"},
        {"F 134 10", "F 37 3", "F 255 5", nullptr},
        {"F 134 10", "F 37 2", "", "Error for F 134 in control\n"},
        {"F 305 1", "F 15 0", "", nullptr},
        {"F 305 1", "F 15 3", "", "Error for F 305 in control\n"},
        {"F 305 1", "F 120 0", "", "Error for F 305 in control\n"},  // F 120 sets F 15
        {"F 343 3", "F 168 1", "", nullptr},
        {"F 343 3", "F 168 0", "", "Error for F 343 in control\nThis data set must only be used with the F 168 data set\n\n"},
        {"F 370 1 2 3 38 1", "G 1 50 40 5 1", "", nullptr},
        {"F 370 1 2 3 39 1", "G 1 50 40 5 1", "", "Error for F 370 in control\n"},
        {"F 428 0.5", "F 36 7", "", nullptr},
        {"F 428 0.5", "F 36 2", "", "Error for F 428 in control\n"},
        {"F 451 1 0.5", "F 37 3", "F 412 1\nF 255 5", nullptr},
        {"F 451 1 0.5", "F 412 0", "F 37 3\nF 255 5",
         "Error for combination of F 451 and F 412 in control file.\nThe smoothing will affect more than one layer.\n"},
        {"F 451 1 0.5", "F 37 2", "F 412 1",
         "The F 451 data set is only used in combination with the F 37 3 data set\n"
         "An alternative is the F 144 data set\n\n"},
        {"F 453 1", "F 37 3", "F 255 5", nullptr},
        {"F 453 1", "F 37 2", "", "Error for F 453 in control: The option can only be used with F 37 3\n"},
        {"F 552 1", "F 370 1 6 8 4 5", "", nullptr},
        {"F 292 1 0.5", "F 168 1", "F 102 1",
         "Warning for F 292 and F 168 and F 102 in control file: together they can make the run unstable;\n"
         "to combine them anyway, give F 292 5 instead of 1\n\n"},
        {"F 292 1 0.5", "F 102 1", "F 168 0", nullptr},
        {"F 337 1 2 3.0", "F 308 1", "", nullptr},
        {"F 337 1 2 3.0", "F 308 0", "",
         "Error in control file. The F 337 data set can only be used\nwhen preceded by an F 308 (MPI) data set\n\n", -1},
        {"G 4 20 20 3", "G 1 30 30 5 1", "", nullptr},
        {"G 4 40 20 3", "G 1 30 30 5 1", "", "Input error for G 4 in control"},
        {"G 24 1 N 1 0", "F 37 3", "F 255 5", nullptr},
        {"G 24 1 N 1 0", "F 37 2", "",
         "Error in G 24 data set. The N variable can not be used when the F 37 data set is not 3\n"},
        {"G 27 1 5 9", "F 308 3", "", nullptr},
        {"G 27 1 5", "F 308 3", "",
         "Error for G 27 data set: only 2 integers are present.Required number of integers are 3\n\n", -1},
        {"G 27 1 5 9", "F 308 0", "",
         "Error for G 27 data set in control file. The F 308 data set\n"
         "must be present in the control file and have an integer above 1\n\n", -1},
        {"G 24 1 j 1 0", "F 385 1 0.5", "", nullptr},
        {"G 24 1 j 1 0", "F 385 0 0", "",
         "Error in G 24 data set. The j variable can only be used when the F 385 data set is above zero\n"},
        {"G 24 1 M 1 0", "F 404 1 0.1", "", nullptr},
        {"G 24 1 M 1 0", "F 404 0 0.1", "", "Error for G 24 data set. The M variable is only used with slides\n\n"},
        {"G 24 1 U 9 0", "G 1 50 40 12 1", "", nullptr},
        {"G 24 1 U 9 0", "G 1 50 40 5 1", "", "Error in G 24 data set, variable no. 1\n"},
        // Pairs that are accepted with a warning.
        {"F 412 0", "F 56 204 1.0", "F 37 3\nF 255 5", nullptr, 0,
         "Error for combination of F 56 204 and F 412 in control file\nThe slide will affect more than one layer.\n"},
        {"F 114 4", "F 37 3", "F 255 5", nullptr, 0,
         "Warning: F 114 4 is based on a special algorithm for slides, and may give instabilities\n\n"},
        {"F 260 1", "F 37 1", "", nullptr, 0,
         "Error in control file. The F 260 data set will only work\nwhen the F 37 data set is set to 2 or 3\n\n"},
        {"F 261 16 0.5", "F 206 2", "", nullptr, 0,
         "Warning: The combination of F 206 and F 261 data sets in the control file will\ngive incorrect residuals\n"},
        {"F 261 16 0.5", "F 206 0", "", nullptr},
    };
    for (const Pair& p : pairs) {
        // The line end is added only to a context that has text. Without it "F 255 5" and "F 37 3"
        // would run together as "F 255 5F 37 3".
        const std::string context = std::string(p.context) + (*p.context ? "\n" : "");
        // Builds both orders of the pair. For "F 134 10" and "F 37 2" these are "F 134 10\nF 37
        // 2\n" and "F 37 2\nF 134 10\n", and both must give the same result.
        for (const std::string& control : {context + p.first + "\n" + p.second + "\n",
                                           context + p.second + "\n" + p.first + "\n"}) {
            // A new directory for each order, so that the log of the first order cannot satisfy
            // the check of the second.
            CaseDir dir;
            dir.write("control", control);
            if (p.log) {
                EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(p.exitCode)), "") << control;
                const std::string log = logBody(dir);
                const std::string expected = p.log;
                // Compares only the end of the log, because other text may stand before the
                // message that ends the run. The size test must come first: with a log shorter
                // than the expected text the unsigned subtraction would wrap round and compare
                // would throw.
                EXPECT_TRUE(log.size() >= expected.size() && log.compare(log.size() - expected.size(), expected.size(), expected) == 0)
                    << control << "zidido:\n" << log;
            } else if (p.warning) {
                // Here kread() has to return. The child then leaves with 0, so an exit inside
                // kread() with another code fails the row. Running it in a child also keeps the
                // globals set by one row out of the next. _Exit skips exit handlers and static
                // destructors, so the log must already be written out when kread() returns.
                EXPECT_EXIT({ kread(); std::_Exit(0); }, testing::ExitedWithCode(0), "") << control;
                // The warning is searched for anywhere in the log, as the run goes on after it and
                // may write more.
                EXPECT_NE(logBody(dir).find(p.warning), std::string::npos) << control << logBody(dir);
            } else {
                EXPECT_EXIT({ kread(); std::_Exit(0); }, testing::ExitedWithCode(0), "") << control;
                // Leaving out the first letter matches both "Error" and "error".
                EXPECT_EQ(logBody(dir).find("rror"), std::string::npos) << control << logBody(dir);
            }
        }
    }
}

// F 292 1 appears together with F 168 1 while F 102 is 0, and the file ends with F 292 5. Since
// the checks see the values left after the last line, neither F 292 line ends the run.
TEST(FChecks, F292EndsOnlyWithBothOtherDataSets) {
    CaseDir dir;
    dir.write("control", "F 168 1\nF 292 1 0.5\nF 102 0\nF 292 5 0.5\n");
    kread();
    // Getting here already shows that the file was accepted; the 5 shows that the second F 292
    // replaced the first.
    EXPECT_EQ(F292, 5);
}

// F 37 is 3, which leaves F 412 0 as the reason for the refusal. Unlike the table of pairs, which
// looks at the end of the log, this compares all of it, so the message must be the only text
// written.
TEST(FChecks, F451NeedsF412AndSedimentMode) {
    expectFailure({"F 37 3\nF 412 0\nF 451 1 0.5\n",
                   "Error for combination of F 451 and F 412 in control file.\n"
                   "The smoothing will affect more than one layer.\n"});
}

// No G 1 stands in these files, so the default grid of 300 by 300 sets the upper bound of value 4:
// G1_2 - 1 is 299, and 299 itself is refused. Each row breaks one rule and keeps the other values
// acceptable, so that the message can be tied to that rule.
TEST(FChecks, F370Messages) {
    expectFailure({"F 370 1 2 3 4\n", "Error for F 370 in control: have not read 5 integers\n"});
    expectFailure({"F 370 1 5 4 4 1\n", "Error for F 370 in control\n"});    // value 3 below value 2
    expectFailure({"F 370 1 2 3 299 1\n", "Error for F 370 in control\n"});  // value 4 not below G1_2 - 1
    expectFailure({"F 370 1 2 3 4 0\n", "Error for F 370 in control\n"});
    // A value 4 of 1 has a message of its own, with "F370" written without a space, so this row
    // cannot share the text of the others.
    expectFailure({"F 370 1 2 3 1 1\n", "Error for F370, 4th parameter must be larger than 1\n"});
    // The crest window of value 5 lines would reach before grid line 1.
    expectFailure({"F 370 1 3 9 4 3\n", "Error for F 370 in control\n"});
    // Value 2 less value 5 must not fall below 1. Here it is 0 - 1 = -1, and in the row above 3 -
    // 3 = 0, while the accepted sets elsewhere give 2 - 1 = 1 and 6 - 5 = 1.
    expectFailure({"F 370 1 0 9 4 1\n", "Error for F 370 in control\n"});
}

// The grid sizes of G 1 bound F 130 and F 370 with the values they hold when
// the file has been read.
TEST(FChecks, GridSizeChecksUseTheSizesKnownAtThatPoint) {
    CaseDir dir;
    // This test does not go through kread(), and other tests may have left their values in the
    // same globals, so the defaults are set by hand before the first data set is read.
    setFDefaults();
    // Reads a single data set from a string. The text begins after the letter F, with the space
    // and the number, because that is where readFDataSet takes over.
    auto readF = [](const char* text) {
        // Opened for reading only, so the const_cast never leads to a write into the literal.
        // strlen leaves out the closing zero byte, and the stream ends right after the last
        // character of the text.
        std::FILE* in = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
        readFDataSet(in);
        std::fclose(in);
        runCrossChecks();  // as at the end of the file
    };
    readF(" 130 2 300 2 300\n");  // the default grid is 300 by 300
    EXPECT_EQ(F130_4, 300);
    // Stands in for a G 1 data set with 50 and 40. F 130 still holds 300 at this point, which
    // would not fit the smaller grid; no check runs until the next readF has replaced it.
    G1 = 50;
    G1_2 = 40;
    // Values equal to the grid sizes are accepted: 50 of 50 and 40 of 40.
    readF(" 130 2 50 2 40\n");
    EXPECT_EQ(F130_2, 50);
    // One above the size in the first direction, and 41 against 40 in the next check. Each runs in
    // a child, so F 130 keeps its accepted values in this process and the later cross checks do
    // not trip over it.
    EXPECT_EXIT(readF(" 130 2 51 2 40\n"), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(readF(" 130 2 50 2 41\n"), testing::ExitedWithCode(1), "");
    // The sizes fit here; it is the first value that is refused, as 1 is too low where 2 passes.
    EXPECT_EXIT(readF(" 130 1 50 2 40\n"), testing::ExitedWithCode(1), "");
    // The bound on value 4 follows the new grid: it must be below 40 - 1 = 39, so 38 is the
    // highest that passes and 39 is refused below.
    readF(" 370 1 2 3 38 1\n");
    EXPECT_EQ(F370_4, 38);
    EXPECT_EXIT(readF(" 370 1 2 3 39 1\n"), testing::ExitedWithCode(1), "");
    const std::string log = dir.read("zidido");
    // 27 is the length of the expected text with its line end, and has to change along with it.
    // Only the tail is compared because the F 130 refusals before it may have left their messages
    // in the same log.
    EXPECT_EQ(log.substr(log.size() - 27), "Error for F 370 in control\n");
}

}  // namespace
