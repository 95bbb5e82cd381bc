// The native window under Wine on a virtual display: what the dialog's calls
// leave in the controls, read back through the window system; the layout
// against view_layout.h; message boxes; what the user does (buttons, the
// close, the window menu, a dropped file, Enter and Escape in the loop).
#include "views/win32_dialog_view.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "views/dialog_resource.h"
#include "views/view_layout.h"
#include "views/win32_dialog_loop.h"

namespace pellion {
namespace {

// A limit and not a delay: the helper threads look every 20 or 50 ms and go on as soon as the box
// shows.
constexpr auto kBoxWait = std::chrono::seconds(20);  // a box's window under a loaded Wine

int Id(ControlId id) {
    return static_cast<int>(id);
}

// Records what the view reported, for the tests to compare. The counts are exact, so an action
// reported twice fails just as a missing one does.
struct Events {
    int version = 0, start = 0, cancel = 0, repair = 0, close = 0, portChosen = 0, raised = 0;
    std::vector<unsigned> systemCommands;
    std::vector<std::string> files;
    bool systemRunsCommands = false;  // what the logic answers a window-menu command
    std::function<void()> onRepair;   // a press that ends the dialog, for the loop's tests
};

// The actions keep a reference to events and write into it when they are called, so events must
// outlive the view they are given to.
Win32DialogView::Actions ActionsFor(Events& events) {
    return {
        .version = [&events] { ++events.version; },
        .start = [&events] { ++events.start; },
        .cancel = [&events] { ++events.cancel; },
        .repair =
            [&events] {
                // Counted before onRepair runs, because that call may end the dialog.
                ++events.repair;
                if (events.onRepair) events.onRepair();
            },
        .close = [&events] { ++events.close; },
        .portChosen = [&events] { ++events.portChosen; },
        .systemCommand =
            [&events](unsigned id) {
                events.systemCommands.push_back(id);
                return events.systemRunsCommands;
            },
        .firmwareChosen = [&events](const std::string& path) { events.files.push_back(path); },
        .broughtToFront = [&events] { ++events.raised; },
    };
}

// Gives at most 4095 characters. The buffer starts zeroed, so a window without text, or a failed
// call, gives an empty string.
std::string WindowText(HWND window) {
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Gives each test a window of its own, already shown, and the means to read its controls by
// identifier. SendMessageA returns after the window has handled the message, so most checks can
// follow at once; turn() is for what was posted to the queue.
class Win32WindowTest : public ::testing::Test {
  protected:
    Win32WindowTest() { view.show(); }

    HWND item(int id) const { return GetDlgItem(view.window(), id); }
    HWND item(ControlId id) const { return item(Id(id)); }
    std::string itemText(ControlId id) const { return WindowText(item(id)); }
    void turn() {
        MSG message;
        // Messages go straight to their windows, without the dialog manager's handling of Enter,
        // Escape and Tab. The tests of those keys use RunDialogLoop instead.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    // The control's place in the dialog's client area, in pixels.
    RECT placeOf(HWND control) const {
        RECT rect{};
        GetWindowRect(control, &rect);
        // A RECT is laid out as two POINTs, its two corners, hence the cast and the count of 2.
        // The null window stands for the screen, whose coordinates GetWindowRect gives.
        MapWindowPoints(nullptr, view.window(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    // As the dialog manager places a control: its corner and its size each
    // mapped from dialog units (not its far corner, which rounds apart).
    RECT pixelsOf(DialogRect du) const {
        // Corner and size are rounded one by one. With a horizontal base unit of 7 pixels, x 1 and
        // width 2 become 2 and 4, so the right edge is at 6; mapping the edge at 3 units directly
        // would give 5.
        RECT corner{du.x, du.y, du.x, du.y};
        RECT size{0, 0, du.width, du.height};
        MapDialogRect(view.window(), &corner);
        MapDialogRect(view.window(), &size);
        return {corner.left, corner.top, corner.left + size.right, corner.top + size.bottom};
    }

    // Declared before view, whose actions refer to it: it is made first and destroyed last.
    Events events;
    Win32DialogView view{ActionsFor(events)};
};

// What a control shows, as the window system reads it back.
enum class Shown { Text, Enabled, Visible, BarPos, BarTop, PortCount, PortSelected };

// Turns each property into text, so that one table can hold cases of every kind. A control counts
// as visible only if its parent windows are visible too, so the window must be shown before this
// is asked.
std::string Read(const Win32DialogView& view, int id, Shown what) {
    const HWND control = GetDlgItem(view.window(), id);
    switch (what) {
        case Shown::Text:
            return WindowText(control);
        case Shown::Enabled:
            return IsWindowEnabled(control) ? "enabled" : "disabled";
        case Shown::Visible:
            return IsWindowVisible(control) ? "visible" : "hidden";
        case Shown::BarPos:
            return std::to_string(SendMessageA(control, PBM_GETPOS, 0, 0));
        case Shown::BarTop:
            // FALSE asks for the upper limit of the range; TRUE would give the lower one.
            return std::to_string(SendMessageA(control, PBM_GETRANGE, FALSE, 0));
        case Shown::PortCount:
            return std::to_string(SendMessageA(control, CB_GETCOUNT, 0, 0));
        case Shown::PortSelected:
            // The list answers -1 when nothing is selected, which the cases below expect as "-1".
            return std::to_string(SendMessageA(control, CB_GETCURSEL, 0, 0));
    }
    return {};
}

// Each case makes one or more calls through the DialogView interface and then asks the real
// control, not the view, what it holds. That catches a view that remembers a value without passing
// it on to the window.
TEST_F(Win32WindowTest, ControlsHoldWhatTheDialogSets) {
    struct Case {
        const char* what;
        std::function<void(DialogView&)> call;
        int control;
        Shown shown;
        std::string expected;
    };
    const int kOpen = kOpenFirmwareControlId;
    const std::vector<Case> cases = {
        {"initial status", [](DialogView&) {}, Id(ControlId::IDC_STATUS), Shown::Text,
         "Searching..."},
        {"initial version", [](DialogView&) {}, Id(ControlId::IDC_CUR_VERSION), Shown::Text,
         "Current Version : **.**"},
        {"a version text",
         [](DialogView& v) { v.setText(ControlId::IDC_CUR_VERSION, "Current Version : 01.20"); },
         Id(ControlId::IDC_CUR_VERSION), Shown::Text, "Current Version : 01.20"},
        {"two status lines",
         [](DialogView& v) {
             v.setText(ControlId::IDC_STATUS,
                       "If you want to update the radio firmware, \r\nplease click the "
                       "\"Start\" button.");
         },
         Id(ControlId::IDC_STATUS), Shown::Text,
         "If you want to update the radio firmware, \r\nplease click the \"Start\" button."},
        {"a message keeps its ampersand",
         [](DialogView& v) { v.setText(ControlId::IDC_MESSAGE, "R&D"); },
         Id(ControlId::IDC_MESSAGE), Shown::Text, "R&D"},
        {"a disabled button", [](DialogView& v) { v.setEnabled(ControlId::IDC_START, false); },
         Id(ControlId::IDC_START), Shown::Enabled, "disabled"},
        {"enabled again",
         [](DialogView& v) {
             v.setEnabled(ControlId::IDC_START, false);
             v.setEnabled(ControlId::IDC_START, true);
         },
         Id(ControlId::IDC_START), Shown::Enabled, "enabled"},
        {"Cancel takes Open firmware along",
         [](DialogView& v) { v.setEnabled(ControlId::IDC_CANCEL, false); }, kOpen, Shown::Enabled,
         "disabled"},
        {"a hidden button", [](DialogView& v) { v.hide(ControlId::IDC_REPAIR); },
         Id(ControlId::IDC_REPAIR), Shown::Visible, "hidden"},
        {"the others stay", [](DialogView& v) { v.hide(ControlId::IDC_REPAIR); },
         Id(ControlId::IDC_VERSION), Shown::Visible, "visible"},
        {"shown again (USB mode's port list, chosen by hand)",
         [](DialogView& v) {
             v.hide(ControlId::IDC_PORT);
             v.show(ControlId::IDC_PORT);
         },
         Id(ControlId::IDC_PORT), Shown::Visible, "visible"},
        {"a position",
         [](DialogView& v) {
             // The control holds the position as it was given, 50 of 200, and not the percentage.
             // The next two cases show the limits: without a range the top is 100, so 500 stops
             // there, and a top of 100000 is cut to 65535.
             v.setProgressRange(200);
             v.setProgressPos(50);
         },
         Id(ControlId::IDC_PROGRESS), Shown::BarPos, "50"},
        {"a position past the top", [](DialogView& v) { v.setProgressPos(500); },
         Id(ControlId::IDC_PROGRESS), Shown::BarPos, "100"},
        {"a range past 16 bits", [](DialogView& v) { v.setProgressRange(100000); },
         Id(ControlId::IDC_PROGRESS), Shown::BarTop, "65535"},
        {"ports added",
         [](DialogView& v) {
             v.resetPorts();
             v.addPort("COM3", "USB Serial");
             v.addPort("COM7", "");
         },
         Id(ControlId::IDC_PORT), Shown::PortCount, "2"},
        {"adding selects nothing",
         [](DialogView& v) {
             v.addPort("COM3", "");
             v.addPort("COM7", "");
         },
         Id(ControlId::IDC_PORT), Shown::PortSelected, "-1"},
        {"a port selected",
         [](DialogView& v) {
             v.addPort("COM3", "");
             v.addPort("COM7", "");
             v.selectPort(1);
         },
         Id(ControlId::IDC_PORT), Shown::Text, "COM7"},
        {"the closed box shows the entry alone",
         [](DialogView& v) {
             // The device name goes along for the opened list only and must not become part of the
             // control's text.
             v.addPort("COM3", "");
             v.addPort("COM7", "USB Serial Port (COM7)");
             v.selectPort(1);
         },
         Id(ControlId::IDC_PORT), Shown::Text, "COM7"},
        {"a selection out of range is none",
         [](DialogView& v) {
             v.addPort("COM3", "");
             // The only entry has index 0, so index 1 is out of range and leaves the list without
             // a selection.
             v.selectPort(1);
         },
         Id(ControlId::IDC_PORT), Shown::PortSelected, "-1"},
        {"reset empties",
         [](DialogView& v) {
             v.addPort("COM3", "");
             v.selectPort(0);
             v.resetPorts();
         },
         Id(ControlId::IDC_PORT), Shown::PortCount, "0"},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that none sees ports, ranges or hidden controls left by
        // the one before. The recorder comes first because the window's actions refer to it.
        Events fresh;
        Win32DialogView window(ActionsFor(fresh));
        window.show();
        c.call(window);
        EXPECT_EQ(Read(window, c.control, c.shown), c.expected) << c.what;
    }
}

// These are the questions the dialog's logic puts to the view, answered from the controls' present
// state.
TEST_F(Win32WindowTest, TheDialogReadsBackWhatItSet) {
    view.setTitle("Pellion Updater 2.1");
    EXPECT_EQ(WindowText(view.window()), "Pellion Updater 2.1");
    view.addPort("COM3 : USB Serial", "");
    view.addPort("COM12", "Bluetooth");
    view.selectPort(1);
    EXPECT_EQ(view.portCount(), 2);
    EXPECT_EQ(view.selectedPort(), 1);
    EXPECT_EQ(view.portText(0), "COM3 : USB Serial");
    // Two ports have the indexes 0 and 1; asking past the end gives an empty text.
    EXPECT_EQ(view.portText(2), "");
    view.setEnabled(ControlId::IDC_VERSION, false);
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_VERSION));
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_CANCEL));
    view.setText(ControlId::IDC_STATUS, "Now updating...");
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), "Now updating...");
}

// Draws line `index` of the port list as the list asks the window to (the
// opened list's line, or with ODS_COMBOBOXEDIT the closed box) on a bitmap of
// the window's colour, and tells which columns of it got ink.
std::vector<bool> InkedColumns(const Win32DialogView& view, int index, UINT state) {
    constexpr int kWidth = 600, kHeight = 24;  // pixels: room for any line here
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen and not dc: a new memory context holds a monochrome bitmap, and one
    // made to match it would have no colours to compare.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    // Fills in what the system would send for an owner-drawn list. Fields not set here stay zero.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = Id(ControlId::IDC_PORT);
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = GetDlgItem(view.window(), Id(ControlId::IDC_PORT));
    item.hDC = dc;
    item.rcItem = {0, 0, kWidth, kHeight};
    // The message goes to the dialog window and not to the list, because an owner-drawn control is
    // drawn by its parent.
    SendMessageA(view.window(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    std::vector<bool> inked(kWidth, false);
    const COLORREF paper = GetSysColor(COLOR_WINDOW);
    // A column has ink as soon as one of its pixels differs from the window colour, and the inner
    // loop stops there. This works for lines that are not selected; a highlighted line has a
    // background of another colour.
    for (int x = 0; x < kWidth; ++x) {
        for (int y = 0; y < kHeight && !inked[x]; ++y) inked[x] = GetPixel(dc, x, y) != paper;
    }
    // The bitmap has to be out of the context before it is deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return inked;
}

// The pixel width of a text in the port list's font.
int PortTextWidth(HWND ports, const std::string& text) {
    const HDC dc = GetDC(ports);
    // A context fresh from GetDC has the system's default font, so the list's own font is selected
    // for the measurement and the old one put back before the release.
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(ports, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(ports, dc);
    return size.cx;
}

// The name is drawn into the opened list but is not part of the stored string, so the test checks
// the string, the width and the drawn pixels separately. In USB mode the name passed is empty and
// nothing may be drawn behind the entry.
TEST_F(Win32WindowTest, TheOpenedPortListShowsEachNameBesideItsEntry) {
    struct Case {
        const char* mode;
        std::string entry, name;
    };
    // Serial mode passes the name apart; USB mode has it in the entry already.
    const Case cases[] = {{"serial", "COM12", "USB Serial Port (COM12)"},
                          {"USB", "COM12 : USB Serial Port (COM12)", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Events fresh;
        Win32DialogView window(ActionsFor(fresh));
        window.show();
        // A first port without a name moves the tested one to index 1, which shows that names stay
        // with their own entries.
        window.addPort("COM1", "");
        window.addPort(c.entry, c.name);
        window.selectPort(1);
        const HWND ports = GetDlgItem(window.window(), Id(ControlId::IDC_PORT));

        // The list keeps the entry as its string, for the dialog to read back.
        EXPECT_EQ(window.portText(1), c.entry);
        EXPECT_EQ(window.portName(1), c.name);
        EXPECT_EQ(window.portName(0), "");
        char stored[256] = {};
        SendMessageA(ports, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(stored));
        EXPECT_STREQ(stored, c.entry.c_str());
        EXPECT_EQ(WindowText(ports), c.entry);

        // Wide enough for its widest line and the list's scroll bar.
        const std::string line = c.name.empty() ? c.entry : c.entry + "   " + c.name;
        // The opened list may be wider than the closed box. The scroll bar's width is added
        // because it would otherwise cover the end of the longest line.
        const auto dropped = static_cast<int>(SendMessageA(ports, CB_GETDROPPEDWIDTH, 0, 0));
        EXPECT_GE(dropped, PortTextWidth(ports, line) + GetSystemMetrics(SM_CXVSCROLL));

        // The name's ink starts after the entry and the gap, in the opened
        // list only; the closed box's line ends with its entry.
        const int nameFrom = PortTextWidth(ports, c.entry + "  ");
        const std::vector<bool> opened = InkedColumns(window, 1, 0);
        const std::vector<bool> closed = InkedColumns(window, 1, ODS_COMBOBOXEDIT);
        const auto inkFrom = [nameFrom](const std::vector<bool>& columns) {
            return std::find(columns.begin() + nameFrom, columns.end(), true) != columns.end();
        };
        // The closed box must show some ink at all; otherwise the check that it has no name would
        // also pass on a blank drawing.
        EXPECT_TRUE(std::find(closed.begin(), closed.end(), true) != closed.end());
        EXPECT_EQ(inkFrom(opened), !c.name.empty());
        EXPECT_FALSE(inkFrom(closed));

        // A new list starts as narrow as the closed box again.
        window.resetPorts();
        RECT box{};
        GetWindowRect(ports, &box);
        EXPECT_EQ(SendMessageA(ports, CB_GETDROPPEDWIDTH, 0, 0), box.right - box.left);
        // The names must go together with the entries, or a new list would show them beside other
        // ports.
        EXPECT_EQ(window.portName(1), "");
    }
}

TEST_F(Win32WindowTest, ThePortListIsAsHighAsTheSystemsOwn) {
    // Drawn by the window, the closed box and the opened lines keep the
    // height a drop-down list of the dialog's font has.
    const HWND ports = item(ControlId::IDC_PORT);
    // An ordinary drop-down list, drawn by the system, to compare with. It is left invisible, as
    // its size can be measured all the same. The 100 pixels given as its height are for the opened
    // list; GetWindowRect gives the closed box.
    const HWND plain =
        CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 0, 50, 100,
                        view.window(), nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(plain, nullptr);
    // The font must be set before measuring, because both the closed box and the lines take their
    // height from it.
    SendMessageA(plain, WM_SETFONT, SendMessageA(view.window(), WM_GETFONT, 0, 0), FALSE);
    RECT drawn{}, own{};
    GetWindowRect(ports, &drawn);
    GetWindowRect(plain, &own);
    EXPECT_EQ(drawn.bottom - drawn.top, own.bottom - own.top);
    EXPECT_EQ(SendMessageA(ports, CB_GETITEMHEIGHT, 0, 0),
              SendMessageA(plain, CB_GETITEMHEIGHT, 0, 0));
    DestroyWindow(plain);
}

// Compares pixels with the layout's dialog units, mapped through the window itself, so the check
// holds for whatever size the font has.
TEST_F(Win32WindowTest, EveryControlSitsWhereTheLayoutPutsIt) {
    RECT client{};
    GetClientRect(view.window(), &client);
    const RECT dialog = pixelsOf({0, 0, kDialogWidthDu, kDialogHeightDu});
    EXPECT_EQ(client.right, dialog.right);
    EXPECT_EQ(client.bottom, dialog.bottom);

    std::vector<std::pair<HWND, DialogRect>> expected;
    // The loop variable hides the fixture's item(), which is why the lookup below is written with
    // this->.
    for (const ControlTemplate& item : kMainDialogControls) {
        // The maker's name is a label without an identifier, so it is found by its window class
        // and its text.
        const HWND control = item.id ? this->item(*item.id)
                                     : FindWindowExA(view.window(), nullptr, "Static",
                                                     std::string(kMakerName).c_str());
        ASSERT_NE(control, nullptr) << item.text;
        const RECT want = pixelsOf(item.rect);
        const RECT got = placeOf(control);
        const std::string name = item.id ? std::string(ControlName(*item.id)) : "maker";
        EXPECT_EQ(got.left, want.left) << name;
        EXPECT_EQ(got.top, want.top) << name;
        EXPECT_EQ(got.right, want.right) << name;
        // A closed drop-down list is as high as its font; its height is the opened list's.
        if (item.kind != ControlKind::DropDownList) {
            EXPECT_EQ(got.bottom, want.bottom) << name;
        }
        if (item.id) {
            // The freshly made window still has the texts of the layout, since no test call has
            // changed them yet.
            EXPECT_EQ(WindowText(control), item.text) << name;
        }
    }
    const RECT open = placeOf(item(kOpenFirmwareControlId));
    const RECT want = pixelsOf(kOpenFirmwareRect);
    EXPECT_TRUE(EqualRect(&open, &want));
    EXPECT_EQ(WindowText(item(kOpenFirmwareControlId)), kOpenFirmwareText);
}

// The logical font says what was asked for and GetTextFaceA what the system really chose, so the
// two are checked separately. A substitute is accepted only if its letters have the same widths;
// otherwise texts would no longer fit their places.
TEST_F(Win32WindowTest, TheFontIsTheResourcesOrAMetricTwin) {
    const auto font = reinterpret_cast<HFONT>(SendMessageA(view.window(), WM_GETFONT, 0, 0));
    LOGFONTA asked{};
    ASSERT_EQ(GetObjectA(font, sizeof asked, &asked), static_cast<int>(sizeof asked));
    EXPECT_STREQ(asked.lfFaceName, std::string(kDialogFontFamily).c_str());
    EXPECT_EQ(asked.lfWeight, FW_BOLD);
    const HDC dc = GetDC(view.window());
    const int pointsToPixels = GetDeviceCaps(dc, LOGPIXELSY);
    // A negative height means the height of the characters without the line's extra spacing.
    // Points are 1/72 inch: 9 points at 96 pixels per inch would be 12 pixels.
    EXPECT_EQ(-asked.lfHeight, MulDiv(kDialogFontPoints, pointsToPixels, 72));
    const HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof face, face);
    SelectObject(dc, old);
    ReleaseDC(view.window(), dc);
    // Where Arial is missing, Liberation Sans has its metrics.
    EXPECT_TRUE(std::string(face) == "Arial" || std::string(face) == "Liberation Sans") << face;
}

TEST_F(Win32WindowTest, ALongStatusIsShortenedWithTheWholeInItsTooltip) {
    const int status = Id(ControlId::IDC_STATUS);
    view.setText(ControlId::IDC_STATUS, "Short.");
    EXPECT_EQ(itemText(ControlId::IDC_STATUS), "Short.");
    // A text that fits whole needs no tooltip, so there is none.
    EXPECT_EQ(view.tooltipText(status), "");

    // One word of 300 wide letters, too long for the line and without a blank to break at.
    const std::string longLine(300, 'W');
    view.setText(ControlId::IDC_STATUS, longLine);
    const std::string shown = itemText(ControlId::IDC_STATUS);
    EXPECT_LT(shown.size(), longLine.size());
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // The tooltip has the text as the dialog set it, not the shortened one. The same goes for
    // joined lines below, where it keeps all the line breaks.
    EXPECT_EQ(view.tooltipText(status), longLine);

    // Three lines in a place for two: the third joins the second.
    view.setText(ControlId::IDC_STATUS, "one\r\ntwo\r\nthree");
    EXPECT_EQ(itemText(ControlId::IDC_STATUS), "one\r\ntwo three");
    EXPECT_EQ(view.tooltipText(status), "one\r\ntwo\r\nthree");
}

// While a note shows, the status has one line left, so its two lines are joined by a blank.
// Without a note it has both lines again.
TEST_F(Win32WindowTest, TheNoteTakesTheStatussSecondLine) {
    const HWND note = item(kStatusNoteControlId);
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(IsWindowVisible(note));
    view.setText(ControlId::IDC_STATUS, "first\r\nsecond");
    view.setStatusNote("Write the firmware again before you use the radio.");
    EXPECT_TRUE(IsWindowVisible(note));
    EXPECT_EQ(WindowText(note), "Write the firmware again before you use the radio.");
    EXPECT_EQ(itemText(ControlId::IDC_STATUS), "first second");
    const RECT status = placeOf(item(ControlId::IDC_STATUS));
    const RECT under = placeOf(note);
    EXPECT_GE(under.top, status.bottom);  // side by side, never over each other
    EXPECT_EQ(under.left, status.left);

    view.setStatusNote("");
    EXPECT_FALSE(IsWindowVisible(note));
    // The original break is back, so the view must keep the text as it was set and not work from
    // the joined one on display.
    EXPECT_EQ(itemText(ControlId::IDC_STATUS), "first\r\nsecond");
}

TEST_F(Win32WindowTest, TheBarShowsItsPercentageAndTimeLeft) {
    view.setProgressRange(200);
    view.setProgressPos(50);
    // 50 of 200 is 25%. The percentage is there without any note, because it follows from the
    // position and the range.
    EXPECT_EQ(view.progressText(), "25%");
    view.setProgressNote({.percent = 25, .timeLeft = std::chrono::seconds(187)});
    // 187 seconds are 3:07. The two escaped bytes are the middle dot in UTF-8.
    EXPECT_EQ(view.progressText(), "25% \xC2\xB7 3:07 left");
    // An empty note takes the time left away but not the percentage, which does not depend on it.
    view.setProgressNote({});
    EXPECT_EQ(view.progressText(), "25%");
}

TEST_F(Win32WindowTest, ButtonsAndThePortListReportThePress) {
    struct Case {
        ControlId button;
        // A pointer to the counter that this button should raise, so one loop can check all four.
        int Events::*count;
    };
    for (const Case c :
         {Case{ControlId::IDC_VERSION, &Events::version},
          Case{ControlId::IDC_START, &Events::start}, Case{ControlId::IDC_CANCEL, &Events::cancel},
          Case{ControlId::IDC_REPAIR, &Events::repair}}) {
        // BM_CLICK goes through the button's real press and its message to the window. The send
        // returns when that is done, so the count can be read at once.
        SendMessageA(item(c.button), BM_CLICK, 0, 0);
        EXPECT_EQ(events.*c.count, 1) << ControlName(c.button);
    }
    // A disabled button takes no click.
    view.setEnabled(ControlId::IDC_START, false);
    SendMessageA(item(ControlId::IDC_START), BM_CLICK, 0, 0);
    // Still 1 from the loop above: the click on the disabled button added nothing.
    EXPECT_EQ(events.start, 1);

    view.addPort("COM3", "");
    view.addPort("COM7", "");
    view.selectPort(0);
    EXPECT_EQ(events.portChosen, 0);  // the dialog's own choice is no user's
    // An arrow key in the closed list changes the selection as a user does, and the list tells its
    // parent. A selection made by program sends no such message, which is why portChosen was still
    // 0 before.
    SendMessageA(item(ControlId::IDC_PORT), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(events.portChosen, 1);
    EXPECT_EQ(view.selectedPort(), 1);
}

// Closing is only a request: the window reports it and stays, and it is for the dialog's logic to
// call endDialog. Were the window to close by itself, a write under way could be cut off.
TEST_F(Win32WindowTest, TheCloseAsksTheLogicAndEndsNothing) {
    SendMessageA(view.window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(events.close, 1);
    EXPECT_TRUE(IsWindowVisible(view.window()));
    EXPECT_FALSE(view.ended());
    // The window menu's Close goes through the logic, then the system's WM_CLOSE.
    events.systemRunsCommands = true;
    SendMessageA(view.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(events.systemCommands, std::vector<unsigned>{kSystemCommandClose});
    turn();
    EXPECT_EQ(events.close, 2);
    EXPECT_FALSE(view.ended());

    view.endDialog(2);
    EXPECT_TRUE(view.ended());
    EXPECT_EQ(view.exitCode(), 2);
    EXPECT_FALSE(IsWindowVisible(view.window()));
    // The first exit code is kept, so an end that comes late cannot replace the 2 with a 0.
    view.endDialog(0);  // once ended, ended
    EXPECT_EQ(view.exitCode(), 2);
}

// The item is looked up by its command and not by its place in the menu. Choosing it reaches the
// logic as a system command, and events answers false, so the system does nothing further with it.
TEST_F(Win32WindowTest, TheAboutItemIsThereAndDoesNothing) {
    const HMENU menu = GetSystemMenu(view.window(), FALSE);
    ASSERT_NE(menu, nullptr);
    char text[128] = {};
    ASSERT_GT(GetMenuStringA(menu, kAboutCommandId, text, sizeof text, MF_BYCOMMAND), 0);
    EXPECT_EQ(std::string(text), kAboutItemText);

    SendMessageA(view.window(), WM_SYSCOMMAND, kAboutCommandId, 0);
    turn();
    EXPECT_EQ(events.systemCommands, std::vector<unsigned>{kAboutCommandId});
    EXPECT_TRUE(IsWindowVisible(view.window()));
    EXPECT_FALSE(view.ended());
    EXPECT_EQ(events.close, 0);
}

TEST_F(Win32WindowTest, ASecondStartBringsTheWindowBackFromTheTaskBar) {
    ShowWindow(view.window(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(view.window()));
    // What BringRunningWindowToFront posts from the second start's process.
    SendMessageA(view.window(), RegisterWindowMessageA("Pellion.BringToFront"), 0, 0);
    EXPECT_EQ(events.raised, 1);
    EXPECT_FALSE(IsIconic(view.window()));
    EXPECT_TRUE(IsWindowVisible(view.window()));
    // This process's own window is not another copy's.
    EXPECT_FALSE(BringRunningWindowToFront());
}

// The window is made hidden, so the dialog can be set up before anything is seen. If that already
// ended it, show() must leave it hidden.
TEST(Win32WindowShowTest, HiddenUntilShownAndNotShownOnceEnded) {
    Win32DialogView early;
    EXPECT_FALSE(IsWindowVisible(early.window()));
    early.show();
    EXPECT_TRUE(IsWindowVisible(early.window()));
    Win32DialogView ended;
    ended.endDialog(2);  // as an initialisation that finds no port ends it
    ended.show();
    EXPECT_FALSE(IsWindowVisible(ended.window()));
    // The dialog has ended before the loop starts, so the loop has to return the exit code at once
    // and not wait for a message.
    EXPECT_EQ(RunDialogLoop(ended), 2);
}

// A box of this thread other than the window, once it shows.
HWND FindBox(DWORD thread, HWND window) {
    // The callback has no captures, as the window system's plain function pointer requires, so the
    // window to leave out and the result travel through its LPARAM.
    struct Search {
        HWND window;
        HWND box = nullptr;
    } search{window};
    EnumThreadWindows(
        thread,
        [](HWND candidate, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char name[16] = {};
            GetClassNameA(candidate, name, sizeof name);
            // "#32770" is the system's class for dialogs, message boxes among them. The view's own
            // window is left out in case it has that class too, and a box that is not visible yet
            // is left for the next look.
            if (candidate != s->window && std::strcmp(name, "#32770") == 0 &&
                IsWindowVisible(candidate)) {
                s->box = candidate;
                // FALSE ends the enumeration at the first match; TRUE goes on to the next window.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.box;
}

// Filled by the helper thread and read by the test only after join, so it needs no lock.
struct BoxSeen {
    bool found = false;
    std::string caption;
    bool hasText = false;
    HICON icon = nullptr;
};

// Looks for the box from a helper thread, reads it and dismisses it with IDOK.
BoxSeen ShowAndDismiss(Win32DialogView& view, const std::string& text, BoxIcon icon,
                       const std::string& caption) {
    BoxSeen seen;
    // Taken here and not in the helper, where the call would give the helper's own thread, which
    // has no box.
    const DWORD thread = GetCurrentThreadId();
    std::thread helper([&] {
        const auto end = std::chrono::steady_clock::now() + kBoxWait;
        HWND box = nullptr;
        while (box == nullptr && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            box = FindBox(thread, view.window());
        }
        if (box == nullptr) return;
        seen.found = true;
        seen.caption = WindowText(box);
        // Goes through the box's direct children. Both its icon and its text are Static controls,
        // told apart by their style; a hidden icon control counts as no icon.
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char name[16] = {};
            GetClassNameA(child, name, sizeof name);
            if (std::strcmp(name, "Static") != 0) continue;
            if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                if (IsWindowVisible(child)) {
                    seen.icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
                }
            } else if (WindowText(child) == text) {
                seen.hasText = true;
            }
        }
        // Posted and not sent, so the helper does not wait for the box to go. IDOK is what a press
        // of OK sends.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    // This call does not return until the box is dismissed, so the helper has to be running before
    // it. The box handles its messages itself in the meantime.
    view.messageBox(text, icon, caption);
    // The helper writes into seen, a local variable, so it must be finished before the function
    // returns.
    helper.join();
    return seen;
}

// An empty caption takes the window's title, and a given one replaces it. The system's icons are
// shared, so the same icon has the same handle and comparing handles is enough.
TEST_F(Win32WindowTest, ABoxHasTheWindowsTitleAndTheIconAsked) {
    view.setTitle("Pellion Updater");
    struct Case {
        BoxIcon icon;
        std::string caption;
        std::string expectedCaption;
        LPCSTR systemIcon;  // null: no icon
    };
    const std::vector<Case> cases = {
        {BoxIcon::Error, "", "Pellion Updater", IDI_HAND},
        {BoxIcon::Information, "", "Pellion Updater", IDI_ASTERISK},
        {BoxIcon::None, "Line settings", "Line settings", nullptr},
    };
    for (const Case& c : cases) {
        const BoxSeen seen = ShowAndDismiss(view, "Complete!!", c.icon, c.caption);
        // The other fields mean something only if a box was found, so the test stops here without
        // one.
        ASSERT_TRUE(seen.found) << c.expectedCaption;
        EXPECT_EQ(seen.caption, c.expectedCaption);
        EXPECT_TRUE(seen.hasText);
        if (c.systemIcon == nullptr) {
            EXPECT_EQ(seen.icon, nullptr);
        } else {
            EXPECT_EQ(seen.icon, LoadIconA(nullptr, c.systemIcon)) << c.expectedCaption;
        }
    }
    EXPECT_TRUE(IsWindowVisible(view.window()));
}

// The flags start as false, so a box that is not found fails the test and cannot pass for a good
// one.
struct QuestionSeen {
    bool found = false;
    bool yesAndNo = false;  // both buttons, and no OK
    bool noIsDefault = false;  // Enter answers No
    bool answer = false;       // what askYesNo returned
};

// Asks from the test's thread; a helper thread finds the box, reads its
// buttons and presses `press` (IDYES or IDNO).
QuestionSeen AskAndAnswer(Win32DialogView& view, const std::string& text, int press) {
    QuestionSeen seen;
    const DWORD thread = GetCurrentThreadId();
    std::thread helper([&] {
        const auto end = std::chrono::steady_clock::now() + kBoxWait;
        HWND box = nullptr;
        while (box == nullptr && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            box = FindBox(thread, view.window());
        }
        if (box == nullptr) return;
        seen.found = true;
        // The buttons are looked up by their standard identifiers. OK must be missing, which tells
        // a question from a plain message.
        seen.yesAndNo = GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr &&
                        GetDlgItem(box, IDOK) == nullptr;
        const auto style = [&](int id) {
            // The kind of button is in the low bits of its style, so the mask has to go on before
            // the comparison.
            return GetWindowLongA(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK;
        };
        // The default button is the one that Enter presses. With No as the default, a hasty Enter
        // does not agree to the question.
        seen.noIsDefault = style(IDNO) == BS_DEFPUSHBUTTON && style(IDYES) != BS_DEFPUSHBUTTON;
        PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(press), 0);
    });
    seen.answer = view.askYesNo(text, BoxIcon::Error, "");
    helper.join();
    return seen;
}

// The question the dialog asks (write an unreadable radio anyway, choose the
// port by hand): Yes and No, No the default, the answer as pressed.
TEST_F(Win32WindowTest, AQuestionHasYesAndNoAndReturnsThePress) {
    // Both answers are tried, so a view that returned the same value for either press would fail.
    for (const int press : {IDYES, IDNO}) {
        const QuestionSeen seen =
            AskAndAnswer(view, "Write the firmware into this radio anyway?", press);
        ASSERT_TRUE(seen.found);
        EXPECT_TRUE(seen.yesAndNo);
        EXPECT_TRUE(seen.noIsDefault);
        EXPECT_EQ(seen.answer, press == IDYES);
    }
    EXPECT_TRUE(IsWindowVisible(view.window()));
}

// A drop of `paths`, as the shell hands it over.
HDROP DropOf(const std::vector<std::string>& paths) {
    // The list has a null after each path and one more at the end: the paths a and b become a,
    // null, b, null, null. It follows directly behind the DROPFILES header, and pFiles gives its
    // offset.
    std::string list;
    for (const std::string& path : paths) list += path + '\0';
    list += '\0';
    // Movable, zeroed memory, as a drop handle needs. By the shell's convention the receiver of
    // WM_DROPFILES frees it with DragFinish, so each message gets a new one.
    const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    // The paths are single-byte strings; TRUE would have them read as UTF-16.
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size());
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(Win32WindowTest, ADroppedFileIsTakenWhileNoWriteRuns) {
    const std::string file = "C:\\firmware\\radio-2.1.s3";
    SendMessageA(view.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({file})), 0);
    EXPECT_EQ(events.files, std::vector<std::string>{file});
    // The folder of the last file taken is remembered without a closing backslash.
    EXPECT_EQ(view.firmwareFolder(), "C:\\firmware");

    // Two files leave the choice to the user; none while a write runs.
    SendMessageA(view.window(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(DropOf({file, "C:\\other.s3"})), 0);
    // A disabled Cancel is how the view knows that a write is running; it disables Open firmware
    // as well.
    view.setEnabled(ControlId::IDC_CANCEL, false);
    SendMessageA(view.window(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({file})), 0);
    // Still 1 after three drops: only the first was taken.
    EXPECT_EQ(events.files.size(), 1u);
}

TEST_F(Win32WindowTest, OpenFirmwareHandsTheChosenFileOver) {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string file = std::string(folder) + "pellion-open-firmware.s3";
    // Made empty and closed at once: the test needs a path that exists, not its contents.
    std::FILE* made = std::fopen(file.c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);

    const DWORD thread = GetCurrentThreadId();
    bool found = false;
    std::thread user([&] {
        const auto end = std::chrono::steady_clock::now() + kBoxWait;
        HWND dialog = nullptr;
        while (dialog == nullptr && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            dialog = FindBox(thread, view.window());
        }
        if (dialog == nullptr) return;
        found = true;
        // The file name box of the system's dialog (cmb13), as the user types in it.
        constexpr int kFileNameBox = 0x47C;
        SetDlgItemTextA(dialog, kFileNameBox, file.c_str());
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    // The click does not return until the file dialog closes, so the thread that plays the user
    // has to be started first.
    SendMessageA(item(kOpenFirmwareControlId), BM_CLICK, 0, 0);
    user.join();
    std::remove(file.c_str());
    // Checked after the join, since found is written by the other thread.
    ASSERT_TRUE(found);
    EXPECT_EQ(events.files, std::vector<std::string>{file});
    // GetTempPathA gives the folder with a closing backslash, the view without one.
    EXPECT_EQ(view.firmwareFolder() + "\\", folder);
}

// The icons are asked of the window, the version texts of the running program's own file.
TEST_F(Win32WindowTest, TheProgramCarriesItsIconAndVersion) {
    EXPECT_NE(SendMessageA(view.window(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(view.window(), WM_GETICON, ICON_SMALL, 0), 0);

    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    DWORD ignored = 0;
    // The size is 0 for a program without version information, which leaves the vector empty and
    // stops the test at the next check.
    std::vector<char> info(GetFileVersionInfoSizeA(self, &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoA(self, 0, static_cast<DWORD>(info.size()), info.data()));
    const auto value = [&info](const char* name) {
        char* text = nullptr;
        UINT length = 0;
        // The block's name is made of a language and a code page in hexadecimal: 0409 is US
        // English and 04B0 is 1200, Unicode. It must match the block in the program's resources,
        // or every value comes back empty.
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            return std::string();
        // The pointer leads into info, so the text is copied out.
        return std::string(text);
    };
    EXPECT_EQ(value("ProductName"), "Pellion");
    EXPECT_EQ(value("ProductVersion"), PELLION_VERSION);
}

// The system wants pairs of name and patterns, each closed by a null, with one more null at the
// end. Blanks between patterns become semicolons and a lone star becomes *.*, which is also used
// for a filter that has no patterns.
TEST(Win32FileFilterTest, TheQtFiltersInTheSystemsForm) {
    using namespace std::string_literals;
    // The expected strings have nulls inside, so they need the s suffix; a plain literal would be
    // compared only up to the first null.
    EXPECT_EQ(Win32FileFilter("S-record files (*.s3 *.mot);;All files (*)"),
              "S-record files (*.s3 *.mot)\0*.s3;*.mot\0All files (*)\0*.*\0\0"s);
    EXPECT_EQ(Win32FileFilter("Anything"), "Anything\0*.*\0\0"s);
    EXPECT_EQ(Win32FileFilter(""), "\0"s);
}

// The keys go through the real loop, and the press of Repair posted after them ends it. Posted
// messages keep their order, so all three keys have been handled by the time the loop returns 7.
TEST_F(Win32WindowTest, EnterAndEscapeDoNothingInTheLoop) {
    events.onRepair = [this] { view.endDialog(7); };
    const HWND cancel = item(ControlId::IDC_CANCEL);
    // Cancel gets the focus, so that an Enter taken as a press would show up in events.cancel.
    SetFocus(cancel);
    // Through the dialog manager, Enter would press the focused Cancel (or
    // the default Start) and Escape would close.
    PostMessageA(cancel, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(cancel, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(cancel, WM_KEYDOWN, VK_TAB, 0);
    PostMessageA(view.window(), WM_COMMAND, MAKEWPARAM(Id(ControlId::IDC_REPAIR), BN_CLICKED),
                 reinterpret_cast<LPARAM>(item(ControlId::IDC_REPAIR)));
    EXPECT_EQ(RunDialogLoop(view), 7);
    EXPECT_EQ(events.cancel, 0);
    EXPECT_EQ(events.start, 0);
    EXPECT_EQ(events.close, 0);
    EXPECT_EQ(events.repair, 1);
    // Tab still moves the focus on.
    EXPECT_NE(GetFocus(), cancel);
}

// The thread's outer loop has to learn of a quit as well, so the dialog's loop must return without
// keeping the message to itself.
TEST_F(Win32WindowTest, TheLoopLeavesAQuitToItsCaller) {
    PostQuitMessage(3);
    // The dialog was not ended here, so the result must differ from 0, which would read as a
    // success.
    EXPECT_NE(RunDialogLoop(view), 0);
    MSG message;
    // The quit is waiting in the queue again, with its code of 3 unchanged. Removing it also keeps
    // it from reaching the tests that follow on this thread.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
}

}  // namespace
}  // namespace pellion
