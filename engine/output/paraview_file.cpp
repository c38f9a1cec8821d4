/*
 * Shared groundwork for the ParaView writers: it turns free text into names and header lines a VTK
 * text file can hold, and takes one output file from opening to closing. A writer calls open,
 * names the section it is in, passes its numbers through value or general, and ends with close,
 * whose result says whether the file was written. Numbers that do not fit are replaced by 0 and
 * counted on the way, and close reports the count once.
 */
#include <cfloat>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/output/output_dispatcher.h"
#include "engine/output/paraview.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"

std::string formatName(const char* text) { return text; }

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string vtkFieldName(const std::string& name) {
    std::size_t first = 0, end = name.size();
    while (first < end && isBlank(name[first])) ++first;
    while (end > first && isBlank(name[end - 1])) --end;
    std::string result = name.substr(first, end - first);
    for (char& c : result)
        if (isBlank(c)) c = '_';
    return result;
}

std::string VtkFieldNames::take(const std::string& name, const std::string& fallback) {
    std::string base = vtkFieldName(name);
    if (base.empty()) base = vtkFieldName(fallback);
    if (base.empty()) base = "Field";
    std::string unique = base;
    // A second "Depth" becomes Depth_2 and a third Depth_3. The changed name goes into the set as
    // well, so it cannot be given out again later.
    for (int n = 2; used_.count(unique) != 0; ++n) unique = base + "_" + std::to_string(n);
    used_.insert(unique);
    return unique;
}

std::string headerText(const char* text, int size) {
    std::string line;
    for (int k = 0; k < size && text[k] != '\0'; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        // The text ends at the first control character, so a line break in it cannot split the
        // one-line header. The unsigned cast keeps bytes above 0x7f, which could otherwise compare
        // as negative.
        if (c < 0x20 || c == 0x7f) break;
        line.push_back(text[k]);
    }
    return line;
}

std::string vtkTitle() { return headerText(Title + 1, TitleSize - 1); }

VtkFile::~VtkFile() = default;

bool VtkFile::open(const std::string& name, bool, const char* mode) {
    name_ = name;
    // An appended file keeps what earlier runs wrote, so it cannot go through
    // a temporary copy; its writes are checked when it is closed. A file that
    // cannot be opened has been reported and counted as lost output.
    if (mode[0] == 'a') {
        appended_ = std::make_unique<CheckedAppend>(name, mode);
        f_ = appended_->get();
    } else {
        file_ = std::make_unique<CheckedFile>(name);
        f_ = file_->get();
    }
    return f_ != nullptr;
}

double VtkFile::value(double v) {
    // The file's data are declared float, so a finite double such as 1e39 is refused like a NaN.
    if (std::isfinite(v) && std::fabs(v) <= FLT_MAX) return v;
    if (badValues_++ == 0) firstBadPart_ = part_;
    return 0.0;
}

void VtkFile::general(const char* lead, double v) {
    v = value(v);
    if (std::fabs(v) < 1e-14)
        std::fprintf(f_, "%s0.0", lead);
    else
        std::fprintf(f_, "%s%lg", lead, v);
}

int VtkFile::close() {
    if (!f_) return OutputFailed;
    // Cleared first, so a second close returns OutputFailed instead of finishing the file twice.
    f_ = nullptr;
    if (!(appended_ ? appended_->finish() : file_->finish())) return OutputFailed;
    if (badValues_ > 0)
        zlog("Warning: %lld value(s) of '%s' were not finite numbers, or too large for the file, and were written "
             "as 0; the first in %s\n",
             badValues_, name_.c_str(), firstBadPart_.c_str());
    return OutputWritten;
}
