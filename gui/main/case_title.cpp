#include "gui/main/case_title.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/state/case_text.h"

namespace {

constexpr const char* NoControlTitle = "Have not found file 'control' ";

// White space as the formatted read of a word sees it in the C locale.
bool isWordSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void setTitleText(const char* text) {
    std::snprintf(Title + 1, TitleSize - 1, "%.*s", TitleWordLimit, text);
}

// Length of a UTF-8 sequence from its first byte; 0 for a byte that cannot
// start one.
int utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Where a word of UTF-8 text is cut to at most `limit` bytes: before a
// character that would not fit whole. A word that is not UTF-8 there is cut
// at `limit`.
std::size_t cutPosition(const std::string& word, std::size_t limit) {
    if (word.size() <= limit) return word.size();
    for (std::size_t back = 0; back <= 3 && back < limit; ++back) {
        const std::size_t start = limit - back;
        const auto c = static_cast<unsigned char>(word[start]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const int length = utf8SequenceLength(c);
        const bool whole = length > 1 && start + length <= word.size() &&
                           !wxString::FromUTF8(word.data() + start, length).empty();
        return whole ? start : limit;
    }
    return limit;
}

// Reads one word (leading white space skipped) and keeps its first `limit`
// bytes, or fewer so as not to split a UTF-8 character; the rest of the word
// is read and dropped. Empty at the end of file.
std::string readWord(std::FILE* in, std::size_t limit) {
    int c = std::fgetc(in);
    while (c != EOF && isWordSpace(c)) c = std::fgetc(in);
    std::string word;
    for (; c != EOF && !isWordSpace(c); c = std::fgetc(in))
        if (word.size() < limit + 4) word.push_back(static_cast<char>(c));
    word.resize(cutPosition(word, limit));
    return word;
}

}  // namespace

void readTitleWordFromControl() {
    std::FILE* in = std::fopen("control", "r");
    if (!in) {
        setTitleText(NoControlTitle);
        return;
    }
    bool found = false;
    for (int read = 0; read < TitleScanLimit; ++read) {
        const int c = std::fgetc(in);
        if (c == EOF || c == 255) break;
        if (c == 'T') {
            found = true;
            break;
        }
    }
    if (found) {
        const std::string word = readWord(in, TitleWordLimit);
        if (!word.empty()) setTitleText(word.c_str());
    }
    std::fclose(in);
}

wxString caseText(const char* bytes) {
    if (!bytes || !*bytes) return wxString();
    const std::size_t n = std::strlen(bytes);
    wxString text = wxString::FromUTF8(bytes, n);
    if (!text.empty()) return text;
    return wxString(bytes, wxConvISO8859_1, n);
}

wxString mainWindowCaption(const char* titleText) {
    const std::string caption = std::string("FLOXA 2wx main window case ") + (titleText ? titleText : "");
    return caseText(caption.c_str());
}
