#include "gui/main/menu_keys.h"

#include <cctype>
#include <cstddef>
#include <memory>

#include <wx/accel.h>
#include <wx/log.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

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

// The character Shift types with a key of the main keyboard on the US
// layout, or 0. GTK reports such a key with its unshifted code and character
// and the Shift flag: Shift+= comes as '=' with Shift, not as '+'.
int shiftedOnUsLayout(int key) {
    static constexpr char unshifted[] = "`1234567890-=[]\\;',./";
    static constexpr char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    static_assert(sizeof unshifted == sizeof shifted);
    for (std::size_t n = 0; n + 1 < sizeof unshifted; ++n)
        if (key == unshifted[n]) return shifted[n];
    return 0;
}

bool matches(const wxAcceleratorEntry& accel, int keyCode, int unicodeKey, int modifiers) {
    const int key = normalised(accel.GetKeyCode());
    const int flags = accel.GetFlags();
    const bool ctrl = (modifiers & wxMOD_CONTROL) != 0, alt = (modifiers & wxMOD_ALT) != 0;
    const bool shift = (modifiers & wxMOD_SHIFT) != 0;
    if (ctrl != ((flags & wxACCEL_CTRL) != 0) || alt != ((flags & wxACCEL_ALT) != 0)) return false;
    if (isPunctuation(key))
        return normalised(keyCode) == key || normalised(unicodeKey) == key ||
               (shift && (shiftedOnUsLayout(keyCode) == key || shiftedOnUsLayout(unicodeKey) == key));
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

namespace {

// The GTK menu item's key label, to show an arrow key in the menu's key
// column without making it an accelerator (the window answers the key
// itself). The toolkit functions are looked up in the running program, so
// that no toolkit headers are needed; where one is missing the item simply
// shows no key.
class KeyLabels {
public:
    KeyLabels() {
#ifdef __WXGTK__
        childOf_ = reinterpret_cast<ChildOf>(dlsym(RTLD_DEFAULT, "gtk_bin_get_child"));
        labelType_ = reinterpret_cast<TypeOf>(dlsym(RTLD_DEFAULT, "gtk_accel_label_get_type"));
        isA_ = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
        set_ = reinterpret_cast<SetAccel>(dlsym(RTLD_DEFAULT, "gtk_accel_label_set_accel"));
        get_ = reinterpret_cast<GetAccel>(dlsym(RTLD_DEFAULT, "gtk_accel_label_get_accel"));
#endif
    }
    void show(const wxMenuItem* item, unsigned key) const {
        if (void* label = labelOf(item); label && set_) set_(label, key, 0);
    }
    unsigned shown(const wxMenuItem* item) const {
        unsigned key = 0, modifiers = 0;
        if (void* label = labelOf(item); label && get_) get_(label, &key, &modifiers);
        return modifiers == 0 ? key : 0;
    }

private:
    using ChildOf = void* (*)(void*);
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void*, unsigned long);
    using SetAccel = void (*)(void*, unsigned, unsigned);
    using GetAccel = void (*)(void*, unsigned*, unsigned*);
    ChildOf childOf_ = nullptr;
    TypeOf labelType_ = nullptr;
    IsA isA_ = nullptr;
    SetAccel set_ = nullptr;
    GetAccel get_ = nullptr;

    void* labelOf(const wxMenuItem* item) const {
#ifdef __WXGTK__
        if (!item || !childOf_ || !labelType_ || !isA_) return nullptr;
        void* widget = item->GetMenuItem();
        void* label = widget ? childOf_(widget) : nullptr;
        return label && isA_(label, labelType_()) ? label : nullptr;
#else
        (void)item;
        return nullptr;
#endif
    }
};

const KeyLabels& keyLabels() {
    static const KeyLabels labels;
    return labels;
}

// The toolkit's key codes of Left, Up, Right and Down.
constexpr unsigned GdkLeft = 0xff51, GdkUp = 0xff52, GdkRight = 0xff53, GdkDown = 0xff54;

}  // namespace

void appendMoveItems(wxMenu* menu, int left, int right, int up, int down) {
    const wxLogNull answeredByTheWindow;
    keyLabels().show(menu->Append(left, "Left\tLeft", ""), GdkLeft);
    keyLabels().show(menu->Append(right, "Right\tRight", ""), GdkRight);
    keyLabels().show(menu->Append(up, "Up\tUp", ""), GdkUp);
    keyLabels().show(menu->Append(down, "Down\tDown", ""), GdkDown);
}

unsigned shownArrowKey(const wxMenuItem* item) { return keyLabels().shown(item); }
