// The station as users run it: the built program updating several simulated
// radios at once, each on its own link, with the report it writes, the flash
// each radio ends with, Ctrl-C pressed in the middle and the terminal closed.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app/app_process.h"
#include "app/update_files.h"
#include "station_radios.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "support/unprivileged.h"
#include "terminal_shell.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 120s;  // generous: a case takes a few seconds
constexpr std::size_t kImageBytes = 8 * 1024;
// Slow enough that a write of the image is still running when Ctrl-C comes.
const std::vector<std::string> kSlowChunks = {"--delay-on", "CFLWR=30"};

enum class Press { None, CtrlCOnce, CtrlCTwice };

struct RadioExpect {
    std::string outcome;  // as the report says it
    std::string result;   // the result's beginning
    int tries;
    bool holdsImage;  // its flash equals the image
    bool untouched;   // nothing was written to it, and its version was never read
};

struct StationCase {
    const char* name;
    std::vector<std::vector<std::string>> radios;  // each simulated radio's own options
    std::vector<std::string> args;                 // after --station; "{image}": the image file
    Press press;  // Ctrl-C, once the first `writing` radios are writing
    int writing;
    int exitCode;
    std::vector<RadioExpect> expect;  // by port; empty: the station starts no radio
    std::vector<std::string> lines;   // each must appear in the output
};

void PrintTo(const StationCase& c, std::ostream* os) {
    *os << c.name;
}

std::string ComOf(std::size_t i) {
    return "COM" + std::to_string(kFirstRadioPort + static_cast<int>(i));
}

std::string TextOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

QJsonObject ReadReport(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Waits until the output holds every text, or the station has ended.
bool WaitForOutput(AppProcess& station, const std::vector<std::string>& texts) {
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < deadline && station.Running()) {
        const std::string output = station.Output();
        if (std::all_of(texts.begin(), texts.end(), [&output](const std::string& text) {
                return output.find(text) != std::string::npos;
            }))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class StationRun : public ::testing::TestWithParam<StationCase> {};

TEST_P(StationRun, EveryRadioEndsAsItShould) {
    const StationCase& c = GetParam();
    TempDir work;
    const std::string runtime = work.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path(), c.radios);
    ASSERT_TRUE(radios.ready());

    const std::string reportPath = work.path() + "/report.json";
    std::vector<std::string> args = {"--station", "--report=" + reportPath};
    for (std::string arg : c.args) {
        if (const auto at = arg.find("{image}"); at != std::string::npos)
            arg.replace(at, 7, imagePath);
        args.push_back(arg);
    }
    AppProcess station(PELLION_APP, args,
                       {{"PELLION_PORT_DIR", radios.portDirectory()}, {"XDG_RUNTIME_DIR", runtime}},
                       work.path(), work.path() + "/output.txt");
    if (c.press != Press::None) {
        std::vector<std::string> writing;
        for (int i = 0; i < c.writing; ++i) writing.push_back(ComOf(i) + " phase writing");
        ASSERT_TRUE(WaitForOutput(station, writing)) << station.Output();
        station.Signal(SIGINT);
        if (c.press == Press::CtrlCTwice) {
            ASSERT_TRUE(WaitForOutput(station, {"station: stopping"})) << station.Output();
            station.Signal(SIGINT);
        }
    }
    const auto exitCode = station.WaitExit(kRunLimit);
    const std::string output = station.Output();
    ASSERT_TRUE(exitCode) << "still running after " << kRunLimit.count() << " s:\n" << output;
    EXPECT_EQ(*exitCode, c.exitCode) << output;
    for (const std::string& line : c.lines)
        EXPECT_NE(output.find(line), std::string::npos) << "missing \"" << line << "\" in:\n"
                                                        << output;
    radios.Stop();

    if (c.expect.empty()) {
        EXPECT_FALSE(QFile::exists(QString::fromStdString(reportPath)));
        for (std::size_t i = 0; i < radios.size(); ++i)
            EXPECT_TRUE(ReadFile(radios.flashPath(i)).empty()) << ComOf(i);
        return;
    }
    const QJsonObject report = ReadReport(reportPath);
    EXPECT_EQ(report["exit_code"].toInt(-1), c.exitCode);
    const QJsonArray rows = report["radios"].toArray();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(c.expect.size())) << output;
    for (std::size_t i = 0; i < c.expect.size(); ++i) {
        const RadioExpect& want = c.expect[i];
        const QJsonObject row = rows[static_cast<qsizetype>(i)].toObject();
        const std::string com = ComOf(i);
        EXPECT_EQ(row["port"].toString().toStdString(), com);
        EXPECT_EQ(row["outcome"].toString().toStdString(), want.outcome) << com;
        EXPECT_TRUE(row["result"].toString().startsWith(QString::fromStdString(want.result)))
            << com << ": " << row["result"].toString().toStdString();
        EXPECT_EQ(row["tries"].toInt(), want.tries) << com;
        if (!want.untouched) {
            EXPECT_EQ(row["version_before"].toString(), "3.00.03") << com;
        }
        EXPECT_EQ(row["image_crc32"].toString().size(), 8) << com;
        EXPECT_EQ(row["must_rewrite"].toBool(), want.outcome != "completed" && !want.untouched)
            << com;
        // One log per radio, every try in it.
        const std::string log =
            TextOf(work.path() + "/" + row["log_file"].toString().toStdString());
        for (int t = 1; t <= want.tries; ++t)
            EXPECT_NE(log.find("-- Station: " + com + ", try " + std::to_string(t) + " --"),
                      std::string::npos)
                << com << " try " << t;
        EXPECT_NE(log.find("ThreadVersionReq Start"), std::string::npos) << com;
        // In USB mode each update says how its port was chosen: by the station.
        if (log.find("USB mode: ") != std::string::npos) {
            EXPECT_NE(log.find("USB mode: USB port " + com + " : TRB-42K Simulated Radio (" + com +
                               "), chosen by the station.\n"),
                      std::string::npos)
                << com;
        }
        if (want.holdsImage) {
            EXPECT_TRUE(FlashHoldsImage(radios.flashPath(i), image)) << com;
        }
        if (want.untouched) {
            EXPECT_TRUE(ReadFile(radios.flashPath(i)).empty()) << com;
        }
    }
}

const std::vector<StationCase> kStationCases = {
    {"ThreeGoodOneRefusingAChunk",
     {{}, {}, {}, {"--cmder", "CFLWR:3"}},
     {"--firmware={image}"},
     Press::None,
     0,
     1,
     {{"completed", "Complete!!", 1, true, false},
      {"completed", "Complete!!", 1, true, false},
      {"completed", "Complete!!", 1, true, false},
      {"failed", "Command Canceled. (#CFLWR", 1, false, false}},
     {"COM203 result Command Canceled. (#CFLWR", "3 of 4 radios updated.",
      "Must be written again before use: COM203."}},
    {"RetryWritesAgainARadioThatFailedOnce",
     {{"--cmder", "CFLWR:3"}},
     {"--firmware={image}", "--retry=1"},
     Press::None,
     0,
     0,
     {{"completed", "Complete!!", 2, true, false}},
     {"COM200 failed after the erase: Command Canceled.", "COM200 try 2 of 2",
      "1 of 1 radio updated."}},
    // Serial mode: the radios named; the third one never answers its version
    // request, so it is still asking when Ctrl-C comes and must not begin.
    {"FirstCtrlCLetsTheWritesFinish",
     {kSlowChunks, kSlowChunks, {"--drop", "CVRRQ"}},
     {"/s0", "--ports=200,201,202", "/f{image}"},
     Press::CtrlCOnce,
     2,
     1,
     {{"completed", "Complete!!", 1, true, false},
      {"completed", "Complete!!", 1, true, false},
      {"interrupted", "interrupted", 1, false, true}},
     {"station: stopping", "2 of 3 radios updated."}},
    {"SecondCtrlCEndsEveryUpdate",
     {kSlowChunks, kSlowChunks},
     {"/f{image}"},
     Press::CtrlCTwice,
     2,
     1,
     {{"interrupted", "interrupted", 1, false, false},
      {"interrupted", "interrupted", 1, false, false}},
     {"station: ending every update now.", "0 of 2 radios updated."}},
    {"NoPortMatches",
     {{}},
     {"--driver=NO-SUCH-RADIO", "/f{image}"},
     Press::None,
     0,
     2,
     {},
     {"no port's name holds \"NO-SUCH-RADIO\""}},
    {"NamedPortMissing",
     {{}},
     {"/s0", "--ports=200,201", "/f{image}"},
     Press::None,
     0,
     2,
     {},
     {"not in the port list: COM201"}},
    {"InvalidLineSettings",
     {{}},
     {"--line=115200:9:N:1:D", "/f{image}"},
     Press::None,
     0,
     2,
     {},
     {"Com Bit size Setting Error."}},
};

INSTANTIATE_TEST_SUITE_P(Station, StationRun, ::testing::ValuesIn(kStationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StationLocks, TwoStationsNeverDriveOneRadio) {
    TempDir work;
    const std::string runtime = work.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path(), {kSlowChunks});
    ASSERT_TRUE(radios.ready());
    const std::map<std::string, std::string> env = {{"PELLION_PORT_DIR", radios.portDirectory()},
                                                    {"XDG_RUNTIME_DIR", runtime}};

    AppProcess first(PELLION_APP, {"--station", "/f" + imagePath}, env, work.path(),
                     work.path() + "/first.txt");
    ASSERT_TRUE(WaitForOutput(first, {"COM200 phase version"})) << first.Output();
    AppProcess second(PELLION_APP, {"--station", "/f" + imagePath}, env, work.path(),
                      work.path() + "/second.txt");
    EXPECT_EQ(second.WaitExit(kRunLimit), 1) << second.Output();
    EXPECT_NE(
        second.Output().find("COM200 result COM200 is being updated by another copy of Pellion."),
        std::string::npos)
        << second.Output();
    EXPECT_EQ(first.WaitExit(kRunLimit), 0) << first.Output();
    radios.Stop();
    EXPECT_TRUE(FlashHoldsImage(radios.flashPath(0), image));
}

// A radio whose port another program holds fails with the reason: its
// result line and the report say who holds it, after the box's first words.
TEST(StationOpenFailure, SaysWhoHoldsThePort) {
    TempDir work;
    const std::string runtime = work.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    const std::string imagePath = work.path() + "/firmware.s3";
    WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path(), {{}});
    ASSERT_TRUE(radios.ready());
    const std::string link = radios.portDirectory() + "/TRB-42K Simulated Radio (COM200)";
    const int held = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0) << link;
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const std::string reportPath = work.path() + "/report.json";
    AppProcess station(PELLION_APP, {"--station", "--report=" + reportPath, "/f" + imagePath},
                       {{"PELLION_PORT_DIR", radios.portDirectory()}, {"XDG_RUNTIME_DIR", runtime}},
                       work.path(), work.path() + "/output.txt");
    const auto exitCode = station.WaitExit(kRunLimit);
    ::close(held);
    const std::string output = station.Output();
    ASSERT_TRUE(exitCode) << output;
    EXPECT_EQ(*exitCode, 1) << output;
    const std::string holder = "in use by another program (process " + std::to_string(::getpid());
    EXPECT_NE(output.find("COM200 box Com port open error. COM200 ("), std::string::npos) << output;
    EXPECT_NE(output.find(holder), std::string::npos) << output;
    const QJsonArray rows = ReadReport(reportPath)["radios"].toArray();
    ASSERT_EQ(rows.size(), 1);
    const std::string result = rows[0].toObject()["result"].toString().toStdString();
    EXPECT_TRUE(result.starts_with("Connection Error. COM200 (")) << result;
    EXPECT_NE(result.find(holder), std::string::npos) << result;
    radios.Stop();
}

TEST(StationOnATerminal, RedrawsOneTableInPlace) {
    TempDir work;
    const std::string runtime = work.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    const std::string imagePath = work.path() + "/firmware.s3";
    WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path(), {{}, {}});
    ASSERT_TRUE(radios.ready());
    PtyPair terminal;
    ASSERT_TRUE(terminal.ok());

    AppProcess station(PELLION_APP, {"--station", "/f" + imagePath},
                       {{"PELLION_PORT_DIR", radios.portDirectory()}, {"XDG_RUNTIME_DIR", runtime}},
                       work.path(), terminal.devicePath());
    std::string screen;
    while (station.Running()) screen += terminal.Drain(100ms);
    screen += terminal.Drain(100ms);
    ASSERT_EQ(station.WaitExit(kRunLimit), 0) << screen;
    // Header, two radios and the totals: each redraw goes back up four lines.
    EXPECT_NE(screen.find("\r\x1b[4APORT    NAME"), std::string::npos) << screen;
    EXPECT_NE(screen.find("2 radios: 0 running, 2 complete, 0 failed."), std::string::npos);
    EXPECT_NE(screen.find("2 of 2 radios updated."), std::string::npos);
    // The events are the table's, not lines of their own.
    EXPECT_EQ(screen.find("COM200 phase"), std::string::npos) << screen;
}

// The station runs in a folder others may write to, where another user has
// planted links under the names of its per-radio log and its report. It
// writes through none of them: the radio is updated all the same, without
// its log, and the report replaces the link under its name.
TEST(StationFiles, WhatAnotherUserPlantedIsNotWrittenThrough) {
    if (!CanDropPrivileges()) GTEST_SKIP() << kNeedsRoot;
    namespace fs = std::filesystem;
    TempDir work;
    fs::permissions(work.path(), fs::perms::all);  // shared: anyone may write, even plant
    const fs::path home = work.path() + "/home";
    fs::create_directory(home);
    const std::string runtime = work.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    for (const fs::path& own : {home, fs::path(runtime)})
        ASSERT_EQ(::chown(own.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0);
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, kImageBytes);
    StationRadios radios(work.path(), {{}}, true);
    ASSERT_TRUE(radios.ready());

    // The user's own files, and links to them where the station will write.
    const auto victim = [&home](const std::string& name) {
        const fs::path path = home / name;
        std::ofstream(path) << "keep me\n";
        EXPECT_EQ(::chown(path.c_str(), kUnprivilegedUid, kUnprivilegedGid), 0);
        return path;
    };
    std::vector<std::pair<fs::path, fs::path>> planted;  // link, its target
    const std::time_t now = std::time(nullptr);
    for (const std::time_t minute : {now, now + 60}) {  // the run may start in the next one
        std::tm local{};
        localtime_r(&minute, &local);
        char name[64];
        std::strftime(name, sizeof name, "Pellion-COM200-%H%M.txt", &local);
        planted.emplace_back(work.path() + "/" + name, victim(std::string("log-") + name));
    }
    const std::string reportPath = work.path() + "/report.json";
    planted.emplace_back(reportPath + ".partial", victim("partial.txt"));
    planted.emplace_back(reportPath, victim("report.txt"));
    for (const auto& [link, target] : planted) fs::create_symlink(target, link);

    AppProcess station(
        kSetpriv,
        SetprivArguments(PELLION_APP, {"--station", "--report=" + reportPath, "/f" + imagePath}),
        {{"PELLION_PORT_DIR", radios.portDirectory()}, {"XDG_RUNTIME_DIR", runtime}}, work.path(),
        work.path() + "/output.txt");
    const auto exitCode = station.WaitExit(kRunLimit);
    const std::string output = station.Output();
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("COM200 note cannot write its log Pellion-COM200-"), std::string::npos)
        << output;
    EXPECT_NE(output.find("(it is a symbolic link, which is not followed)"), std::string::npos)
        << output;
    for (const auto& [link, target] : planted)
        EXPECT_EQ(TextOf(target), "keep me\n") << link << " was written through";
    EXPECT_FALSE(fs::is_symlink(reportPath));
    EXPECT_EQ(ReadReport(reportPath)["radios"].toArray()[0].toObject()["outcome"].toString(),
              "completed");
    radios.Stop();
    EXPECT_TRUE(FlashHoldsImage(radios.flashPath(0), image));
}

// Closing the terminal the station runs in: the shell passes the hang-up on
// to the station, which takes it as the first Ctrl-C; the updates hear
// nothing from the terminal, so every write under way finishes, and the
// report is completed although the summary has nowhere to go.
TEST(StationOnATerminal, ClosingTheTerminalLetsEveryWriteFinish) {
    if (::access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no /bin/bash to play the terminal's shell";
    TempDir work;
    const std::string runtime = work.path() + "/run";
    ::mkdir(runtime.c_str(), 0700);
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::vector<std::uint8_t> image = WriteImage(imagePath, kImageBytes);
    // Slow enough that every write is still running when the terminal closes.
    const std::vector<std::string> slow = {"--delay-on", "CFLWR=60"};
    StationRadios radios(work.path(), {slow, slow, slow});
    ASSERT_TRUE(radios.ready());
    const std::string reportPath = work.path() + "/report.json";
    const std::string pidPath = work.path() + "/station.pid";

    OrphanReaper reaper;
    TerminalShell terminal(work.path(), {{"PELLION_PORT_DIR", radios.portDirectory()},
                                         {"XDG_RUNTIME_DIR", runtime},
                                         {"TERM", "xterm"}});
    ASSERT_TRUE(terminal.ok());
    // The station as a job of the shell, its process id kept for the wait.
    ASSERT_TRUE(terminal.Type("sh -c 'echo $$ > " + pidPath + "; exec \"$0\" \"$@\"' " +
                              PELLION_APP + " --station --report=" + reportPath + " /f" +
                              imagePath));
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    auto allWriting = [&terminal] {
        const std::string& screen = terminal.Screen();
        for (std::size_t i = 0; i < 3; ++i) {
            if (!std::regex_search(screen, std::regex(ComOf(i) + " [^\r\n]* writing ")))
                return false;
        }
        return true;
    };
    while (!allWriting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(allWriting()) << terminal.Screen();
    pid_t station = 0;
    std::ifstream(pidPath) >> station;
    ASSERT_GT(station, 0);

    terminal.Close();
    EXPECT_EQ(OrphanReaper::WaitExit(station, kRunLimit), 0);
    radios.Stop();

    const QJsonObject report = ReadReport(reportPath);
    EXPECT_EQ(report["exit_code"].toInt(-1), 0);
    EXPECT_FALSE(report["ended"].isNull());
    const QJsonArray rows = report["radios"].toArray();
    ASSERT_EQ(rows.size(), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const QJsonObject row = rows[static_cast<qsizetype>(i)].toObject();
        const std::string com = ComOf(i);
        EXPECT_EQ(row["outcome"].toString(), "completed") << com;
        EXPECT_EQ(row["tries"].toInt(), 1) << com;
        EXPECT_TRUE(FlashHoldsImage(radios.flashPath(i), image)) << com;
        // The station passed the stop on: the write went on by its decision.
        const std::string log =
            TextOf(work.path() + "/" + row["log_file"].toString().toStdString());
        EXPECT_NE(log.find("Station: stop asked; the write that has begun goes on to its end."),
                  std::string::npos)
            << com;
    }
}

}  // namespace
}  // namespace pellion::test
