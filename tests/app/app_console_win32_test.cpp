// pellion.exe and its console twin pellion.com as a user of cmd.exe meets
// them: started through `cmd /c` and
// through a batch file, its output in redirected files, its exit code in
// %ERRORLEVEL%; and one copy per session. Runs under Wine, in the prefix
// whose COM41 and COM42 the harness maps (tests/windows/).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/front_end_options.h"
#include "app/work_folder_win32.h"
#include "dialog/exit_codes.h"
#include "station/station_runner.h"

namespace pellion {
namespace {

constexpr DWORD kCommandTimeoutMs = 60'000;  // a command that takes longer has hung

// The two builds of the program: the window program and its console twin.
const std::vector<std::string> kPrograms = {PELLION_APP, PELLION_CONSOLE_APP};

// A program as cmd.exe names it: the build tree on Wine's drive Z:.
std::string WindowsPath(const std::string& program) {
    std::string path = "Z:" + program;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

using test::ReadText;
using test::WorkFolder;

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

// `program` with `arguments`, its output and errors into out.txt and err.txt.
std::string ProgramLine(const std::string& program, const std::string& arguments) {
    return "\"" + WindowsPath(program) + "\" " + arguments + " > out.txt 2> err.txt";
}

struct Case {
    const char* what;
    std::string arguments;
    int exitCode;
    std::string out;  // all of standard output, or a piece of it when `outPiece`
    bool outPiece;
    std::string errPiece;  // a piece of standard error; empty: it stays empty
};

std::vector<Case> Cases() {
    return {
        {"version", "--version", kExitNormal, VersionText(), false, ""},
        {"help", "--help", kExitNormal, UsageText(), false, ""},
        {"unknown option", "--consol", kExitUsage, "", false,
         "pellion: unknown option \"--consol\" (see pellion --help)\n"},
        {"value out of its limits", "--log=7 --console", kExitBadOptionValue, "", false,
         "(see pellion --help)\n"},
        // The station runs, and finds none of the mapped ports named for a radio.
        {"station without a radio", "--station", kStationNotStarted, "", false,
         "pellion: no radio to update: "},
        // The mapped ports of the prefix, from the registry's serial map.
        {"port list", "--list-ports /s0", kExitNormal,
         "COM41  \\Device\\Serial40 (COM41)  \\\\.\\COM41\n", true, ""},
        {"port list, the other port", "--list-ports /s0", kExitNormal,
         "COM42  \\Device\\Serial41 (COM42)  \\\\.\\COM42\n", true, ""},
    };
}

void ExpectOutput(const Case& c, const WorkFolder& folder, const char* how) {
    const std::string out = folder.text("out.txt");
    const std::string err = folder.text("err.txt");
    if (c.outPiece) {
        EXPECT_NE(out.find(c.out), std::string::npos) << c.what << how << ":\n" << out;
    } else {
        EXPECT_EQ(out, c.out) << c.what << how;
    }
    if (c.errPiece.empty()) {
        EXPECT_EQ(err, "") << c.what << how;
    } else {
        EXPECT_NE(err.find(c.errPiece), std::string::npos) << c.what << how << ":\n" << err;
    }
}

TEST(ConsoleOnWindows, CmdRedirectsTheTextAndGetsTheExitCode) {
    for (const std::string& program : kPrograms) {
        SCOPED_TRACE(program);
        for (const Case& c : Cases()) {
            const WorkFolder folder;
            EXPECT_EQ(RunCmd(ProgramLine(program, c.arguments), folder.path()), c.exitCode)
                << c.what;
            ExpectOutput(c, folder, " (cmd /c)");
        }
    }
}

TEST(ConsoleOnWindows, BatchFileSeesTheExitCodeInErrorLevel) {
    for (const std::string& program : kPrograms) {
        SCOPED_TRACE(program);
        for (const Case& c : Cases()) {
            const WorkFolder folder;
            // "echo 2> file" would redirect handle 2: the redirect goes first.
            std::ofstream(folder.path() / "run.bat", std::ios::binary)
                << "@echo off\r\n"
                << ProgramLine(program, c.arguments) << "\r\n"
                << ">level.txt echo %ERRORLEVEL%\r\n";
            RunCmd("run.bat", folder.path());
            EXPECT_EQ(folder.text("level.txt"), std::to_string(c.exitCode) + "\n") << c.what;
            ExpectOutput(c, folder, " (batch file)");
        }
    }
}

// The subsystem in a program's PE header: 2 a window program, 3 a console one.
int Subsystem(const std::string& program) {
    const std::string image = ReadText(program);
    constexpr std::size_t kPeOffsetAt = 0x3C, kSubsystemInPe = 0x5C;
    if (image.size() < kPeOffsetAt + 4) return -1;
    std::uint32_t pe = 0;
    std::memcpy(&pe, image.data() + kPeOffsetAt, sizeof pe);
    if (image.size() < pe + kSubsystemInPe + 2) return -1;
    std::uint16_t subsystem = 0;
    std::memcpy(&subsystem, image.data() + pe + kSubsystemInPe, sizeof subsystem);
    return subsystem;
}

// A prompt does not wait for a window program, so `pellion` typed at one
// must find the console twin: beside each other, cmd takes pellion.com first.
TEST(ConsoleOnWindows, APromptFindsTheConsoleProgramFirst) {
    EXPECT_EQ(Subsystem(WindowsPath(PELLION_APP)), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(Subsystem(WindowsPath(PELLION_CONSOLE_APP)), IMAGE_SUBSYSTEM_WINDOWS_CUI);
    const WorkFolder folder;
    std::filesystem::copy_file(WindowsPath(PELLION_APP), folder.path() / "pellion.exe");
    std::filesystem::copy_file(WindowsPath(PELLION_CONSOLE_APP), folder.path() / "pellion.com");
    std::ofstream(folder.path() / "run.bat", std::ios::binary)
        << "@echo off\r\n"
        << "pellion --version > out.txt\r\n"
        << "pellion --consol 2> err.txt\r\n"
        << ">level.txt echo %ERRORLEVEL%\r\n";
    RunCmd("run.bat", folder.path());
    EXPECT_EQ(folder.text("out.txt"), VersionText());
    EXPECT_EQ(folder.text("level.txt"), std::to_string(kExitUsage) + "\n");
}

// The named mutex "CPellionApp", held here as a running copy holds it.
TEST(ConsoleOnWindows, SecondCopyEndsAtOnceWhileTheMutexIsHeld) {
    // A port no list has: past the lock, the run ends at once with its own error.
    const std::string line = ProgramLine(PELLION_APP, "--console --port=99 /s0");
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
