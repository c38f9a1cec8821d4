// The control reference tells the user which data sets change nothing: they
// are read, checked and kept for older cases, and no computation reads them.
// These tests hold the reference to that: every such data set's parameters
// must appear nowhere in the program's sources outside the control reader and
// writer, so that code that starts to read one makes the reference fail here
// until its entry says what the data set now does.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/setup/control_reference.h"
#include "engine/setup/data_set_table.h"

namespace {

namespace fs = std::filesystem;

const std::string Source = FLOXA3_SOURCE_DIR;

// The one wording the reference uses for a data set (or some of its values)
// that no computation reads; the test below finds each claim by it.
const std::string Claim = "no computation reads ";

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lowerOneLine(const std::string& text) {
    std::string out;
    bool space = false;
    for (char ch : text) {
        if (std::isspace(static_cast<unsigned char>(ch))) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return out;
}

// A parameter's name without an array index: "F337[2][5]" is "F337".
std::string baseName(const char* name) {
    const std::string n = name;
    return n.substr(0, n.find('['));
}

// The parameters of a row and of its further reads, in value order.
std::vector<std::string> rowParameters(const DataSetRow* row) {
    std::vector<std::string> names;
    for (; row; row = row->next)
        for (const ParamRef& p : row->params) names.push_back(baseName(p.name));
    return names;
}

// The identifiers of a source file, comments left out.
std::set<std::string> identifiers(const std::string& text) {
    std::set<std::string> ids;
    std::string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) break;
            ++i;
        }
        const char ch = i < text.size() ? text[i] : ' ';
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            word += ch;
        } else {
            if (!word.empty() && !std::isdigit(static_cast<unsigned char>(word[0]))) ids.insert(word);
            word.clear();
        }
    }
    if (!word.empty()) ids.insert(word);
    return ids;
}

// Every source of the engine, the windows and the programs except the control
// reader and writer (engine/setup/control_*) and the definitions of the
// control parameters (engine/state/control_*): file by file, the identifiers
// it uses.
std::map<std::string, std::set<std::string>> sourcesOutsideTheReader() {
    std::map<std::string, std::set<std::string>> files;
    for (const char* dir : {"engine", "gui", "apps"}) {
        const fs::path root = fs::path(Source) / dir;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const fs::path& p = entry.path();
            if (p.extension() != ".cpp" && p.extension() != ".h") continue;
            const std::string rel = fs::relative(p, Source).generic_string();
            if (rel.rfind("engine/setup/control_", 0) == 0 || rel.rfind("engine/state/control_", 0) == 0) continue;
            files[rel] = identifiers(readText(p));
        }
    }
    return files;
}

struct Claimed {
    std::string key;                   // "F 313"
    std::vector<std::string> params;   // the parameters said to be read by nothing
};

// The value numbers of "values 1, 3 and 5" / "value 2" at the start of `rest`.
std::vector<int> valueNumbers(const std::string& rest) {
    std::vector<int> numbers;
    std::istringstream words(rest);
    std::string w;
    words >> w;
    if (w != "value" && w != "values") return numbers;
    while (words >> w) {
        if (w == "and") continue;
        const bool last = !w.empty() && (w.back() == '.' || w.back() == ';' || w.back() == ')');
        while (!w.empty() && !std::isdigit(static_cast<unsigned char>(w.back()))) w.pop_back();
        if (w.empty() || !std::isdigit(static_cast<unsigned char>(w[0]))) break;
        numbers.push_back(std::stoi(w));
        if (last) break;
    }
    return numbers;
}

// What the readers of their own store for the data sets whose table rows
// name no parameter (record tables).
const std::map<std::string, std::vector<std::string>> OwnReaderStores = {
    {"G 4", {"G4", "G4_2", "G4_3", "G4_4"}},
    {"G 5", {"G4", "G5_2", "G4_2", "G5_4", "G4_3", "G5_6", "G4_4"}},
    {"G 10", {"G10Records", "NoG10Records"}},
    {"G 11", {"G10Records", "NoG10Records"}},
    {"G 12", {"G12Records", "NoG12Records"}},
    {"G 14", {"G14Records", "NoG14Records"}},
    {"G 42", {"G42Pairs", "NoG42Pairs"}},
    {"P 12", {"P12", "P12_2", "P12_3"}},
    {"P 13", {"P13", "P13_2", "P13_3"}},
    {"W 2", {"W2", "W2_2"}},
    {"W 4", {"MWall", "MWallNo"}},
};

std::map<std::string, const DataSetRow*> rowsByKey() {
    std::map<std::string, const DataSetRow*> rows;
    for (const DataSetEntry& e : numberedDataSets())
        rows[std::string(1, e.letter) + " " + std::to_string(e.number)] = e.row;
    return rows;
}

}  // namespace

TEST(ControlReference, DataSetsSaidToChangeNothingAreReadByNoComputation) {
    ControlMeanings meanings;
    std::string error;
    ASSERT_TRUE(readControlMeanings(Source + "/docs/control-meanings.txt", meanings, error)) << error;
    const auto rows = rowsByKey();

    std::vector<Claimed> claims;
    for (const auto& [key, text] : meanings) {
        const std::string line = lowerOneLine(text);
        // Older wordings of the claim would escape the check below.
        EXPECT_EQ(line.find("read by no computation"), std::string::npos)
            << key << ": say \"No computation reads it\" (or \"... reads values 1 and 3\") so the claim is checked";
        EXPECT_EQ(line.find("no computation in this version"), std::string::npos)
            << key << ": say \"No computation reads it\" so the claim is checked";
        for (auto at = line.find(Claim); at != std::string::npos; at = line.find(Claim, at + 1)) {
            const auto row = rows.find(key);
            ASSERT_TRUE(row != rows.end()) << key << " says no computation reads it, but the reader has no such data set";
            std::vector<std::string> all = rowParameters(row->second);
            if (all.empty()) {
                const auto own = OwnReaderStores.find(key);
                if (own != OwnReaderStores.end()) all = own->second;
            }
            EXPECT_FALSE(all.empty()) << key << ": the reader's table names no parameter for it; name what its "
                                      << "reader stores in OwnReaderStores";
            if (all.empty()) continue;
            Claimed c{key, {}};
            const std::vector<int> values = valueNumbers(line.substr(at + Claim.size()));
            if (values.empty()) {
                c.params = all;
            } else {
                for (int v : values) {
                    ASSERT_TRUE(v >= 1 && v <= static_cast<int>(all.size()))
                        << key << " names value " << v << ", but the data set has " << all.size() << " values";
                    c.params.push_back(all[v - 1]);
                }
            }
            claims.push_back(c);
        }
    }
    // The claim is made for many data sets; a reference that lost them all
    // would pass the check below for nothing.
    EXPECT_GT(claims.size(), 40u);

    const auto files = sourcesOutsideTheReader();
    ASSERT_GT(files.size(), 100u) << "the sources were not found under " << Source;
    for (const Claimed& c : claims)
        for (const std::string& p : c.params)
            for (const auto& [file, ids] : files)
                EXPECT_FALSE(ids.count(p)) << c.key << ": the reference says no computation reads `" << p << "`, but "
                                           << file << " uses it; say in docs/control-meanings.txt what it does";
}

TEST(ControlReference, ClaimParserFindsValuesAndIdentifiers) {
    // The pieces the check above stands on, on texts whose answer is plain.
    EXPECT_EQ(valueNumbers("values 1, 3 and 5. more"), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(valueNumbers("value 2; then 7"), (std::vector<int>{2}));
    EXPECT_TRUE(valueNumbers("it.").empty());
    const auto ids = identifiers("x = F313 + F7PG; // F22\n/* F25_3 */ y = F337[2][1]; z = 1e5;");
    EXPECT_TRUE(ids.count("F313") && ids.count("F7PG") && ids.count("F337"));
    EXPECT_FALSE(ids.count("F22") || ids.count("F25_3") || ids.count("1e5"));
    EXPECT_EQ(lowerOneLine("No computation\n  reads  It."), "no computation reads it.");
}
