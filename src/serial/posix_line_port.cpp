#include "serial/posix_line_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "log/log_print.h"
#include "serial/port_access.h"
#include "serial/posix_line_settings.h"

namespace pellion {
namespace {

constexpr std::size_t kReadChunk = 1024;  // bytes handed over per read
// How often a write looks at the driver's output queue while it waits for it
// to empty: about as long as the queued bytes need, within these bounds.
constexpr auto kShortestDrainPoll = std::chrono::microseconds(200);
constexpr auto kLongestDrainPoll = std::chrono::microseconds(10'000);
// The largest transmit FIFO a UART may still hold once the driver's queue is
// empty (a 16550A has 16 bytes, a 16950 128). A transmitter-empty bit still
// clear after the written bytes and this many could have crossed the line is
// one the driver never sets.
constexpr std::size_t kTransmitterFifoBytes = 256;

// The terminal's exclusive flag outlives the descriptor where the terminal
// itself outlives it (a pseudo-terminal whose other side stays open): left
// set, it would keep every later opener but root out, this program's next
// run included. So it is cleared before every close that follows a set.
void ReleaseExclusive(int fd) {
    ::ioctl(fd, TIOCNXCL);
}

// Owns a descriptor until it is handed on; clears the exclusive flag it set.
class FdGuard {
  public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ < 0) return;
        if (exclusive_) ReleaseExclusive(fd_);
        ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return fd_; }
    // Sets the exclusive flag (TIOCEXCL), to be cleared again at the close.
    void MakeExclusive() {
        if (::ioctl(fd_, TIOCEXCL) == 0) exclusive_ = true;
    }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
    bool exclusive_ = false;
};

// Errors with which a removed or hung-up device answers reads and writes.
bool DeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE || error == EBADF;
}

void SetModemLine(int fd, int line, bool raised) {
    // Devices without modem lines (pseudo-terminals) refuse this; the line
    // works without them, so it is not fatal.
    ::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line);
}

void Wake(int eventFd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

}  // namespace

PosixLinePort::~PosixLinePort() {
    Close();
}

std::optional<PortOpenFailure> PosixLinePort::Open(const std::string& devicePath,
                                                   const LineSettings& settings) {
    using Kind = PortOpenFailure::Kind;
    Close();
    std::lock_guard life(lifecycle_);
    FdGuard fd(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return DescribeOpenError(devicePath, errno);
    // The kernel's open has just raised RTS: a radio that reacts to it sees
    // the pulse as short as it can be when lowering it is the first call.
    if (settings.rtsEnable == 0) SetModemLine(fd.get(), TIOCM_RTS, false);
    if (!ReadsLineState(fd.get()))
        return PortOpenFailure{Kind::NotATerminal, "not a terminal: its line state cannot be read"};
    // The advisory lock keeps out every opener that asks for it, root
    // included; TIOCEXCL keeps out every other opener but root.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return DescribeOpenError(devicePath, errno);
    fd.MakeExclusive();
    std::string reason;
    if (!ApplyLineSettings(fd.get(), settings, reason)) return PortOpenFailure{Kind::Other, reason};
    SetModemLine(fd.get(), TIOCM_DTR, true);
    SetModemLine(fd.get(), TIOCM_RTS, settings.rtsEnable != 0);

    std::string why;
    std::optional<int> savedFlags = EnableLowLatency(fd.get(), why);
    if (!savedFlags) {
        LogPrint("%s: %s; received bytes may wait for an adapter's latency timer\n",
                 devicePath.c_str(), why.c_str());
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        PortOpenFailure failure{
            Kind::Other,
            std::string("cannot make the receive thread's wake-up: ") + std::strerror(errno)};
        if (savedFlags) RestoreSerialFlags(fd.get(), *savedFlags);
        return failure;
    }
    std::lock_guard lock(writer_);
    fd_ = fd.release();
    wake_ = wake;
    devicePath_ = devicePath;
    baudRate_ = settings.baudRate;
    queueAlone_ = false;
    savedSerialFlags_ = savedFlags;
    lost_ = false;
    stopping_ = false;
    lineClearAt_ = Clock::now().time_since_epoch().count();
    open_ = true;
    return std::nullopt;
}

void PosixLinePort::StartReceive(Receiver receiver) {
    std::lock_guard life(lifecycle_);
    if (fd_ < 0 || receiver_.joinable()) return;
    handlers_ = std::move(receiver);
    {
        std::lock_guard lock(startMutex_);
        receiveStarted_ = false;
    }
    stopping_ = false;
    receiver_ = std::thread([this, fd = fd_, wake = wake_] { Receive(fd, wake); });
    std::unique_lock lock(startMutex_);
    startChanged_.wait(lock, [this] { return receiveStarted_; });
}

void PosixLinePort::Receive(int fd, int wake) {
    pthread_setname_np(pthread_self(), "ThreadComRecv");
    receiveThreadId_ = static_cast<std::uint32_t>(::gettid());
    if (handlers_.started) handlers_.started();
    {
        std::lock_guard lock(startMutex_);
        receiveStarted_ = true;
    }
    startChanged_.notify_all();

    std::array<char, kReadChunk> buffer;
    ReceiveEnd why = ReceiveEnd::Closed;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            why = ReceiveEnd::DeviceLost;
            break;
        }
        if (fds[1].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
            if (stopping_) break;
            if (lost_) {
                why = ReceiveEnd::DeviceLost;
                break;
            }
        }
        // What arrived before a hang-up is read before the hang-up counts.
        if ((fds[0].revents & POLLIN) != 0) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n > 0) {
                if (handlers_.bytes)
                    handlers_.bytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            why = ReceiveEnd::DeviceLost;  // end of file (hung up) or a failing device
            break;
        }
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            why = ReceiveEnd::DeviceLost;
            break;
        }
    }
    if (why == ReceiveEnd::DeviceLost) lost_ = true;
    if (handlers_.ended) handlers_.ended(why);
}

void PosixLinePort::MarkLost() {
    lost_ = true;
    if (wake_ >= 0) Wake(wake_);
}

std::size_t PosixLinePort::DrainUntil(Clock::time_point deadline, Clock::time_point began,
                                      std::size_t bytes) {
    for (;;) {
        const int queued = driver_.QueuedBytes(fd_);
        // After the driver's queue, up to a FIFO of bytes may still be on
        // their way; the line status says when the UART's transmitter is
        // empty too. A driver without the request counts as empty.
        if (queued == 0 && (queueAlone_ || driver_.TransmitterEmpty(fd_).value_or(true))) return 0;
        const auto now = Clock::now();
        if (now >= deadline) {
            // A driver that answers the request but never sets the bit (an
            // emulated USB adapter does) would make every write wait out its
            // whole time-out: one such wait is enough to stop asking it.
            if (queued == 0 && now - began >= WireTime(bytes + kTransmitterFifoBytes, baudRate_)) {
                queueAlone_ = true;
                LogPrint(
                    "%s: the driver never reports its transmitter empty; writes wait for "
                    "its output queue alone until the port is closed\n",
                    devicePath_.c_str());
            }
            return static_cast<std::size_t>(queued);
        }
        const auto nap = std::min<Clock::duration>(
            std::clamp<std::chrono::microseconds>(
                WireTime(static_cast<std::size_t>(std::max(queued, 1)), baudRate_),
                kShortestDrainPoll, kLongestDrainPoll),
            deadline - now);
        std::this_thread::sleep_for(nap);
    }
}

long PosixLinePort::Write(const char* data, std::size_t count) {
    if (data == nullptr && count > 0) return -1;
    std::lock_guard lock(writer_);
    if (fd_ < 0 || lost_) return -1;
    // The time-out runs from here, not from before the wait for the line.
    const auto holds = Clock::now();
    const auto deadline = holds + WriteTimeoutFor(count);
    std::size_t written = 0;
    bool failed = false;
    while (written < count) {
        const ssize_t n = ::write(fd_, data + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (DeviceGone(errno)) MarkLost();
            failed = true;
            break;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd room{fd_, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            MarkLost();
            failed = true;
            break;
        }
    }
    if (!failed && written > 0) {
        // Done only when the bytes have left. Every write drains before it
        // lets go of the line, so what is still queued at the deadline is
        // this write's own, and only that is dropped.
        const std::size_t queued = DrainUntil(deadline, holds, written);
        if (queued > 0) {
            ::tcflush(fd_, TCOFLUSH);
            written -= std::min(queued, written);
        }
    }
    if (failed && written == 0) return -1;
    const Clock::time_point start = std::max(holds, LineClearAt());
    lineClearAt_ = (start + WireTime(written, baudRate_)).time_since_epoch().count();
    return static_cast<long>(written);
}

LinePort::Clock::time_point PosixLinePort::LineClearAt() const {
    return Clock::time_point(Clock::duration(lineClearAt_.load()));
}

void PosixLinePort::StopReceiving() {
    if (!receiver_.joinable()) return;
    stopping_ = true;
    Wake(wake_);
    receiver_.join();
    receiveThreadId_ = 0;
    handlers_ = {};
}

void PosixLinePort::Close() {
    std::lock_guard life(lifecycle_);
    StopReceiving();
    // A write under way finishes first, within its own time-out.
    std::lock_guard lock(writer_);
    if (fd_ < 0) return;
    open_ = false;
    if (!lost_) {
        // A command counted as sent is not cleared away: what is queued may
        // leave, within the time-out it would have had as a write.
        const auto queued = static_cast<std::size_t>(driver_.QueuedBytes(fd_));
        const auto now = Clock::now();
        if (queued > 0 && DrainUntil(now + WriteTimeoutFor(queued), now, queued) > 0) {
            ::tcflush(fd_, TCOFLUSH);
        }
        ::tcflush(fd_, TCIFLUSH);
    }
    if (savedSerialFlags_) RestoreSerialFlags(fd_, *savedSerialFlags_);
    savedSerialFlags_.reset();
    ReleaseExclusive(fd_);
    ::close(fd_);
    fd_ = -1;
    ::close(wake_);
    wake_ = -1;
}

bool PosixLinePort::IsOpen() const {
    return open_.load();
}

std::unique_ptr<LinePort> MakeLinePort() {
    return std::make_unique<PosixLinePort>();
}

}  // namespace pellion
