// The dialog's loop on Windows: a message-only window on the thread that
// makes it, so that the thread's own message loop (the program's, or a modal
// box's) runs the loop's calls and timers. A posted call travels in lParam as
// a heap copy; the window procedure runs and frees it. The loop keeps the
// calls it has in flight and runs only those: anything on the desktop may
// post to a message-only window it can find, and a stranger's lParam is
// never taken for one of ours.
#include <windows.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "dialog/ui_loop.h"

namespace pellion {

namespace {

constexpr char kWindowClass[] = "PellionUiLoop";

LRESULT CALLBACK LoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The class is the process's, registered once for every loop.
void RegisterLoopClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = LoopWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            throw std::runtime_error(
                "cannot register the window class of the user-interface loop (error " +
                std::to_string(GetLastError()) + ")");
        }
    });
}

class Win32UiLoop final : public UiLoop {
  public:
    Win32UiLoop() : threadId_(GetCurrentThreadId()) {
        RegisterLoopClass();
        window_ = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        if (window_ == nullptr) {
            throw std::runtime_error("cannot make the window of the user-interface loop (error " +
                                     std::to_string(GetLastError()) + ")");
        }
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    Win32UiLoop(const Win32UiLoop&) = delete;
    Win32UiLoop& operator=(const Win32UiLoop&) = delete;

    ~Win32UiLoop() override {
        for (const auto& [systemId, timer] : timers_) KillTimer(window_, systemId);
        timers_.clear();
        // Queued calls point into the dialog that goes with us: take them
        // off the queue unrun, before and after the window goes (a post may
        // slip in between), then free whatever is still in flight.
        DrainQueue();
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        DrainQueue();
        std::lock_guard lock(mutex_);
        for (Call* call : inFlight_) delete call;
        inFlight_.clear();
    }

    bool Post(unsigned message, Call call) override {
        auto* copy = new Call(std::move(call));
        std::lock_guard lock(mutex_);
        inFlight_.insert(copy);
        if (!PostMessageA(window_, message, 0, reinterpret_cast<LPARAM>(copy))) {
            inFlight_.erase(copy);
            delete copy;
            return false;
        }
        return true;
    }

    void StartTimer(int id, std::chrono::milliseconds delay, Call onTimer) override {
        StopTimer(id);
        // A fresh system id for every start: a WM_TIMER of the stopped one
        // still in the queue then finds nothing to run.
        const UINT_PTR systemId = nextSystemId_++;
        const auto count = delay.count() < 0 ? 0 : delay.count();
        const UINT elapse = count > static_cast<long long>(USER_TIMER_MAXIMUM)
                                ? USER_TIMER_MAXIMUM
                                : static_cast<UINT>(count);
        if (SetTimer(window_, systemId, elapse, nullptr) != 0) {
            timers_[systemId] = {id, std::move(onTimer)};
        }
    }

    void StopTimer(int id) override {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.first == id) {
                KillTimer(window_, it->first);
                timers_.erase(it);
                return;
            }
        }
    }

    bool OnUiThread() const override { return GetCurrentThreadId() == threadId_; }

    void Run() override {
        running_ = true;
        MSG message;
        // Until WM_QUIT is taken off the queue (0), so that none is left for
        // a later pump; -1 when the queue cannot be read at all, which no
        // later turn would mend either.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        running_ = false;
    }

    void Quit() override {
        if (!running_) return;  // a WM_QUIT left queued would end a later pump at once
        running_ = false;
        PostQuitMessage(0);
    }

    // The window procedure's share: true when the message was one of ours.
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_TIMER) {
            RunTimer(wParam);
            return true;
        }
        Call* call = TakeInFlight(lParam);
        if (call == nullptr) return false;
        const std::unique_ptr<Call> owned(call);
        (*owned)();
        return true;
    }

  private:
    void RunTimer(UINT_PTR systemId) {
        const auto it = timers_.find(systemId);
        if (it == timers_.end()) return;
        // Single-shot: gone before it runs, so that the call may start it again.
        KillTimer(window_, systemId);
        Call call = std::move(it->second.second);
        timers_.erase(it);
        call();
    }

    Call* TakeInFlight(LPARAM lParam) {
        auto* call = reinterpret_cast<Call*>(lParam);
        std::lock_guard lock(mutex_);
        return inFlight_.erase(call) == 1 ? call : nullptr;
    }

    void DrainQueue() {
        MSG message;
        while (PeekMessageA(&message, window_, 0, 0, PM_REMOVE)) {
            if (message.message == WM_TIMER) continue;
            delete TakeInFlight(message.lParam);
        }
    }

    const DWORD threadId_;
    HWND window_ = nullptr;
    std::mutex mutex_;
    std::unordered_set<Call*> inFlight_;  // guarded; posted, not yet run or freed
    UINT_PTR nextSystemId_ = 1;
    std::map<UINT_PTR, std::pair<int, Call>> timers_;  // system id -> ours and its call
    bool running_ = false;                             // Run's pump, no Quit asked yet
};

LRESULT CALLBACK LoopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* loop = reinterpret_cast<Win32UiLoop*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (loop != nullptr && loop->Handle(message, wParam, lParam)) return 0;
    // Only the loop closes its window: a stray WM_CLOSE is not passed on,
    // where the default would destroy it.
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<UiLoop> MakeUiLoop() {
    return std::make_unique<Win32UiLoop>();
}

}  // namespace pellion
