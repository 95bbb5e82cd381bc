/*
 * Carries signals to a loop through one process-wide descriptor: the constructor opens the pipe
 * and installs the handler, the handler writes a byte per signal, and Drain empties the pipe. The
 * destructor puts the former handlers back before it closes anything.
 */
#include "station/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace pellion {
namespace {

std::atomic<int> gWriteFd{-1};

extern "C" void WriteSignalByte(int number) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    // Signal numbers fit in a byte (they end below 65).
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already says that signals came: the byte may be lost.
    [[maybe_unused]] const ssize_t written = ::write(gWriteFd.load(), &byte, 1);
    errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(const std::vector<int>& numbers) {
    int fds[2];
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and Drain's loop ends
    // once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // Set before the first sigaction, so even an immediate signal finds the pipe.
    gWriteFd.store(writeFd_);
    struct sigaction action {};
    action.sa_handler = WriteSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : numbers) {
        struct sigaction former {};
        if (::sigaction(number, &action, &former) == 0) former_.emplace_back(number, former);
    }
}

SignalPipe::~SignalPipe() {
    for (const auto& [number, former] : former_) ::sigaction(number, &former, nullptr);
    gWriteFd.store(-1);
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0) ::close(writeFd_);
}

std::vector<int> SignalPipe::Drain() {
    std::vector<int> numbers;
    unsigned char bytes[64];
    ssize_t got;
    while ((got = ::read(readFd_, bytes, sizeof bytes)) > 0)
        numbers.insert(numbers.end(), bytes, bytes + got);
    return numbers;
}

}  // namespace pellion
