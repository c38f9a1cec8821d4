// Case files with numbers no case can have ("nan", "inf", 1e999, an index of
// 2147483647) are refused by the reader that meets them: the run ends with
// the reader's code, "zidido" names the file, the line and the value, and no
// result file is written as if the run had succeeded.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/setup/zidido_log.h"
#include "engine/setup/run/engine_state.h"
#include "tests/support/case_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path SmallChannel = fs::path(FLOXA3_SOURCE_DIR) / "tests" / "cases" / "small_channel";

std::string readFile(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

// The control file of the small channel with the run letters `letters` and
// `extra` lines before its F 2 data set.
std::string channelControl(const std::string& letters, const std::string& extra = "") {
    std::string control = readFile(SmallChannel / "control");
    const std::size_t at = control.find("F 2 YM");
    control.replace(at, 6, extra + "F 2 " + letters);
    return control;
}

// `text` with field `field` (from 0, split at blanks) of line `line` (from 1)
// replaced by `value`.
std::string replaceField(const std::string& text, int line, int field, const std::string& value) {
    std::istringstream in(text);
    std::string out, row;
    for (int n = 1; std::getline(in, row); ++n) {
        if (n == line) {
            std::istringstream words(row);
            std::vector<std::string> w;
            for (std::string word; words >> word;) w.push_back(word);
            EXPECT_LT(field, static_cast<int>(w.size())) << "line " << line << ": " << row;
            if (field < static_cast<int>(w.size())) w[field] = value;
            row.clear();
            for (std::size_t k = 0; k < w.size(); ++k) row += (k ? " " : "") + w[k];
        }
        out += row + "\n";
    }
    return out;
}

// The restart and grid files of a sound run of the small channel, made in
// `dir`.
void soundRun(const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(SmallChannel / "koosurf", dir / "koosurf", fs::copy_options::overwrite_existing);
    writeFile(dir / "control", channelControl("YHJM"));
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

struct Damage {
    const char* label;
    const char* file;     // the file damaged ("control" is made from the letters and `extra`)
    const char* source;   // the sound file it is made from, in the sound run
    int line, field;      // the number replaced (line from 1, field from 0)
    const char* value;
    const char* letters;  // the run letters of the damaged run
    const char* extra;    // control lines for a damaged control file
    int code;             // the exit code of the reader
    std::vector<std::string> said;  // lines "zidido" must hold
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.label; }

class ImpossibleNumbers : public ::testing::TestWithParam<Damage> {};

TEST_P(ImpossibleNumbers, AreRefusedWithTheFileTheLineAndTheValue) {
    const Damage& d = GetParam();
    CaseDir dir;
    fs::copy_file(SmallChannel / "koosurf", dir.path() / "koosurf");
    if (std::string(d.file) == "control") {
        dir.write("control", channelControl(d.letters, d.extra));
    } else {
        dir.write("control", channelControl(d.letters));
        const fs::path sound = dir.path() / "sound";
        soundRun(sound);
        const std::string text = readFile(sound / d.source);
        ASSERT_FALSE(text.empty()) << d.source;
        dir.write(d.file, replaceField(text, d.line, d.field, d.value));
    }
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    const std::string log = dir.exists("zidido") ? dir.read("zidido") : "";
    EXPECT_EQ(run.exitCode, shellExitCode(d.code)) << run.output << log;
    EXPECT_EQ(run.output.find("finished"), std::string::npos) << run.output;
    for (const std::string& line : d.said) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_FALSE(dir.exists("result.end")) << "a result was written from the damaged file";
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
}

std::vector<Damage> damages() {
    std::vector<Damage> list;
    // The control file: reals of the table rows and of the readers of their own.
    const struct {
        const char* label;
        const char* extra;
        int line;
        const char* value;
        const char* set;
    } control[] = {
        {"control F 17 1e999", "F 17 1e999\n", 5, "inf", "F 17"},
        {"control F 209 inf", "F 209 inf\n", 5, "inf", "F 209"},
        {"control S 1 nan", "S 1 nan 0.04\n", 5, "nan", nullptr},
        {"control F 16 -inf", "F 16 -inf\n", 5, "-inf", "F 16"},
        {"control G 6 nan", "G 6 0 0 0 nan 0.01\n", 5, "nan", "G 6"},
        {"control K 3 inf", "K 3 0.5 inf 0.5 0.5 0.5 0.5\n", 5, "inf", "K 3"},
    };
    for (const auto& c : control)
        list.push_back({c.label, "control", "", 0, 0, c.value, "YM", c.extra, 1,
                        {"Error in control, line " + std::to_string(c.line) + ": the value " + c.value +
                             " is not a finite number\n",
                         // A data set with a message of its own gives that.
                         c.set ? std::string("Error for ") + c.set + " in control\n"
                               : std::string("Input error for S in control in second or third float for i=1\n")}});
    // "koosurf": levels and coordinates (line 8 is grid point (2, 2)), and an
    // index that overflows an int when the grid size is worked out.
    const struct {
        int field;
        const char* value;
        const char* shown;
    } koosurf[] = {{4, "nan", "nan"}, {5, "inf", "inf"}, {4, "-inf", "-inf"}, {5, "1e999", "inf"}, {2, "nan", "nan"}};
    for (const auto& k : koosurf)
        list.push_back({"koosurf", "koosurf", "koosurf", 8, k.field, k.value, "YM", nullptr, -4,
                        {std::string("Error in koosurf, line 8: the value ") + k.shown + " is not a finite number\n"}});
    list.push_back({"koosurf index", "koosurf", "koosurf", 8, 0, "2147483647", "YM", nullptr, -4,
                    {"The two first integers on G 1 data set should be at least 2147483649 6\n"}});
    // "unstruc": a level of a grid point (line 2 is point 1); the point list
    // is cut short there.
    for (const char* value : {"nan", "inf", "-1e999"})
        list.push_back({"unstruc", "unstruc", "unstruc", 2, 2, value, "UM", nullptr, -1,
                        {"Error in unstruc, line 2: the value "}});
    // The water level of a column-table line (grid point (1, 2)): the read
    // fails with -57 and the run ends unfinished (2).
    list.push_back({"unstruc column level", "unstruc", "unstruc", 347, 2, "nan", "UM", nullptr, 2,
                    {"Error in unstruc, line 347: the value nan is not a finite number\n",
                     "Error reading the 'unstruc' file: the column table line of grid point (1,2) of block 1 cannot "
                     "be read\n"}});
    // "alldata": a level of a grid point.
    for (const char* value : {"nan", "-inf"})
        list.push_back({"alldata", "alldata", "alldata.0", 3, 2, value, "BM", nullptr, -5,
                        {"Error in alldata, line 3: the value "}});
    // "result": a velocity of cell 1 (line 7). The reader stops the run
    // sequence, which ends unfinished (2).
    for (const char* value : {"nan", "inf", "1e999"})
        list.push_back({"result", "result", "result.end", 7, 2, value, "YRM", nullptr, 2,
                        {"Error in result, line 7: the value ", "Error reading result file 'result'"}});
    return list;
}

INSTANTIATE_TEST_SUITE_P(Readers, ImpossibleNumbers, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name = std::to_string(info.index) + "_" + info.param.label + "_" +
                                                info.param.value;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace

// Every data set of the control file read by a table row: its first real
// value given as "nan" is refused with its line, whatever the data set.
// (The engine's fatal end is turned into an exception to try them all in
// one process.)
namespace {

struct ControlEnded {
    int code;
};

[[noreturn]] void throwControlEnded(int code) { throw ControlEnded{code}; }

// The position (from 0) of the format's first real among its conversions,
// -1 when it reads none.
int firstRealConversion(const char* format) {
    int n = 0;
    for (const char* p = format; (p = std::strchr(p, '%')) != nullptr; ++p) {
        if (p[1] == '%' || p[1] == '*') {
            ++p;
            continue;
        }
        const char* conversion = p + 1 + std::strspn(p + 1, "0123456789hlLjzt");
        if (*conversion && std::strchr("feEgGa", *conversion)) return n;
        ++n;
    }
    return -1;
}

TEST(ImpossibleControlValues, EveryRealOfEveryTableRowIsRefused) {
    setFatalExitHandler(throwControlEnded);
    int tried = 0;
    for (const DataSetEntry& e : numberedDataSets()) {
        if (!e.row) continue;
        const DataSetRow& row = *e.row;
        const int real = firstRealConversion(row.format);
        if (real < 0) continue;
        std::string line = std::string(1, e.letter) + " " + std::to_string(e.number);
        for (int k = 0; k < countConversions(row.format); ++k) line += k == real ? " nan" : " 1";
        CaseDir dir;
        resetEngineState();
        // F 337 is read only after an F 308.
        const std::string before = e.letter == 'F' && e.number == 337 ? "F 308 1\n" : "";
        const int at = before.empty() ? 2 : 3;
        dir.write("control", "G 1 10 10 5 1\n" + before + line + "\n");
        int code = 0;
        try {
            kread();
        } catch (const ControlEnded& end) {
            code = end.code;
        }
        ++tried;
        EXPECT_EQ(code, 1) << line;
        const std::string said =
            "Error in control, line " + std::to_string(at) + ": the value nan is not a finite number\n";
        EXPECT_NE(dir.read("zidido").find(said), std::string::npos)
            << line << "\n" << dir.read("zidido");
    }
    setFatalExitHandler(nullptr);
    EXPECT_GT(tried, 100);
}

}  // namespace
