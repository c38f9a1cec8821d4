// docs/control.md is made from the control reader's tables: these tests fail
// when the committed document no longer says what the reader does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/setup/control_reference.h"
#include "engine/setup/data_set_table.h"

namespace {

// The trailing slash matters: the tests append bare file names such as "control.md" to this
// string.
const std::string Docs = std::string(FLOXA3_SOURCE_DIR) + "/docs/";

// Copies the whole file in binary mode, so line ends reach the comparisons unchanged. A file that
// cannot be opened gives an empty string and no error; the caller's checks then fail on the text
// they miss.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed read is recorded with EXPECT_TRUE and its reason, but does not stop the calling test,
// which goes on with whatever was filled in.
ControlMeanings meanings() {
    ControlMeanings m;
    std::string error;
    EXPECT_TRUE(readControlMeanings(Docs + "control-meanings.txt", m, error)) << error;
    return m;
}

// Letter, blank, number: 'F' and 84 give "F 84", the form used both by the keys of the meanings
// and by the document's "### " headings.
std::string key(const DataSetEntry& e) { return std::string(1, e.letter) + " " + std::to_string(e.number); }

}  // namespace

// The comparison is byte for byte, white space included. Because it stands inside EXPECT_TRUE, a
// mismatch prints the short message below and not both texts.
TEST(ControlReference, CommittedDocumentIsWhatTheTablesGive) {
    // A default, range or message changed in the reader without regenerating
    // the document shows here.
    EXPECT_TRUE(renderControlReference(meanings()) == readText(Docs + "control.md"))
        << "docs/control.md is out of date: run `make docs` and commit it";
}

// Checks both directions: what the reader handles is gathered in one set while its headings are
// looked up, then the meanings and the document's headings are held against that set.
TEST(ControlReference, EveryDataSetHasItsSectionAndEveryMeaningADataSet) {
    const std::string doc = readText(Docs + "control.md");
    std::set<std::string> handled;
    for (const DataSetEntry& e : numberedDataSets()) {
        handled.insert(key(e));
        // The line end closing the heading is part of the search, so "### F 36" cannot pass for F
        // 3.
        EXPECT_NE(doc.find("\n### " + key(e) + "\n"), std::string::npos) << key(e) << " has no section";
    }
    for (const char* c = recordLetters(); *c; ++c) {
        handled.insert(std::string(1, *c));
        EXPECT_NE(doc.find(std::string("\n## ") + *c + " data sets\n"), std::string::npos) << *c;
    }
    // These letters may carry a meaning of their own under the bare letter; no heading is demanded
    // for them here.
    for (char c : std::string("FGKWP")) handled.insert(std::string(1, c));
    handled.insert("intro");
    for (const auto& [k, text] : meanings()) EXPECT_TRUE(handled.count(k)) << "the meanings name " << k
                                                                           << ", which the reader does not handle";
    // Every section the document holds is one the reader handles.
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);) {
        // Only a match at position 0 counts. A "## " heading has a blank as its third character
        // and is passed over; cutting four characters from "### F 84" leaves the key "F 84".
        if (line.rfind("### ", 0) == 0) {
            EXPECT_TRUE(handled.count(line.substr(4))) << line;
        }
    }
}

TEST(ControlReference, RowsGiveDefaultsRangesAndMessages) {
    // Only F 84 is given a meaning, so the same rendering also shows what stands in for an absent
    // one, checked on F 2 at the end.
    ControlMeanings m;
    m["F 84"] = "What F 84 selects.";
    const std::string doc = renderControlReference(m);
    // Facts of the reader's rows, written out by hand.
    const DataSetRow* f84 = findFDataSet(84);
    ASSERT_NE(f84, nullptr);
    const auto section = [&](const std::string& k) {
        const auto at = doc.find("\n### " + k + "\n");
        EXPECT_NE(at, std::string::npos) << k;
        // The search starts one past the section's own heading, which would otherwise be found
        // again. For the last section it finds npos, and the oversized length makes substr stop at
        // the end of the text.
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
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. The second "@ F 84" is the file's fourth line, the one the error has to name.
    std::ofstream(path) << "comment\n@ F 84\none\n@ F 84\ntwo\n";
    ControlMeanings m;
    std::string error;
    EXPECT_FALSE(readControlMeanings(path, m, error));
    EXPECT_NE(error.find("meanings_twice.txt line 4"), std::string::npos) << error;
    EXPECT_FALSE(readControlMeanings(path + ".absent", m, error));
    EXPECT_NE(error.find(".absent"), std::string::npos) << error;
}

namespace {

// The section of data set `k` ("F 36") or of a letter's records ("Q") in the
// committed document, its white space (line ends of the wrapped text
// included) folded to single spaces.
std::string foldedSection(const std::string& doc, const std::string& k) {
    // A one-character key such as "Q" picks the "## " form. Its end mark "\n## " does not match
    // "\n### ", so a letter's section runs on through any numbered sections below it.
    const bool letter = k.size() == 1;
    const std::string heading = letter ? "\n## " + k + " data sets\n" : "\n### " + k + "\n";
    const auto at = doc.find(heading);
    // The empty result marks a missing section; the caller asserts on it before looking for facts.
    if (at == std::string::npos) return "";
    const std::string text = doc.substr(at, doc.find(letter ? "\n## " : "\n### ", at + 1) - at);
    std::string folded;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        // Drops white space at the start and after a blank already kept, so "a \n  b" becomes "a
        // b".
        if (space && (folded.empty() || folded.back() == ' ')) continue;
        folded += space ? ' ' : c;
    }
    return folded;
}

}  // namespace

TEST(ControlReference, TheEntriesSayWhatTheProgramDoesWhereUsersWereMisled) {
    // Each row: a data set and what its entry must tell, because the program
    // does it (checked on the channel and flume examples) and a user reading
    // the earlier entry expected otherwise.
    const struct {
        const char* dataSet;
        // Each fact is matched literally and with its case against the folded text, so it needs
        // single blanks even where the document wraps the line.
        std::vector<const char*> facts;
    } rows[] = {
        {"F 2", {"at most nine letters run", "beyond the ninth letter is refused"}},
        {"F 47", {"works only with `F 1 D` as well", "value 1 has no effect"}},
        {"F 101", {"multiple of the smallest value above 0 and of value 1", "one in 30 steps"}},
        {"F 389", {"writes none in any run of fewer steps", "end F 2 with `J`"}},
        {"G 27", {"F 308 may stand before or after G 27"}},
        {"F 311", {"letter L without it is refused", "the case is refused when \"control\" is"}},
        {"F 535", {"non-erodible level", "letter V", "\"koomin.bed\""}},
        {"P 9", {"\"compres.0\"", "\"con2res.0\""}},
        {"Q", {"F 50 must stand before any Q line"}},
        {"F 48", {"| 7, 87 |", "| 11, 91 |", "alone they add nothing", "| 30 |"}},
        {"F 329", {"The codes 102 to 120 write only where \"interres\" is written as well",
                   "F 309 above 0 or F 48 from 1 to 6"}},
        {"F 36", {"20, 22 to 29", "refused before the run", "docs/surface.md"}},
        {"F 514", {"with F 115", "Without F 115", "(`F 1 D`, `E` or `J`)"}},
        {"F 68", {"stop when converged", "181", "69 outer iterations"}},
        {"M", {"every size enters with the concentration of slot 1", "refused at the start"}},
    };
    const std::string doc = readText(Docs + "control.md");
    for (const auto& row : rows) {
        const std::string section = foldedSection(doc, row.dataSet);
        ASSERT_FALSE(section.empty()) << row.dataSet;
        for (const char* fact : row.facts)
            EXPECT_NE(section.find(fact), std::string::npos) << row.dataSet << " does not say: " << fact;
    }
}

TEST(ControlReference, EveryMessageThatNamesAnEntryNamesOneTheDocumentHas) {
    // A start-up note or refusal keeps its two lines by sending the reader to
    // "docs/control.md, F n" for the details: that entry must exist.
    const std::string doc = readText(Docs + "control.md");
    // Group 1 holds the key, "F 36" from "docs/control.md, F 36". The pattern runs over raw source
    // text, comments included, and finds the phrase only where it stands unbroken.
    const std::regex named(R"(docs/control\.md, ([A-Z] [0-9]+))");
    int names = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(std::string(FLOXA3_SOURCE_DIR) + "/engine")) {
        const std::string path = file.path().string();
        if (!file.is_regular_file() || (file.path().extension() != ".cpp" && file.path().extension() != ".h")) continue;
        // The text needs a named variable: the regex iterators and their matches point into it
        // throughout the loop below.
        const std::string source = readText(path);
        for (std::sregex_iterator m(source.begin(), source.end(), named), end; m != end; ++m, ++names)
            EXPECT_NE(doc.find("\n### " + (*m)[1].str() + "\n"), std::string::npos) << path << " names " << (*m)[1];
    }
    // Without this count the test would pass for nothing if the wording of the messages changed
    // and the pattern matched none.
    EXPECT_GT(names, 0) << "no message names an entry of docs/control.md";
    // The details the F 36 notes leave out are in its entry.
    EXPECT_NE(foldedSection(doc, "F 36").find("F 357 to -1"), std::string::npos);
    EXPECT_NE(foldedSection(doc, "F 36").find("continuity residual stays at 0.008 to 0.016"), std::string::npos);
}

TEST(ControlReference, TheReadmeLinksEveryPageOfTheDocs) {
    const std::string readme = readText(std::string(FLOXA3_SOURCE_DIR) + "/README.md");
    int pages = 0;
    // Looks at the top level of the folder only; pages in subfolders are not visited.
    for (const auto& file : std::filesystem::directory_iterator(Docs)) {
        if (file.path().extension() != ".md") continue;
        ++pages;
        const std::string link = "docs/" + file.path().filename().string();
        // The closing bracket is left out of the search, so a link to a place within a page, such
        // as "docs/control.md#top", counts as well.
        EXPECT_NE(readme.find("](" + link), std::string::npos) << "README.md has no link to " << link;
    }
    // Keeps the loop from passing on a folder where it found no pages.
    EXPECT_GE(pages, 2);
}
