// The program's window on Windows: resource 102 as a native modeless dialog
// (CreateDialogParam) on the user-interface thread, the second view of the
// dialog's logic beside the Qt window. It only shows what the logic tells it
// through DialogView and reports what the user does through its Actions;
// RunDialogLoop (win32_dialog_loop.h) turns the thread's messages.
//
// It keeps the Qt window's habits: Enter and Escape do nothing (the loop
// keeps them from the dialog manager), the title bar's close asks the logic,
// and the "&About Pellion..." item of the window menu is reported as a system
// command the logic ignores. And it has the same extras: the bar's
// percentage and time left (or the resend that waits) drawn on it, a status
// or message text too long for its place shortened with the whole in its
// tooltip, the note line under the status, "Open firmware..." and a file
// dropped on the window, both only while Cancel is enabled (no write runs);
// and the opened port list shows each port's name beside its entry, quieter,
// as wide as its widest line, while the closed box shows the entry alone.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialog/dialog_view.h"

namespace pellion {

class Win32DialogView final : public DialogView {
  public:
    // What the user did; each runs on the user-interface thread, inside the
    // window's procedure. An empty function ignores its event.
    struct Actions {
        std::function<void()> version, start, cancel, repair;
        std::function<void()> close;       // WM_CLOSE: title bar, Alt+F4
        std::function<void()> portChosen;  // CBN_SELCHANGE of IDC_PORT
        // A window-menu command; true lets the system run its own handling
        // (minimise, the close request). Without it every command runs so.
        std::function<bool(unsigned commandId)> systemCommand;
        std::function<void(const std::string& path)> firmwareChosen;
        // Another start asked this window to the front (before it comes).
        std::function<void()> broughtToFront;
    };

    // Makes the window from the program's resource 102, hidden until show();
    // throws std::runtime_error when the system cannot.
    explicit Win32DialogView(Actions actions = {});
    ~Win32DialogView() override;
    Win32DialogView(const Win32DialogView&) = delete;
    Win32DialogView& operator=(const Win32DialogView&) = delete;

    // DialogView
    void setTitle(const std::string& title) override;
    void setText(ControlId id, const std::string& text) override;
    void setStatusNote(const std::string& note) override;
    void setEnabled(ControlId id, bool enabled) override;
    bool isEnabled(ControlId id) const override;
    void hide(ControlId id) override;
    void show(ControlId id) override;
    void setProgressRange(int max) override;
    void setProgressPos(int pos) override;
    void setProgressNote(const ProgressNote& note) override;
    void messageBox(const std::string& text, BoxIcon icon, const std::string& caption) override;
    // MB_YESNO with No the default button.
    bool askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) override;
    void resetPorts() override;
    void addPort(const std::string& entry, const std::string& name) override;
    int portCount() const override;
    void selectPort(int index) override;
    int selectedPort() const override;
    std::string portText(int index) const override;
    void endDialog(int exitCode) override;

    // The name the opened list shows beside entry `index`: as added, empty
    // when none (an index out of range too).
    std::string portName(int index) const;

    // For a window made before the dialog whose handlers the actions call.
    void setActions(Actions actions) { actions_ = std::move(actions); }

    // Shows the window, unless the dialog has already ended.
    void show();

    HWND window() const { return window_; }
    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }
    // The text last set on a control, exactly as set (CR LF included).
    std::string text(ControlId id) const;
    // What the bar shows on itself: "42% · 0:07 left".
    std::string progressText() const;
    // The tooltip of a static text (IDC_STATUS, IDC_MESSAGE, the note), as
    // last given to the tooltip control (which reads back only 80
    // characters); empty when the text shows whole.
    std::string tooltipText(int controlId) const;
    // Where "Open firmware..." opens next: the folder of the last file chosen
    // or dropped (the program stores no settings, so only this run).
    const std::string& firmwareFolder() const { return firmwareFolder_; }
    // Another start of the program wants this one: the window comes out of
    // its minimised state and to the front, and so does a box open over it.
    void bringToFront();

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR subclassId, DWORD_PTR data);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInit();
    void OnCommand(int id, int code);
    void OnDropFiles(HDROP drop);
    void ChooseFirmwareFile();
    void TakeFirmwareFile(const std::string& path);
    void PaintProgressText(HWND bar, HDC dc);
    // The port list's lines, which the window draws itself. The list asks
    // their height while it is made, before the view is attached.
    static void MeasurePortItem(HWND dialog, MEASUREITEMSTRUCT& item);
    void DrawPortItem(const DRAWITEMSTRUCT& item) const;
    // Pixels the opened list needs for entry `index` and its name.
    int PortLineWidth(int index) const;
    // Shows a static text's lines: as many as it holds (less the note's line
    // under the status), each shortened to its width; the tooltip the whole.
    void ShowLabelText(ControlId id);
    void SetTooltip(HWND control, const std::string& text);
    // MessageBoxA over the window (alone before it shows), captioned with
    // its title unless `caption` says otherwise; what it returned.
    int RunBox(const std::string& text, const std::string& caption, UINT style);
    HWND Control(int id) const { return GetDlgItem(window_, id); }
    HWND Control(ControlId id) const { return Control(static_cast<int>(id)); }

    Actions actions_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    HWND note_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    int statusHeight_ = 0;  // pixels: the status's whole place, two lines
    std::map<ControlId, std::string> texts_;
    std::map<HWND, std::string> tooltips_;  // what each static's tooltip says
    std::vector<std::string> entries_;      // the port list as added, byte for byte
    std::vector<std::string> names_;        // each entry's name, for the opened list
    std::string progressSuffix_;            // after the percentage: time left, a resend
    std::string firmwareFolder_;
    bool ended_ = false;
    int exitCode_ = 0;
};

// Another start of the program, on finding the one-copy mutex held: asks the
// running copy's window to come to the front (Win32DialogView::bringToFront)
// and lets it take the foreground. False when no such window shows.
bool BringRunningWindowToFront();

// The file dialog's filter from the Qt window's ("Name (*.a *.b);;All (*)"):
// "Name (*.a *.b)\0*.a;*.b\0All (*)\0*.*\0\0", as GetOpenFileName takes it.
std::string Win32FileFilter(std::string_view qtFilters);

}  // namespace pellion
