// The keys the menu items show: each chooses its item in every window with a
// Move menu, the arrow keys included (which the toolkit does not take as
// menu accelerators), and opening a window leaves no note about them on the
// standard error.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/log.h>
#include <wx/menu.h>

#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "gui/editors/discharge_editor_frame.h"
#include "gui/editors/grid_editor_frame.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/contour_vector_frame.h"
#include "gui/main/long_frame.h"
#include "gui/main/map_frame.h"
#include "gui/main/menu_keys.h"
#include "gui/main/profile_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"

namespace {

// A window with a Move menu: how to open it, where its horizontal pan offset
// is, its picture and its Move ids.
struct MovableWindow {
    const char* name;
    std::function<wxFrame*()> open;
    std::function<double(wxFrame*)> offsetX;
    std::function<wxBitmap(wxFrame*)> picture;
    int left, right, up, down;
};

template <class Frame>
double plotOffset(wxFrame* f) {
    return dynamic_cast<Frame*>(f)->offsetX;
}

std::vector<MovableWindow> movableWindows() {
    const auto plotPicture = [](wxFrame* f) { return dynamic_cast<PlotFrame*>(f)->picture(); };
    return {
        {"plan map", [] { return static_cast<wxFrame*>(openMapWindow()); }, plotOffset<PlotFrame>, plotPicture,
         ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN},
        {"contour map", [] { return static_cast<wxFrame*>(openContourMapWindow()); }, plotOffset<PlotFrame>,
         plotPicture, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN},
        {"contour-vector map", [] { return static_cast<wxFrame*>(openContourVectorWindow()); },
         plotOffset<PlotFrame>, plotPicture, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP,
         ID_PLOT_MOVE_DOWN},
        {"longitudinal profile", [] { return static_cast<wxFrame*>(openLongWindow()); }, plotOffset<PlotFrame>,
         plotPicture, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN},
        {"cross-section", [] { return static_cast<wxFrame*>(openProfileWindow()); }, plotOffset<PlotFrame>,
         plotPicture, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN},
        {"grid editor", [] { return static_cast<wxFrame*>(openGridEditor()); }, plotOffset<GridEditorFrame>,
         [](wxFrame* f) { return dynamic_cast<GridEditorFrame*>(f)->picture(); }, ID_GE_LEFT, ID_GE_RIGHT, ID_GE_UP,
         ID_GE_DOWN},
        {"discharge editor", [] { return static_cast<wxFrame*>(openDischargeEditor()); },
         plotOffset<DischargeEditorFrame>,
         [](wxFrame* f) { return dynamic_cast<DischargeEditorFrame*>(f)->picture(); }, ID_DE_LEFT, ID_DE_RIGHT,
         ID_DE_UP, ID_DE_DOWN},
    };
}

// The velocity of the box grid, so that the vector windows draw arrows too.
void someFlow() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5;
        Cyvel[c] = 0.1;
    }
}

// A key as the toolkit hands it to the window before anything else does.
void pressKey(wxFrame* frame, int key, int modifiers = wxMOD_NONE) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.m_uniChar = key < WXK_START ? static_cast<wxChar>(key) : static_cast<wxChar>(WXK_NONE);
    event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    event.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    event.m_altDown = (modifiers & wxMOD_ALT) != 0;
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

// Every item of a menu bar that shows a key, in menu order.
struct ShownKey {
    int id;
    std::string label;
    int key, flags;
};
void collectKeys(const wxMenu* menu, std::vector<ShownKey>& keys) {
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->GetSubMenu()) {
            collectKeys(item->GetSubMenu(), keys);
            continue;
        }
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel)
            keys.push_back({item->GetId(), item->GetItemLabel().utf8_string(), accel->GetKeyCode(), accel->GetFlags()});
    }
}
std::vector<ShownKey> shownKeys(const wxMenuBar* bar) {
    std::vector<ShownKey> keys;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) collectKeys(bar->GetMenu(m), keys);
    return keys;
}
int modifiersOf(int flags) {
    return ((flags & wxACCEL_CTRL) ? wxMOD_CONTROL : 0) | ((flags & wxACCEL_ALT) ? wxMOD_ALT : 0) |
           ((flags & wxACCEL_SHIFT) ? wxMOD_SHIFT : 0);
}

// Collects what the toolkit logs.
class LogCollector : public wxLog {
public:
    std::vector<std::string> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { messages.push_back(text.utf8_string()); }
};

// Every key shown in the menus of every window with a Move menu chooses the
// first item, in menu order, that shows it; the four arrows (which the
// toolkit takes out of the labels, and the windows show beside them without
// an accelerator) choose their Move items; an arrow key moves the picture and the opposite one brings it
// back.
TEST(MenuKeys, EveryShownKeyChoosesItsItemInEveryWindow) {
    GridInMemory grid(slopedBlock(12, 6));
    someFlow();
    for (const MovableWindow& w : movableWindows()) {
        SCOPED_TRACE(w.name);
        wxFrame* frame = w.open();
        ASSERT_NE(frame, nullptr);
        const MoveItems move{w.left, w.right, w.up, w.down};
        const std::vector<ShownKey> keys = shownKeys(frame->GetMenuBar());
        ASSERT_GE(keys.size(), 2u);  // PgUp and PgDn at least
        for (const ShownKey& k : keys) {
            const int chosen = menuItemForKey(frame->GetMenuBar(), move, k.key, k.key < WXK_START ? k.key : 0,
                                              modifiersOf(k.flags));
            int first = wxID_NONE;
            for (const ShownKey& other : keys)
                if (other.key == k.key && other.flags == k.flags) {
                    first = other.id;
                    break;
                }
            EXPECT_EQ(chosen, first) << k.label;
        }
        EXPECT_EQ(menuItemForKey(frame->GetMenuBar(), move, WXK_LEFT, 0, wxMOD_NONE), w.left);
        EXPECT_EQ(menuItemForKey(frame->GetMenuBar(), move, WXK_RIGHT, 0, wxMOD_NONE), w.right);
        EXPECT_EQ(menuItemForKey(frame->GetMenuBar(), move, WXK_UP, 0, wxMOD_NONE), w.up);
        EXPECT_EQ(menuItemForKey(frame->GetMenuBar(), move, WXK_NUMPAD_DOWN, 0, wxMOD_NONE), w.down);
        EXPECT_EQ(menuItemForKey(frame->GetMenuBar(), move, WXK_RIGHT, 0, wxMOD_ALT), wxID_NONE);
#ifdef __WXGTK__
        // The Move items still show their keys in the menu.
        EXPECT_EQ(shownArrowKey(frame->GetMenuBar()->FindItem(w.left)), 0xff51u);
        EXPECT_EQ(shownArrowKey(frame->GetMenuBar()->FindItem(w.right)), 0xff53u);
        EXPECT_EQ(shownArrowKey(frame->GetMenuBar()->FindItem(w.up)), 0xff52u);
        EXPECT_EQ(shownArrowKey(frame->GetMenuBar()->FindItem(w.down)), 0xff54u);
#endif

        const double x0 = w.offsetX(frame);
        const Picture before(w.picture(frame));
        pressKey(frame, WXK_RIGHT);
        EXPECT_GT(w.offsetX(frame), x0);
        EXPECT_TRUE(Picture(w.picture(frame)).rgb != before.rgb) << "the picture moved";
        pressKey(frame, WXK_LEFT);
        EXPECT_EQ(w.offsetX(frame), x0);
        EXPECT_TRUE(Picture(w.picture(frame)).rgb == before.rgb) << "and back";
        frame->Close(true);
        pumpEvents(20ms);
    }
    closeAllPlotWindows();
}

// The keys of the plan map: PgUp zooms, "e" and "s" lengthen and shorten
// the vectors (the Vector items come first among those showing "s"), "+"
// with or without the Shift that types it and the keypad's plus go up a
// level, Ctrl-B goes to the bed.
TEST(MenuKeys, ThePlanMapsKeys) {
    GridInMemory grid(slopedBlock(12, 6));
    someFlow();
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    pressKey(map, WXK_PAGEUP);
    EXPECT_DOUBLE_EQ(map->scale, 1.2);
    pressKey(map, 'E');
    EXPECT_DOUBLE_EQ(map->vectorScale, 1.3);
    pressKey(map, 'S');
    EXPECT_DOUBLE_EQ(map->vectorScale, 1.3 * 0.8);
    pressKey(map, '=', wxMOD_SHIFT);  // "+" on a US layout, as GTK hands it on
    EXPECT_EQ(map->level, 1);
    pressKey(map, '=');  // no item shows "="
    EXPECT_EQ(map->level, 1);
    pressKey(map, '+', wxMOD_SHIFT);
    EXPECT_EQ(map->level, 2);
    map->level = 1;
    pressKey(map, WXK_NUMPAD_ADD);
    EXPECT_EQ(map->level, 2);
    pressKey(map, 'B', wxMOD_CONTROL);
    EXPECT_EQ(map->level, 0);
    const int drawn = map->drawingCount();
    pressKey(map, 'Q');  // no item shows it
    EXPECT_EQ(map->drawingCount(), drawn);
    closeAllPlotWindows();
}

// The toolkit notes on the log, for every arrow item it is given, that it
// will not take the key as an accelerator; the windows answer those keys
// themselves and open without the note.
TEST(MenuKeys, WindowsOpenWithoutTheToolkitsNote) {
    GridInMemory grid(slopedBlock(12, 6));
    auto* collector = new LogCollector;
    wxLog* former = wxLog::SetActiveTarget(collector);
    const wxLogLevel level = wxLog::GetLogLevel();
    wxLog::SetLogLevel(wxLOG_Max);
    const auto notes = [&] {
        int n = 0;
        for (const std::string& m : collector->messages) n += m.find("must use modifiers") != std::string::npos;
        return n;
    };
    {
        // The note as the toolkit gives it, so that its absence below means
        // something.
        wxMenu plain;
        plain.Append(1, "Left\tLeft");
        auto* bar = new wxMenuBar;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "plain");
        auto* menu = new wxMenu;
        menu->Append(1, "Left\tLeft");
        bar->Append(menu, "Move");
        frame->SetMenuBar(bar);
        frame->Destroy();
        wxLog::FlushActive();
    }
    const int toolkitNotes = notes();
    if (toolkitNotes == 0) GTEST_SKIP() << "this toolkit takes the arrow keys as accelerators";
    collector->messages.clear();
    for (const MovableWindow& w : movableWindows()) {
        wxFrame* frame = w.open();
        ASSERT_NE(frame, nullptr) << w.name;
        wxLog::FlushActive();
        EXPECT_EQ(notes(), 0) << w.name;
        frame->Close(true);
        pumpEvents(20ms);
    }
    wxLog::SetLogLevel(level);
    delete wxLog::SetActiveTarget(former);
    closeAllPlotWindows();
}

// A real arrow key through the display moves the picture of each window.
TEST(MenuKeys, RealKeyMovesEveryWindow) {
    GridInMemory grid(slopedBlock(12, 6));
    someFlow();
    for (const MovableWindow& w : movableWindows()) {
        SCOPED_TRACE(w.name);
        wxFrame* frame = w.open();
        ASSERT_NE(frame, nullptr);
        const double x0 = w.offsetX(frame);
        ASSERT_TRUE(realKey(frame, WXK_RIGHT));
        EXPECT_TRUE(pumpUntil([&] { return w.offsetX(frame) > x0; }, 10s));
        ASSERT_TRUE(realKey(frame, WXK_DOWN));
        ASSERT_TRUE(realKey(frame, WXK_LEFT));
        EXPECT_TRUE(pumpUntil([&] { return w.offsetX(frame) == x0; }, 10s));
        frame->Close(true);
        pumpEvents(20ms);
    }
    closeAllPlotWindows();
}

// A real "+" from the main keyboard chooses the item showing "+" in every
// window that has one (Level up, Next profile, Next section). On a US layout
// the display sends Shift and the "=" key, which GTK hands on as the key "="
// with Shift, not as "+".
TEST(MenuKeys, RealPlusKeyChoosesItsItemInEveryWindow) {
    GridInMemory grid(slopedBlock(12, 6));
    someFlow();
    struct PlusWindow {
        const char* name;
        std::function<wxFrame*()> open;
        int item;
    };
    const PlusWindow windows[] = {
        {"plan map", [] { return static_cast<wxFrame*>(openMapWindow()); }, ID_MAP_LEVEL_UP},
        {"contour map", [] { return static_cast<wxFrame*>(openContourMapWindow()); }, ID_CONTOUR_LEVEL_UP},
        {"contour-vector map", [] { return static_cast<wxFrame*>(openContourVectorWindow()); }, ID_CV_LEVEL_UP},
        {"longitudinal profile", [] { return static_cast<wxFrame*>(openLongWindow()); }, ID_SLICE_NEXT},
        {"cross-section", [] { return static_cast<wxFrame*>(openProfileWindow()); }, ID_SLICE_NEXT},
    };
    for (const PlusWindow& w : windows) {
        SCOPED_TRACE(w.name);
        wxFrame* frame = w.open();
        ASSERT_NE(frame, nullptr);
        int chosen = 0;
        frame->Bind(
            wxEVT_MENU, [&chosen](wxCommandEvent& event) {
                ++chosen;
                event.Skip();
            },
            w.item);
        // What the display delivers, for the message of a failure.
        int keyCode = 0, unicodeKey = 0, modifiers = 0;
        frame->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
            keyCode = event.GetKeyCode();
            unicodeKey = static_cast<int>(event.GetUnicodeKey());
            modifiers = event.GetModifiers();
            event.Skip();
        });
        // Shift and the key "=", as a US keyboard types "+" (the simulator,
        // given '+', presses the key without Shift and types "=").
        ASSERT_TRUE(realKey(frame, '=', 30s, wxMOD_SHIFT));
        EXPECT_TRUE(pumpUntil([&] { return chosen == 1; }, 10s))
            << "key code " << keyCode << ", character " << unicodeKey << ", modifiers " << modifiers;
        if (auto* map = dynamic_cast<MapFrame*>(frame)) {
            EXPECT_EQ(map->level, 1);
        }
        frame->Close(true);
        pumpEvents(20ms);
    }
    closeAllPlotWindows();
}

}  // namespace
