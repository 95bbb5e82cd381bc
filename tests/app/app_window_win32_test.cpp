// pellion.exe as a Windows user meets it, under Wine on the harness's
// virtual display: started without --console it opens its window (a window
// program: no console comes up with it); a second start ends and brings the
// first one's window to the front; the window's close ends the program. Its
// console text still reaches the console it was started from, a redirect
// into a file and a pipe.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/front_end_options.h"
#include "app/work_folder_win32.h"
#include "dialog/dialog_view.h"
#include "dialog/exit_codes.h"

namespace pellion {
namespace {

constexpr DWORD kRunTimeoutMs = 60'000;                 // a start that takes longer has hung
constexpr auto kWindowWait = std::chrono::seconds(30);  // a cold start under a loaded Wine
constexpr char kWindowProperty[] = "Pellion.MainWindow";

std::string ProgramPath() {
    std::string path = "Z:" PELLION_APP;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

using test::WorkFolder;

// A started program; ended (killed) with the object if still running.
class Started {
  public:
    explicit Started(PROCESS_INFORMATION process) : process_(process) {}
    ~Started() {
        if (process_.hProcess == nullptr) return;
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    bool running() const { return process_.hProcess != nullptr; }
    DWORD id() const { return process_.dwProcessId; }
    // The exit code; -1 when it did not end in time.
    int wait() const {
        if (WaitForSingleObject(process_.hProcess, kRunTimeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }

  private:
    PROCESS_INFORMATION process_{};
};

// Starts `command` in `folder`; with `redirect`, its output and errors go
// into out.txt and err.txt there, else it gets no standard handles at all
// (as a window program started from a console gets none).
PROCESS_INFORMATION Start(std::string command, const std::filesystem::path& folder, bool redirect) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = INVALID_HANDLE_VALUE, err = INVALID_HANDLE_VALUE;
    if (redirect) {
        out = CreateFileA((folder / "out.txt").string().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                          &inherit, CREATE_ALWAYS, 0, nullptr);
        err = CreateFileA((folder / "err.txt").string().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                          &inherit, CREATE_ALWAYS, 0, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherit, OPEN_EXISTING, 0, nullptr);
        startup.hStdOutput = out;
        startup.hStdError = err;
    }
    PROCESS_INFORMATION process{};
    const std::string directory = folder.string();
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, redirect ? TRUE : FALSE, 0,
                        nullptr, directory.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start: " << command << " (error " << GetLastError() << ")";
        process = {};
    }
    if (redirect) {
        CloseHandle(startup.hStdInput);
        CloseHandle(out);
        CloseHandle(err);
    }
    return process;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The program's window, once it shows: the top-level window its process
// marks as Pellion's.
HWND WaitForWindow(DWORD process) {
    const auto end = std::chrono::steady_clock::now() + kWindowWait;
    while (std::chrono::steady_clock::now() < end) {
        struct Search {
            DWORD process;
            HWND found = nullptr;
        } search{process};
        EnumWindows(
            [](HWND candidate, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(candidate, &owner);
                if (owner != s->process || GetPropA(candidate, kWindowProperty) == nullptr ||
                    !IsWindowVisible(candidate))
                    return TRUE;
                s->found = candidate;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + kWindowWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

HWND Control(HWND window, ControlId id) {
    return GetDlgItem(window, static_cast<int>(id));
}

std::string TextOf(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

TEST(WindowOnWindows, OpensASecondStartRaisesItAndTheCloseEndsIt) {
    const WorkFolder folder;
    // Serial mode (/s0): the window waits in Choose port.
    const Started first(Start(Quoted(ProgramPath()) + " /s0", folder.path(), true));
    ASSERT_TRUE(first.running());
    const HWND window = WaitForWindow(first.id());
    ASSERT_NE(window, nullptr) << "no window; errors:\n" << folder.text("err.txt");

    // Choose port, with ports in the list (the prefix maps two).
    EXPECT_EQ(TextOf(Control(window, ControlId::IDC_STATUS)), "Searching...");
    EXPECT_FALSE(IsWindowEnabled(Control(window, ControlId::IDC_START)));
    EXPECT_TRUE(IsWindowEnabled(Control(window, ControlId::IDC_VERSION)));
    EXPECT_FALSE(IsWindowVisible(Control(window, ControlId::IDC_REPAIR)));
    EXPECT_GE(SendMessageA(Control(window, ControlId::IDC_PORT), CB_GETCOUNT, 0, 0), 1);
    EXPECT_FALSE(TextOf(window).empty());

    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(window) != FALSE; }));
    {
        const WorkFolder second;
        const Started again(Start(Quoted(ProgramPath()), second.path(), true));
        EXPECT_EQ(again.wait(), kExitSecondCopy);
        EXPECT_EQ(second.text("err.txt"),
                  "pellion: another copy is already running\n"
                  "pellion: asked it to bring its window to the front\n");
    }
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(window); })) << "still minimised";

    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.wait(), kExitNormal);
    EXPECT_EQ(folder.text("out.txt"), "");
    EXPECT_EQ(folder.text("err.txt"), "");
}

// The question box the program's window shows over itself: a visible dialog
// of the process that is not the window.
HWND WaitForQuestion(DWORD process, HWND window) {
    HWND box = nullptr;
    WaitFor([&] {
        struct Search {
            DWORD process;
            HWND window;
            HWND found = nullptr;
        } search{process, window};
        EnumWindows(
            [](HWND candidate, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(candidate, &owner);
                char name[16] = {};
                GetClassNameA(candidate, name, sizeof name);
                if (owner != s->process || candidate == s->window ||
                    std::string(name) != "#32770" || !IsWindowVisible(candidate))
                    return TRUE;
                s->found = candidate;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        box = search.found;
        return box != nullptr;
    });
    return box;
}

// USB mode (the default) and no port whose name holds the driver's pattern:
// the connection error with its reason asks whether to choose the port by
// hand. Yes shows the port list and Version; No ends with exit code 2.
TEST(WindowOnWindows, UsbModeWithoutTheDriversNameAsksToChooseThePort) {
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        const WorkFolder folder;
        const Started run(
            Start(Quoted(ProgramPath()) + " --driver=NoSuchDriver", folder.path(), true));
        ASSERT_TRUE(run.running());
        const HWND window = WaitForWindow(run.id());
        ASSERT_NE(window, nullptr) << "no window; errors:\n" << folder.text("err.txt");
        const HWND box = WaitForQuestion(run.id(), window);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
        EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
        std::string said;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            said += TextOf(child) + "\n";
        EXPECT_NE(said.find("Connection Error. Check connection, and retry update."),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("USB mode selects no port: no name holds \"NoSuchDriver\"."),
                  std::string::npos)
            << said;
        PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
        if (answer == IDNO) {
            EXPECT_EQ(run.wait(), kExitConnectionFailed);
            continue;
        }
        EXPECT_TRUE(WaitFor([&] {
            return IsWindowVisible(Control(window, ControlId::IDC_PORT)) &&
                   IsWindowVisible(Control(window, ControlId::IDC_VERSION));
        }));
        EXPECT_TRUE(IsWindowEnabled(Control(window, ControlId::IDC_VERSION)));
        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.wait(), kExitNormal);
    }
}

TEST(WindowOnWindows, ConsoleTextStillGoesIntoARedirectAndAPipe) {
    const WorkFolder folder;
    const std::string firstLine = VersionText().substr(0, VersionText().find('\n'));
    // Through a batch file: Wine's `cmd /c` loses a pipe's text, a batch file's does not.
    std::ofstream(folder.path() / "pipe.bat", std::ios::binary)
        << "@echo off\r\n"
        << Quoted(ProgramPath()) << " --version | find \"pellion\" > piped.txt\r\n";
    const Started piped(Start("cmd.exe /c pipe.bat", folder.path(), true));
    ASSERT_TRUE(piped.running());
    EXPECT_EQ(piped.wait(), 0) << folder.text("err.txt");
    EXPECT_NE(folder.text("piped.txt").find(firstLine), std::string::npos)
        << folder.text("piped.txt");

    const Started redirected(Start(Quoted(ProgramPath()) + " --version", folder.path(), true));
    EXPECT_EQ(redirected.wait(), kExitNormal);
    EXPECT_EQ(folder.text("out.txt"), VersionText());
}

// Last: it gives this process a console of its own and takes it away again,
// after which Wine hands a program started from here no redirected output.
TEST(WindowOnWindows, ConsoleTextReachesTheConsoleItWasStartedFrom) {
    // A console of this test's own, as cmd.exe's window would be; the
    // program gets no standard handles, as a window program started there.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    const HANDLE console =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    const WorkFolder folder;
    {
        const Started run(Start(Quoted(ProgramPath()) + " --version", folder.path(), false));
        ASSERT_TRUE(run.running());
        EXPECT_EQ(run.wait(), kExitNormal);
    }
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &buffer));
    std::string shown;
    for (SHORT row = 0; row <= buffer.dwCursorPosition.Y; ++row) {
        std::string line(static_cast<std::size_t>(buffer.dwSize.X), ' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterA(console, line.data(), static_cast<DWORD>(line.size()), {0, row},
                                    &read);
        line.resize(read);
        line.erase(line.find_last_not_of(' ') + 1);
        shown += line + "\n";
    }
    CloseHandle(console);
    FreeConsole();
    const std::string firstLine = VersionText().substr(0, VersionText().find('\n'));
    EXPECT_NE(shown.find(firstLine), std::string::npos) << shown;
}

}  // namespace
}  // namespace pellion
