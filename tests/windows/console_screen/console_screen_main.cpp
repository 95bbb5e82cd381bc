// What a console shows once a program has run in it: the tests run this
// tool in a console window of Wine's own (wineconsole), not redirected, so
// that the program meets the console a technician sees. It runs the program
// in its own console, waits for it, then copies the screen buffer's lines
// (from the top to the cursor's line, trailing blanks cut) into a file.
//   console_screen.exe SCREEN_FILE PROGRAM [ARGUMENTS...]
// Ends with the program's exit code; 100 and up when the tool itself failed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kToolFailed = 100;
// Lines the screen buffer keeps, so that the whole run stays on it to be read.
constexpr SHORT kScreenLines = 2000;

// Windows takes one command line: an argument with a blank is quoted as the
// C runtime parses it back (the tests' arguments hold no quotes or trailing
// backslashes); the others go as they are, which cmd /c needs.
std::string CommandLine(int argc, char** argv, int first) {
    std::string line;
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!line.empty()) line += ' ';
        const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        line += quote ? '"' + argument + '"' : argument;
    }
    return line;
}

// CONOUT$ is this console's active screen buffer, whatever became of the
// standard handles.
HANDLE OpenScreen() {
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The console keeps its width (what the program is told it has) and gets a
// tall buffer; a console window starts with one of a screenful only.
bool MakeScreenTall() {
    const HANDLE console = OpenScreen();
    if (console == INVALID_HANDLE_VALUE) return false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const bool ok = GetConsoleScreenBufferInfo(console, &info) != 0 &&
                    SetConsoleScreenBufferSize(console, {info.dwSize.X, kScreenLines}) != 0;
    CloseHandle(console);
    return ok;
}

bool WriteScreen(const char* path) {
    const HANDLE console = OpenScreen();
    if (console == INVALID_HANDLE_VALUE) return false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    bool ok = GetConsoleScreenBufferInfo(console, &info) != 0;
    std::FILE* out = ok ? std::fopen(path, "wb") : nullptr;
    ok = out != nullptr;
    const SHORT width = info.dwSize.X;
    std::vector<char> row(static_cast<std::size_t>(width > 0 ? width : 1));
    for (SHORT y = 0; ok && y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ok = ReadConsoleOutputCharacterA(console, row.data(), static_cast<DWORD>(width), {0, y},
                                         &read) != 0;
        std::string line(row.data(), ok ? read : 0);
        line.erase(line.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", line.c_str());
    }
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    CloseHandle(console);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: console_screen.exe SCREEN_FILE PROGRAM [ARGUMENTS...]\n", stderr);
        return kToolFailed;
    }
    if (!MakeScreenTall()) {
        std::fprintf(stderr, "console_screen: no console to run in (error %lu)\n", GetLastError());
        return kToolFailed;
    }
    std::string command = CommandLine(argc, argv, 2);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) == 0) {
        std::fprintf(stderr, "console_screen: cannot start %s (error %lu)\n", argv[2],
                     GetLastError());
        return kToolFailed + 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = kToolFailed + 2;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!WriteScreen(argv[1])) {
        std::fprintf(stderr, "console_screen: cannot copy the screen to %s (error %lu)\n", argv[1],
                     GetLastError());
        return kToolFailed + 3;
    }
    return static_cast<int>(exitCode);
}
