// Runs the built program as a user does: its own process, its own working
// directory and environment, standard output and error into one file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellion::test {

class AppProcess {
  public:
    // env: variables to set (an empty value removes the variable).
    AppProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::string& workDirectory,
               const std::string& outputPath);
    ~AppProcess();  // kills the process if it still runs
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // The exit code (128 + signal when killed), or nothing when it did not end in time.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();
    void Signal(int number) const;
    std::string Output() const;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string outputPath_;
    std::optional<int> exitCode_;
};

}  // namespace pellion::test
