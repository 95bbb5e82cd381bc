// An interactive shell on a pseudo-terminal of its own, as a terminal window
// runs one: the shell leads the terminal's session, and what is typed into
// it runs as a job of its own. Closing it is closing the window: the line
// hangs up, the shell hears SIGHUP and passes it on to its jobs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>

namespace pellion::test {

class TerminalShell {
  public:
    // env: variables to set besides the test's own.
    TerminalShell(const std::string& workDirectory, const std::map<std::string, std::string>& env);
    ~TerminalShell();  // closes the terminal and reaps the shell
    TerminalShell(const TerminalShell&) = delete;
    TerminalShell& operator=(const TerminalShell&) = delete;

    bool ok() const { return shell_ > 0; }
    // Types a line into the terminal (its end added).
    bool Type(const std::string& line);
    // Everything the terminal has shown so far.
    const std::string& Screen();
    // The window closes.
    void Close();

  private:
    int master_ = -1;
    pid_t shell_ = -1;
    std::string screen_;
};

// While it lives, orphans this process's children leave are handed to it
// (PR_SET_CHILD_SUBREAPER), so a job whose shell went can still be waited for.
class OrphanReaper {
  public:
    OrphanReaper();
    ~OrphanReaper();
    OrphanReaper(const OrphanReaper&) = delete;
    OrphanReaper& operator=(const OrphanReaper&) = delete;

    // Waits for `pid` to end once it has become this process's child; its
    // exit code (128 + signal when killed), or -1 when it did not end in time.
    static int WaitExit(pid_t pid, std::chrono::milliseconds timeout);
};

}  // namespace pellion::test
