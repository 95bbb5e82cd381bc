// The log's two Windows outlets: level '1' lines go to OutputDebugStringA,
// each whole, where a debug-output monitor (the one the system documents: a
// shared buffer and two events; the test is that monitor) reads them; level
// '2' lines go to a text file, whose lines Windows ends with CR LF.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "log/log_clock.h"
#include "log/log_print.h"
#include "support/scoped_current_dir.h"

namespace pellion {
namespace {

constexpr DWORD kBufferBytes = 4096;  // the process id, then the text
constexpr DWORD kWaitMs = 5000;

// Closes a handle when it goes.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    HANDLE handle_;
};

class DebugMonitor {
  public:
    DebugMonitor()
        : bufferReady_(::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY")),
          dataReady_(::CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY")),
          mapping_(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        kBufferBytes, "DBWIN_BUFFER")) {
        if (mapping_) view_ = ::MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, kBufferBytes);
        // The writer waits for the buffer before it writes.
        if (bufferReady_) ::SetEvent(bufferReady_.get());
    }
    ~DebugMonitor() {
        if (view_ != nullptr) ::UnmapViewOfFile(view_);
    }
    DebugMonitor(const DebugMonitor&) = delete;
    DebugMonitor& operator=(const DebugMonitor&) = delete;

    bool ok() const { return bufferReady_ && dataReady_ && view_ != nullptr; }

    // The text written last (by this process), and the buffer free again.
    std::string Take() {
        if (::WaitForSingleObject(dataReady_.get(), kWaitMs) != WAIT_OBJECT_0) return "<nothing>";
        const auto* bytes = static_cast<const char*>(view_);
        DWORD process = 0;
        std::memcpy(&process, bytes, sizeof process);
        std::string text(bytes + sizeof process,
                         strnlen(bytes + sizeof process, kBufferBytes - sizeof process));
        ::SetEvent(bufferReady_.get());
        if (process != ::GetCurrentProcessId()) return "<another process>";
        return text;
    }

  private:
    Handle bufferReady_;
    Handle dataReady_;
    Handle mapping_;
    void* view_ = nullptr;
};

// The level and the clock of one test, given back afterwards.
class LogSetting {
  public:
    explicit LogSetting(char level) : saved_(LogLevel()) {
        SetLogLevel(level);
        SetLocalTimeSource([] { return LocalTime{9, 5, 7, 42}; });
    }
    ~LogSetting() {
        CloseLogFile();
        SetLocalTimeSource({});
        SetLogLevel(saved_);
    }
    LogSetting(const LogSetting&) = delete;
    LogSetting& operator=(const LogSetting&) = delete;

  private:
    char saved_;
};

TEST(LogPrintOnWindows, LevelOneLinesGoToTheDebuggerOutputWhole) {
    DebugMonitor monitor;
    ASSERT_TRUE(monitor.ok());
    const LogSetting setting('1');
    LogPrint("TX:(%03d)[%s]\n", 8, "#CMDOK\r\n");
    EXPECT_EQ(monitor.Take(), "09:05:07.042 TX:(008)[#CMDOK^^]\n");
    LogPrint("ThreadComRecv Finished.\n");
    EXPECT_EQ(monitor.Take(), "09:05:07.042 ThreadComRecv Finished.\n");
}

TEST(LogPrintOnWindows, TheLogFileIsAWindowsTextFile) {
    const test::ScopedCurrentDir dir;
    {
        const LogSetting setting('2');
        LogPrint("Model:%s\n", "TRB-42K");
        LogPrint("RX:(%03d)[%s]\n", 8, "#CMDOK\r\n");
    }
    std::ifstream in(dir.path() / "Pellion0905.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "09:05:07.042 Model:TRB-42K\r\n09:05:07.042 RX:(008)[#CMDOK^^]\r\n");
}

}  // namespace
}  // namespace pellion
