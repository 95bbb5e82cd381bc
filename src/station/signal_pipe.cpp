#include "station/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace pellion {
namespace {

std::atomic<int> gWriteFd{-1};

extern "C" void WriteSignalByte(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already says that signals came: the byte may be lost.
    [[maybe_unused]] const ssize_t written = ::write(gWriteFd.load(), &byte, 1);
    errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(std::initializer_list<int> numbers) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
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

int SignalPipe::Drain() {
    int count = 0;
    char bytes[64];
    ssize_t got;
    while ((got = ::read(readFd_, bytes, sizeof bytes)) > 0) count += static_cast<int>(got);
    return count;
}

}  // namespace pellion
