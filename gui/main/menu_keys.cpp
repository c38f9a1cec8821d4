#include "gui/main/menu_keys.h"

#include <cctype>
#include <memory>

#include <wx/accel.h>
#include <wx/log.h>

namespace {

// Keys typed with Shift on common layouts; their accelerators carry no Shift.
bool isPunctuation(int key) { return key > 32 && key < 127 && std::ispunct(key); }

int normalised(int key) {
    if (key == WXK_NUMPAD_ADD) return '+';
    if (key == WXK_NUMPAD_SUBTRACT) return '-';
    if (key == WXK_NUMPAD_LEFT) return WXK_LEFT;
    if (key == WXK_NUMPAD_RIGHT) return WXK_RIGHT;
    if (key == WXK_NUMPAD_UP) return WXK_UP;
    if (key == WXK_NUMPAD_DOWN) return WXK_DOWN;
    if (key == WXK_NUMPAD_PAGEUP) return WXK_PAGEUP;
    if (key == WXK_NUMPAD_PAGEDOWN) return WXK_PAGEDOWN;
    if (key > 0 && key < 128) return std::toupper(key);
    return key;
}

bool matches(const wxAcceleratorEntry& accel, int keyCode, int unicodeKey, int modifiers) {
    const int key = normalised(accel.GetKeyCode());
    const int flags = accel.GetFlags();
    const bool ctrl = (modifiers & wxMOD_CONTROL) != 0, alt = (modifiers & wxMOD_ALT) != 0;
    const bool shift = (modifiers & wxMOD_SHIFT) != 0;
    if (ctrl != ((flags & wxACCEL_CTRL) != 0) || alt != ((flags & wxACCEL_ALT) != 0)) return false;
    if (isPunctuation(key)) return normalised(keyCode) == key || normalised(unicodeKey) == key;
    if (shift != ((flags & wxACCEL_SHIFT) != 0)) return false;
    return normalised(keyCode) == key;
}

int findIn(const wxMenu* menu, int keyCode, int unicodeKey, int modifiers) {
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (const wxMenu* sub = item->GetSubMenu()) {
            const int id = findIn(sub, keyCode, unicodeKey, modifiers);
            if (id != wxID_NONE) return id;
            continue;
        }
        if (item->IsSeparator() || !item->IsEnabled()) continue;
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel && matches(*accel, keyCode, unicodeKey, modifiers)) return item->GetId();
    }
    return wxID_NONE;
}

}  // namespace

int menuItemForKey(const wxMenuBar* bar, const MoveItems& move, int keyCode, int unicodeKey, int modifiers) {
    if (!bar) return wxID_NONE;
    if ((modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT)) == 0) {
        const int key = normalised(keyCode);
        const int id = key == WXK_LEFT    ? move.left
                       : key == WXK_RIGHT ? move.right
                       : key == WXK_UP    ? move.up
                       : key == WXK_DOWN  ? move.down
                                          : wxID_NONE;
        if (id != wxID_NONE) {
            const wxMenuItem* item = bar->FindItem(id);
            return item && item->IsEnabled() ? id : wxID_NONE;
        }
    }
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        const int id = findIn(bar->GetMenu(m), keyCode, unicodeKey, modifiers);
        if (id != wxID_NONE) return id;
    }
    return wxID_NONE;
}

void bindMenuKeys(wxFrame* frame, MoveItems move) {
    // A frame without children takes the keyboard only when it may have the
    // focus.
    frame->SetCanFocus(true);
    frame->Bind(wxEVT_CHAR_HOOK, [frame, move](wxKeyEvent& event) {
        const int id = menuItemForKey(frame->GetMenuBar(), move, event.GetKeyCode(),
                                      static_cast<int>(event.GetUnicodeKey()), event.GetModifiers());
        if (id == wxID_NONE) {
            event.Skip();
            return;
        }
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(command);
    });
}

void appendMoveItems(wxMenu* menu, int left, int right, int up, int down) {
    const wxLogNull answeredByTheWindow;
    menu->Append(left, "Left\tLeft", "");
    menu->Append(right, "Right\tRight", "");
    menu->Append(up, "Up\tUp", "");
    menu->Append(down, "Down\tDown", "");
}
