/*
 * Turns numbers into field text and field text back into numbers for the entry windows, then
 * enlarges such a window around its controls. The real-number conversions each hold a C-locale
 * scope, and a refused text leaves the caller's value alone.
 */
#include "gui/editors/entry_fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/platform/c_locale.h"

wxString numberFieldText(double value) {
    const CLocaleScope numbers;
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return wxString::FromUTF8(text);
}

wxString integerFieldText(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return wxString::FromUTF8(text);
}

bool readNumberField(const wxString& text, double& value) {
    const std::string bytes = text.ToStdString(wxConvUTF8);
    const CLocaleScope numbers;
    char* end = nullptr;
    const double read = std::strtod(bytes.c_str(), &end);
    // With no digits, strtod leaves end at the start. "nan" and an overflowing "1e999" fail the
    // finite test; "12.5 m" reads as 12.5.
    if (end == bytes.c_str() || !std::isfinite(read)) return false;
    value = read;
    return true;
}

#include <algorithm>

#include <wx/frame.h>
#include <wx/stattext.h>

#include <cstdlib>

void fitEntryWindow(wxFrame* window, int width, int height) {
    // A label that the toolkit's font makes wider than the room before its
    // field moves left, so that it is read whole.
    for (wxWindow* label : window->GetChildren()) {
        if (!dynamic_cast<wxStaticText*>(label)) continue;
        const wxRect r = label->GetRect();
        for (wxWindow* field : window->GetChildren()) {
            const wxRect f = field->GetRect();
            // Tops within 10 pixels count as one row.
            if (field == label || f.GetLeft() <= r.GetLeft() || std::abs(f.GetTop() - r.GetTop()) > 10) continue;
            if (r.GetRight() + 4 >= f.GetLeft())
                label->Move(std::max(4, f.GetLeft() - 4 - r.GetWidth()), r.GetTop());
        }
    }
    int right = width, bottom = height;
    for (wxWindow* child : window->GetChildren()) {
        const wxRect r = child->GetRect();
        // Controls with default size may pass the designed edge: one ending at pixel 310 widens a
        // 307 window to 318.
        right = std::max(right, r.GetRight() + 8);
        bottom = std::max(bottom, r.GetBottom() + 8);
    }
    window->SetClientSize(wxSize(right, bottom));
}
