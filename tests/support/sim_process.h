// Test helpers for driving the simulated radio as users meet it: a separate
// process on a pseudo-terminal. A private temporary directory per test keeps
// parallel tests apart.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/frame_text.h"

namespace pellion::test {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The simulator started with args; PELLION_PORT_DIR set to portDirectory.
// Standard output is read line by line; standard error goes to a file.
class SimProcess {
  public:
    SimProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& portDirectory, const std::string& stderrPath);
    ~SimProcess();  // kills the process if it still runs
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The next line of standard output without its LF, or nothing on timeout or EOF.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Skips lines until one starts with prefix; returns that line.
    std::optional<std::string> WaitForLine(std::string_view prefix,
                                           std::chrono::milliseconds timeout);
    void Signal(int number) const;
    // The exit status, or nothing when it did not end in time.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);

  private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    std::string buffered_;
    bool exited_ = false;
};

// The host's end of a line: opens a device path raw and non-blocking.
class LineClient {
  public:
    explicit LineClient(const std::string& path);
    explicit LineClient(int fd);  // takes ownership
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool ok() const { return fd_ >= 0; }
    void Write(std::string_view bytes);
    // Reads until count bytes have arrived or the timeout passes.
    std::string Read(std::size_t count, std::chrono::milliseconds timeout);
    // Whatever arrives within the time (for "nothing more came").
    std::string ReadFor(std::chrono::milliseconds time);
    // True when the other end has hung up (read fails or reports end).
    bool HungUp(std::chrono::milliseconds timeout);

  private:
    int fd_ = -1;
};

}  // namespace pellion::test
