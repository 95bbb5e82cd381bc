#include "app/raise_request.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace pellion {
namespace {

constexpr std::string_view kRequestLine = "raise\n";
constexpr std::string_view kAnswerLine = "raised\n";
// Bytes a request may take before its end of line; what is longer is no request.
constexpr qint64 kLongestRequest = 16;
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kSocketSuffix = ".socket";

// The process at the other end of a connected local socket runs as this
// process's real user (the runtime directory is that user's).
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

class SocketFd {
  public:
    explicit SocketFd(int fd) : fd_(fd) {}
    ~SocketFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

using Clock = std::chrono::steady_clock;

// Waits until `fd` has one of `events`, or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

std::string RaiseSocketPath(const std::string& lockPath) {
    std::string path = lockPath;
    if (path.ends_with(kLockSuffix)) path.resize(path.size() - kLockSuffix.size());
    return path + std::string(kSocketSuffix);
}

RaiseListener::RaiseListener(const std::string& path, std::function<void()> raise)
    : server_(std::make_unique<QLocalServer>()), raise_(std::move(raise)) {
    const QString name = QString::fromStdString(path);
    // The caller holds the lock: what is left at the path is a dead copy's.
    QLocalServer::removeServer(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        problem_ = server_->errorString().toStdString();
        return;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            if (!PeerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine() && socket->bytesAvailable() < kLongestRequest) return;
                const QByteArray line = socket->readLine(kLongestRequest);
                if (line.toStdString() == kRequestLine) {
                    raise_();
                    socket->write(kAnswerLine.data(), static_cast<qint64>(kAnswerLine.size()));
                }
                // Written bytes leave before the connection closes.
                socket->disconnectFromServer();
            });
        }
    });
}

RaiseListener::~RaiseListener() = default;  // closing the server removes its socket file

bool RequestRaise(const std::string& path, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());

    const SocketFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) return false;
    // Refused at once when nobody listens (a console run holds the lock, or
    // a copy that crashed left its socket); not waited for when the
    // listener's queue is full, which only a copy that hangs lets happen.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    if (!PeerIsThisUser(socket.get())) return false;
    if (::send(socket.get(), kRequestLine.data(), kRequestLine.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(kRequestLine.size()))
        return false;

    std::string answer;
    char buffer[kAnswerLine.size()];
    while (answer.size() < kAnswerLine.size()) {
        if (!WaitFor(socket.get(), POLLIN, deadline)) return false;
        const ssize_t got = ::recv(socket.get(), buffer, kAnswerLine.size() - answer.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer == kAnswerLine;
}

}  // namespace pellion
