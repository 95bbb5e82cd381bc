// The dialog on a terminal, for machines without a display and for scripts:
// status, note, message and version lines on the output as they change, a
// progress bar on a terminal (percent lines otherwise) with the bytes
// written, the rate and the time left, a line for every resend, and every
// message box printed with its kind ("[error]", "[info]", "[box]") and
// acknowledged at once.
//
// It plays the user too: it presses Version on the selected port when the
// button is shown (serial mode), Start as soon as Start is enabled, and asks
// to close after any failure (a box that is not for information, or Start
// coming back) so a script never waits. Exit codes (dialog/exit_codes.h):
// 0 when the dialog says the update completed, 3 when it says the radio
// needs no update, 2 when the logic ends the dialog with 2, 1 otherwise.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/dialog_view.h"
#include "dialog/exit_codes.h"
#include "dialog/ui_loop.h"

namespace pellion {

class ConsoleView : public DialogView {
  public:
    // What the console presses; the application connects them to the dialog's handlers.
    struct Actions {
        std::function<void()> pressVersion;
        std::function<void()> pressStart;
        std::function<void()> requestClose;
        std::function<bool()> updateCompleted;  // the dialog's own word on success
        std::function<bool()> radioUpToDate;    // ... that the radio needs no update
    };

    // out: where lines go; terminal: draw the progress bar in place
    // (IsTerminal). Made on the user-interface thread, whose loop it runs.
    ConsoleView(std::FILE* out, bool terminal);
    ~ConsoleView() override;

    void setActions(Actions actions) { actions_ = std::move(actions); }

    // After the dialog's initialisation: lists the ports and, in serial mode,
    // presses Version on the selected one.
    void begin();
    // Runs the thread's loop until the dialog ends; returns the exit code.
    int run();
    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }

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
    // No one to ask: said as a box of that icon, in console words (which
    // turn the question into what to run instead), and answered No.
    bool askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) override;
    void resetPorts() override;
    void addPort(const std::string& entry, const std::string& name) override;
    int portCount() const override;
    void selectPort(int index) override;
    int selectedPort() const override;
    std::string portText(int index) const override;
    void endDialog(int exitCode) override;

  private:
    void line(const std::string& text);
    void drawProgress();
    int percentShown() const;  // the bar's percentage from its position
    void fail(const std::string& why);
    // A box's text, printed with its kind.
    void printBox(const std::string& text, BoxIcon icon);
    void later(std::function<void()> action);

    std::FILE* out_;
    bool terminal_;
    Actions actions_;
    // The presses are queued on a loop of the view's own, so that those
    // still queued die with the view; it also runs the thread's loop.
    std::unique_ptr<UiLoop> loop_;

    std::map<ControlId, std::string> texts_;
    std::map<ControlId, bool> disabled_;
    std::map<ControlId, bool> hidden_;
    std::vector<std::string> ports_;
    std::vector<std::string> portNames_;
    std::string note_;
    int selected_ = -1;
    int progressMax_ = 100;
    int progressPos_ = 0;
    int shownPercent_ = -1;
    std::string shownBar_;
    ProgressNote progressNote_;
    int shownSend_ = 0;
    bool barOnScreen_ = false;

    bool startPressed_ = false;
    bool ended_ = false;
    int exitCode_ = kExitFailed;
};

}  // namespace pellion
