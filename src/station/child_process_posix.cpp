/*
 * Starts an updater with posix_spawn and follows it through two things kept in Os: its process id
 * and the read end of its event pipe. Start builds the child's descriptors, signals and
 * environment before the spawn; afterwards ReadEvents drains the pipe and TryReap collects the
 * exit status, independently of each other. Once end_ is set the process id is no longer used,
 * since the system may give it to another process.
 */
#include "station/child_process_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "station/station_channel.h"

extern char** environ;

namespace pellion {
namespace {

constexpr std::size_t kReadChunk = 4096;  // bytes per read of the events
// Descriptors at or above this are free of the child's fixed ones (0-3), so
// that dup2 onto them always makes a new, inheritable descriptor.
constexpr int kFirstFreeDescriptor = 10;

// Closes the descriptors it holds on every path.
struct Descriptors {
    int fds[2] = {-1, -1};
    ~Descriptors() {
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    }
};

// Spawn's attributes and file actions, destroyed on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void CloseEvents(ChildProcess::Os& os) {
    if (os.eventFd >= 0) ::close(os.eventFd);
    os.eventFd = -1;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const ChildLaunch& launch, std::string& error) {
    Descriptors held;  // the events' read and write ends
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("no pipe for its events: ") + std::strerror(errno);
        return nullptr;
    }
    held.fds[0] = pipeFds[0];
    // Were the write end already descriptor 3, dup2 onto itself would leave close-on-exec set and
    // the child would lose it; a number from 10 up also keeps it clear of the opens onto 0 to 2.
    held.fds[1] = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
    ::close(pipeFds[1]);
    if (held.fds[1] < 0) {
        error = std::string("no pipe for its events: ") + std::strerror(errno);
        return nullptr;
    }
    ::fcntl(held.fds[0], F_SETFL, O_NONBLOCK);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (launch.stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, launch.stderrFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, held.fds[1], kStationChannelDescriptor);
    // Its own process group; the signals the station catches or ignores at
    // their defaults, and none blocked.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int number : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&defaults, number);
    sigset_t none;
    sigemptyset(&none);
    // Group 0 makes the child's own process id its group id, which Kill relies on when it signals
    // the negated id.
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // These strings own the text argv points into, so they must stay unchanged until the spawn
    // returns.
    std::vector<std::string> arguments = {launch.program};
    arguments.insert(arguments.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // An inherited entry for the channel variable is left out, so the child finds just the one
    // added below. The "=" in the prefix keeps variables whose names are merely longer.
    std::vector<std::string> environment;
    const std::string prefix = std::string(kStationChannelVariable) + "=";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back(prefix + std::to_string(kStationChannelDescriptor));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, launch.program.c_str(), &setup.actions,
                                     &setup.attributes, argv.data(), envp.data());
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (failed != 0) {
        error = launch.program + ": " + std::strerror(failed);
        return nullptr;
    }
    auto os = std::make_unique<Os>();
    os->pid = pid;
    os->eventFd = held.fds[0];
    // The read end now belongs to Os. The write end stays in held and is closed on return; if the
    // station kept it open, the pipe would never report its end.
    held.fds[0] = -1;
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(os)));
}

ChildProcess::ChildProcess(std::unique_ptr<Os> os) : os_(std::move(os)) {}

ChildProcess::~ChildProcess() {
    // A child already reaped must not be waited for again. Otherwise the kill comes first, so that
    // the blocking wait ends soon and leaves no zombie.
    if (!end_) {
        Kill();
        int status = 0;
        while (::waitpid(os_->pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    CloseEvents(*os_);
}

bool ChildProcess::eventsOpen() const {
    return os_->eventFd >= 0;
}

bool ChildProcess::ReadEvents(std::string& into) {
    if (os_->eventFd < 0) return false;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = ::read(os_->eventFd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // The pipe is empty but still open. End of stream and any other error close it below,
        // after whatever was read has been appended.
        if (got < 0 && errno == EAGAIN) return true;
        CloseEvents(*os_);
        return false;
    }
}

void ChildProcess::Interrupt() const {
    // Signals the child alone, where Kill takes its whole group.
    if (!end_) ::kill(os_->pid, SIGINT);
}

void ChildProcess::Kill() {
    if (end_) return;
    // TryReap copies this into the end it reports, so a kill by the station can be told from
    // another signal.
    killed_ = true;
    ::kill(-os_->pid, SIGKILL);
}

std::optional<ChildEnd> ChildProcess::TryReap() {
    if (end_) return end_;
    int status = 0;
    const pid_t done = ::waitpid(os_->pid, &status, WNOHANG);
    // waitpid gives 0 while the child still runs; a failed call is also answered with no end yet.
    if (done != os_->pid) return std::nullopt;
    ChildEnd end;
    end.signaled = WIFSIGNALED(status);
    // A child ended by SIGKILL gives signaled and code 9; one that exits with 2 gives not signaled
    // and code 2.
    end.code = end.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
    end.killed = killed_;
    end_ = end;
    return end_;
}

}  // namespace pellion
