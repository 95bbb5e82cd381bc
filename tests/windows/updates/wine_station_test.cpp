// The station of the Windows program: pellion.com --station under Wine (the console build, as a
// prompt runs it), three simulated radios of the Linux build on pseudo-terminals that the test
// prefix maps onto COM ports, one of them refusing a chunk. What Linux shows for such a run
// (tests/station) must come out here too: the summary, the report's results and the exit code.
// Built for the build machine, like the whole-update test beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_process.h"
#include "app/update_files.h"
#include "support/sim_process.h"
#include "windows/wine_radio.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kRunLimit = 240s;
constexpr auto kRadioLimit = 10s;
constexpr std::size_t kImageBytes = 8 * 1024;
// Long enough, with each chunk's answer held back, for a second station to
// start under Wine while the first still writes.
constexpr std::size_t kLongImageBytes = 16 * 1024;
constexpr int kFirstPort = PELLION_WINE_STATION_FIRST_PORT;
constexpr int kRadios = 3;

// One radio on a pseudo-terminal of its own, mapped onto COM<port> of the prefix.
std::unique_ptr<SimProcess> StartRadio(const std::string& work, int port,
                                       std::vector<std::string> args) {
    return StartRadioOnComPort(PELLION_WINE_HARNESS_DIR, work, port, std::move(args));
}

// The Unix process Wine runs the station in: the one whose command line
// names the program, --station and this test's report. Wine turns a SIGINT to
// it into the console's CTRL_C_EVENT for the process, as it does for Ctrl-C
// in the terminal Wine runs in; its children, without a console, are
// processes of their own and hear nothing.
std::optional<pid_t> StationProcess(const std::string& reportArgument) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string commandLine = TextOf(entry.path() / "cmdline");
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        if (commandLine.find(fs::path(PELLION_WINDOWS_APP).filename().string()) !=
                std::string::npos &&
            commandLine.find("--station") != std::string::npos &&
            commandLine.find(reportArgument) != std::string::npos &&
            commandLine.find("run_in_wine") == std::string::npos &&
            commandLine.find("wineconsole") == std::string::npos)
            return static_cast<pid_t>(std::stoi(name));
    }
    return std::nullopt;
}

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
bool ProcessGone(pid_t pid) {
    const std::string stat = TextOf("/proc/" + std::to_string(pid) + "/stat");
    const auto state = stat.rfind(") ");
    return stat.empty() || (state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0);
}

// Until the radio's log shows a chunk received: the write has begun.
bool WaitForWrite(const std::string& radioLog, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (TextOf(radioLog).find("RX #CFLWR") != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Each chunk's answer held back, so that a write is still under way when
// the test acts.
const std::vector<std::string> kSlowChunks = {"--delay-on", "CFLWR=150"};

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The report's entry of one port: the text from its "port" to the end of its object.
std::string ReportEntry(const std::string& report, const std::string& com) {
    const auto start = report.find("\"port\": \"" + com + "\"");
    if (start == std::string::npos) return {};
    return report.substr(start, report.find('}', start) - start);
}

// Simulated radios on COM ports from kFirstPort on, each keeping its flash
// and its log in the test's folder.
class StationRadios {
  public:
    explicit StationRadios(std::string work) : work_(std::move(work)) {}

    // One more radio with these options besides its flash and log; false when
    // it did not start.
    bool Add(const std::vector<std::string>& options = {}) {
        const int port = kFirstPort + static_cast<int>(radios_.size());
        std::vector<std::string> args = {"--flash-out", flash(radios_.size()), "--flash-range",
                                         "--log", log(radios_.size())};
        args.insert(args.end(), options.begin(), options.end());
        radios_.push_back(StartRadio(work_, port, args));
        if (!radios_.back()) return false;
        ports_ += (radios_.size() == 1 ? "" : ",") + std::to_string(port);
        return true;
    }

    std::string com(std::size_t i) const {
        return "COM" + std::to_string(kFirstPort + static_cast<int>(i));
    }
    std::string flash(std::size_t i) const {
        return work_ + "/flash-" + std::to_string(kFirstPort + static_cast<int>(i));
    }
    std::string log(std::size_t i) const {
        return work_ + "/radio-" + std::to_string(kFirstPort + static_cast<int>(i)) + ".log";
    }
    std::string ports() const { return ports_; }  // for --ports
    std::size_t size() const { return radios_.size(); }

    // Ends every radio, which writes out its flash and log.
    void Stop() {
        for (auto& radio : radios_) {
            radio->Signal(SIGTERM);
            radio->WaitExit(kRadioLimit);
        }
    }

  private:
    std::string work_;
    std::vector<std::unique_ptr<SimProcess>> radios_;
    std::string ports_;
};

TEST(WineStation, ThreeRadiosOneRefusingAChunkEndAsOnLinux) {
    TempDir work;
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path());
    for (int i = 0; i < kRadios; ++i) {
        // The last refuses its third chunk, after the erase.
        const std::vector<std::string> options =
            i == kRadios - 1 ? std::vector<std::string>{"--cmder", "CFLWR:3"}
                             : std::vector<std::string>{};
        ASSERT_TRUE(radios.Add(options))
            << "the simulated radio of " << radios.com(i) << " did not start";
    }

    const std::string reportPath = work.path() + "/report.json";
    const std::vector<std::string> args = {PELLION_WINE_HARNESS_DIR,
                                           PELLION_WINDOWS_APP,
                                           "--station",
                                           "/s0",
                                           "--ports=" + radios.ports(),
                                           "--report=" + WinePath(reportPath),
                                           "--firmware=" + WinePath(imagePath)};
    AppProcess station(PELLION_RUN_IN_WINE, args, {}, work.path(), work.path() + "/output.txt");
    const auto exitCode = station.WaitExit(kRunLimit);
    const std::string output = station.Output();
    ASSERT_TRUE(exitCode) << "still running after " << kRunLimit.count() << " s:\n" << output;
    EXPECT_EQ(*exitCode, 1) << output;
    const std::string failing = "COM" + std::to_string(kFirstPort + kRadios - 1);
    for (const std::string& line :
         std::vector<std::string>{"station: 3 radios:", "2 of 3 radios updated.",
                                  std::string("Must be written again before use: ") + failing + ".",
                                  failing + " result Command Canceled. (#CFLWR"})
        EXPECT_NE(output.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                        << output;

    radios.Stop();
    const std::string report = TextOf(reportPath);
    EXPECT_NE(report.find("\"exit_code\": 1"), std::string::npos) << report;
    for (int i = 0; i < kRadios; ++i) {
        const std::string com = radios.com(i);
        const std::string entry = ReportEntry(report, com);
        ASSERT_FALSE(entry.empty()) << com << " missing from:\n" << report;
        EXPECT_NE(entry.find("\"version_before\": \"3.00.03\""), std::string::npos) << entry;
        EXPECT_NE(entry.find("\"tries\": 1"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\"image_crc32\": \""), std::string::npos) << entry;
        if (com == failing) {
            EXPECT_NE(entry.find("\"outcome\": \"failed\""), std::string::npos) << entry;
            EXPECT_NE(entry.find("\"result\": \"Command Canceled. (#CFLWR"), std::string::npos)
                << entry;
            EXPECT_NE(entry.find("\"must_rewrite\": true"), std::string::npos) << entry;
        } else {
            EXPECT_NE(entry.find("\"outcome\": \"completed\""), std::string::npos) << entry;
            EXPECT_NE(entry.find("\"result\": \"Complete!!\""), std::string::npos) << entry;
            EXPECT_NE(entry.find("\"must_rewrite\": false"), std::string::npos) << entry;
            EXPECT_TRUE(FlashHoldsImage(radios.flash(i), image)) << com;
        }
        // Each radio's log, beside the report, tells its try.
        const auto logAt = entry.find("\"log_file\": \"");
        ASSERT_NE(logAt, std::string::npos) << entry;
        const std::string logName =
            entry.substr(logAt + 13, entry.find('"', logAt + 13) - logAt - 13);
        const std::string log = TextOf(work.path() + "/" + logName);
        EXPECT_NE(log.find("-- Station: " + com + ", try 1 --"), std::string::npos) << logName;
        EXPECT_NE(log.find("ThreadVersionReq Start"), std::string::npos) << logName;
    }
}

// Two stations given one port, as on Linux: while the first writes the
// radio, the second's update cannot take the port's named mutex
// "CPellionApp-COM<n>" (the prefix's one server holds the names of both) and
// ends without opening the port; the radio hears one writer.
TEST(WineStation, TwoStationsNeverDriveOneRadio) {
    TempDir work;
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, kLongImageBytes);
    const std::string port = std::to_string(kFirstPort);
    const std::string com = "COM" + port;
    const std::string flash = work.path() + "/flash.bin";
    const std::string radioLog = work.path() + "/radio.log";
    std::vector<std::string> radioArgs = {"--flash-out", flash, "--flash-range", "--log", radioLog};
    radioArgs.insert(radioArgs.end(), kSlowChunks.begin(), kSlowChunks.end());
    const auto radio = StartRadio(work.path(), kFirstPort, radioArgs);
    ASSERT_TRUE(radio) << "the simulated radio of " << com << " did not start";
    const auto stationArgs = [&](const std::string& report) {
        return std::vector<std::string>{PELLION_WINE_HARNESS_DIR,
                                        PELLION_WINDOWS_APP,
                                        "--station",
                                        "/s0",
                                        "--ports=" + port,
                                        "--report=" + WinePath(work.path() + "/" + report),
                                        "--firmware=" + WinePath(imagePath)};
    };

    AppProcess first(PELLION_RUN_IN_WINE, stationArgs("first.json"), {}, work.path(),
                     work.path() + "/first.txt");
    ASSERT_TRUE(WaitForWrite(radioLog, 60s)) << TextOf(radioLog);
    AppProcess second(PELLION_RUN_IN_WINE, stationArgs("second.json"), {}, work.path(),
                      work.path() + "/second.txt");
    const auto secondExit = second.WaitExit(kRunLimit);
    const std::string secondOutput = second.Output();
    ASSERT_TRUE(secondExit) << secondOutput;
    EXPECT_EQ(*secondExit, 1) << secondOutput;
    const std::string refusal = com + " is being updated by another copy of Pellion.";
    for (const std::string& line :
         {com + " result " + refusal, std::string("0 of 1 radio updated.")})
        EXPECT_NE(secondOutput.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                              << secondOutput;
    const std::string secondEntry = ReportEntry(TextOf(work.path() + "/second.json"), com);
    for (const std::string& field :
         std::vector<std::string>{"\"outcome\": \"failed\"", "\"result\": \"" + refusal + "\"",
                                  std::string("\"must_rewrite\": false")})
        EXPECT_NE(secondEntry.find(field), std::string::npos) << secondEntry;

    const auto firstExit = first.WaitExit(kRunLimit);
    ASSERT_TRUE(firstExit) << first.Output();
    EXPECT_EQ(*firstExit, 0) << first.Output();
    EXPECT_NE(
        ReportEntry(TextOf(work.path() + "/first.json"), com).find("\"outcome\": \"completed\""),
        std::string::npos);
    radio->Signal(SIGTERM);
    radio->WaitExit(kRadioLimit);
    EXPECT_TRUE(FlashHoldsImage(flash, image));
    // One writer: one version request, one erase.
    const std::string heard = TextOf(radioLog);
    for (const std::string& command : std::vector<std::string>{"RX #CVRRQ", "RX #CFLER"})
        EXPECT_EQ(Occurrences(heard, command), 1u) << command << " in:\n" << heard;
}

// The station in a console window of Wine's own, its output not redirected:
// the console a technician starts it in. Wine's console takes the mode for
// the cursor escapes and still prints them as text, so the station must find
// that out and write its lines instead of a table that would leave a trail
// of copies and stray brackets. What the console shows at the end is read
// back from its screen buffer.
TEST(WineStationInAConsole, WritesLinesWhereTheConsolePrintsTheEscapes) {
    TempDir work;
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(radios.Add()) << "the simulated radio of " << radios.com(i) << " did not start";
    const std::string screenPath = work.path() + "/screen.txt";
    AppProcess console(PELLION_RUN_IN_WINE,
                       {PELLION_WINE_HARNESS_DIR, "wineconsole", WinePath(PELLION_CONSOLE_SCREEN),
                        WinePath(screenPath), WinePath(PELLION_WINDOWS_APP), "--station", "/s0",
                        "--ports=" + radios.ports(), "--firmware=" + WinePath(imagePath)},
                       {{"PELLION_WINE_DISPLAY", "1"}}, work.path(), work.path() + "/output.txt");
    const auto exitCode = console.WaitExit(kRunLimit);
    const std::string screen = TextOf(screenPath);
    ASSERT_TRUE(exitCode) << console.Output();
    EXPECT_EQ(*exitCode, 0) << console.Output() << screen;
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
    EXPECT_EQ(screen.find("[K"), std::string::npos) << screen;
    // The lines once each: the start, then each result (the radios end in
    // whichever order their writes take), then the summary.
    const std::string start = "station: 2 radios: " + radios.com(0) + " " + radios.com(1);
    const std::string summary = "2 of 2 radios updated.";
    std::vector<std::string> results;
    for (std::size_t i = 0; i < radios.size(); ++i)
        results.push_back(radios.com(i) + " result Complete!!");
    for (const std::string& line : {start, results[0], results[1], summary})
        EXPECT_EQ(Occurrences(screen, line), 1u) << "\"" << line << "\" in:\n" << screen;
    for (const std::string& result : results) {
        const auto at = screen.find(result);
        EXPECT_TRUE(at != std::string::npos && at > screen.find(start) && at < screen.find(summary))
            << "\"" << result << "\" between the start and the summary in:\n"
            << screen;
    }
    radios.Stop();
    for (std::size_t i = 0; i < radios.size(); ++i)
        EXPECT_TRUE(FlashHoldsImage(radios.flash(i), image)) << radios.com(i);
}

// xdotool on the harness's display; what it printed, or nothing when it failed.
std::optional<std::string> XdoTool(const std::string& work, const std::vector<std::string>& args) {
    const std::string display = TextOf(std::string(PELLION_WINE_HARNESS_DIR) + "/display");
    AppProcess tool(PELLION_XDOTOOL, args, {{"DISPLAY", display.substr(0, display.find('\n'))}},
                    work, work + "/xdotool.txt");
    const auto exitCode = tool.WaitExit(10s);
    if (!exitCode || *exitCode != 0) return std::nullopt;
    return tool.Output();
}

// Closes the station's console window as a user does: Alt+F4 to it, which
// the window manager turns into the same close request as the title bar's
// close button (xdotool's windowclose would only destroy the X window, and
// Wine would go on). Wine's console window has the class "conhost.exe" and
// the program's path as its title. The keys go again until the station has
// gone or the time is up: under load a window can take a while to appear or
// to take the focus.
bool CloseConsoleWindow(const std::string& work, pid_t station, std::chrono::seconds limit) {
    const std::string program = fs::path(PELLION_WINDOWS_APP).filename().string();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const auto windows = XdoTool(work, {"search", "--onlyvisible", "--class", "conhost.exe"});
        std::istringstream ids(windows.value_or(""));
        for (std::string id; std::getline(ids, id);) {
            if (XdoTool(work, {"getwindowname", id}).value_or("").find(program) ==
                std::string::npos)
                continue;
            XdoTool(work, {"windowactivate", "--sync", id, "key", "--clearmodifiers", "alt+F4"});
        }
        for (int i = 0; i < 20 && !ProcessGone(station); ++i) std::this_thread::sleep_for(100ms);
        if (ProcessGone(station)) return true;
    }
    return false;
}

// The paths of the station's logs of one radio, in the working directory.
std::vector<std::string> RadioLogs(const std::string& work, const std::string& com) {
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(work))
        if (entry.path().filename().string().starts_with("Pellion-" + com + "-"))
            logs.push_back(entry.path().string());
    return logs;
}

// The console window closed as a user closes it, while both radios are
// written. Wine ends the station at once and never sends it the console's
// close event (docs/station.md), so the station records nothing more; but
// the updates have no console and a process group of their own: each write
// goes on to its end and neither radio is left half-written.
TEST(WineStationInAConsole, ClosingItLeavesTheWritesToFinish) {
    TempDir work;
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(radios.Add(kSlowChunks))
            << "the simulated radio of " << radios.com(i) << " did not start";
    // The report's argument names the station's process; the report itself
    // is not looked at, Wine giving the station no time to write it.
    const std::string reportArgument = "--report=" + WinePath(work.path() + "/report.json");
    AppProcess console(
        PELLION_RUN_IN_WINE,
        {PELLION_WINE_HARNESS_DIR, "wineconsole", WinePath(PELLION_WINDOWS_APP), "--station", "/s0",
         "--ports=" + radios.ports(), reportArgument, "--firmware=" + WinePath(imagePath)},
        {{"PELLION_WINE_DISPLAY", "1"}}, work.path(), work.path() + "/output.txt");
    for (std::size_t i = 0; i < radios.size(); ++i)
        ASSERT_TRUE(WaitForWrite(radios.log(i), 60s)) << radios.com(i);
    const auto station = StationProcess(reportArgument);
    ASSERT_TRUE(station) << "no station process";
    ASSERT_TRUE(CloseConsoleWindow(work.path(), *station, 60s))
        << "the station still runs after Alt+F4 to its console window (xdotool: " << PELLION_XDOTOOL
        << ")";
    // What each radio had heard when the station had gone: the write's chunks, counted
    // again at its end to show that the close landed mid-write.
    std::vector<std::size_t> chunksAtClose;
    for (std::size_t i = 0; i < radios.size(); ++i)
        chunksAtClose.push_back(Occurrences(TextOf(radios.log(i)), "RX #CFLWR"));
    // Wine's console goes with the program it ran, leaving no window behind.
    EXPECT_TRUE(console.WaitExit(kRadioLimit)) << console.Output();

    for (std::size_t i = 0; i < radios.size(); ++i) {
        const auto logs = RadioLogs(work.path(), radios.com(i));
        ASSERT_EQ(logs.size(), 1u) << radios.com(i);
        const auto end = std::chrono::steady_clock::now() + kRunLimit;
        while (TextOf(logs[0]).find("ThreadWriteReq Finished.") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
        const std::string log = TextOf(logs[0]);
        // The write's last step, the finish, was reached; the flash below shows it right.
        for (const char* line :
             {"ThreadWriteReq Step Last:Flash ROM Write finish.", "ThreadWriteReq Finished."})
            EXPECT_NE(log.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                         << log;
    }
    radios.Stop();
    for (std::size_t i = 0; i < radios.size(); ++i) {
        EXPECT_TRUE(FlashHoldsImage(radios.flash(i), image)) << radios.com(i);
        EXPECT_LT(chunksAtClose[i], Occurrences(TextOf(radios.log(i)), "RX #CFLWR"))
            << radios.com(i) << ": its write had ended before the close";
    }
}

// Ctrl-C as on Linux: the first lets the writes under way finish and ends
// the update that has not begun (it hears "begin no write" on its stop
// pipe); the second ends every update at once.
struct CtrlCCase {
    const char* name;
    std::vector<std::vector<std::string>> radios;  // each radio's own options
    int presses;
    std::vector<std::string> outcomes;  // per radio, in the report
    std::vector<std::string> lines;
};

void PrintTo(const CtrlCCase& c, std::ostream* os) {
    *os << c.name;
}

class WineStationCtrlC : public ::testing::TestWithParam<CtrlCCase> {};

TEST_P(WineStationCtrlC, StopsInTwoSteps) {
    const CtrlCCase& c = GetParam();
    TempDir work;
    const std::string imagePath = work.path() + "/firmware.s3";
    WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path());
    for (std::size_t i = 0; i < c.radios.size(); ++i)
        ASSERT_TRUE(radios.Add(c.radios[i]))
            << "the simulated radio of " << radios.com(i) << " did not start";
    const std::string reportArgument = "--report=" + WinePath(work.path() + "/report.json");
    AppProcess station(
        PELLION_RUN_IN_WINE,
        {PELLION_WINE_HARNESS_DIR, PELLION_WINDOWS_APP, "--station", "/s0",
         "--ports=" + radios.ports(), reportArgument, "--firmware=" + WinePath(imagePath)},
        {}, work.path(), work.path() + "/output.txt");
    // The first radio's write has begun (the others', where they write, with it).
    ASSERT_TRUE(WaitForWrite(radios.log(0), 60s));
    const auto pid = StationProcess(reportArgument);
    ASSERT_TRUE(pid) << "no station process";
    for (int press = 0; press < c.presses; ++press) {
        ::kill(*pid, SIGINT);
        std::this_thread::sleep_for(1s);
    }
    const auto exitCode = station.WaitExit(kRunLimit);
    const std::string output = station.Output();
    ASSERT_TRUE(exitCode) << "still running after " << kRunLimit.count() << " s:\n" << output;
    EXPECT_EQ(*exitCode, 1) << output;
    for (const std::string& line : c.lines)
        EXPECT_NE(output.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                        << output;
    const std::string report = TextOf(work.path() + "/report.json");
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
        const std::string com = radios.com(i);
        EXPECT_NE(ReportEntry(report, com).find("\"outcome\": \"" + c.outcomes[i] + "\""),
                  std::string::npos)
            << com << " in:\n"
            << report;
    }
    radios.Stop();
}

const std::vector<CtrlCCase> kCtrlCCases = {
    // The third radio never answers its version request: it has not begun
    // when Ctrl-C comes, and must not begin.
    {"FirstLetsTheWritesFinish",
     {kSlowChunks, kSlowChunks, {"--drop", "CVRRQ"}},
     1,
     {"completed", "completed", "interrupted"},
     {"station: stopping", "2 of 3 radios updated."}},
    {"SecondEndsEveryUpdate",
     {kSlowChunks, kSlowChunks},
     2,
     {"interrupted", "interrupted"},
     {"station: ending every update now.", "0 of 2 radios updated."}},
};

INSTANTIATE_TEST_SUITE_P(UnderWine, WineStationCtrlC, ::testing::ValuesIn(kCtrlCCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellion::test
