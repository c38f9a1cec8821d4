#pragma once
// The keys a window's menu items show after the tab of their labels
// ("Left\tLeft", "Shrink\tPgDn", "Enlarge\te") do what the items do.
//
// GTK takes no arrow key without a modifier as a menu accelerator (the
// toolkit then drops the key from the label: the Move items read "Left" ..
// "Down"), and a window without a child that takes the keyboard gets no key
// events of its own. So the windows with a Move menu take the keyboard
// themselves: an arrow key chooses the Move item of its direction, and any
// other key is looked up among the menu items' keys, the first item in menu
// order whose key it is being chosen as if from the menu. The toolkit's own
// accelerators then never see these keys, so no command runs twice.
#include <wx/frame.h>
#include <wx/menu.h>

// The ids of a window's four Move items.
struct MoveItems {
    int left, right, up, down;
};

// Lets `frame` take the keyboard and answer the keys of its menu bar (the
// one it has when the key is pressed), the arrows with its Move items.
void bindMenuKeys(wxFrame* frame, MoveItems move);

// The menu item of `bar` that a key with these modifiers (wxMOD_ flags)
// chooses, or wxID_NONE: an arrow key without modifiers (the keypad's too)
// the enabled Move item of its direction, any other key the first enabled
// item showing it. A punctuation key ("+", "-") is matched whether or not
// Shift was needed to type it, and the keypad's plus and minus count as "+"
// and "-".
int menuItemForKey(const wxMenuBar* bar, const MoveItems& move, int keyCode, int unicodeKey, int modifiers);

// Appends the four Move items "Left\tLeft" .. "Down\tDown" with the given
// ids. The toolkit's note that it will not take these keys as accelerators
// is kept off the standard error (bindMenuKeys answers them), and on GTK
// each item still shows its arrow key in the menu's key column.
void appendMoveItems(wxMenu* menu, int left, int right, int up, int down);

// The arrow key (the toolkit's key code) a GTK menu item shows in its key
// column without an accelerator, or 0.
unsigned shownArrowKey(const wxMenuItem* item);
