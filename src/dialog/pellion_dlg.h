// The main dialog's logic: every handler of the dialog, the state shared with
// the worker threads, and the link between the receive side and the frame
// dispatcher. It lives on the user-interface thread (the thread of its
// UiLoop) and never touches a widget: it drives a DialogView.
//
// Threads: the worker procedures reach the view only through this object,
// which runs each call on the user-interface thread and blocks the worker
// until it ran (a call made on that thread runs directly), save the bar's
// positions: those are fed to a ProgressFeed that the user-interface thread
// shows from at most about 30 times a second, so a write never waits for it.
// The receive thread hands each frame to the dispatcher there and then
// (FrameDispatcher::OnLineFrame): an answer wakes the waiting worker itself,
// and only what the window must show or the responder must answer is queued
// to this thread. Destruction ends every wait, joins the worker and shuts the
// serial link down; a worker blocked on a call into the user-interface thread
// is released without the call running.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "dialog/dialog_view.h"
#include "dialog/exit_codes.h"
#include "dialog/progress_feed.h"
#include "dialog/ui_loop.h"
#include "procedures/procedure_host.h"
#include "protocol/command_exchange.h"
#include "protocol/frame_dispatcher.h"
#include "serial/line_port.h"
#include "serial/port_open_failure.h"
#include "serial/serial_link.h"

namespace pellion {

class CPellionDlg : private ProcedureHost {
  public:
    using Timing = UpdateTiming;

    // Runs nothing of the configuration: the application applies the start-up
    // configuration before it constructs the dialog. Every byte to and from
    // the radio goes through port, which must outlive the dialog. Made on the
    // user-interface thread, whose loop (MakeUiLoop) it runs on.
    CPellionDlg(DialogView& view, LinePort& port);
    ~CPellionDlg() override;
    CPellionDlg(const CPellionDlg&) = delete;
    CPellionDlg& operator=(const CPellionDlg&) = delete;

    // WM_INITDIALOG. False when it ended the dialog with exit code 2.
    bool OnInitDialog();

    // Command handlers.
    void OnVersion();  // IDC_VERSION
    void OnStart();    // IDC_START
    void OnCancel();   // IDC_CANCEL: posts WM_CLOSE
    void OnRepair();   // IDC_REPAIR
    void OnOK();       // IDOK: closes the port and ends the dialog
    // The user chose an entry of IDC_PORT (CBN_SELCHANGE): after a connection
    // that stopped (no selection, a port that would not open) Version comes
    // back, so a port list that is still enabled is never a dead end.
    void OnPortSelChange();
    // WM_CLOSE: ignored while IDC_CANCEL is disabled; otherwise closes the
    // port and ends the dialog. The window calls this for the title-bar close.
    void OnClose();
    // WM_SYSCOMMAND: false for the About item (ignored), true when the window
    // should give the command its default handling.
    bool OnSysCommand(unsigned id);

    // Posted and sent messages.
    void OnRxFrame(std::string frame);      // WM_RX_FRAME: a whole frame, as a request is
    void OnTaskDone(int result, int kind);  // WM_TASK_DONE
    void OnAutoConnect();                   // WM_AUTO_CONNECT
    void OnTimer(int id);                   // WM_TIMER
    bool PostMessageAutoConnect();
    bool PostMessageClose();

    // The connection steps of the Version handler: 1 connected, 0 stopped.
    int Connect();
    // Opens the port (when closed) and starts the receive side, which hands
    // each frame to the dispatcher on its own thread. 1 or 0.
    int ConnectPort(std::uint16_t portNumber);
    // Fills IDC_PORT from the platform's port table; false when it has no port.
    bool ListPorts();
    // The image store holds an image the write procedure would take.
    bool ImageWritable() const;
    // Why it does not, with the reason a file given with /f brought no image;
    // empty when it does.
    std::string ImageRefusalText() const;
    // A firmware file the user chose in the window ("Open firmware...", or a
    // file dropped on it). Refused while a write runs, since the write reads
    // the image in use. A file that gives no image leaves that image as it
    // was and says why; a loaded one is named with its size and CRC-32 (as
    // --info gives it) in the note and the log, and the image check and
    // Start's rules run again. True when the file was loaded.
    bool OnOpenFirmware(const std::string& path);
    // No write runs (and the dialog has not ended): a file may be loaded.
    bool CanOpenFirmware() const { return !ended_ && !writeRunning_; }
    // The port selected in USB mode was chosen by `chooser` ("the station",
    // "--port"), not by the driver pattern: the note says so.
    void SetPortChooser(std::string chooser) { portChooser_ = std::move(chooser); }
    // --recover: a radio whose version cannot be read, or that does not
    // answer its version request, is written all the same (a readable
    // version still meets the gate). The front end refuses the option when
    // RecoverRefusal() says why.
    void SetRecover(bool recover) { recover_ = recover; }
    bool Recover() const { return recover_; }
    // A window: in USB mode a port that is lost is waited for, and connected
    // to again once it is back, instead of the port choice USB mode hides.
    // A console run ends after a loss, as after any failure.
    void SetWaitForLostPort(bool wait) { waitForLostPort_ = wait; }
    // Waiting for a lost port to come back (USB mode, a window).
    bool WaitingForPort() const { return waitingForPort_; }

    // The command exchange, for worker threads only.
    int SendCommand(const char* commandText, const char* expectedTags, int progress,
                    std::chrono::milliseconds timeout) override;

    // The protect-version verdict on CurrentVersionText: 0, 1 or 2.
    int ProtectVersionCheck() const;

    std::string CurrentVersionText() const { return dispatcher_.CurrentVersionText(); }
    int FlashStatus() const override { return dispatcher_.FlashStatus(); }
    int preferredPort() const { return preferredPort_; }

    Timing& timing() { return timing_; }
    const Timing& timing() const override { return timing_; }
    CommandExchange& exchange() { return exchange_; }
    // The loop the dialog runs on; it goes with the dialog.
    UiLoop& uiLoop() { return *loop_; }
    SerialLink& link() { return link_; }

    // True from a worker's start until its report (WM_TASK_DONE) has begun;
    // its thread may take a moment more to end, and a start in that moment
    // waits for it.
    bool WorkerRunning() const { return workerRunning_.load(); }
    // Waits for the worker thread to end (tests; the UI thread must not be
    // needed by the worker any more, or must be kept spinning by the caller).
    void JoinWorker();
    // Tests: called with every position the procedures and the exchange set,
    // on the thread that sets it, before the bar coalesces them. Set it while
    // no worker runs.
    void SetProgressTrace(std::function<void(int pos)> trace) { progressTrace_ = std::move(trace); }
    // The last update reported success ("Complete!!" was shown).
    bool UpdateCompleted() const { return updateCompleted_; }
    // The version check found the radio up to date (the "latest" verdict).
    bool RadioUpToDate() const { return radioUpToDate_; }
    // The dialog has ended (endDialog was called); its exit code.
    bool Ended() const { return ended_; }
    int ExitCode() const { return exitCode_; }

  private:
    // ProcedureHost, for the worker procedures.
    void SetFlashStatus(int value) override { dispatcher_.SetFlashStatus(value); }
    std::string LastRefusal() const override { return exchange_.LastRefusal(); }
    void WatchWriteSpan(bool on) override;
    std::optional<RadioObjection> WriteSpanObjection() const override;
    bool AnswersInStep(std::chrono::milliseconds wait) override;
    void SendAck() override;
    void SetStatusText(const std::string& text) override;
    void SetStatusNote(const std::string& note) override;
    // IDC_STATUS set by the exchange (a time-out or cancel): the whole text
    // also goes to the log, since the window may have to shorten it.
    void ShowExchangeStatus(const std::string& text);
    void SetText(ControlId id, const std::string& text);
    void SetProgressRange(int max) override;
    void SetProgressPos(int pos) override;
    // On the user-interface thread: the bar and its note.
    void MoveBar(int pos);
    // On the user-interface thread: the bar at 0 and its note empty, as
    // before any write.
    void ResetBar();
    // On the user-interface thread: what the worker fed the bar since the
    // last look, if anything (ahead of any other call of the worker's, so
    // the window sees the bar and the rest in the order they came).
    void ShowFedProgress();
    // The worker asked for a look: show what it fed, and look again after
    // an interval.
    void LookAtProgress();
    // The interval is over: show what came meanwhile and look again, or rest.
    void OnProgressTimer();
    void ShowProgress(const ProgressFeed::Shown& shown);
    void TaskDone(int result, TaskKind kind) override;
    void Pause(std::chrono::milliseconds duration) override;

    // Runs `call` on the user-interface thread and waits until it ran, or
    // until the dialog is closing (then it may not run at all): a sent
    // message. Through the mailbox, so that WM_TASK_DONE comes after every
    // display call of the worker's.
    void RunOnUiThread(std::function<void()> call);
    // The dialog is closing: nothing posted may touch the view any more.
    bool Closing();
    // Queues `call` for the user-interface thread (PostMessage). Calls run in
    // the order they were posted.
    void PostToUiThread(std::function<void()> call);
    // Runs what PostToUiThread queued: posted to the loop as WM_RX_FRAME, and
    // only when the mailbox was idle, so a burst of frames costs one turn of
    // the loop.
    void RunPosted();
    // Timer 1 (re)started or stopped.
    void StartReadyTimer();
    void StopReadyTimer();
    using Procedure = void (*)(ProcedureHost&);
    // Starts a worker unless one runs; false when refused. name: the
    // thread's, for the system's tools.
    bool StartWorker(Procedure procedure, const char* name, const char* logFormat);
    void LaunchWorker(Procedure procedure, const char* name, const char* logFormat);
    // The exchange put a frame on the line (the first send or a resend).
    void NoteSend();
    // The bar's note changed on the user-interface thread: tell the view.
    void ShowProgressNote(const ProgressNote& note);
    // Why the image store cannot be written, said at start-up and in place
    // of Ready; false when there is nothing to say.
    bool SayImageRefusal(bool inPlaceOfReady);
    void EndDialog(int exitCode);
    void ClosePort();
    void ShutDown();
    // The port's device went away (receive thread): the waiting command ends
    // and the user is told (OnLineLost, on the user-interface thread).
    // generation: the number of port closes when the receive side started.
    void LineLostOnReceiveThread(unsigned generation);
    void OnLineLost(unsigned portNumber, unsigned generation);
    // Back to the port choice, then the loss's box.
    void ShowLineLost();
    // Start off, port list and Version on: the user may choose a port and
    // ask for the version again.
    void ReturnToPortChoice();
    // The reactions to the version request's report.
    void OnVersionRead();
    void OnVersionFailed();
    // The radio's version could not be read (`what` says how): written with
    // --recover (or the window's Yes), else nothing is written and the
    // program ends.
    void OnUnreadableVersion(const std::string& what);
    // The gate let the radio through (or --recover did): Ready after timer 1.
    void PassGate();
    // USB mode found no port with the driver's name: the window may let its
    // user choose one (ChoosePortByHand); else the program ends with 2.
    void OnNoUsbPort();
    void ChoosePortByHand();
    // The note that says which USB port was taken and why.
    std::string UsbChoiceNote(int selected) const;
    // USB mode in a window: a lost port is waited for (BeginPortWait), looked
    // for every timing().portWaitInterval, and connected to once back.
    bool WaitsForLostPort() const;
    void BeginPortWait();
    void OnPortWaitTimer();
    void StopPortWait();

    DialogView& view_;
    // First made, last gone: the receive side and the worker post to it
    // until ShutDown has ended them.
    std::unique_ptr<UiLoop> loop_;
    Timing timing_;
    SerialLink link_;
    CommandExchange exchange_;
    FrameDispatcher dispatcher_;
    bool readyTimerRunning_ = false;  // timer 1 started, not yet run or stopped
    int preferredPort_ = 1;
    std::string portChooser_;  // empty: the driver pattern chose the port
    bool recover_ = false;
    bool recoverChosen_ = false;  // by the window's Yes, not by --recover
    // The copy carries a ModelCode of its own (not one a model reply filled in).
    bool ownModelCode_ = false;
    // Version replies before the version request in progress, and whether
    // that request was sent (a failure before it is the unit request's).
    unsigned versionRepliesBefore_ = 0;
    std::atomic<bool> versionRequestSent_{false};
    bool portListShown_ = false;  // USB mode: the user chooses the port by hand
    bool waitForLostPort_ = false;
    bool waitingForPort_ = false;
    unsigned lostPort_ = 0;
    int waitedPort_ = 0;        // the COM number waited for; 0: any with the driver's name
    std::string waitNoted_;     // why the port that is back cannot be opened, as last said
    bool mustRewrite_ = false;  // a write was cut short by a lost port

    ProgressFeed progress_;
    std::function<void(int pos)> progressTrace_;
    std::atomic<int> sends_{0};  // sends of the command in progress (worker thread)
    std::string sendingTag_;     // its FrameTag (worker thread)

    std::thread worker_;
    std::atomic<bool> workerRunning_{false};
    std::mutex workerMutex_;
    bool workerExited_ = true;             // guarded: worker_'s thread has left its procedure
    std::function<void()> pendingLaunch_;  // guarded: a start waiting for that
    bool updateCompleted_ = false;
    bool radioUpToDate_ = false;
    bool writeRunning_ = false;     // Start pressed, its report not in yet
    bool lineLost_ = false;         // since the last connect
    bool choosePortNoted_ = false;  // the note asks the user for a port and Version
    std::string lostText_;          // what the user is told of the loss
    // Why the last connection's open failed; nothing when it did not.
    std::optional<PortOpenFailure> openFailure_;
    bool openFailureNoted_ = false;  // the note under the status says it
    unsigned closes_ = 0;            // ports closed so far (user-interface thread)
    bool ended_ = false;
    int exitCode_ = kExitNormal;

    std::mutex mailboxMutex_;
    std::deque<std::function<void()>> mailbox_;
    bool wakePending_ = false;  // a RunPosted invocation is queued

    std::mutex closingMutex_;
    std::condition_variable closingChanged_;  // a marshalled call finished, or closing
    bool closing_ = false;
};

}  // namespace pellion
