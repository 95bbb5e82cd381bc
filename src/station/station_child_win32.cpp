// The stop on Windows: no signal reaches a process there, so the station
// writes a byte on a second pipe, whose read end this child inherited and
// finds in its environment. The user-interface thread looks at the pipe on
// a timer of a loop of its own: no thread waits in a read that nothing could
// end when the run is over.
//
// The log: the station gives each update level 1 and its standard error in
// the radio's log file. Level 1 goes to the debugger output on Windows,
// which nobody reads on a station: here it goes to standard error, as on
// Linux.
#include <windows.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialog/ui_loop.h"
#include "log/log_print.h"
#include "station/station_child.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

constexpr auto kStopLookInterval = 100ms;  // how soon a stop is seen
constexpr int kStopTimerId = 1;            // on the watch's own loop

// The stop pipe's read end named by the environment, or nothing; the
// variable is removed either way.
HANDLE TakeStopPipe() {
    const char* value = std::getenv(kStationStopVariable);
    if (value == nullptr) return nullptr;
    const std::string text(value);
    ::SetEnvironmentVariableA(kStationStopVariable, nullptr);
    ::_putenv((std::string(kStationStopVariable) + "=").c_str());
    std::uintptr_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || number == 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(number);
    DWORD flags = 0;
    if (::GetHandleInformation(handle, &flags) == 0 || ::GetFileType(handle) != FILE_TYPE_PIPE)
        return nullptr;
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    return handle;
}

}  // namespace

struct StationChild::StopWatch {
    HANDLE pipe = nullptr;
    std::unique_ptr<UiLoop> loop;
    std::function<void()> look;
    ~StopWatch() {
        loop.reset();
        if (pipe != nullptr) ::CloseHandle(pipe);
    }

    // A byte has come. A pipe the station has closed says nothing: the
    // update goes on, as it does on Linux when the station is gone.
    bool StopAsked() {
        DWORD waiting = 0;
        if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) == 0 || waiting == 0)
            return false;
        char bytes[64];
        DWORD got = 0;
        ::ReadFile(pipe, bytes, waiting < sizeof bytes ? waiting : sizeof bytes, &got, nullptr);
        return true;
    }
};

StationChild::StationChild(ChannelEnd channelFd, DialogView& console,
                           std::function<std::string()> currentVersion)
    : channel_(channelFd),
      reporter_(console, channel_, std::move(currentVersion)),
      stopWatch_(std::make_unique<StopWatch>()) {
    SetDebugOutputSink([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    });
    stopWatch_->pipe = TakeStopPipe();
    if (stopWatch_->pipe == nullptr) return;
    stopWatch_->loop = MakeUiLoop();
    // Started again after each look; the loop goes with the watch, and its
    // timer with it.
    stopWatch_->look = [this] {
        if (stopWatch_->StopAsked()) OnStopSignal();
        stopWatch_->loop->StartTimer(kStopTimerId, kStopLookInterval, stopWatch_->look);
    };
    stopWatch_->loop->StartTimer(kStopTimerId, kStopLookInterval, stopWatch_->look);
}

StationChild::~StationChild() {
    SetDebugOutputSink({});
}

}  // namespace pellion
