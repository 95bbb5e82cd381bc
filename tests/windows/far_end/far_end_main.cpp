// The far end of the serial line for the Windows tests, run on the build
// machine (Linux), where pseudo-terminals are. A test program under Wine
// cannot hold a pty master itself, so it asks this one over a TCP connection
// to 127.0.0.1: each connection gets a pseudo-terminal of its own, linked as
// <harness>/ports/com<n>, which the Wine prefix maps onto its COM<n>.
//
//   pellion-far-end start HARNESS_DIR   runs in the background once it listens;
//                                        its port in HARNESS_DIR/far_end.port
//   pellion-far-end stop HARNESS_DIR    ends the one start made
//
// One request a line, one answer a line ("OK ..." or "ERROR <why>"); bytes
// travel as hexadecimal text:
//   OPEN <n>             a fresh pty, linked as com<n>
//   SEND <hex>           the far end writes the bytes
//   RECEIVE <count> <ms> the bytes that came within the time, up to count
//   DRAIN <ms>           whatever came within the time
//   FILL                 fills the line towards the far end; the byte count
//   LINE                 the line settings the program left on the pty
//   HANGUP               the far end hangs up
// The connection's end hangs the line up and removes the link.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/pty_pair.h"

namespace {

namespace fs = std::filesystem;
using pellion::test::PtyPair;

constexpr const char* kProgramName = "pellion-far-end";  // its process name too
constexpr int kHighestPort = 999;                        // COM numbers the program knows
constexpr std::size_t kLongestRequest = 64 * 1024;       // characters, a SEND of 32 KiB

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

std::optional<std::string> Unhex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

unsigned long Rate(speed_t code) {
    struct Entry {
        speed_t code;
        unsigned long rate;
    };
    static constexpr Entry kRates[] = {
        {B110, 110},     {B300, 300},     {B600, 600},       {B1200, 1200},
        {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},
        {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    };
    for (const Entry& entry : kRates)
        if (entry.code == code) return entry.rate;
    return 0;
}

std::string LineState(const termios& t) {
    const auto flag = [](auto field, auto bit) { return (field & bit) != 0 ? 1 : 0; };
    std::ostringstream out;
    out << "rate=" << Rate(cfgetospeed(&t)) << " cstopb=" << flag(t.c_cflag, CSTOPB)
        << " crtscts=" << flag(t.c_cflag, CRTSCTS) << " ixon=" << flag(t.c_iflag, IXON)
        << " ixoff=" << flag(t.c_iflag, IXOFF) << " icanon=" << flag(t.c_lflag, ICANON)
        << " echo=" << flag(t.c_lflag, ECHO) << " opost=" << flag(t.c_oflag, OPOST)
        << " icrnl=" << flag(t.c_iflag, ICRNL);
    return out.str();
}

// Which session a link belongs to: a session that ends removes its link only
// while it is still its own, not the one a later session made in its place.
std::mutex linksMutex;
std::map<fs::path, const void*> linkOwners;

// One test program's line: its pty and the link the prefix's COM port uses.
class Session {
  public:
    Session(int socket, fs::path ports) : socket_(socket), ports_(std::move(ports)) {}
    ~Session() {
        Unlink();
        ::close(socket_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Run() {
        std::string request;
        while (ReadLine(request)) {
            if (!Reply(Answer(request))) return;
        }
    }

  private:
    std::string Answer(const std::string& request) {
        std::istringstream words(request);
        std::string verb;
        words >> verb;
        if (verb == "OPEN") {
            int number = 0;
            if (!(words >> number) || number <= 0 || number > kHighestPort)
                return "ERROR a COM number from 1 to 999";
            Unlink();
            line_ = std::make_unique<PtyPair>();
            if (!line_->ok())
                return "ERROR no pseudo-terminal: " + std::string(std::strerror(errno));
            const fs::path link = ports_ / ("com" + std::to_string(number));
            const fs::path fresh = link.string() + ".new";
            std::lock_guard lock(linksMutex);
            std::error_code error;
            fs::remove(fresh, error);
            fs::create_symlink(line_->devicePath(), fresh, error);
            if (!error) fs::rename(fresh, link, error);  // replaces an old link at once
            if (error) return "ERROR cannot link " + link.string() + ": " + error.message();
            link_ = link;
            linkOwners[link_] = this;
            return "OK " + line_->devicePath();
        }
        if (!line_) return "ERROR no line: OPEN one first";
        if (verb == "SEND") {
            std::string hex;
            words >> hex;
            const auto bytes = Unhex(hex);
            if (!bytes) return "ERROR not hexadecimal";
            return line_->Send(*bytes) ? "OK" : "ERROR the far end cannot write";
        }
        if (verb == "RECEIVE") {
            std::size_t count = 0;
            long ms = 0;
            if (!(words >> count >> ms) || ms < 0) return "ERROR RECEIVE <count> <ms>";
            return "OK " + Hex(line_->Receive(count, std::chrono::milliseconds(ms)));
        }
        if (verb == "DRAIN") {
            long ms = 0;
            if (!(words >> ms) || ms < 0) return "ERROR DRAIN <ms>";
            return "OK " + Hex(line_->Drain(std::chrono::milliseconds(ms)));
        }
        if (verb == "FILL") return "OK " + std::to_string(line_->FillTowardsFarEnd('q'));
        if (verb == "LINE") {
            const auto settings = line_->SlaveSettings();
            return settings ? "OK " + LineState(*settings) : "ERROR the line state cannot be read";
        }
        if (verb == "HANGUP") {
            line_->HangUp();
            return "OK";
        }
        return "ERROR unknown request " + verb;
    }

    void Unlink() {
        line_.reset();
        if (link_.empty()) return;
        std::lock_guard lock(linksMutex);
        if (linkOwners[link_] == this) {
            std::error_code ignored;
            fs::remove(link_, ignored);
            linkOwners.erase(link_);
        }
        link_.clear();
    }

    bool ReadLine(std::string& line) {
        line.clear();
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            if (pending_.size() > kLongestRequest) return false;
            char chunk[4096];
            const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            pending_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    bool Reply(const std::string& answer) {
        const std::string line = answer + "\n";
        std::size_t sent = 0;
        while (sent < line.size()) {
            const ssize_t n = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    int socket_;
    fs::path ports_;
    fs::path link_;
    std::unique_ptr<PtyPair> line_;
    std::string pending_;
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "pellion-far-end: %s: %s\n", what.c_str(), std::strerror(errno));
    return 1;
}

int Stop(const fs::path& harness);

// Listens, then (in a child that leaves the caller's session and output)
// serves until stopped; the caller returns once the port is written. One
// left by a run that never stopped it is stopped first.
int Start(const fs::path& harness) {
    Stop(harness);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return Fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the test programs only
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Fail("listen on 127.0.0.1");

    const pid_t child = ::fork();
    if (child < 0) return Fail("fork");
    if (child > 0) {
        std::ofstream(harness / "far_end.pid") << child << "\n";
        std::ofstream(harness / "far_end.port") << ntohs(address.sin_port) << "\n";
        std::printf("pellion-far-end: pid %d on 127.0.0.1:%u\n", static_cast<int>(child),
                    static_cast<unsigned>(ntohs(address.sin_port)));
        return 0;
    }
    ::setsid();
    const std::string log = (harness / "far_end.log").string();
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(log.c_str(), "a", stdout) ||
        !std::freopen(log.c_str(), "a", stderr))
        std::_Exit(1);
    ::signal(SIGPIPE, SIG_IGN);
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return Fail("accept");
        }
        std::thread([connection, ports = harness / "ports"] {
            Session(connection, ports).Run();
        }).detach();
    }
}

int Stop(const fs::path& harness) {
    std::ifstream pidFile(harness / "far_end.pid");
    long pid = 0;
    if (!(pidFile >> pid) || pid <= 1) return 0;  // never started
    // Only while that process is still this program: its number may have
    // gone to another one since.
    std::string name;
    std::ifstream(fs::path("/proc") / std::to_string(pid) / "comm") >> name;
    if (name == kProgramName) ::kill(static_cast<pid_t>(pid), SIGTERM);
    std::error_code ignored;
    fs::remove(harness / "far_end.pid", ignored);
    fs::remove(harness / "far_end.port", ignored);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pellion-far-end start|stop HARNESS_DIR\n");
        return 2;
    }
    const std::string action = argv[1];
    const fs::path harness = argv[2];
    if (action == "start") return Start(harness);
    if (action == "stop") return Stop(harness);
    std::fprintf(stderr, "pellion-far-end: unknown action %s\n", action.c_str());
    return 2;
}
