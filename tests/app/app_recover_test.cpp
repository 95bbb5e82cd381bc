// An update killed half-way leaves the radio erased and half-written; the
// simulated radio keeps that state across its runs, and answers its version
// request as such a radio may. The next run must not call it up to date nor
// touch it unasked, and must name the way; a run with --recover writes it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <thread>

#include "app_process.h"
#include "support/sim_process.h"
#include "update_files.h"

namespace pellion::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 60s;
constexpr int kChunkKilledAt = 20;  // of 64: the radio holds its answer for a while

// The frames a run of the radio received, by tag ("#CFLMC" with its field).
std::vector<std::string> ReceivedTags(const std::string& logPath) {
    std::ifstream in(logPath);
    std::vector<std::string> tags;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("RX #", 0) != 0) continue;
        tags.push_back(line.rfind("RX #CFLMC", 0) == 0 ? line.substr(3, 9) : line.substr(3, 6));
    }
    return tags;
}

class KilledUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        ::mkdir(ports.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        image = WriteImage(imagePath, 64 * 128);
    }
    // One run of the radio; its state file outlives it.
    void StartRadio(const std::string& log, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {
            "--port-dir", ports,   "--state", statePath,       "--flash-out",
            flashPath,    "--log", log,       "--flash-range", "--half-written-version",
            "dashes"};
        args.insert(args.end(), extra.begin(), extra.end());
        radio = std::make_unique<SimProcess>(PELLION_RADIO_SIM, args, ports,
                                             work.path() + "/radio.stderr");
        ASSERT_TRUE(radio->WaitForLine("ready", 10s));
    }
    void StopRadio() {
        radio->Signal(SIGTERM);
        ASSERT_TRUE(radio->WaitExit(10s));
        radio.reset();
    }
    std::unique_ptr<AppProcess> Update(const std::vector<std::string>& extra,
                                       const std::string& output) {
        std::vector<std::string> args = {"--console", "--firmware", imagePath};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<AppProcess>(
            PELLION_APP, args,
            std::map<std::string, std::string>{{"PELLION_PORT_DIR", ports},
                                               {"XDG_RUNTIME_DIR", runtime}},
            work.path(), work.path() + "/" + output);
    }

    TempDir work;
    const std::string ports = work.path() + "/ports";
    const std::string runtime = work.path() + "/run";
    const std::string imagePath = work.path() + "/firmware.s3";
    const std::string statePath = work.path() + "/radio.state";
    const std::string flashPath = work.path() + "/flash.bin";
    std::vector<std::uint8_t> image;
    std::unique_ptr<SimProcess> radio;
};

TEST_F(KilledUpdate, IsRefusedWithTheWayThenWrittenWithRecover) {
    // 1. Killed half-way: no finish reaches the radio.
    const std::string firstLog = work.path() + "/radio1.log";
    ASSERT_NO_FATAL_FAILURE(
        StartRadio(firstLog, {"--delay-on", "CFLWR:" + std::to_string(kChunkKilledAt) + "=10000"}));
    {
        const auto update = Update({}, "killed.txt");
        const auto chunks = [&] {
            const auto tags = ReceivedTags(firstLog);
            return std::count(tags.begin(), tags.end(), "#CFLWR");
        };
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        while (chunks() < kChunkKilledAt && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(chunks(), kChunkKilledAt) << update->Output();
        update->Signal(SIGKILL);
        ASSERT_EQ(update->WaitExit(10s), 128 + SIGKILL);
    }
    ASSERT_NO_FATAL_FAILURE(StopRadio());
    const auto killed = ReceivedTags(firstLog);
    EXPECT_EQ(std::count(killed.begin(), killed.end(), "#CFLMC\t03"), 0);

    // 2. The radio, half-written, answers "------": refused, nothing erased,
    // the way named.
    const std::string secondLog = work.path() + "/radio2.log";
    ASSERT_NO_FATAL_FAILURE(StartRadio(secondLog, {}));
    {
        const auto update = Update({}, "refused.txt");
        const auto code = update->WaitExit(kRunLimit);
        const std::string output = update->Output();
        ASSERT_TRUE(code) << output;
        EXPECT_EQ(*code, 1) << output;
        EXPECT_NE(output.find("[error] The radio's version could not be read: it answered "
                              "\"------\"."),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("run the update again with --recover"), std::string::npos) << output;
    }
    EXPECT_EQ(ReceivedTags(secondLog), std::vector<std::string>{"#CVRRQ"});

    // 3. With --recover: the ID confirm before the erase, then the whole image.
    {
        const auto update = Update({"--recover"}, "recovered.txt");
        const auto code = update->WaitExit(kRunLimit);
        const std::string output = update->Output();
        ASSERT_TRUE(code) << output;
        EXPECT_EQ(*code, 0) << output;
        EXPECT_NE(output.find("[info] Complete!!"), std::string::npos) << output;
    }
    ASSERT_NO_FATAL_FAILURE(StopRadio());
    const auto recovered = ReceivedTags(secondLog);
    const auto id = std::find(recovered.begin(), recovered.end(), "#CFLID");
    const auto erase = std::find(recovered.begin(), recovered.end(), "#CFLER");
    ASSERT_NE(id, recovered.end());
    EXPECT_LT(id, erase);
    EXPECT_TRUE(FlashHoldsImage(flashPath, image));
    std::ifstream state(statePath);
    std::string header, halfWritten;
    std::getline(state, header);
    std::getline(state, halfWritten);
    EXPECT_EQ(halfWritten, "half-written 0") << "the finish made it whole";
}

}  // namespace
}  // namespace pellion::test
