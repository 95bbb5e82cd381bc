/*
 * Takes over the inherited pipe and writes event lines to it. TakeFromEnvironment checks the
 * descriptor, the constructor makes the channel its owner, and Send writes until a failure closes
 * it; fd_ is then -1, so later calls return at once and the destructor does not close it twice.
 */
#include "station/station_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace pellion {

std::optional<ChannelEnd> StationChannel::TakeFromEnvironment() {
    const char* value = std::getenv(kStationChannelVariable);
    if (value == nullptr) return std::nullopt;
    const std::string_view text(value);
    int fd = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
    // The whole text must be a number: "3" passes, "3x" and "-1" do not. It is parsed before
    // unsetenv because text still points into the environment.
    const bool number = ec == std::errc() && end == text.data() + text.size() && fd >= 0;
    ::unsetenv(kStationChannelVariable);
    if (!number) return std::nullopt;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || flags < 0 ||
        (flags & O_ACCMODE) == O_RDONLY)
        return std::nullopt;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

StationChannel::StationChannel(ChannelEnd fd) : fd_(fd) {
    // A station that has gone must not take the update down with a SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

StationChannel::~StationChannel() {
    if (fd_ >= 0) ::close(fd_);
}

void StationChannel::Send(EventKind kind, const std::vector<std::string>& fields) {
    if (fd_ < 0) return;
    const std::string line = EncodeEvent(kind, fields);
    std::string_view rest(line);
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // The reader is gone (EPIPE): say nothing more.
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // A pipe may take only part of a line: if 60 of 100 bytes went, the next round sends the
        // other 40.
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace pellion
