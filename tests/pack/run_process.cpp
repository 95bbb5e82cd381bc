/*
 * Runs a program to its end or its time-out and hands back its exit code and both output streams.
 * The child writes straight to files in the scratch directory, so no pipe can fill up and block it
 * while the parent polls. Those files are read back only after the wait has ended.
 */
#include "pack/pack_test_support.h"

#include "support/spawn_arguments.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pellion::test {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ScratchDir& scratch, const std::vector<std::string>& environment,
                         std::chrono::seconds timeout) {
    static int runs = 0;
    // The counter gives each run its own file names, so a later run in the same scratch directory
    // leaves earlier output in place.
    const std::string stem = scratch.file("run" + std::to_string(++runs));
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    const test::SpawnArguments spawnArguments(program, args, environment);

    ProcessResult result;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, spawnArguments.argv(),
                                    spawnArguments.envp());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + program + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // An interrupted wait is retried; a result of 0 means the child still runs.
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.err = "killed after the time-out\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal reports 128 plus the signal number, so the SIGKILL of the
    // time-out, 9, gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto out = ReadFile(outPath);
    const auto err = ReadFile(errPath);
    result.out.assign(out.begin(), out.end());
    // Appended, so the time-out message stays ahead of the child's own stderr.
    result.err.append(err.begin(), err.end());
    return result;
}

}  // namespace pellion::test
