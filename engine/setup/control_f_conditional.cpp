// The F data sets whose reading goes beyond one read and one message: further
// values that an earlier value asks for, checks against other data sets (run
// once the whole file is read, so the order of the lines does not matter),
// warnings, messages of their own, and the residual-history file of F 293.
#include <cstdio>
#include <iterator>

#include "engine/setup/checked_file.h"
#include "engine/setup/control_f_rows.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"

namespace {

// Each helper here takes a row by value, sets its own fields and hands the row back, so calls nest
// outward from fRow. The hook is a plain function pointer without arguments: a lambda passed here
// cannot capture, and it works on the global parameters that the read has filled.
DataSetRow with(DataSetRow row, void (*after)()) {
    row.after = after;
    return row;
}

// The texts given here are string literals, which live as long as the program, so they outlast the
// table of rows whether the row keeps the pointer or a copy.
DataSetRow withMessage(DataSetRow row, const char* message) {
    row.message = message;
    return row;
}

// Separates the text for a value out of bounds from the text for too few values. It sets both
// fields, so wrapping it around withMessage replaces that message, with null if null is passed; F
// 242 passes null and pairs the count text with a report for the bounds.
DataSetRow withCountMessage(DataSetRow row, const char* message, const char* countMessage) {
    row.message = message;
    row.countMessage = countMessage;
    return row;
}

// The row's checks look at other data sets: they run once the whole file is
// read, whatever the order of the lines.
DataSetRow crossChecked(DataSetRow row) {
    // Without the flag a row is checked against whatever the other parameters hold so far. An F
    // 110 line placed ahead of the F 60 line would be tested while F60 still had its default.
    row.crossChecked = true;
    return row;
}

// For failures whose text depends on the values read or on how many there were. The report gets
// the number of values converted, and is used both for a short line and for a value out of bounds,
// so a report that needs different texts has to tell the two apart itself.
DataSetRow withReport(DataSetRow row, void (*report)(int converted)) {
    row.report = report;
    return row;
}

// A read that follows the row's read, when `when` is null or holds.
DataSetRow then(DataSetRow row, const DataSetRow& next, bool (*when)() = nullptr) {
    // Only the address is kept, so the next row must outlive this one. That is why the further
    // reads below are function-local statics and not temporaries; it also keeps the link valid
    // when the vector of rows grows or its rows are copied.
    row.next = &next;
    // The condition looks at globals such as F200 that the row's own read has just filled, so it
    // has to be evaluated after that read and not when the table is built.
    row.nextWhen = when;
    return row;
}

// A read that may find no value: nothing is checked, and when `resetFirst`
// a missing value reads as the parameter's default.
DataSetRow optionalRead(DataSetRow row, bool resetFirst) {
    row.optional = true;
    // With false a missing value leaves the parameter as it was, so F47_2 keeps 1e10 if nothing
    // else has set it. With true an earlier value is not carried over, which matters when a later
    // condition tests the parameter, as for F174_3.
    row.startFromDefault = resetFirst;
    return row;
}

// The further reads, referred to by the rows that make them.
const DataSetRow& f47Second() {
    // Further rows repeat the number of their first row but are reached only through its next
    // pointer. They never enter the table by number, where they would replace the first row.
    static const DataSetRow r = optionalRead(fRow(47, "%lf", NoCountCheck, {PDBL(F47_2, 1e10)}, {}), false);
    return r;
}
const DataSetRow& f139Second() {
    // Follows F 139 without a condition and demands one value, so the data set needs two numbers
    // in all. Its own message tells the user which of the two failed.
    static const DataSetRow r = withMessage(fRow(139, "%lf", 1, {PDBL(F139_3, 1)}, {atLeast(0)}),
                                            "Error for F 139 in control, 2nd. parameter\n");
    return r;
}
const DataSetRow& f174Third() {
    // Read only when F174_3 is 5. The default 0.1 is set in any case, because the listing of
    // parameters follows the next pointers without testing their conditions.
    static const DataSetRow r = withMessage(fRow(174, "%lf", 1, {PDBL(F174_5, 0.1)}, {range(0, 1)}),
                                            "Error for F 174 x 5 in control\n");
    return r;
}
const DataSetRow& f174Second() {
    // The middle link of a chain of three. The line "F 174 1 5 0.3" gives F174 = 1 and F174_3 = 5,
    // so the third read stores 0.3 in F174_5. With "F 174 1" the value falls back to 0 and the
    // chain ends there.
    static const DataSetRow r = then(optionalRead(fRow(174, "%d", NoCountCheck, {PINT(F174_3, 0)}, {}), true),
                                     f174Third(), [] { return F174_3 == 5; });
    return r;
}
const DataSetRow& f200Second() {
    // Asked for only when F200 is 2. The line then holds five values, an integer and four numbers;
    // with another F200 the first three are enough.
    static const DataSetRow r =
        fRow(200, " %lf %lf", 2, {PDBL(F200_4, 0.001), PDBL(F200_5, 0.001)}, {atLeast(0), atLeast(0)}, NoLineEnd);
    return r;
}
const DataSetRow& f218Second() {
    // The optional number goes to cellno and not to a variable named after the data set. It starts
    // from 0, so a line with only the first integer does not keep an earlier cell number.
    static const DataSetRow r = optionalRead(fRow(218, "%d", NoCountCheck, {PINT(cellno, 0)}, {}), true);
    return r;
}
const DataSetRow& f273Second() {
    // Read only when F273 is 2, and then required: the count of 1 makes a missing value an error,
    // unlike the optional reads above.
    static const DataSetRow r = withMessage(fRow(273, "%lf", 1, {PDBL(F273_3, 1)}, {atLeast(0)}),
                                            "Error for 2nd parameter on F 273 data set in control file\n");
    return r;
}
const DataSetRow& f287Second() {
    // The first value is bounded by the second one of the same read, so both must be stored before
    // the rule runs. With the defaults 0.5 lies between 0 and 2 and passes; "3 2" is refused
    // because 3 is above 2.
    static const DataSetRow r = withMessage(
        fRow(287, "%lf %lf", 2, {PDBL(F287_3, 0.5), PDBL(F287_4, 2)}, {rule([](double v) { return v >= 0 && v <= F287_4; })}),
        "Error for F 287 6 in control\n");
    return r;
}
const DataSetRow& f371Second() {
    // Asked for only when F371 is 8 to 11. It is the fourth value on the line, after three
    // integers, and the report prints FroudeSplit itself so that the user can compare it with the
    // accepted range 0.01 to 10.
    static const DataSetRow r =
        withReport(fRow(371, "%lf", 1, {PDBL(FroudeSplit, 1)}, {range(0.01, 10)}), [](int) {
            zlog("Error for F 371 in control: Error for fourth parameter: FroudeSplit = %lf\n\n", FroudeSplit);
        });
    return r;
}
const DataSetRow& f416Second() {
    // Needed only when F416 is 3. The first row does not check its count but this one does, so
    // choosing 3 without a number after it is an error.
    static const DataSetRow r =
        withMessage(fRow(416, "%lf", 1, {PDBL(F416_3, 100)}, {atLeast(0)}), "Error for F 416 3 in control\n");
    return r;
}

// Depends on FlagTSC, which the messages tie to F 37, so the row must stay cross-checked: an F 37
// line may come after F 56. Values of F56 below 202 pass with any FlagTSC.
void checkF56WithSediment() {
    if (F56 >= 202 && F56 <= 205 && FlagTSC != 3)
        fatalError(1, "Error for F 56/F 37 data sets: F 56 204/205 should only be used with F 37 3\n\n");
    // 206 moves the per-size pending changes, which only the multi-layer bed
    // keeps.
    if (F56 == 206 && FlagTSC != 3)
        fatalError(1, "Error for F 56/F 37 data sets: F 56 206 should only be used with F 37 3\n\n");
}

// Only the value 1 is refused, which leaves 5 as the way to ask for the combination on purpose.
// With F168 and F102 both above 0, F 292 1 ends in the error and F 292 5 passes; if either of them
// is 0, 1 is accepted too.
void checkF292Combination() {
    if (F292 == 1 && F168 > 0 && F102 > 0)
        fatalError(1,
                   "Warning for F 292 and F 168 and F 102 in control file: together they can make the run unstable;\n"
                   "to combine them anyway, give F 292 5 instead of 1\n\n");
}

// Values 0 to 2 need no F 168. From 3 on, a zero F168 is refused, wherever the F 168 line stands
// in the file.
void checkF343WithF168() {
    if (F343 > 2 && F168 == 0)
        fatalError(1, "Error for F 343 in control\nThis data set must only be used with the F 168 data set\n\n");
}

void checkF370Fourth() {
    if (F370_4 <= 1) fatalError(1, "Error for F370, 4th parameter must be larger than 1\n");
    // The crest window reaches value 5 grid lines before the stretch; the
    // last line it may read is line 1. Its end beyond block 1 is refused
    // when the dune routines first see the grid.
    if (F370_2 - F370_5 < 1) fatalError(1, "Error for F 370 in control\n");
}

// Only logs, so the run goes on. F412 defaults to 1, so the warning takes an explicit F 412 0.
void warnF412Layers() {
    // The condition is on F 56, so the warning names F 56.
    if (F412 == 0 && F56 == 204)
        zlog("Error for combination of F 56 204 and F 412 in control file\n"
             "The slide will affect more than one layer.\n");
}

// Two separate conditions: F412 must not be 0 and FlagTSC must be 3. Leaving F 412 out satisfies
// the first, since its default is 1.
void checkF451Combination() {
    if (F412 == 0)
        fatalError(1,
                   "Error for combination of F 451 and F 412 in control file.\n"
                   "The smoothing will affect more than one layer.\n");
    if (FlagTSC != 3)
        fatalError(1,
                   "The F 451 data set is only used in combination with the F 37 3 data set\n"
                   "An alternative is the F 144 data set\n\n");
}

// F 453 0 is accepted with any FlagTSC, so a file may state the default explicitly without using F
// 37 3.
void checkF453WithSediment() {
    if (F453 != 0 && FlagTSC != 3)
        fatalError(1, "Error for F 453 in control: The option can only be used with F 37 3\n");
}

// A zero F370_5 stands for "F 370 was not given": its default is 0, and the F 370 row accepts only
// values above 0 there. Changing that default or that bound would break this test.
void checkF552WithF370() {
    if (F552 > 0 && F370_5 == 0)
        fatalError(1, "Error for F 552 / F 370 in control. F 370 must always be used with F 552\n\n");
}

// Concerns only the value 4 together with a FlagTSC above 0. It is advice in the log and changes
// no parameter.
void warnF114Slides() {
    if (F114 == 4 && FlagTSC > 0)
        zlog("Warning: F 114 4 is based on a special algorithm for slides, and may give instabilities\n\n");
}

// F 235 24 (the relaxed eddy viscosity) is formed in the threads' chunks
// like every other cell value, with the same bits for a given F 206: the
// warning would send a user off the threads for nothing.
void warnF235Threads() {
    // The test looks at F235 alone and the text merely mentions F 206, so the row needs no
    // cross-check and can warn as soon as it is read. A new option that works with the threads has
    // to be added to this list.
    if (F235 != 1 && F235 != 5 && F235 != 10 && F235 != 21 && F235 != 24)
        zlog("Warning: The F 235 %d data set will only work when\n"
             "not used in combination with the F 206 data set\n\n",
             F235);
}

// Warns when F260 is set while FlagTSC is 0 or 1. The value of F260 is kept and the reading
// continues.
void warnF260Sediment() {
    if (F260 != 0 && FlagTSC <= 1)
        zlog("Error in control file. The F 260 data set will only work\n"
             "when the F 37 data set is set to 2 or 3\n\n");
}

// Needs both data sets, so it waits for the end of the file: F206 may still be at its default when
// the F 261 line is read. Only options 16 and 18 are concerned.
void warnF261Residuals() {
    if (F206 > 0 && (F261 == 16 || F261 == 18))
        zlog("Warning: The combination of F 206 and F 261 data sets in the control file will\n"
             "give incorrect residuals\n");
}

// F 293: a fresh residual-history file with its header line; the water-flow
// code appends to it.
void startResidualHistory() {
    // One that cannot be written is reported and counted as lost output.
    CheckedAppend f("reshist", "w");
    // The header is skipped when the file could not be opened, since fputs must not be given a
    // null stream.
    if (f) std::fputs("Iteration, Residuals: Ux, Uy, Uz, Continuity, k, epsilon\n", f.get());
}

}  // namespace

// Appends its group to the rows that fTable collects. The caller takes pointers into the vector
// only after all groups are in, because an insert may move the rows. Two first rows with the same
// number must be avoided: the later one would win in the lookup by number.
void addConditionalFRows(std::vector<DataSetRow>& rows) {
    // Rules are lambdas that may read other globals, so a row using another data set's value is
    // cross-checked. F 134 accepts 2 with any FlagTSC, but 3 to 5000 only when FlagTSC is 3. F 130
    // wants its first value above 1 and not above its second, which may not exceed G1: with G1 =
    // 10, the pair 3 8 passes and 3 11 fails. F 261 refuses a factor of 1 or more for options 11
    // to 15, where 1 - factor would be zero or negative.
    const DataSetRow table[] = {
        // Further values that are read when present or when an earlier value asks for them.
        then(fRow(47, "%lf", NoCountCheck, {PDBL(F47, 0.05)}, {atLeast(0)}, NoLineEnd), f47Second()),
        then(withMessage(fRow(139, "%lf", 1, {PDBL(F139, 1)}, {atLeast(0)}), "Error for F 139 in control, 1st. parameter\n"),
             f139Second()),
        then(fRow(174, "%d", 1, {PINT(F174, 0)}, {}), f174Second()),
        then(fRow(200, " %d %lf %lf", 3, {PINT(F200, 0), PDBL(F200_2, 0.0001), PDBL(F200_3, 0.0001)},
                  {greater(0), atLeast(0), atLeast(0)}, NoLineEnd),
             f200Second(), [] { return F200 == 2; }),
        then(fRow(218, "%d", 1, {PINT(F218, -10)}, {}, NoLineEnd), f218Second()),
        then(fRow(273, "%d", 1, {PINT(F273, 0)}, {atLeast(0)}), f273Second(), [] { return F273 == 2; }),
        then(fRow(287, "%d", 1, {PINT(F287, 0)}, {atLeast(0)}), f287Second(), [] { return F287 == 6; }),
        then(withMessage(fRow(371, "%d %d %d", 3, {PINT(F371, 0), PINT(F371_2, 0), PINT(F371_3, 0)}, {}),
                         "Error for F 371 in control: have not read 3 integers\n"),
             f371Second(), [] { return F371 >= 8 && F371 <= 11; }),
        then(fRow(416, "%d", NoCountCheck, {PINT(F416, 0)}, {atLeast(0)}), f416Second(), [] { return F416 == 3; }),

        // Checks against other data sets.
        crossChecked(with(fRow(56, "%d %lf", 2, {PINT(F56, 0), PDBL(F56_2, 1)}, {atLeast(0), range(0.01, 50)}, NoLineEnd),
             checkF56WithSediment)),
        crossChecked(fRow(110, "%lf %lf", 2, {PDBL(F110, 2), PDBL(F110_2, 0.01)},
             {rule([](double v) { return v >= 0 && F60 == 1; }), range(0, 1)}, NoLineEnd)),
        crossChecked(fRow(130, "%d %d %d %d", 4, {PINT(F130, 0), PINT(F130_2, 0), PINT(F130_3, 0), PINT(F130_4, 0)},
             {rule([](double v) { return v > 1 && v <= F130_2; }), rule([](double v) { return v <= G1; }),
              rule([](double v) { return v > 1 && v <= F130_4; }), rule([](double v) { return v <= G1_2; })},
             NoLineEnd)),
        // The reference column lies on the grid lines of G 1: one outside them
        // was found only after the water flow had run, as a dry column.
        crossChecked(withReport(fRow(91, "%d %d", 2, {PINT(iPres, 0), PINT(jPres, 0)},
             {rule([](double v) { return v >= 0 && v <= G1; }), rule([](double v) { return v >= 0 && v <= G1_2; })},
             NoLineEnd), [](int converted) {
                 // A short line is handled first and returns, because the message below prints
                 // both indices and would blame the grid for a value that was never given.
                 if (converted < 2) {
                     zlog("Error for F 91 in control: it needs two integers, the i and j of the reference column\n");
                     return;
                 }
                 // Both ends are accepted: with G1 = 50 and G1_2 = 20 the column 50 20 passes and
                 // 51 20 is reported. Zero is valid as well, and is the default of both indices.
                 zlog("Error for F 91 in control: the reference column %d %d lies outside the grid of G 1 (i 0..%d, "
                      "j 0..%d)\n", iPres, jPres, G1, G1_2);
             })),
        crossChecked(fRow(134, "%d", 1, {PINT(F134, 2)},
             {rule([](double v) { return v >= 2 && v <= 5000 && (v == 2 || FlagTSC == 3); })})),
        crossChecked(with(fRow(292, "%d %lf", 2, {PINT(F292, 0), PDBL(F292_2, 0)}, {atLeast(0), atLeast(1e-20)}),
             checkF292Combination)),
        crossChecked(fRow(305, "%d", 1, {PINT(F305, 0)}, {rule([](double v) { return v >= 0 && (v == 0 || F15 == 0); })})),
        crossChecked(with(fRow(343, "%d", 1, {PINT(F343, 0)}, {atLeast(0)}), checkF343WithF168)),
        crossChecked(with(withCountMessage(fRow(370, "%d %d %d %d %d", 5,
                                   {PINT(F370, 0), PINT(F370_2, 0), PINT(F370_3, 0), PINT(F370_4, 0), PINT(F370_5, 0)},
                                   {noBound(), noBound(), rule([](double v) { return v >= F370_2; }),
                                    rule([](double v) { return v < G1_2 - 1; }), greater(0)}),
                              nullptr, "Error for F 370 in control: have not read 5 integers\n"),
             checkF370Fourth)),
        crossChecked(with(fRow(412, "%d", NoCountCheck, {PINT(F412, 1)}, {atLeast(0)}), warnF412Layers)),
        crossChecked(fRow(428, "%lf", 1, {PDBL(F428, -1)}, {rule([](double v) { return v >= 0 && v <= 1 && F36 == 7; })})),
        crossChecked(with(fRow(451, "%d %lf", 2, {PINT(F451, 0), PDBL(F451_2, 0)}, {atLeast(0), atLeast(0)}), checkF451Combination)),
        crossChecked(with(fRow(453, "%d", 1, {PINT(F453, 0)}, {atLeast(0)}), checkF453WithSediment)),
        crossChecked(with(fRow(552, "%d", 1, {PINT(F552, 0)}, {}), checkF552WithF370)),

        // Warnings: the reading goes on (those that look at other data sets
        // once the whole file is read).
        with(fRow(27, "%d", NoCountCheck, {PINT(F27, 0)}, {range(0, 10)}, NoLineEnd),
             [] { zlog("Using SOU scheme for sediment calculations\n"); }),
        crossChecked(with(fRow(114, "%d", 1, {PINT(F114, 0)}, {range(0, 100)}, NoLineEnd), warnF114Slides)),
        with(fRow(235, "%d", 1, {PINT(F235, 0)}, {}), warnF235Threads),
        crossChecked(with(fRow(260, "%d", 1, {PINT(F260, 0)}, {atLeast(0)}), warnF260Sediment)),
        crossChecked(with(fRow(261, "%d %lf", 2, {PINT(F261, 0), PDBL(F261_2, 0.5)},
                  // Options 11 to 15 divide the parent's coefficient by 1 - factor.
                  {atLeast(0), rule([](double v) { return v >= 0 && !(F261 >= 11 && F261 <= 15 && v >= 1); })}), warnF261Residuals)),
        with(fRow(291, "%d %d %d", 3, {PINT(F291, 0), PINT(F291_2, 0), PINT(F291_3, 0)},
                  {atLeast(0), atLeast(0), atLeast(0)}),
             [] {
                 // Printed whenever F 291 is read, whatever its values. F206 is not tested, so the
                 // row does not have to wait for the rest of the file.
                 zlog("Warning: The F 291 data set parameters will mostly only work\n"
                      "with F 206 0\n\n");
             }),

        // Messages of their own.
        withReport(fRow(82, "%lf %lf %lf %lf %lf", 5,
                        {PDBL(F82, -0.5), PDBL(F82_2, 10), PDBL(F82_3, -1.5), PDBL(F82_4, 3.33), PDBL(F82_5, 1e-6)},
                        {atMost(0), atLeast(0), atMost(0), atLeast(0), atLeast(0)}),
                   [](int converted) {
                       // The count shows which kind of failure it was. Fewer than 5 means missing
                       // numbers; 5 of 5 means that a value broke its sign rule, for example a
                       // first value of 0.5 where at most 0 is allowed.
                       zlog("Error for F 82 in control, have read %d of 5 floating point numbers,", converted);
                   }),
        withMessage(fRow(132, "%lf", 1, {PDBL(F132, 0)}, {atLeast(0)}), "Error for F 132 in control - negative value\n"),
        withMessage(fRow(205, "%d %lf", 2, {PINT(F205, 0), PDBL(F205_2, 2)}, {noBound(), atLeast(0)}),
                    "Error for F 205 in control\n"
                    "Two values are needed, an integer and a number above 0.0\n"),
        withCountMessage(fRow(238, "%d %lf", 2, {PINT(F238, 0), PDBL(F238_2, -20000)}, {atLeast(0), atLeast(-20000)}),
                         "Error for F 238 in control\n",
                         "Error for F 238 in control\nYou have to give in two numbers: an integer and a float\n\n"),
        withReport(withCountMessage(fRow(242, "%d", 1, {PINT(F242, 100)}, {greater(0)}), nullptr,
                                    "Error for F 242 in control\nHave not read any integer\n"),
                   [](int) { zlog("Error for F 242 in control\nInvalid number on data set: %d\n", F242); }),
        withMessage(fRow(246, "%d %d %d %lf", 4, {PINT(F246, 0), PINT(F246_2, 0), PINT(F246_3, 0), PDBL(F246_4, 100)}, {}),
                    "Error for F 246 in control, not correct number of parameters\n"),
        withCountMessage(fRow(256, "%lf", 1, {PDBL(F256, 0.1)}, {atLeast(0)}), nullptr,
                         "Error for F 256 in control\nHave not read any floating point number\n"),
        withReport(fRow(269, "%d %d", 2, {PINT(F269, 1), PINT(F269_2, 1)}, {atLeast(0), atLeast(0)}),
                   [](int converted) {
                       zlog("Error for F 269 in control\n");
                       // The hint is for a line with exactly one integer. Two integers of which
                       // one is negative also end up in this report, but get the first line only.
                       if (converted == 1) zlog("The data set needs two integers. Default F 269 1 1\n");
                   }),
        withCountMessage(fRow(289, "%d %d %d %d", 4, {PINT(F289, 0), PINT(F289_2, 0), PINT(F289_3, 0), PINT(F289_4, 0)},
                              {atLeast(0), atLeast(0), atLeast(0), atLeast(0)}),
                         nullptr,
                         "Error for F 289 in control\nThere should be four integers on the data set. Now there is %d\n"),
        withMessage(fRow(369, "%d", 1, {PINT(F369, 0)}, {}), "Error for F 369 in control: have not read 1 number\n"),
        withMessage(fRow(372, "%d", 1, {PINT(F372, 0)}, {}), "Error for F 372 in control: have not read 1 number\n"),
        withMessage(fRow(373, "%d", 1, {PINT(F373, 0)}, {}), "Error for F 373 in control: have not read 1 number\n"),
        withMessage(fRow(377, "%d", 1, {PINT(F377, 0)}, {}), "Error for F 377 in control: Have not read one number"),
        withMessage(fRow(378, "%d", 1, {PINT(F378, 0)}, {}), "Error for F 378 in control: Have not read one number"),
        withMessage(fRow(380, "%d", 1, {PINT(F380, 0)}, {}), "Error for F 380 in control: Have not read one number"),
        withMessage(fRow(382, "%d", 1, {PINT(F382, 0)}, {}), "Error for F 382 in control: Have not read one number"),
        withMessage(fRow(383, "%d", 1, {PINT(F383, 0)}, {}), "Error for F 383 in control: Have not read one number"),
        withMessage(fRow(379, "%d %lf %lf", 3, {PINT(F379, 0), PDBL(F379_2, 5), PDBL(F379_3, 0.001)}, {}),
                    "Error for F 379 in control: Have not read three numbers"),
        withMessage(fRow(384, "%lf %lf", 2, {PDBL(F384, -1e20), PDBL(F384_2, -1e20)}, {}),
                    "Error for F 384 in control: Have not read two numbers"),
        withMessage(fRow(385, "%d %lf", 2, {PINT(F385, 0), PDBL(F385_2, 0)}, {}),
                    "Error for F 385 in control: Have not read two numbers"),
        withMessage(fRow(386, "%d %d", 2, {PINT(F386, 0), PINT(F386_2, 0)}, {}),
                    "Error for F 386 in control: Have not read two integers: Flag + MaxNo"),
        withMessage(fRow(433, "%d %lf", 2, {PINT(F433, 0), PDBL(F433_2, 0.3)}, {atLeast(0), range(0, 1000)}),
                    "Error for F 433 in control. Are two numbers given?\n"),
        with(fRow(495, "%d %lf", 2, {PINT(F495, 0), PDBL(F495_2, 0)}, {atLeast(0)}),
             [] {
                 // Tests no value, so F 495 0 0 is refused too. The row has to stay in the table:
                 // without it the number would be unknown and the line would be passed over as
                 // text instead of stopping with this message.
                 fatalError(1,
                            "F 495 data set is discontinued from 14. nov. 2023 as it will break the ponds algorithm\n\n");
             }),
        withMessage(fRow(514, "%d %lf %lf", 3, {PINT(F514, 0), PDBL(F514_2, 0), PDBL(F514_3, 1)}, {noBound(), noBound(), atLeast(1e-20)}),
                    "Error for F 514 in control: Default: F 514 0 0.0 1.0\n"),
        fRow(515, "%lf", 1, {PDBL(F515, 0)}, {}),
        fRow(524, "%d %lf", 2, {PINT(F524, 0), PDBL(F524_2, 6)}, {}),

        // The residual-history file.
        with(fRow(293, "%d", 1, {PINT(F293, 0)}, {atLeast(0)}), startResidualHistory),
    };
    // Copies the rows, as the local array ends with this function. The copies stay usable because
    // their next pointers lead to statics and their hooks are plain functions.
    rows.insert(rows.end(), std::begin(table), std::end(table));
}
