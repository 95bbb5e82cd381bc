// A user-interface loop without Qt, for the dialog's tests: a queue of posted
// calls and a list of timers, run by the test's own thread when it spins
// (SpinUntil). That thread makes the dialog, calls its handlers and reads
// the view, so it is the user-interface thread, as Qt's main thread is in
// the program. Calls and timers of a loop that is destroyed are dropped.
#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "dialog/ui_loop.h"
#include "support/ui_loop_turn.h"

namespace pellion {

namespace {

class TestUiLoop;

using Clock = std::chrono::steady_clock;

// What every loop of the process has queued, in order.
struct Pending {
    std::mutex mutex;
    struct Posted {
        const TestUiLoop* owner;
        UiLoop::Call call;
    };
    struct Timer {
        const TestUiLoop* owner;
        int id;
        Clock::time_point due;
        UiLoop::Call call;
    };
    std::deque<Posted> posted;
    std::vector<Timer> timers;
};

Pending& ThePending() {
    static Pending pending;
    return pending;
}

class TestUiLoop final : public UiLoop {
  public:
    ~TestUiLoop() override {
        Pending& p = ThePending();
        std::lock_guard lock(p.mutex);
        std::erase_if(p.posted, [this](const auto& posted) { return posted.owner == this; });
        std::erase_if(p.timers, [this](const auto& timer) { return timer.owner == this; });
    }

    bool Post(unsigned /*message*/, Call call) override {
        Pending& p = ThePending();
        std::lock_guard lock(p.mutex);
        p.posted.push_back({this, std::move(call)});
        return true;
    }

    void StartTimer(int id, std::chrono::milliseconds delay, Call onTimer) override {
        StopTimer(id);
        Pending& p = ThePending();
        std::lock_guard lock(p.mutex);
        p.timers.push_back({this, id, Clock::now() + delay, std::move(onTimer)});
    }

    void StopTimer(int id) override {
        Pending& p = ThePending();
        std::lock_guard lock(p.mutex);
        std::erase_if(p.timers,
                      [&](const auto& timer) { return timer.owner == this && timer.id == id; });
    }

    bool OnUiThread() const override { return std::this_thread::get_id() == thread_; }

    void Run() override;
    void Quit() override { running_ = false; }

  private:
    const std::thread::id thread_ = std::this_thread::get_id();
    bool running_ = false;
};

// The next ready call: a due timer (gone once taken, as a single shot is)
// before the next posted call. Empty when nothing is ready.
UiLoop::Call TakeReady() {
    Pending& p = ThePending();
    std::lock_guard lock(p.mutex);
    const auto now = Clock::now();
    const auto due = std::min_element(p.timers.begin(), p.timers.end(),
                                      [](const auto& a, const auto& b) { return a.due < b.due; });
    if (due != p.timers.end() && due->due <= now) {
        UiLoop::Call call = std::move(due->call);
        p.timers.erase(due);
        return call;
    }
    if (p.posted.empty()) return {};
    UiLoop::Call call = std::move(p.posted.front().call);
    p.posted.pop_front();
    return call;
}

void TestUiLoop::Run() {
    using namespace std::chrono_literals;
    running_ = true;
    while (running_) {
        if (UiLoop::Call call = TakeReady()) {
            call();
        } else {
            std::this_thread::sleep_for(1ms);  // a post from another thread is awaited
        }
    }
}

}  // namespace

std::unique_ptr<UiLoop> MakeUiLoop() {
    return std::make_unique<TestUiLoop>();
}

namespace test {

void TurnUiLoop(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (UiLoop::Call call = TakeReady()) {
        call();
        if (Clock::now() >= end) return;
    }
}

}  // namespace test

}  // namespace pellion
