/*
 * Starts a program as a child process with its output and errors in one file, and tells how it
 * ended. The constructor forks and executes; WaitExit polls the child and keeps its code in
 * exitCode_, which Signal and the destructor read to tell whether the pid still belongs to an
 * unreaped child. Output reads the file anew on each call, so it also serves while the child runs.
 */
#include "app_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace pellion::test {

AppProcess::AppProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env,
                       const std::string& workDirectory, const std::string& outputPath)
    : outputPath_(outputPath) {
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        // A name in env hides the inherited entry even when its value is empty, so {"A", ""}
        // leaves the child without A.
        if (!env.contains(name)) environment.push_back(text);
    }
    for (const auto& [name, value] : env)
        if (!value.empty()) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once the strings are complete, since growth of the vector could move
    // them.
    for (auto& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : argStrings) argv.push_back(text.data());
    argv.push_back(nullptr);

    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // Exit code 126 marks a failed chdir, 127 a failed execve.
        if (::chdir(workDirectory.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
}

AppProcess::~AppProcess() {
    if (pid_ > 0 && !exitCode_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::optional<int> AppProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exitCode_) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // A child ended by SIGKILL gives 128 + 9 = 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // The deadline is checked after the poll, so a zero timeout still polls once.
        if (done < 0 || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exitCode_;
}

bool AppProcess::Running() {
    return !WaitExit(std::chrono::milliseconds(0));
}

void AppProcess::Signal(int number) const {
    // A reaped pid may be given to another process, and kill with -1 would signal every process it
    // may reach.
    if (pid_ > 0 && !exitCode_) ::kill(pid_, number);
}

std::string AppProcess::Output() const {
    std::ifstream in(outputPath_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace pellion::test
