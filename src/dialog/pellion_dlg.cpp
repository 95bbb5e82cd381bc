#include "dialog/pellion_dlg.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "block/config_block.h"
#include "block/mode_flags.h"
#include "block/text_slot.h"
#include "dialog/port_list.h"
#include "dialog/recovery.h"
#include "dialog/thread_name.h"
#include "dialog/window_instructions.h"
#include "image/image_store.h"
#include "image/srecord_import.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "procedures/flash_repair.h"
#include "procedures/protect_version.h"
#include "procedures/version_request.h"
#include "procedures/write_procedure.h"
#include "protocol/model_reply.h"
#include "serial/port_naming.h"
#include "serial/port_table.h"
#include "wire/messages.h"

namespace pellion {

namespace {

constexpr const char* kNoPortBox = "Connection Error. Check connection, and retry update.";
// When the user can put a failed open right, the box's advice to check the
// cable gives way to the reason and what to do.
constexpr const char* kConnectionErrorWords = "Connection Error.";
constexpr int kVersionPassedProgress = 100;

static_assert(kNoFlashStatus == FrameDispatcher::kNoFlashStatus,
              "the procedures and the dispatcher must agree on \"no status yet\"");

bool UserCanFix(const PortOpenFailure& failure) {
    return failure.kind == PortOpenFailure::Kind::PermissionDenied ||
           failure.kind == PortOpenFailure::Kind::InUse;
}

// The USB port the list chose, and why (the last entry whose name holds the
// driver pattern).
std::string UsbChoiceText(const DialogView& view, int selected, const std::string& pattern) {
    constexpr std::string_view kNameSeparator = " : ";
    int matches = 0;
    for (int i = 0; i < view.portCount(); ++i) {
        const std::string entry = view.portText(i);
        const std::size_t name = entry.find(kNameSeparator);
        if (name != std::string::npos &&
            entry.find(pattern, name + kNameSeparator.size()) != std::string::npos) {
            ++matches;
        }
    }
    std::string text = "USB port " + view.portText(selected) +
                       ", chosen because its name holds \"" + pattern + "\"";
    if (matches > 1) text += " (the last of " + std::to_string(matches) + " that do)";
    return text + ".";
}

// Why USB mode selected no port, after the connection error: no port's name
// holds the pattern, and the ports there are (as the hidden list has them).
std::string NoUsbPortText(const DialogView& view, const std::string& pattern) {
    std::string text = "USB mode selects no port: no name holds \"" + pattern + "\".";
    if (view.portCount() == 0) return text;
    text += " The ports found:";
    for (int i = 0; i < view.portCount(); ++i) text += "\n" + view.portText(i);
    return text;
}

// A text of several lines (a box's, a question's), a log line each.
void LogLines(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        LogPrint("%s\n", text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

unsigned ThreadIdValue(const std::thread& thread) {
    return static_cast<unsigned>(std::hash<std::thread::id>{}(thread.get_id()));
}

}  // namespace

CPellionDlg::CPellionDlg(DialogView& view, LinePort& port)
    : view_(view),
      loop_(MakeUiLoop()),
      link_(port),
      exchange_({
          .write =
              [this](const char* data, std::size_t count) {
                  NoteSend();
                  return link_.PortWrite(data, count);
              },
          .showStatus = [this](const std::string& text) { ShowExchangeStatus(text); },
          .showMessage = [this](const std::string& text) { SetText(ControlId::IDC_MESSAGE, text); },
          .setProgressPos = [this](int pos) { SetProgressPos(pos); },
          .lineClearAt = [this] { return link_.LineClearAt(); },
      }),
      dispatcher_(
          exchange_,
          {
              .sendAck = [this] { link_.SendAck(); },
              .sendFrame = [this](char* frame) { link_.SendFrame(frame); },
              .sendModelReply = [this] { link_.SendModelReply(); },
              .sendStatusReply = [this] { link_.SendStatusReply(); },
              .showMessage =
                  [this](const std::string& text) { SetText(ControlId::IDC_MESSAGE, text); },
              .showCurrentVersion =
                  [this](const std::string& label) { SetText(ControlId::IDC_CUR_VERSION, label); },
              // WM_RX_FRAME's way: queued in the order the frames came.
              .post = [this](std::function<void()> work) { PostToUiThread(std::move(work)); },
          }) {
    SetMessageBoxHandler([this](const std::string& text, BoxIcon icon, const std::string& caption) {
        RunOnUiThread([&] { view_.messageBox(text, icon, caption); });
    });
    // Before any model reply can fill it in: only the copy's own code (or
    // one given with /e) proves the radio's model in the ID confirm.
    ownModelCode_ = !ModelCodeUnset();
}

CPellionDlg::~CPellionDlg() {
    ShutDown();
}

void CPellionDlg::ShutDown() {
    {
        std::lock_guard lock(closingMutex_);
        closing_ = true;
    }
    closingChanged_.notify_all();
    exchange_.Close();
    StopReadyTimer();
    loop_->StopTimer(kProgressTimerId);
    loop_->StopTimer(kPortWaitTimerId);
    // The receive side posts to this object: it must be gone before we are.
    link_.Shutdown();
    if (worker_.joinable()) worker_.join();
    SetMessageBoxHandler({});
}

// --- Marshalling ------------------------------------------------------------

void CPellionDlg::RunOnUiThread(std::function<void()> call) {
    if (loop_->OnUiThread()) {
        call();
        return;
    }
    // Guarded by closingMutex_. closing_ is only ever set on the user-interface
    // thread, so a call that has begun to run there finishes before the
    // destructor can release its waiter.
    auto done = std::make_shared<bool>(false);
    if (Closing()) return;
    PostToUiThread([this, &call, done] {
        if (!Closing()) {
            ShowFedProgress();
            call();
        }
        {
            std::lock_guard lock(closingMutex_);
            *done = true;
        }
        closingChanged_.notify_all();
    });
    std::unique_lock lock(closingMutex_);
    closingChanged_.wait(lock, [&] { return *done || closing_; });
}

bool CPellionDlg::Closing() {
    std::lock_guard lock(closingMutex_);
    return closing_;
}

void CPellionDlg::PostToUiThread(std::function<void()> call) {
    bool wake = false;
    {
        std::lock_guard lock(mailboxMutex_);
        mailbox_.push_back(std::move(call));
        wake = !wakePending_;
        wakePending_ = true;
    }
    if (wake) loop_->Post(WM_RX_FRAME, [this] { RunPosted(); });
}

void CPellionDlg::RunPosted() {
    std::function<void()> call;
    bool more = false;
    {
        std::lock_guard lock(mailboxMutex_);
        if (mailbox_.empty()) {
            wakePending_ = false;
            return;
        }
        call = std::move(mailbox_.front());
        mailbox_.pop_front();
        more = !mailbox_.empty();
        wakePending_ = more;
    }
    // One call per invocation, the next one queued first: a call that opens a
    // modal box runs a nested event loop, which must keep dispatching frames.
    if (more) loop_->Post(WM_RX_FRAME, [this] { RunPosted(); });
    call();
}

void CPellionDlg::SetText(ControlId id, const std::string& text) {
    RunOnUiThread([&] { view_.setText(id, text); });
}

void CPellionDlg::SetStatusText(const std::string& text) {
    SetText(ControlId::IDC_STATUS, text);
}

void CPellionDlg::SetStatusNote(const std::string& note) {
    RunOnUiThread([&] { view_.setStatusNote(note); });
}

void CPellionDlg::ShowExchangeStatus(const std::string& text) {
    LogPrint("Status: %s\n", text.c_str());
    SetText(ControlId::IDC_STATUS, text);
}

void CPellionDlg::SetProgressRange(int max) {
    RunOnUiThread([&] {
        ShowProgressNote(progress_.Change(
            [max](ProgressMeter& meter) { meter.SetRange(max, ProgressMeter::Clock::now()); }));
        view_.setProgressRange(max);
    });
}

void CPellionDlg::SetProgressPos(int pos) {
    if (progressTrace_) progressTrace_(pos);
    if (loop_->OnUiThread()) {
        MoveBar(pos);
        return;
    }
    // Neither sent nor posted each time: waiting for the window, or waking
    // it, after every chunk would cost more than the chunk. The window looks
    // at the latest position at most about 30 times a second, and before
    // any other call of the worker's runs there (the report included).
    if (progress_.Push(pos, ProgressFeed::Clock::now())) {
        PostToUiThread([this] {
            if (!Closing()) LookAtProgress();
        });
    }
}

void CPellionDlg::LookAtProgress() {
    ShowFedProgress();
    loop_->StartTimer(kProgressTimerId, ProgressFeed::kShowInterval, [this] { OnProgressTimer(); });
}

void CPellionDlg::OnProgressTimer() {
    if (const auto shown = progress_.TakeOrRest()) {
        ShowProgress(*shown);
        loop_->StartTimer(kProgressTimerId, ProgressFeed::kShowInterval,
                          [this] { OnProgressTimer(); });
    }
}

void CPellionDlg::ShowFedProgress() {
    if (const auto shown = progress_.Take()) ShowProgress(*shown);
}

void CPellionDlg::ShowProgress(const ProgressFeed::Shown& shown) {
    // The note first, so that a view that draws on the move draws the new note.
    view_.setProgressNote(shown.note);
    view_.setProgressPos(shown.pos);
}

void CPellionDlg::MoveBar(int pos) {
    ShowProgress({pos, progress_.Set(pos, ProgressFeed::Clock::now())});
}

void CPellionDlg::ResetBar() {
    progress_.Change([](ProgressMeter& meter) { meter.Reset(); });
    MoveBar(0);
}

void CPellionDlg::ShowProgressNote(const ProgressNote& note) {
    view_.setProgressNote(note);
}

void CPellionDlg::NoteSend() {
    const int send = ++sends_;
    if (send < 2) return;
    PostToUiThread([this, send, tag = sendingTag_] {
        if (Closing()) return;
        ShowFedProgress();
        ShowProgressNote(
            progress_.Change([&](ProgressMeter& meter) { meter.SetSend(send, kMaxSends, tag); }));
    });
}

void CPellionDlg::TaskDone(int result, TaskKind kind) {
    // The worker is done with the dialog once it reports: a Start pressed
    // from inside the reaction must not find it busy.
    RunOnUiThread([&] {
        workerRunning_.store(false);
        OnTaskDone(result, kind);
    });
}

void CPellionDlg::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(closingMutex_);
    closingChanged_.wait_for(lock, duration, [this] { return closing_; });
}

void CPellionDlg::SendAck() {
    link_.SendAck();
}

int CPellionDlg::SendCommand(const char* commandText, const char* expectedTags, int progress,
                             std::chrono::milliseconds timeout) {
    sends_.store(0);
    sendingTag_.assign(commandText, strnlen(commandText, kFrameTagLength));
    if (sendingTag_ == kTagVersionRequest.view()) versionRequestSent_.store(true);
    const int result = exchange_.SendCommand(commandText, expectedTags, progress, timeout);
    if (sends_.load() > 1) {
        PostToUiThread([this] {
            if (Closing()) return;
            ShowFedProgress();
            ShowProgressNote(
                progress_.Change([](ProgressMeter& meter) { meter.SetSend(0, kMaxSends, {}); }));
        });
    }
    return result;
}

void CPellionDlg::WatchWriteSpan(bool on) {
    if (on) {
        exchange_.answerWatch().Begin();
    } else {
        exchange_.answerWatch().End();
    }
}

std::optional<RadioObjection> CPellionDlg::WriteSpanObjection() const {
    const auto first = exchange_.answerWatch().FirstObjection();
    if (!first) return std::nullopt;
    return RadioObjection{.refusal = first->refusal, .status = first->status};
}

bool CPellionDlg::AnswersInStep(std::chrono::milliseconds wait) {
    if (!exchange_.answerWatch().OwedAnswersWereGivenUp()) return true;
    return exchange_.ConfirmInStep(wait);
}

bool CPellionDlg::PostMessageAutoConnect() {
    return loop_->Post(WM_AUTO_CONNECT, [this] { OnAutoConnect(); });
}

bool CPellionDlg::PostMessageClose() {
    return loop_->Post(WM_CLOSE, [this] { OnClose(); });
}

void CPellionDlg::StartReadyTimer() {
    readyTimerRunning_ = true;
    loop_->StartTimer(kReadyTimerId, timing_.readyDelay, [this] { OnTimer(kReadyTimerId); });
}

void CPellionDlg::StopReadyTimer() {
    readyTimerRunning_ = false;
    loop_->StopTimer(kReadyTimerId);
}

// --- Workers -----------------------------------------------------------------

bool CPellionDlg::StartWorker(Procedure procedure, const char* name, const char* logFormat) {
    if (workerRunning_.load()) {
        LogPrint("Worker thread busy; request ignored.\n");
        return false;
    }
    workerRunning_.store(true);
    {
        std::lock_guard lock(workerMutex_);
        if (!workerExited_) {
            // Pressed from inside the last worker's report, which that worker
            // waits on: it ends once the report returns, and launches this one
            // as it goes. Joining it here would wait for ourselves.
            pendingLaunch_ = [this, procedure, name, logFormat] {
                LaunchWorker(procedure, name, logFormat);
            };
            return true;
        }
    }
    LaunchWorker(procedure, name, logFormat);
    return true;
}

void CPellionDlg::LaunchWorker(Procedure procedure, const char* name, const char* logFormat) {
    // The previous worker has left its procedure; only its exit remains.
    if (worker_.joinable()) worker_.join();
    {
        std::lock_guard lock(workerMutex_);
        workerExited_ = false;
    }
    worker_ = std::thread([this, procedure, name] {
        NameThisThread(name);
        procedure(*this);
        std::function<void()> next;
        {
            std::lock_guard lock(workerMutex_);
            workerExited_ = true;
            next = std::move(pendingLaunch_);
        }
        if (next) {
            PostToUiThread([this, next = std::move(next)] {
                if (!Closing()) next();
            });
        }
    });
    LogPrint(logFormat, ThreadIdValue(worker_));
}

void CPellionDlg::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

// --- Handlers ----------------------------------------------------------------

bool CPellionDlg::OnInitDialog() {
    view_.setTitle(std::string(SlotText(ConfigBlock.WindowTitle)));
    view_.setText(ControlId::IDC_UPD_VERSION,
                  std::string(SlotText(ConfigBlock.UpdateVersionLabel)));
    if (!link_.ParseLineSettings()) {
        EndDialog(kExitConnectionFailed);
        return false;
    }
    if (!ListPorts()) {
        ShowMessageBox(std::string(kNoPortBox) + "\nNo serial port was found.", BoxIcon::Error);
        EndDialog(kExitConnectionFailed);
        return false;
    }
    view_.setEnabled(ControlId::IDC_START, false);
    if (ModeFlagIs(kConnectionKind, '1')) {
        view_.hide(ControlId::IDC_PORT);
        view_.hide(ControlId::IDC_VERSION);
        PostMessageAutoConnect();
    }
    if (ModeFlagIs(kVersionCheck, '1')) view_.hide(ControlId::IDC_CUR_VERSION);
    view_.hide(ControlId::IDC_REPAIR);
    // A refused image comes first: without an image no Version leads to Start.
    if (!SayImageRefusal(false) && !ModeFlagIs(kConnectionKind, '1')) {
        view_.setStatusNote(kChoosePortNote);
        choosePortNoted_ = true;
    }
    return true;
}

bool CPellionDlg::SayImageRefusal(bool inPlaceOfReady) {
    const auto refusal = ImageRefusal(TheImageStore());
    if (!refusal) return false;
    if (inPlaceOfReady) {
        // Not Ready: the instruction to click Start would send the user to a
        // button that stays disabled. A refused file's reason says more.
        view_.setText(ControlId::IDC_STATUS, *refusal);
        const std::string& fileRefusal = ImageImportRefusal();
        view_.setStatusNote(fileRefusal.empty() ? kNoImageHint : fileRefusal + ".");
    } else {
        const std::string text = ImageRefusalText();
        view_.setStatusNote(text);
        LogPrint("%s\n", text.c_str());
    }
    return true;
}

bool CPellionDlg::ImageWritable() const {
    return !ImageRefusal(TheImageStore());
}

std::string CPellionDlg::ImageRefusalText() const {
    const auto refusal = ImageRefusal(TheImageStore());
    if (!refusal) return {};
    const std::string& fileRefusal = ImageImportRefusal();
    return fileRefusal.empty() ? *refusal : *refusal + " " + fileRefusal + ".";
}

bool CPellionDlg::ListPorts() {
    std::vector<std::string> names;
    std::set<int> numbers;
    for (const auto& port : EnumeratePorts()) {
        names.push_back(port.friendlyName);
        numbers.insert(port.number);
    }
    return pellion::ListPorts(view_, names, ModeFlagIs(kConnectionKind, '1'),
                              SlotText(ConfigBlock.UsbDriverPattern), preferredPort_,
                              [&numbers](int n) { return numbers.contains(n); });
}

void CPellionDlg::OnVersion() {
    LogPrint("Version request button pushed.\n");
    view_.setEnabled(ControlId::IDC_VERSION, false);
    // The user chose a port: the wait for the lost one is over.
    StopPortWait();
    // The port is chosen: the note that asked for it has done its work.
    if (choosePortNoted_) view_.setStatusNote("");
    choosePortNoted_ = false;
    Connect();
}

int CPellionDlg::Connect() {
    openFailure_.reset();
    view_.setText(ControlId::IDC_MESSAGE, "");
    ResetBar();
    const int selected = view_.selectedPort();
    if (selected < 0) return 0;
    const int number = PortNumberFromEntry(view_.portText(selected));
    if (number <= 0 || number > kMaxPortNumber) {
        LogPrint("Invalid Com port No.\n");
        return 0;
    }
    // A port whose device is gone is opened afresh, even when it is the same.
    if (link_.portNumber > 0 && (link_.portNumber != number || link_.DeviceLost())) ClosePort();
    // Before the receive side starts, which may find the device gone again.
    lineLost_ = false;
    exchange_.LineRestored();
    if (!ConnectPort(static_cast<std::uint16_t>(number))) {
        LogPrint("Com port Open failed.\n");
        // Why, under the status, after the box has said it: the box goes,
        // the note stays while the user deals with it.
        openFailure_ = link_.LastOpenFailure();
        if (openFailure_) {
            view_.setStatusNote(OnOneLine(openFailure_->text));
            openFailureNoted_ = true;
        }
        return 0;
    }
    if (openFailureNoted_) {
        view_.setStatusNote("");
        openFailureNoted_ = false;
    }
    LogPrint("COM:%d port open Successed.\n", number);
    if (ModeFlagIs(kVersionCheck, '1')) {
        LogPrint("Version request skip.\n");
        OnTimer(kReadyTimerId);
    } else {
        versionRepliesBefore_ = dispatcher_.VersionReplies();
        versionRequestSent_.store(false);
        StartWorker(ThreadVersionReq, "ThreadVersion", "Version request thread start. ID=0x%08X\n");
    }
    return 1;
}

int CPellionDlg::ConnectPort(std::uint16_t portNumber) {
    return link_.ConnectPort(
        portNumber,
        // On the receive thread: an answer wakes the worker from there.
        [this](std::string frame) { dispatcher_.OnLineFrame(frame); },
        [this, generation = closes_] { LineLostOnReceiveThread(generation); });
}

void CPellionDlg::LineLostOnReceiveThread(unsigned generation) {
    const unsigned number = link_.portNumber;
    // Posted before the exchange hears of it, so the user is told before the
    // report of the worker that the loss ends.
    PostToUiThread([this, number, generation] {
        if (!Closing()) OnLineLost(number, generation);
    });
    exchange_.LineLost();
}

void CPellionDlg::OnLineLost(unsigned portNumber, unsigned generation) {
    // A port closed since (and perhaps opened again) is no longer the one lost.
    if (generation != closes_) return;
    lineLost_ = true;
    lostPort_ = portNumber;
    mustRewrite_ = mustRewrite_ || writeRunning_;
    char text[256];
    std::snprintf(text, sizeof text,
                  "COM%u was lost: the device was removed or its cable pulled.%s", portNumber,
                  writeRunning_        ? " The radio must be written again once it is reconnected."
                  : WaitsForLostPort() ? kReconnectAndWaitText
                                       : kReconnectAndVersionText);
    LogPrint("%s\n", text);
    view_.setText(ControlId::IDC_STATUS, text);
    // The device is gone: the port is closed now, so that the next Version
    // opens it afresh.
    ClosePort();
    StopReadyTimer();
    lostText_ = text;
    // A worker still running fails at once now; the box waits for its
    // report, so that the window is back at the port choice behind it.
    if (!workerRunning_.load()) ShowLineLost();
}

void CPellionDlg::ShowLineLost() {
    if (WaitsForLostPort()) {
        // USB mode hides the port choice: the port comes back by itself.
        BeginPortWait();
        return;
    }
    ReturnToPortChoice();
    ShowMessageBox(lostText_, BoxIcon::Error);
}

bool CPellionDlg::WaitsForLostPort() const {
    return waitForLostPort_ && ModeFlagIs(kConnectionKind, '1');
}

void CPellionDlg::BeginPortWait() {
    // The port as it was chosen: by the driver's name, or by its number
    // (--port, or by hand from the list).
    waitedPort_ = portChooser_.empty() && !portListShown_ ? 0 : static_cast<int>(lostPort_);
    if (portListShown_) {
        ReturnToPortChoice();  // the user may also choose another one
    } else {
        view_.setEnabled(ControlId::IDC_START, false);
        view_.setEnabled(ControlId::IDC_CANCEL, true);
    }
    const std::string pattern(SlotText(ConfigBlock.UsbDriverPattern));
    const std::string note =
        waitedPort_ > 0 ? "Waiting for COM" + std::to_string(waitedPort_) + " to come back..."
                        : "Waiting for a port whose name holds \"" + pattern + "\"...";
    view_.setStatusNote(note);
    LogPrint("%s\n", note.c_str());
    waitingForPort_ = true;
    waitNoted_.clear();
    loop_->StartTimer(kPortWaitTimerId, timing_.portWaitInterval, [this] { OnPortWaitTimer(); });
}

void CPellionDlg::StopPortWait() {
    waitingForPort_ = false;
    loop_->StopTimer(kPortWaitTimerId);
}

void CPellionDlg::OnPortWaitTimer() {
    if (!waitingForPort_ || ended_) return;
    const std::string pattern(SlotText(ConfigBlock.UsbDriverPattern));
    int back = 0;  // the port's number once it is back: the last that matches, as at start
    for (const PortInfo& port : EnumeratePorts()) {
        const bool match = waitedPort_ > 0 ? port.number == waitedPort_
                                           : port.friendlyName.find(pattern) != std::string::npos;
        if (match) back = port.number;
    }
    const auto select = [this, back] {
        for (int i = 0; i < view_.portCount(); ++i) {
            if (PortNumberFromEntry(view_.portText(i)) != back) continue;
            view_.selectPort(i);
            return true;
        }
        return false;
    };
    // A port the list does not hold yet (plugged into another socket, say):
    // the list as at start.
    if (back > 0 && (select() || (ListPorts() && select()))) {
        const int selected = view_.selectedPort();
        const std::string choice = UsbChoiceNote(selected);
        if (waitNoted_.empty()) LogPrint("The lost port is back. USB mode: %s\n", choice.c_str());
        view_.setStatusNote(choice);
        waitingForPort_ = false;
        // As at start: the version read and the gate, then Ready.
        if (Connect()) return;
        waitingForPort_ = true;
        const std::string why =
            openFailure_ ? OnOneLine(openFailure_->text) : std::string("it could not be opened.");
        const std::string note = "COM" + std::to_string(back) +
                                 " is back but cannot be opened: " + why + " Still waiting.";
        // Said once for each reason, not at every look.
        if (why != waitNoted_) LogPrint("%s\n", note.c_str());
        waitNoted_ = why;
        view_.setStatusNote(note);
        openFailureNoted_ = false;
    }
    loop_->StartTimer(kPortWaitTimerId, timing_.portWaitInterval, [this] { OnPortWaitTimer(); });
}

void CPellionDlg::ReturnToPortChoice() {
    view_.setEnabled(ControlId::IDC_START, false);
    view_.setEnabled(ControlId::IDC_PORT, true);
    view_.setEnabled(ControlId::IDC_VERSION, true);
    view_.setEnabled(ControlId::IDC_CANCEL, true);
}

std::string CPellionDlg::UsbChoiceNote(int selected) const {
    const std::string pattern(SlotText(ConfigBlock.UsbDriverPattern));
    if (portChooser_.empty() && !portListShown_) return UsbChoiceText(view_, selected, pattern);
    return "USB port " + view_.portText(selected) + ", chosen by " +
           (portChooser_.empty() ? std::string("hand") : portChooser_) + ".";
}

void CPellionDlg::OnAutoConnect() {
    const std::string pattern(SlotText(ConfigBlock.UsbDriverPattern));
    const int selected = view_.selectedPort();
    if (selected < 0) {
        LogPrint("USB mode: no port name holds \"%s\".\n", pattern.c_str());
        OnNoUsbPort();
        return;
    }
    // Which port, and why: the one thing the hidden list would have shown.
    const std::string choice = UsbChoiceNote(selected);
    view_.setStatusNote(choice);
    LogPrint("USB mode: %s\n", choice.c_str());
    if (Connect()) return;
    if (openFailure_ && UserCanFix(*openFailure_)) {
        ShowMessageBox(std::string(kConnectionErrorWords) + "\n" + openFailure_->text,
                       BoxIcon::Error);
    } else {
        ShowMessageBox(kNoPortBox, BoxIcon::Error);
    }
    EndDialog(kExitConnectionFailed);
}

void CPellionDlg::OnNoUsbPort() {
    const std::string pattern(SlotText(ConfigBlock.UsbDriverPattern));
    // The Part's box, the reason after it; a window asks whether its user
    // will choose the port instead, where the console says how.
    const std::string question =
        std::string(kNoPortBox) + "\n" + NoUsbPortText(view_, pattern) + "\n" + kChoosePortQuestion;
    LogLines(question);
    const bool byHand = view_.askYesNo(question, BoxIcon::Error, {});
    LogPrint("The answer: %s.\n", byHand ? "Yes, by hand" : "No");
    if (ended_) return;
    if (byHand) {
        ChoosePortByHand();
        return;
    }
    EndDialog(kExitConnectionFailed);
}

void CPellionDlg::ChoosePortByHand() {
    LogPrint("USB mode: the port is chosen by hand in this run.\n");
    portListShown_ = true;
    view_.show(ControlId::IDC_PORT);
    view_.show(ControlId::IDC_VERSION);
    ReturnToPortChoice();
    view_.setStatusNote(kChoosePortNote);
    choosePortNoted_ = true;
}

void CPellionDlg::OnTimer(int id) {
    if (id != kReadyTimerId) return;
    StopReadyTimer();
    view_.setEnabled(ControlId::IDC_PORT, false);
    if (SayImageRefusal(true)) {
        MoveBar(0);
        return;
    }
    view_.setEnabled(ControlId::IDC_START, true);
    view_.setText(ControlId::IDC_STATUS, kReadyText);
    // Back after a write the loss cut short: this is why Start is there.
    if (mustRewrite_) view_.setStatusNote(kUpdateFailedNote);
    MoveBar(0);
}

void CPellionDlg::OnStart() {
    // Refused before the buttons change: disabled by a start that does not
    // happen, they would stay so.
    if (workerRunning_.load()) {
        LogPrint("Worker thread busy; request ignored.\n");
        return;
    }
    view_.setText(ControlId::IDC_STATUS, "Now updating...");
    view_.setText(ControlId::IDC_MESSAGE, "");
    view_.setStatusNote("");
    view_.setEnabled(ControlId::IDC_START, false);
    view_.setEnabled(ControlId::IDC_CANCEL, false);
    progress_.Change([](ProgressMeter& meter) { meter.StartWrite(); });
    writeRunning_ = true;
    mustRewrite_ = false;
    StartWorker(ThreadWriteReq, "ThreadWrite", "Flush Write thread start. ID=0x%08X\n");
}

void CPellionDlg::OnPortSelChange() {
    // Not while a worker runs or a passed version check waits for timer 1:
    // a second connection then would start a second worker, or reach Ready
    // on a port whose radio nobody asked.
    if (ended_ || workerRunning_.load() || readyTimerRunning_) return;
    if (!view_.isEnabled(ControlId::IDC_PORT) || view_.selectedPort() < 0) return;
    view_.setEnabled(ControlId::IDC_VERSION, true);
}

void CPellionDlg::OnCancel() {
    PostMessageClose();
}

void CPellionDlg::OnRepair() {
    // The exchange serves one worker at a time, and with the port closed the
    // command could only time out.
    if (workerRunning_.load() || !link_.openFlag) {
        LogPrint("Repair request refused: %s.\n",
                 workerRunning_.load() ? "another request is running" : "port not open");
        return;
    }
    StartWorker(ThreadRepairReq, "ThreadRepair", "Repair request thread start. ID=0x%08X\n");
}

void CPellionDlg::OnOK() {
    ClosePort();
    EndDialog(kExitNormal);
}

void CPellionDlg::OnClose() {
    if (ended_ || !view_.isEnabled(ControlId::IDC_CANCEL)) return;
    ClosePort();
    EndDialog(kExitNormal);
}

bool CPellionDlg::OnSysCommand(unsigned id) {
    return (id & ~0xFu) != kAboutCommandId;
}

void CPellionDlg::OnRxFrame(std::string frame) {
    dispatcher_.OnRxFrame(frame);
}

void CPellionDlg::OnTaskDone(int result, int kind) {
    if (kind == TASK_WRITE) {
        writeRunning_ = false;
        if (result == 1) {
            ShowProgressNote(progress_.Change([](ProgressMeter& meter) { meter.EndWrite(); }));
        } else {
            // A rate and a time left would claim that the write still runs,
            // and where it stopped says nothing of the next try.
            ResetBar();
        }
    }
    if (lineLost_ && result != 1) {
        // The procedure could only fail after the loss, which says it all.
        ShowLineLost();
        return;
    }
    switch (kind) {
        case TASK_VERSION:
            if (result == 1) {
                OnVersionRead();
            } else {
                OnVersionFailed();
            }
            break;
        case TASK_WRITE:
            view_.setEnabled(ControlId::IDC_CANCEL, true);
            if (result == 1) {
                updateCompleted_ = true;
                ShowMessageBox("Complete!!", BoxIcon::Information);
                PostMessageClose();
            } else {
                view_.setEnabled(ControlId::IDC_START, true);
            }
            break;
        default:
            break;
    }
}

void CPellionDlg::OnVersionRead() {
    const bool replied = dispatcher_.VersionReplies() != versionRepliesBefore_;
    const std::string version = CurrentVersionText();
    if (!replied || !VersionReadable(version)) {
        OnUnreadableVersion(UnreadableVersionText(replied, version));
        return;
    }
    const int verdict = ProtectVersionCheck();
    if (verdict == kVersionUpdatable) {
        LogPrint("Protect Version check OK.\n");
        PassGate();
        return;
    }
    LogPrint("STOP : Under Protect Version Detected.\n");
    radioUpToDate_ = verdict == kVersionLatest;
    // The rule is the program's, whatever file it was given: say what it
    // updates, so a newer release file does not leave the radio in doubt.
    const std::string note = UpdatableVersionsNote(version);
    LogPrint("%s\n", note.c_str());
    view_.setStatusNote(note);
    ClosePort();
    ShowMessageBox(verdict == kVersionUnsupported ? kUnsupportedVersionBox : kLatestVersionBox,
                   BoxIcon::Error);
    PostMessageClose();
}

void CPellionDlg::OnVersionFailed() {
    // The version request itself went unanswered (or was refused), not the
    // unit request before it.
    const bool unanswered = versionRequestSent_.load();
    if (unanswered && recover_) {
        const std::string note =
            "The radio did not answer its version request: it is written "
            "anyway (--recover).";
        LogPrint("%s\n", note.c_str());
        view_.setStatusNote(note);
        PassGate();
        return;
    }
    std::string box = kConnectionErrorBox;
    if (unanswered) {
        box += std::string("\n") + kNoVersionAnswerText;
        LogPrint("%s\n", kNoVersionAnswerText);
    }
    ShowMessageBox(box, BoxIcon::Error);
    view_.setEnabled(ControlId::IDC_VERSION, true);
    ClosePort();
}

void CPellionDlg::OnUnreadableVersion(const std::string& what) {
    if (!recover_ && ownModelCode_) {
        // A window's user may say Yes, which is --recover; a console says
        // how to run it instead, and answers No.
        const std::string question = what + "\n" + kCutShortText + "\n" + kWriteAnywayQuestion;
        LogLines(question);
        const bool yes = view_.askYesNo(question, BoxIcon::Error, {});
        LogPrint("The answer: %s.\n", yes ? "Yes, write it" : "No");
        if (ended_) return;
        recover_ = yes;
        recoverChosen_ = yes;
    }
    if (recover_) {
        const std::string note = what + (recoverChosen_ ? " It is written anyway."
                                                        : " It is written anyway (--recover).");
        LogPrint("%s\n", note.c_str());
        view_.setStatusNote(note);
        PassGate();
        return;
    }
    LogPrint("STOP : %s Nothing was written.%s\n", what.c_str(),
             ownModelCode_ ? " --recover (in the window: Yes) writes it." : "");
    ClosePort();
    if (!ownModelCode_) {
        const std::string box = what + "\n" + kCutShortText + "\n" + kRecoverWithModelCodeText;
        LogLines(box);
        ShowMessageBox(box, BoxIcon::Error);
    }
    PostMessageClose();
}

void CPellionDlg::PassGate() {
    view_.setEnabled(ControlId::IDC_VERSION, false);
    MoveBar(kVersionPassedProgress);
    StartReadyTimer();
}

int CPellionDlg::ProtectVersionCheck() const {
    return pellion::ProtectVersionCheck(CurrentVersionText());
}

void CPellionDlg::ClosePort() {
    ++closes_;
    link_.PortClose();
}

void CPellionDlg::EndDialog(int exitCode) {
    ended_ = true;
    exitCode_ = exitCode;
    view_.endDialog(exitCode);
}

}  // namespace pellion
