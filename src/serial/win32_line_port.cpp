#include "serial/win32_line_port.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <utility>

#include "serial/port_access.h"
#include "serial/win32_line_settings.h"
#include "serial/win32_system_error.h"

namespace pellion {
namespace {

// Queue sizes recommended to the driver (SetupComm); it may keep its own.
constexpr DWORD kInputQueueBytes = 16384;
constexpr DWORD kOutputQueueBytes = 8192;
constexpr std::size_t kReadChunk = 1024;  // bytes handed over per read
// A driver that ignores the write time-out is given this much longer before
// the write is cancelled.
constexpr auto kWriteCancelGrace = std::chrono::milliseconds(200);
// How often a write looks at the driver's output queue while it waits for it
// to empty: about as long as the queued bytes need, within these bounds.
constexpr auto kShortestDrainPoll = std::chrono::microseconds(1'000);
constexpr auto kLongestDrainPoll = std::chrono::microseconds(10'000);

// Errors with which a removed adapter or a hung-up line answers reads and
// writes (a pseudo-terminal under Wine: a broken pipe, then "not ready").
bool DeviceGone(DWORD error) {
    switch (error) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NOT_READY:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_ACCESS_DENIED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_INVALID_HANDLE:
        case ERROR_OPERATION_ABORTED:  // a driver aborts what is pending when its device goes
            return true;
        default:
            return false;
    }
}

DWORD MillisUntil(LinePort::Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - LinePort::Clock::now());
    return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
}

Win32Handle ManualResetEvent() {
    return Win32Handle(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
}

}  // namespace

DeviceOpening OpenSerialDevice(const std::string& devicePath) {
    // No sharing: a serial port belongs to one program at a time.
    HANDLE device = ::CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) return {Win32Handle(), ::GetLastError()};
    return {Win32Handle(device), 0};
}

Win32LinePort::Win32LinePort(Win32DeviceOpener opener) : opener_(std::move(opener)) {}

Win32LinePort::~Win32LinePort() {
    Close();
}

std::optional<PortOpenFailure> Win32LinePort::Open(const std::string& devicePath,
                                                   const LineSettings& settings) {
    using Kind = PortOpenFailure::Kind;
    Close();
    std::lock_guard life(lifecycle_);
    DeviceOpening opening = opener_(devicePath);
    if (!opening.device) return DescribeOpenError(devicePath, static_cast<int>(opening.error));
    HANDLE device = opening.device.get();
    ::SetupComm(device, kInputQueueBytes, kOutputQueueBytes);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(device, &dcb))
        return PortOpenFailure{Kind::NotATerminal,
                               "cannot read the line state: " + SystemErrorText(::GetLastError())};
    ApplyLineSettings(settings, dcb);
    if (!::SetCommState(device, &dcb))
        return PortOpenFailure{Kind::Other, "the driver refused the line settings: " +
                                                SystemErrorText(::GetLastError())};
    // A driver that cannot make a rate may quietly keep another one.
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (::GetCommState(device, &applied) &&
        !RateWithinTolerance(settings.baudRate, applied.BaudRate))
        return PortOpenFailure{Kind::Other, "rate " + std::to_string(settings.baudRate) +
                                                " not supported by this port (it runs at " +
                                                std::to_string(applied.BaudRate) + ")"};
    COMMTIMEOUTS timeouts = LineTimeouts();
    if (!::SetCommTimeouts(device, &timeouts))
        return PortOpenFailure{
            Kind::Other, "the driver refused the time-outs: " + SystemErrorText(::GetLastError())};
    // The DCB says so already; said again for drivers that apply the modem
    // lines only on request. Devices without modem lines (a pseudo-terminal
    // under Wine) refuse this; the line works without them, so it is not fatal.
    ::EscapeCommFunction(device, SETDTR);
    ::EscapeCommFunction(device, settings.rtsEnable != 0 ? SETRTS : CLRRTS);

    Win32Handle readEvent = ManualResetEvent();
    Win32Handle writeEvent = ManualResetEvent();
    Win32Handle wakeEvent = ManualResetEvent();
    if (!readEvent || !writeEvent || !wakeEvent)
        return PortOpenFailure{
            Kind::Other, "cannot make the port's events: " + SystemErrorText(::GetLastError())};
    std::lock_guard lock(writer_);
    device_ = std::move(opening.device);
    readEvent_ = std::move(readEvent);
    writeEvent_ = std::move(writeEvent);
    wakeEvent_ = std::move(wakeEvent);
    baudRate_ = settings.baudRate;
    lost_ = false;
    stopping_ = false;
    lineClearAt_ = Clock::now().time_since_epoch().count();
    open_ = true;
    return std::nullopt;
}

void Win32LinePort::StartReceive(Receiver receiver) {
    std::lock_guard life(lifecycle_);
    if (!device_ || receiver_.joinable()) return;
    handlers_ = std::move(receiver);
    {
        std::lock_guard lock(startMutex_);
        receiveStarted_ = false;
    }
    stopping_ = false;
    receiver_ = std::thread([this] { Receive(); });
    std::unique_lock lock(startMutex_);
    startChanged_.wait(lock, [this] { return receiveStarted_; });
}

Win32LinePort::ReadEnd Win32LinePort::Read(char* buffer, std::uint32_t count, std::uint32_t& got) {
    HANDLE device = device_.get();
    ::ResetEvent(readEvent_.get());
    OVERLAPPED request{};
    request.hEvent = readEvent_.get();
    DWORD done = 0;
    if (!::ReadFile(device, buffer, count, nullptr, &request)) {
        if (::GetLastError() != ERROR_IO_PENDING) return ReadEnd::Failed;
        const std::array<HANDLE, 2> waits = {readEvent_.get(), wakeEvent_.get()};
        const DWORD which = ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(),
                                                     FALSE, INFINITE);
        if (which != WAIT_OBJECT_0) {
            // The request must be over before it goes out of scope.
            ::CancelIoEx(device, &request);
            ::GetOverlappedResult(device, &request, &done, TRUE);
            return ReadEnd::Woken;
        }
    }
    if (!::GetOverlappedResult(device, &request, &done, FALSE)) return ReadEnd::Failed;
    got = done;
    return ReadEnd::Done;
}

void Win32LinePort::Receive() {
    receiveThreadId_ = static_cast<std::uint32_t>(::GetCurrentThreadId());
    if (handlers_.started) handlers_.started();
    {
        std::lock_guard lock(startMutex_);
        receiveStarted_ = true;
    }
    startChanged_.notify_all();

    std::array<char, kReadChunk> buffer;
    ReadEnd end = ReadEnd::Done;
    for (;;) {
        // No read time-out: this waits until a byte has come, or fails.
        std::uint32_t first = 0;
        end = Read(buffer.data(), 1, first);
        if (end != ReadEnd::Done) break;
        if (first == 0) continue;
        // Whatever else has come is fetched at once; line errors (framing,
        // parity, overrun) are cleared and the bytes go on as they came.
        DWORD errors = 0;
        COMSTAT status{};
        const DWORD waiting =
            ::ClearCommError(device_.get(), &errors, &status) ? status.cbInQue : 0;
        std::uint32_t rest = 0;
        if (waiting > 0) {
            end = Read(buffer.data() + 1,
                       static_cast<std::uint32_t>(std::min<std::size_t>(waiting, kReadChunk - 1)),
                       rest);
        }
        if (handlers_.bytes) handlers_.bytes(std::string_view(buffer.data(), 1 + rest));
        if (end != ReadEnd::Done) break;
    }
    // A read that fails while the port is not being closed: the device is gone.
    const ReceiveEnd why = stopping_ ? ReceiveEnd::Closed : ReceiveEnd::DeviceLost;
    if (why == ReceiveEnd::DeviceLost) lost_ = true;
    if (handlers_.ended) handlers_.ended(why);
}

void Win32LinePort::MarkLost() {
    lost_ = true;
    if (wakeEvent_) ::SetEvent(wakeEvent_.get());
}

std::size_t Win32LinePort::DrainUntil(Clock::time_point deadline) {
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(device_.get(), &errors, &status)) {
            if (DeviceGone(::GetLastError())) MarkLost();
            return 0;
        }
        const std::size_t queued = status.cbOutQue;
        if (queued == 0) return 0;
        const auto now = Clock::now();
        if (now >= deadline) return queued;
        const auto nap = std::min<Clock::duration>(
            std::clamp<std::chrono::microseconds>(WireTime(queued, baudRate_), kShortestDrainPoll,
                                                  kLongestDrainPoll),
            deadline - now);
        std::this_thread::sleep_for(nap);
    }
}

long Win32LinePort::Write(const char* data, std::size_t count) {
    if (data == nullptr && count > 0) return -1;
    if (count > MAXDWORD) return -1;
    std::lock_guard lock(writer_);
    if (!device_ || lost_) return -1;
    // The time-out runs from here, not from before the wait for the line;
    // the driver's own (COMMTIMEOUTS) starts with WriteFile, a moment later.
    const auto holds = Clock::now();
    const auto deadline = holds + WriteTimeoutFor(count);
    HANDLE device = device_.get();
    std::size_t written = 0;
    bool failed = false;
    if (count > 0) {
        ::ResetEvent(writeEvent_.get());
        OVERLAPPED request{};
        request.hEvent = writeEvent_.get();
        DWORD done = 0;
        DWORD error = ERROR_SUCCESS;
        bool cancelled = false;
        if (!::WriteFile(device, data, static_cast<DWORD>(count), nullptr, &request)) {
            error = ::GetLastError();
            if (error == ERROR_IO_PENDING) {
                if (::WaitForSingleObject(writeEvent_.get(),
                                          MillisUntil(deadline + kWriteCancelGrace)) ==
                    WAIT_TIMEOUT) {
                    cancelled = ::CancelIoEx(device, &request) != 0;
                }
                error = ERROR_SUCCESS;
            }
        }
        if (error == ERROR_SUCCESS && !::GetOverlappedResult(device, &request, &done, TRUE))
            error = ::GetLastError();
        written = done;
        const bool timedOut =
            error == ERROR_TIMEOUT || (cancelled && error == ERROR_OPERATION_ABORTED);
        if (error != ERROR_SUCCESS && !timedOut) {
            if (DeviceGone(error)) MarkLost();
            failed = true;
        }
    }
    if (!failed && written > 0) {
        // Done only when the bytes have left. Every write drains before it
        // lets go of the line, so what is still queued at the deadline is
        // this write's own, and only that is dropped.
        const std::size_t queued = DrainUntil(deadline);
        if (queued > 0) {
            ::PurgeComm(device, PURGE_TXCLEAR);
            written -= std::min(queued, written);
        }
    }
    if (failed && written == 0) return -1;
    const Clock::time_point start = std::max(holds, LineClearAt());
    lineClearAt_ = (start + WireTime(written, baudRate_)).time_since_epoch().count();
    return static_cast<long>(written);
}

LinePort::Clock::time_point Win32LinePort::LineClearAt() const {
    return Clock::time_point(Clock::duration(lineClearAt_.load()));
}

void Win32LinePort::StopReceiving() {
    if (!receiver_.joinable()) return;
    stopping_ = true;
    ::SetEvent(wakeEvent_.get());
    receiver_.join();
    receiveThreadId_ = 0;
    handlers_ = {};
}

void Win32LinePort::Close() {
    std::lock_guard life(lifecycle_);
    StopReceiving();
    // A write under way finishes first, within its own time-out.
    std::lock_guard lock(writer_);
    if (!device_) return;
    open_ = false;
    if (!lost_) {
        // A command counted as sent is not cleared away: what is queued may
        // leave, within the time-out it would have had as a write.
        DWORD errors = 0;
        COMSTAT status{};
        if (::ClearCommError(device_.get(), &errors, &status) && status.cbOutQue > 0 &&
            DrainUntil(Clock::now() + WriteTimeoutFor(status.cbOutQue)) > 0) {
            ::PurgeComm(device_.get(), PURGE_TXCLEAR);
        }
        ::PurgeComm(device_.get(), PURGE_RXCLEAR);
    }
    device_.reset();
    readEvent_.reset();
    writeEvent_.reset();
    wakeEvent_.reset();
}

std::unique_ptr<LinePort> MakeLinePort() {
    return std::make_unique<Win32LinePort>();
}

}  // namespace pellion
