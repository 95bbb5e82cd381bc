// Whole updates over a slow line: the simulated radio takes the program's
// bytes off the line no faster than the rate and answers no faster, and the
// program runs at the same rate. At 300 baud a chunk command needs 9.3 s on
// the wire, longer than its 8 s answer time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "support/dialog_harness.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::DialogFixture;

class SlowLine : public DialogFixture, public testing::WithParamInterface<unsigned> {};

TEST_P(SlowLine, EndsCompleteWithTheWholeImageOrNotAtAll) {
    const unsigned rate = GetParam();
    const std::size_t chunks = rate < 1200 ? 2 : 3;
    std::vector<std::uint8_t> image(chunks * 128);
    std::mt19937 random(rate);
    for (auto& b : image) b = static_cast<std::uint8_t>(random());
    LoadImage({{0x000000, image}});
    CopyToSlot(ConfigBlock.LineSettingsText, (std::to_string(rate) + ":8:N:1:D").c_str());
    StartSim({"--baud", std::to_string(rate)});
    ConnectToReady();  // the program's own time-outs: only the pauses are cut
    RunUpdate(600s);

    const auto received = ReceivedCommands();
    std::vector<std::string> chunkFrames;
    for (const auto& frame : sim->Received()) {
        if (frame.rfind("#CFLWR", 0) == 0) chunkFrames.push_back(frame);
    }
    const auto flash = sim->Flash();
    const bool whole = std::equal(image.begin(), image.end(), flash.begin());
    const bool finished = std::count(received.begin(), received.end(), "#CFLMC\t03") > 0;
    // Never success with a short flash or without the finish.
    if (dlg->UpdateCompleted()) {
        EXPECT_TRUE(whole && finished);
    }
    // Here the line is slow but sound, so every rate completes, and every
    // chunk crossed once: a resend would have meant an answer time-out that
    // started before its command had crossed the line.
    EXPECT_TRUE(dlg->UpdateCompleted()) << view.text(ControlId::IDC_STATUS);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(finished);
    std::sort(chunkFrames.begin(), chunkFrames.end());
    EXPECT_GE(chunkFrames.size(), chunks);
    EXPECT_EQ(std::adjacent_find(chunkFrames.begin(), chunkFrames.end()), chunkFrames.end())
        << "a chunk was sent twice";
}

INSTANTIATE_TEST_SUITE_P(Rates, SlowLine, testing::Values(300u, 1200u, 9600u, 115200u),
                         [](const auto& info) { return std::to_string(info.param) + "Baud"; });

}  // namespace
}  // namespace pellion
