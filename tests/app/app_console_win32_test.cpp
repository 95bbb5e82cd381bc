// pellion.exe as a user of cmd.exe meets it: one copy per session. Runs
// under Wine, in the prefix the harness makes (tests/windows/).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dialog/exit_codes.h"

namespace pellion {
namespace {

constexpr DWORD kCommandTimeoutMs = 60'000;  // a command that takes longer has hung

// The program as cmd.exe names it: the build tree on Wine's drive Z:.
std::string ProgramPath() {
    std::string path = "Z:" PELLION_APP;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Lines as a Unix file would hold them: a program's text-mode output ends
// its lines with CR LF on Windows.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A folder of its own for a test's files, gone with it.
class WorkFolder {
  public:
    WorkFolder() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("pellion-console-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(stamp));
        std::filesystem::create_directories(path_);
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string text(const char* name) const {
        return WithoutCarriageReturns(ReadText(path_ / name));
    }

  private:
    std::filesystem::path path_;
};

// Runs `cmd.exe /s /c "<line>"` in `folder`; cmd's exit code, which is that of
// the line's last command. -1 when it could not start or hung.
int RunCmd(const std::string& line, const std::filesystem::path& folder) {
    std::string command = "cmd.exe /s /c \"" + line + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::string directory = folder.string();
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start: " << command << " (error " << GetLastError() << ")";
        return -1;
    }
    CloseHandle(process.hThread);
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, kCommandTimeoutMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "still running after " << kCommandTimeoutMs << " ms: " << command;
        TerminateProcess(process.hProcess, 1);
        code = static_cast<DWORD>(-1);
    } else {
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// pellion.exe with `arguments`, its output and errors into out.txt and err.txt.
std::string ProgramLine(const std::string& arguments) {
    return "\"" + ProgramPath() + "\" " + arguments + " > out.txt 2> err.txt";
}

// The named mutex "CPellionApp", held here as a running copy holds it.
TEST(ConsoleOnWindows, SecondCopyEndsAtOnceWhileTheMutexIsHeld) {
    // A port no list has: past the lock, the run ends at once with its own error.
    const std::string line = ProgramLine("--console --port=99 /s0");
    const HANDLE held = CreateMutexA(nullptr, FALSE, "CPellionApp");
    ASSERT_NE(held, nullptr);
    {
        const WorkFolder folder;
        EXPECT_EQ(RunCmd(line, folder.path()), kExitSecondCopy);
        EXPECT_EQ(folder.text("err.txt"), "pellion: another copy is already running\n");
        EXPECT_EQ(folder.text("out.txt"), "");
    }
    CloseHandle(held);
    {
        const WorkFolder folder;
        EXPECT_EQ(RunCmd(line, folder.path()), kExitFailed);
        EXPECT_EQ(folder.text("err.txt"), "");
        EXPECT_NE(folder.text("out.txt").find("[error] COM99 is not in the port list\n"),
                  std::string::npos)
            << folder.text("out.txt");
    }
}

}  // namespace
}  // namespace pellion
