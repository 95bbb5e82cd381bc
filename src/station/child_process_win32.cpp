#include "station/child_process_win32.h"

#include <io.h>

#include <string>
#include <utility>

#include "serial/win32_system_error.h"
#include "station/station_channel.h"

namespace pellion {
namespace {

constexpr std::size_t kReadChunk = 4096;  // bytes per read of the events
// The exit code a child ended by the station's second stop gets.
constexpr UINT kKilledExitCode = 1;

// A handle closed on every path.
struct OwnedHandle {
    HANDLE handle = nullptr;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    ~OwnedHandle() { reset(); }
    void reset() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
        handle = nullptr;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE release() { return std::exchange(handle, nullptr); }
};

// One argument as the C runtime of the child splits its command line:
// quoted when it holds a blank or a quote, a quote escaped, and the
// backslashes before a quote (or before the closing one) doubled.
std::string QuotedArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// An inheritable copy of `handle`, for the child alone.
HANDLE InheritableCopy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS) == 0)
        return nullptr;
    return copy;
}

HANDLE OpenNullDevice(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                         0, nullptr);
}

std::string HandleValue(HANDLE handle) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(handle));
}

void ReadUntilEnd(ChildProcess::Os& os) {
    char buffer[kReadChunk];
    StationActivity& activity = TheStationActivity();
    for (;;) {
        DWORD got = 0;
        const bool read = ::ReadFile(os.eventPipe, buffer, sizeof buffer, &got, nullptr) != 0;
        std::lock_guard lock(activity.mutex);
        if (!read) {
            os.readerDone = true;
            activity.changed.notify_all();
            return;
        }
        os.inbox.append(buffer, got);
        activity.changed.notify_all();
    }
}

}  // namespace

StationActivity& TheStationActivity() {
    static StationActivity activity;
    return activity;
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const ChildLaunch& launch, std::string& error) {
    // Each pipe made uninheritable; the child's ends get inheritable copies
    // that live only until the child has them, so no other child inherits
    // this one's pipes.
    OwnedHandle eventRead, eventWrite, stopRead, stopWrite;
    if (::CreatePipe(&eventRead.handle, &eventWrite.handle, nullptr, 0) == 0 ||
        ::CreatePipe(&stopRead.handle, &stopWrite.handle, nullptr, 0) == 0) {
        error = "no pipe for its events: " + SystemErrorText(::GetLastError());
        return nullptr;
    }
    OwnedHandle childEvents(InheritableCopy(eventWrite.handle));
    OwnedHandle childStop(InheritableCopy(stopRead.handle));
    OwnedHandle input(OpenNullDevice(GENERIC_READ));
    OwnedHandle output(OpenNullDevice(GENERIC_WRITE));
    OwnedHandle errors(launch.stderrFd >= 0 ? InheritableCopy(reinterpret_cast<HANDLE>(
                                                  _get_osfhandle(launch.stderrFd)))
                                            : OpenNullDevice(GENERIC_WRITE));
    if (childEvents.handle == nullptr || childStop.handle == nullptr ||
        input.handle == INVALID_HANDLE_VALUE || output.handle == INVALID_HANDLE_VALUE ||
        errors.handle == nullptr || errors.handle == INVALID_HANDLE_VALUE) {
        error = "cannot hand it its pipes: " + SystemErrorText(::GetLastError());
        return nullptr;
    }
    // Only the child's copies may hold the ends it uses: its events end
    // when it goes.
    eventWrite.reset();
    stopRead.reset();

    std::string commandLine = QuotedArgument(launch.program);
    for (const std::string& argument : launch.args) commandLine += " " + QuotedArgument(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.handle;
    startup.hStdOutput = output.handle;
    startup.hStdError = errors.handle;
    // The child learns its pipes from its environment, as on Linux; the
    // station starts its children one at a time from one thread, so the
    // variables set for this one reach no other.
    ::SetEnvironmentVariableA(kStationChannelVariable, HandleValue(childEvents.handle).c_str());
    ::SetEnvironmentVariableA(kStationStopVariable, HandleValue(childStop.handle).c_str());
    PROCESS_INFORMATION started{};
    // A process group of its own, and no console: a Ctrl-C or a closing
    // console reaches the station alone, which decides what the children
    // hear; a write under way outlives the console.
    const BOOL made = ::CreateProcessA(launch.program.c_str(), commandLine.data(), nullptr, nullptr,
                                       TRUE, CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS, nullptr,
                                       nullptr, &startup, &started);
    const DWORD failure = ::GetLastError();
    ::SetEnvironmentVariableA(kStationChannelVariable, nullptr);
    ::SetEnvironmentVariableA(kStationStopVariable, nullptr);
    if (made == 0) {
        error = launch.program + ": " + SystemErrorText(failure);
        return nullptr;
    }
    ::CloseHandle(started.hThread);

    auto os = std::make_unique<Os>();
    os->process = started.hProcess;
    os->stopPipe = stopWrite.release();
    os->eventPipe = eventRead.release();
    Os& held = *os;
    os->reader = std::thread([&held] { ReadUntilEnd(held); });
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(os)));
}

ChildProcess::ChildProcess(std::unique_ptr<Os> os) : os_(std::move(os)) {}

ChildProcess::~ChildProcess() {
    if (!end_) {
        Kill();
        ::WaitForSingleObject(os_->process, INFINITE);
    }
    // The child is gone, and with it the last writer: the reader has its end.
    if (os_->reader.joinable()) os_->reader.join();
    ::CloseHandle(os_->eventPipe);
    ::CloseHandle(os_->stopPipe);
    ::CloseHandle(os_->process);
}

bool ChildProcess::eventsOpen() const {
    std::lock_guard lock(TheStationActivity().mutex);
    return !os_->eventsTaken;
}

bool ChildProcess::ReadEvents(std::string& into) {
    std::lock_guard lock(TheStationActivity().mutex);
    if (os_->eventsTaken) return false;
    into += os_->inbox;
    os_->inbox.clear();
    if (!os_->readerDone) return true;
    os_->eventsTaken = true;
    return false;
}

void ChildProcess::Interrupt() const {
    if (end_) return;
    const char stop = 's';
    DWORD written = 0;
    ::WriteFile(os_->stopPipe, &stop, 1, &written, nullptr);
}

void ChildProcess::Kill() {
    if (end_) return;
    killed_ = true;
    ::TerminateProcess(os_->process, kKilledExitCode);
}

std::optional<ChildEnd> ChildProcess::TryReap() {
    if (end_) return end_;
    if (::WaitForSingleObject(os_->process, 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(os_->process, &code);
    ChildEnd end;
    end.code = static_cast<int>(code);
    end.killed = killed_;
    end_ = end;
    return end_;
}

}  // namespace pellion
