// The simulated radio's end of the serial line: a new pseudo-terminal whose
// other end is linked into the port directory, or a device it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pellion::sim {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

struct SerialLine {
    UniqueFd fd;             // non-blocking, raw
    std::string devicePath;  // what the host opens: the pseudo-terminal's other end, or the device
};

// A new pseudo-terminal pair in raw mode; fd is its controlling side.
std::optional<SerialLine> OpenPseudoTerminal(std::string& error);

// An existing device, raw, at the rate when it is a terminal and the rate is
// one termios knows (pacing does not depend on it).
std::optional<SerialLine> OpenDevice(const std::string& path, std::uint32_t baudRate,
                                     std::string& error);

// A symbolic link "<directory>/<name>" to the device, which makes the line a
// port the updater lists. Removed again on destruction, unless it no longer
// points at that device (someone else has taken the name).
class PortLink {
  public:
    static std::optional<PortLink> Create(const std::string& directory, const std::string& name,
                                          const std::string& target, std::string& error);
    PortLink(PortLink&& other) noexcept;
    PortLink& operator=(PortLink&& other) noexcept;
    PortLink(const PortLink&) = delete;
    ~PortLink();

    const std::string& path() const { return path_; }
    // Points the link at another device (after a reopen).
    bool Retarget(const std::string& target, std::string& error);

  private:
    void Remove();
    PortLink(std::string path, std::string target)
        : path_(std::move(path)), target_(std::move(target)) {}
    std::string path_;
    std::string target_;
};

}  // namespace pellion::sim
