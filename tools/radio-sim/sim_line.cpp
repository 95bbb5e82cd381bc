/*
 * Opens the simulator's end of a serial line, either a new pseudo-terminal or a given device, and
 * publishes a device path as a symbolic link in a directory. Both open functions hand back a
 * descriptor owned by UniqueFd, so an early error return closes it. PortLink remembers the path
 * and the target it wrote, and uses the pair to decide whether the link is still its own when it
 * is destroyed or replaced.
 */
#include "sim_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pellion::sim {

namespace {

// Reads errno, so it has to run before another call can overwrite it.
std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool MakeRaw(int fd, std::uint32_t baudRate) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return false;
    cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on. With VMIN 1 an empty
    // non-blocking line reads as EAGAIN, not as 0 bytes, which would look like its end.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    struct RateCode {
        std::uint32_t rate;
        speed_t code;
    };
    static constexpr RateCode kRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},
                                          {9600, B9600},     {19200, B19200},   {38400, B38400},
                                          {57600, B57600},   {115200, B115200}, {230400, B230400},
                                          {460800, B460800}, {921600, B921600}};
    // A rate outside the table, such as the 0 passed for a pseudo-terminal, leaves the speed as it
    // was and is not an error.
    for (const RateCode& entry : kRates) {
        if (entry.rate == baudRate) {
            cfsetispeed(&settings, entry.code);
            cfsetospeed(&settings, entry.code);
        }
    }
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool MakeDirectories(const std::string& path, std::string& error) {
    std::string partial;
    std::size_t at = 0;
    while (at != std::string::npos) {
        // Searching from at + 1 skips a leading slash: "/a/b" gives "/a", then "/a/b" once find
        // returns npos.
        at = path.find('/', at + 1);
        partial = path.substr(0, at);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = Reason("cannot create " + partial);
            return false;
        }
    }
    struct stat info {};
    // EEXIST above is also what a plain file of that name gives, so the final path is checked to
    // be a directory. An empty path ends here too.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "not a directory: " + path;
        return false;
    }
    return true;
}

std::optional<std::string> LinkTarget(const std::string& path) {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length < 0) return std::nullopt;
    // readlink does not terminate the text, so the returned length sets the string's end.
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // The other object gives up its descriptor before the old one is closed, so the two never own
    // the same one.
    if (this != &other) reset(other.release());
    return *this;
}

// The argument must not be the descriptor already held, as that one is closed first.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::optional<SerialLine> OpenPseudoTerminal(std::string& error) {
    UniqueFd controller(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!controller) {
        error = Reason("cannot create a pseudo-terminal");
        return std::nullopt;
    }
    char name[256];
    // The other end cannot be opened until the pair is granted and unlocked, so this comes before
    // its name is handed out.
    if (grantpt(controller.get()) != 0 || unlockpt(controller.get()) != 0 ||
        ptsname_r(controller.get(), name, sizeof name) != 0) {
        error = Reason("cannot unlock the pseudo-terminal");
        return std::nullopt;
    }
    // The termios of the pair belong to the other end; setting them here
    // makes it raw before the host opens it, so nothing is echoed back to us
    // and CR is not turned into LF.
    if (!MakeRaw(controller.get(), 0)) {
        error = Reason("cannot set raw mode on the pseudo-terminal");
        return std::nullopt;
    }
    return SerialLine{std::move(controller), name};
}

std::optional<SerialLine> OpenDevice(const std::string& path, std::uint32_t baudRate,
                                     std::string& error) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        error = Reason("cannot open " + path);
        return std::nullopt;
    }
    // A path that is not a terminal is used as opened, without any settings.
    if (isatty(fd.get()) && !MakeRaw(fd.get(), baudRate)) {
        error = Reason("cannot set raw mode on " + path);
        return std::nullopt;
    }
    return SerialLine{std::move(fd), path};
}

std::optional<PortLink> PortLink::Create(const std::string& directory, const std::string& name,
                                         const std::string& target, std::string& error) {
    if (!MakeDirectories(directory, error)) return std::nullopt;
    const std::string path = directory + "/" + name;
    struct stat info {};
    // lstat looks at the link itself; stat would miss a dangling one, and symlink would then fail
    // because the name exists.
    if (lstat(path.c_str(), &info) == 0) {
        // A link left by a simulator that was killed points at a vanished
        // device, or at the very pseudo-terminal this one was just given
        // (their numbers are handed out again at once): either may be
        // replaced. A link to another live device belongs to someone else.
        struct stat linked {};
        struct stat ours {};
        // Anything but a symbolic link is left alone. Device and inode are compared instead of
        // text, so another spelling of the same path still matches.
        const bool stale = S_ISLNK(info.st_mode) &&
                           (stat(path.c_str(), &linked) != 0 ||
                            (stat(target.c_str(), &ours) == 0 && linked.st_dev == ours.st_dev &&
                             linked.st_ino == ours.st_ino));
        if (!stale) {
            error = "port name in use: " + path;
            return std::nullopt;
        }
        ::unlink(path.c_str());
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        error = Reason("cannot create the link " + path);
        return std::nullopt;
    }
    return PortLink(path, target);
}

PortLink::PortLink(PortLink&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)) {
    // A moved-from string may keep its text, and the destructor would then unlink the new owner's
    // link. Create depends on this when it returns its result.
    other.path_.clear();
}

PortLink& PortLink::operator=(PortLink&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        other.path_.clear();
    }
    return *this;
}

PortLink::~PortLink() {
    Remove();
}

void PortLink::Remove() {
    // A missing link, or one with different target text, is left alone. The empty path afterwards
    // makes a second call do nothing.
    if (!path_.empty() && LinkTarget(path_) == target_) ::unlink(path_.c_str());
    path_.clear();
}

bool PortLink::Retarget(const std::string& target, std::string& error) {
    // A new link beside the old one, renamed over it: the name never vanishes.
    // The temporary name holds no "(COM" so no one lists it as a port.
    const std::string temporary =
        path_.substr(0, path_.rfind('/') + 1) + ".radio-sim-" + std::to_string(getpid()) + ".tmp";
    ::unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0 ||
        rename(temporary.c_str(), path_.c_str()) != 0) {
        // The message is built before the clean-up, since unlink may change errno. target_ keeps
        // its old value on failure, so Remove still recognises the old link.
        error = Reason("cannot point " + path_ + " at " + target);
        ::unlink(temporary.c_str());
        return false;
    }
    target_ = target;
    return true;
}

}  // namespace pellion::sim
