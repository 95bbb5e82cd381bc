// The argument and environment arrays posix_spawn wants for a child process:
// the program and its arguments, and this process's environment with the
// given NAME=value entries in place of any of the same name. The arrays point
// into the object, which therefore neither copies nor moves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>  // environ

namespace pellion::test {

class SpawnArguments {
  public:
    SpawnArguments(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment) {
        arguments_.push_back(program);
        arguments_.insert(arguments_.end(), args.begin(), args.end());
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view current(*entry);
            bool replaced = false;
            for (const std::string& extra : environment) {
                replaced = replaced || current.starts_with(extra.substr(0, extra.find('=') + 1));
            }
            if (!replaced) environment_.emplace_back(current);
        }
        environment_.insert(environment_.end(), environment.begin(), environment.end());
        for (std::string& entry : arguments_) argv_.push_back(entry.data());
        argv_.push_back(nullptr);
        for (std::string& entry : environment_) envp_.push_back(entry.data());
        envp_.push_back(nullptr);
    }
    SpawnArguments(const SpawnArguments&) = delete;
    SpawnArguments& operator=(const SpawnArguments&) = delete;

    char* const* argv() const { return argv_.data(); }
    char* const* envp() const { return envp_.data(); }

  private:
    std::vector<std::string> arguments_;
    std::vector<std::string> environment_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

}  // namespace pellion::test
