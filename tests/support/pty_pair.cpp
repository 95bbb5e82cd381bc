/*
 * Opens a pseudo-terminal pair and plays the far end of a serial line on its master, while holding
 * the slave open. The master is non-blocking, so sending and receiving retry their system calls
 * and wait in poll against a steady-clock deadline. ReceiveUntil and Drain are built on Receive,
 * which tries a read before it looks at its deadline. A second class points PELLION_PORT_DIR at a
 * temporary directory and puts the variable back afterwards.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace pellion::test {
namespace {

using Clock = std::chrono::steady_clock;

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// Clamped at zero because poll takes a negative timeout as an endless wait.
int MillisLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    devicePath_ = name;
    // Raw, so the line discipline neither echoes nor rewrites what passes.
    MakeRaw(slave_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Without close-on-exec, a child process would inherit a copy of the master, and closing it
    // here would no longer hang up the line.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    HangUp();
}

void PtyPair::HangUp() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    // Makes a second call harmless: the destructor runs after a test's own HangUp and must not
    // close a number that has since been reused.
    slave_ = master_ = -1;
}

std::size_t PtyPair::FillTowardsFarEnd(char byte) {
    constexpr int kSettleMs = 100;
    const int flags = fcntl(slave_, F_GETFL);
    fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
    const std::string block(256, byte);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = write(slave_, block.data(), block.size());
        if (n > 0) {
            // A short write needs no offset, since the block is one byte repeated: if 100 of 256
            // go in, the next write offers a full block again.
            total += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The kernel moves bytes on between the pty's buffers a moment after
        // a write: full only when no room has come back after a pause.
        pollfd room{slave_, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && poll(&room, 1, kSettleMs) > 0) continue;
        break;
    }
    fcntl(slave_, F_SETFL, flags);
    return total;
}

bool PtyPair::Send(std::string_view bytes) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!bytes.empty()) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{master_, POLLOUT, 0};
        if (poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
    }
    return true;
}

std::string PtyPair::Receive(std::size_t count, std::chrono::milliseconds limit) {
    std::string got;
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    while (got.size() < count) {
        // Asks for no more than is still missing, so later bytes stay queued for the next call:
        // with count 5000 and 4096 already read, it asks for 904.
        const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // EIO: nobody has the slave open right now; wait like for EAGAIN.
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) break;
        const int left = MillisLeft(deadline);
        if (left == 0) break;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, std::min(left, 20)) < 0 && errno != EINTR) break;
    }
    return got;
}

std::string PtyPair::ReceiveUntil(std::string_view text, std::chrono::milliseconds limit) {
    std::string got;
    const auto deadline = Clock::now() + limit;
    // Searches everything received so far, so a text split across two reads is found; the result
    // may run on past it.
    while (got.find(text) == std::string::npos) {
        const int left = MillisLeft(deadline);
        if (left == 0) break;
        got += Receive(1, std::chrono::milliseconds(left));
        got += Drain(std::chrono::milliseconds(0));
    }
    return got;
}

std::string PtyPair::Drain(std::chrono::milliseconds limit) {
    std::string got;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        std::string more = Receive(4096, std::chrono::milliseconds(0));
        if (more.empty()) {
            // The deadline counts only once nothing is waiting, so a positive limit is waited out
            // even after bytes have come.
            if (MillisLeft(deadline) == 0) break;
            pollfd p{master_, POLLIN, 0};
            poll(&p, 1, std::min(MillisLeft(deadline), 20));
            continue;
        }
        got += more;
    }
    return got;
}

std::optional<termios> PtyPair::SlaveSettings() const {
    termios t{};
    // Line settings belong to the terminal, not to a descriptor, so the held slave shows what the
    // program set through its own.
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return std::nullopt;
    return t;
}

TempPortDir::TempPortDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellion-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Saved before setenv replaces it; an unset variable leaves savedEnv_ without a value, which
    // makes the destructor unset it again.
    if (const char* old = std::getenv("PELLION_PORT_DIR")) savedEnv_ = old;
    setenv("PELLION_PORT_DIR", path_.c_str(), 1);
}

TempPortDir::~TempPortDir() {
    if (savedEnv_) {
        setenv("PELLION_PORT_DIR", savedEnv_->c_str(), 1);
    } else {
        unsetenv("PELLION_PORT_DIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempPortDir::Link(const std::string& name, const std::string& target) const {
    std::filesystem::create_symlink(target, std::filesystem::path(path_) / name);
}

}  // namespace pellion::test
