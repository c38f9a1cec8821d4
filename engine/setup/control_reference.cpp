// The reference of the control file, from the reader's tables and the
// hand-written meanings (see control_reference.h).
#include "engine/setup/control_reference.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/setup/data_set_table.h"

namespace {

// Gives six significant digits without trailing zeros: 0.5 stays 0.5, 10000000 becomes 1e+07 and
// 1234567 is rounded to 1.23457e+06.
std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A letter's default is held as its character code in a number, so 82 comes out as R in
// backquotes. Code 0 becomes "none", which keeps a zero byte out of the document.
std::string defaultText(const ParamRef& p) {
    if (p.kind == ValueKind::Char) {
        const char c = static_cast<char>(p.defaultValue);
        return c == '\0' ? "none" : std::string("`") + c + "`";
    }
    return number(p.defaultValue);
}

const char* typeText(ValueKind kind) {
    switch (kind) {
        case ValueKind::Int:
        case ValueKind::AtomicInt: return "integer";
        case ValueKind::Double: return "number";
        case ValueKind::Char: return "letter";
    }
    // Reached only with a value outside the enumeration. The switch has no default branch, so a
    // compiler can warn when a new kind is left out; boundText is built the same way.
    return "";
}

// The kind decides which of a, b and letters are used: RangeOpenBelow with 0 and 1 gives "above 0,
// at most 1", where 0 itself is excluded.
std::string boundText(const Bound& b) {
    switch (b.kind) {
        case BoundKind::None: return "any";
        case BoundKind::Range: return number(b.a) + " to " + number(b.b);
        case BoundKind::RangeOpenBelow: return "above " + number(b.a) + ", at most " + number(b.b);
        case BoundKind::Greater: return "above " + number(b.a);
        case BoundKind::GreaterEq: return "at least " + number(b.a);
        case BoundKind::Less: return "below " + number(b.a);
        case BoundKind::LessEq: return "at most " + number(b.a);
        case BoundKind::AbsLessEq: return "size at most " + number(b.a);
        case BoundKind::AbsRange: return "size " + number(b.a) + " to " + number(b.b);
        case BoundKind::NotEqual: return "not " + number(b.a);
        case BoundKind::Letters: {
            std::string s = "one of";
            // The letters "CD" give "one of C, D"; a null list ends the loop at once.
            for (const char* c = b.letters; c && *c; ++c) s += std::string(c == b.letters ? " " : ", ") + *c;
            return s;
        }
        case BoundKind::Rule: return "checked against other values";
    }
    return "";
}

// A message as one line: line ends become spaces, runs of blanks one blank.
std::string oneLine(const char* message) {
    std::string out;
    for (const char* c = message; *c; ++c) {
        const char ch = (*c == '\n' || *c == '\t') ? ' ' : *c;
        // The test for an empty result drops leading blanks, the other one shortens runs: "\n
        // Error  for F 5" becomes "Error for F 5".
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// The row's own message wins; without one the standard text is built, such as "Error for F 84 in
// control". The entry must have a row, which renderControlReference tests before it calls
// describeRow.
std::string refusal(const DataSetEntry& e) {
    const DataSetRow& row = *e.row;
    std::string text = row.message ? oneLine(row.message)
                                   : "Error for " + std::string(1, e.letter) + " " + std::to_string(e.number) +
                                         " in control";
    return text;
}

// Array elements "F237[3]" … "F237[50]" of one array in a row, as one range.
struct ParamGroup {
    // Already in backquotes: a single parameter, or a range such as F237[3..50].
    std::string name;
    ValueKind kind;
    // The default shared by the whole range, or "varies by element".
    std::string defaults;
};

bool splitElement(const std::string& name, std::string& base, int& index) {
    // The last bracket counts, so "F337[4][2]" splits into base "F337[4]" and index 2, and only
    // the last index can form a range. A name without a bracket, even an empty one, returns before
    // back() is called.
    const auto open = name.rfind('[');
    if (open == std::string::npos || name.back() != ']') return false;
    base = name.substr(0, open);
    index = std::atoi(name.c_str() + open + 1);
    return true;
}

// Merges neighbours in one pass: j runs on while the base stays the same and the index rises by
// exactly one. A gap or another array in between starts a new group, so the order of params
// decides what is merged.
std::vector<ParamGroup> groupParams(const std::vector<ParamRef>& params) {
    std::vector<ParamGroup> groups;
    std::size_t i = 0;
    while (i < params.size()) {
        std::string base;
        int first = 0;
        std::size_t j = i + 1;
        if (splitElement(params[i].name, base, first)) {
            int last = first;
            bool sameDefault = true;
            for (; j < params.size(); ++j) {
                std::string b;
                int k = 0;
                if (!splitElement(params[j].name, b, k) || b != base || k != last + 1) break;
                last = k;
                sameDefault = sameDefault && params[j].defaultValue == params[i].defaultValue;
            }
            // A run of one element is no range; it falls through and is listed under its full
            // name, like a plain parameter.
            if (j > i + 1) {
                groups.push_back({"`" + base + "[" + std::to_string(first) + ".." + std::to_string(last) + "]`",
                                  params[i].kind, sameDefault ? defaultText(params[i]) : "varies by element"});
                i = j;
                continue;
            }
        }
        groups.push_back({"`" + std::string(params[i].name) + "`", params[i].kind, defaultText(params[i])});
        i = i + 1;
    }
    return groups;
}

// The caller owns valueNumber, and it runs on over chained rows: after a first row with three
// values, the next row starts at 4.
void valueTable(std::ostringstream& out, const DataSetRow& row, int& valueNumber) {
    for (std::size_t i = 0; i < row.params.size(); ++i) {
        // There may be fewer bounds than params; a value past their end is described by a default
        // Bound.
        const Bound b = i < row.bounds.size() ? row.bounds[i] : Bound{};
        out << "| " << ++valueNumber << " | `" << row.params[i].name << "` | " << typeText(row.params[i].kind)
            << " | " << defaultText(row.params[i]) << " | " << boundText(b) << " |\n";
    }
}

// Writes one of two layouts, then the rules on missing and refused values. A row with a reader
// gets a sentence and a table of what it fills, since its bounds do not match its params one to
// one; a row without one gets a numbered table with a bound for each value.
void describeRow(std::ostringstream& out, const DataSetEntry& e) {
    const DataSetRow& row = *e.row;
    if (row.reader) {
        // An indexed or listed data set: the row's bounds describe one occurrence.
        out << "Read in its own way";
        if (!row.params.empty()) out << "; one occurrence reads `" << oneLine(row.format) << "`";
        if (!row.bounds.empty()) {
            out << ", its values:";
            for (std::size_t i = 0; i < row.bounds.size(); ++i)
                out << (i ? ";" : "") << " value " << i + 1 << " " << boundText(row.bounds[i]);
        }
        out << ".\n\n";
        if (!row.params.empty()) {
            out << "| Fills | Type | Default |\n|---|---|---|\n";
            for (const ParamGroup& g : groupParams(row.params))
                out << "| " << g.name << " | " << typeText(g.kind) << " | " << g.defaults << " |\n";
        }
    } else {
        out << "| Value | Parameter | Type | Default | Allowed |\n|---|---|---|---|---|\n";
        int valueNumber = 0;
        valueTable(out, row, valueNumber);
        for (const DataSetRow* next = row.next; next; next = next->next) valueTable(out, *next, valueNumber);
    }
    // Ends a table with the blank line Markdown needs. A row with a reader and no params has no
    // table, and its sentence already ended with one.
    if (!row.reader || !row.params.empty()) out << "\n";
    // A required count, or one bound other than None in the row or a row chained to it, is enough
    // for the refusal sentence.
    bool checked = row.count != NoCountCheck;
    for (const DataSetRow* r = &row; r; r = r->next)
        for (const Bound& b : r->bounds) checked = checked || b.kind != BoundKind::None;
    if (row.count != NoCountCheck)
        out << "The first " << row.count << (row.count == 1 ? " value" : " values") << " must be given. ";
    else if (!row.reader && !row.optional)
        out << "A value left out keeps its earlier value, with a warning in \"zidido\". ";
    if (row.next) out << "Values after the first read are read only when the first values ask for them. ";
    if (checked)
        out << (row.count != NoCountCheck ? "A missing value or one" : "A value") << " outside its range is refused: \"" << refusal(e)
            << "\" in \"zidido\", and the run ends.\n\n";
    else if (!row.reader)
        out << "The values are not checked.\n\n";
}

}  // namespace

// The order of the letters sets the order of their links and sections, which follow those of the
// numbered data sets.
const char* recordLetters() { return "SNMIHLBQT"; }

// Adds to meanings without clearing it, so a key the map already holds on entry is refused like
// one given twice. After that error the entries read so far stay in the map, untrimmed.
bool readControlMeanings(const std::string& path, ControlMeanings& meanings, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "Cannot read " + path;
        return false;
    }
    std::string line, key;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.rfind("@ ", 0) == 0) {
            key = line.substr(2);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            if (meanings.count(key)) {
                error = path + " line " + std::to_string(lineNumber) + ": \"" + key + "\" is given twice";
                return false;
            }
            // Creates the entry even when no text follows, so that a second line with the same key
            // is still noticed.
            meanings[key];
        } else if (!key.empty()) {
            meanings[key] += line + "\n";
        }
    }
    // Blank lines around a text are layout of the meanings file, not text.
    for (auto& [k, text] : meanings) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // Only line ends are dropped at the front; blanks that indent the first line of text stay.
        std::size_t start = 0;
        while (start < text.size() && text[start] == '\n') ++start;
        text.erase(0, start);
    }
    return true;
}

std::string renderControlReference(const ControlMeanings& meanings) {
    // Looks a key up without adding it to the map; a missing key gives an empty text, which the
    // code below leaves out or replaces by a placeholder sentence.
    auto text = [&](const std::string& key) -> std::string {
        const auto it = meanings.find(key);
        return it == meanings.end() ? std::string() : it->second;
    };
    const std::vector<DataSetEntry> entries = numberedDataSets();
    std::ostringstream out;
    out << "# The control file\n\n"
        << "<!-- Made by floxa3-control-reference from the control reader's tables and "
           "docs/control-meanings.txt. Edit those and run `make docs`; a test fails when this file differs. -->\n\n";
    if (!text("intro").empty()) out << text("intro") << "\n\n";

    const std::string numbered = "FGKWP";
    out << "Sections: ";
    bool firstLetter = true;
    for (char letter : numbered + recordLetters()) {
        // The target follows the usual Markdown anchor of the heading: "## F data sets" becomes
        // "#f-data-sets". The links break if the heading's wording changes.
        out << (firstLetter ? "" : ", ") << "[" << letter << "](#" << static_cast<char>(letter - 'A' + 'a')
            << "-data-sets)";
        firstLetter = false;
    }
    out << ".\n\n";

    for (char letter : numbered) {
        out << "## " << letter << " data sets\n\n";
        const std::string intro = text(std::string(1, letter));
        if (!intro.empty()) out << intro << "\n\n";
        // The whole table is searched for each letter, so the sections keep the order of the
        // letters even if the table mixes them.
        for (const DataSetEntry& e : entries) {
            if (e.letter != letter) continue;
            // Must match the keys of the meanings file exactly, with one blank as in "F 84".
            const std::string key = std::string(1, letter) + " " + std::to_string(e.number);
            out << "### " << key << "\n\n";
            if (e.row)
                describeRow(out, e);
            else
                out << "Read by a reader of its own (records, regions or lists); see below.\n\n";
            const std::string meaning = text(key);
            out << (meaning.empty() ? std::string("Meaning: not described here yet.") : meaning) << "\n\n";
        }
    }
    for (const char* c = recordLetters(); *c; ++c) {
        out << "## " << *c << " data sets\n\n";
        const std::string t = text(std::string(1, *c));
        out << (t.empty() ? std::string("Not described here yet.") : t) << "\n\n";
    }
    // Each section ends with a blank line; after the last one a single line end is kept.
    std::string s = out.str();
    while (s.size() > 1 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') s.pop_back();
    return s;
}
