// What the dialog's logic (CPellionDlg) needs of a window. Three
// implementations: the Qt widgets dialog, the console, and a recording fake
// in tests. Every call is made on the user-interface thread.
#pragma once

#include <string>

#include "dialog/progress_note.h"
#include "log/message_box.h"

namespace pellion {

enum class ControlId : int {
    IDC_PROGRESS = 1000,
    IDC_CANCEL = 1001,
    IDC_START = 1002,
    IDC_STATUS = 1003,
    IDC_CUR_VERSION = 1004,
    IDC_UPD_VERSION = 1005,
    IDC_PORT = 1006,
    IDC_VERSION = 1007,
    IDC_MESSAGE = 1008,
    IDC_REPAIR = 1009,
};

// The "&About Pellion..." item of the window menu (WM_SYSCOMMAND id).
inline constexpr unsigned kAboutCommandId = 0x10;

class DialogView {
  public:
    virtual ~DialogView() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setText(ControlId id, const std::string& text) = 0;  // SetDlgItemText
    // A line under IDC_STATUS for what the user must know besides the status,
    // which keeps its own text; empty clears it.
    virtual void setStatusNote(const std::string& note) = 0;
    virtual void setEnabled(ControlId id, bool enabled) = 0;  // EnableWindow
    virtual bool isEnabled(ControlId id) const = 0;
    virtual void hide(ControlId id) = 0;         // ShowWindow SW_HIDE
    virtual void show(ControlId id) = 0;         // ShowWindow SW_SHOW
    virtual void setProgressRange(int max) = 0;  // PBM_SETRANGE 0..max
    virtual void setProgressPos(int pos) = 0;    // PBM_SETPOS
    // The bar's own text: percentage, bytes, rate, time left, a resend.
    virtual void setProgressNote(const ProgressNote& note) = 0;
    // Modal; returns when dismissed.
    virtual void messageBox(const std::string& text, BoxIcon icon, const std::string& caption) = 0;
    // A modal question with Yes and No (MB_YESNO); true for Yes. A view with
    // no one to ask (the console, a station's update) answers No at once,
    // after saying the text as it would a box of that icon.
    virtual bool askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) = 0;
    // Port list (IDC_PORT).
    virtual void resetPorts() = 0;
    // `entry` is the text the dialog reads back ("COM<n>" or "COM<n> : name");
    // `name` is shown beside it where the entry does not say it (else empty).
    virtual void addPort(const std::string& entry, const std::string& name) = 0;
    virtual int portCount() const = 0;
    virtual void selectPort(int index) = 0;
    virtual int selectedPort() const = 0;  // -1 when nothing is selected
    virtual std::string portText(int index) const = 0;
    // Ends the modal dialog with an exit code.
    virtual void endDialog(int exitCode) = 0;
};

}  // namespace pellion
