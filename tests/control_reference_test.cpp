// docs/control.md is made from the control reader's tables: these tests fail
// when the committed document no longer says what the reader does.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/setup/control_reference.h"
#include "engine/setup/data_set_table.h"

namespace {

const std::string Docs = std::string(FLOXA3_SOURCE_DIR) + "/docs/";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ControlMeanings meanings() {
    ControlMeanings m;
    std::string error;
    EXPECT_TRUE(readControlMeanings(Docs + "control-meanings.txt", m, error)) << error;
    return m;
}

std::string key(const DataSetEntry& e) { return std::string(1, e.letter) + " " + std::to_string(e.number); }

}  // namespace

TEST(ControlReference, CommittedDocumentIsWhatTheTablesGive) {
    // A default, range or message changed in the reader without regenerating
    // the document shows here.
    EXPECT_TRUE(renderControlReference(meanings()) == readText(Docs + "control.md"))
        << "docs/control.md is out of date: run `make docs` and commit it";
}

TEST(ControlReference, EveryDataSetHasItsSectionAndEveryMeaningADataSet) {
    const std::string doc = readText(Docs + "control.md");
    std::set<std::string> handled;
    for (const DataSetEntry& e : numberedDataSets()) {
        handled.insert(key(e));
        EXPECT_NE(doc.find("\n### " + key(e) + "\n"), std::string::npos) << key(e) << " has no section";
    }
    for (const char* c = recordLetters(); *c; ++c) {
        handled.insert(std::string(1, *c));
        EXPECT_NE(doc.find(std::string("\n## ") + *c + " data sets\n"), std::string::npos) << *c;
    }
    for (char c : std::string("FGKWP")) handled.insert(std::string(1, c));
    handled.insert("intro");
    for (const auto& [k, text] : meanings()) EXPECT_TRUE(handled.count(k)) << "the meanings name " << k
                                                                           << ", which the reader does not handle";
    // Every section the document holds is one the reader handles.
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("### ", 0) == 0) {
            EXPECT_TRUE(handled.count(line.substr(4))) << line;
        }
    }
}

TEST(ControlReference, RowsGiveDefaultsRangesAndMessages) {
    ControlMeanings m;
    m["F 84"] = "What F 84 selects.";
    const std::string doc = renderControlReference(m);
    // Facts of the reader's rows, written out by hand.
    const DataSetRow* f84 = findFDataSet(84);
    ASSERT_NE(f84, nullptr);
    const auto section = [&](const std::string& k) {
        const auto at = doc.find("\n### " + k + "\n");
        EXPECT_NE(at, std::string::npos) << k;
        return doc.substr(at, doc.find("\n### ", at + 1) - at);
    };
    EXPECT_NE(section("F 84").find("What F 84 selects."), std::string::npos);
    EXPECT_NE(section("F 3").find("| 1 | `F3` | number | 1e-06 |"), std::string::npos) << section("F 3");
    EXPECT_NE(section("F 10").find("one of A, E, I, M, R, S, Y"), std::string::npos) << section("F 10");
    EXPECT_NE(section("F 1").find("| `N` |"), std::string::npos) << section("F 1");
    EXPECT_NE(section("F 9").find("0.1 to 10"), std::string::npos) << section("F 9");
    EXPECT_NE(section("F 9").find("\"Error for F 9 in control\""), std::string::npos) << section("F 9");
    EXPECT_NE(section("K 3").find("| 4 | `K3[4]` | number | 0.2 | 0 to 5 |"), std::string::npos) << section("K 3");
    EXPECT_NE(section("G 3").find("reader of its own"), std::string::npos);
    EXPECT_NE(section("F 2").find("Meaning: not described here yet."), std::string::npos);
}

TEST(ControlReference, MeaningsFileErrorsNameTheFileAndLine) {
    const std::string path = testing::TempDir() + "meanings_twice.txt";
    std::ofstream(path) << "comment\n@ F 84\none\n@ F 84\ntwo\n";
    ControlMeanings m;
    std::string error;
    EXPECT_FALSE(readControlMeanings(path, m, error));
    EXPECT_NE(error.find("meanings_twice.txt line 4"), std::string::npos) << error;
    EXPECT_FALSE(readControlMeanings(path + ".absent", m, error));
    EXPECT_NE(error.find(".absent"), std::string::npos) << error;
}
