// The radio's port goes away under the dialog (a cable pulled, an adapter
// knocked out, the radio switched off), and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/dialog_harness.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;
using test::DialogFixture;
using test::kSimEntry;
using test::Spin;
using test::SpinUntil;

using Clock = std::chrono::steady_clock;
// Far below what the time-outs and resends would take (a chunk alone waits
// 3 x 8 s), far above what telling the user at once takes.
constexpr auto kToldWithin = 10s;
constexpr const char* kLostText = "COM200 was lost: the device was removed or its cable pulled.";

std::vector<std::uint8_t> Image(std::size_t n) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

class LineLoss : public DialogFixture {
  protected:
    // Waits for the loss to be shown, then for the box that follows the
    // worker's end.
    Clock::duration WaitUntilTold() {
        const auto start = Clock::now();
        EXPECT_TRUE(SpinUntil(
            [&] { return view.text(ControlId::IDC_STATUS).rfind(kLostText, 0) == 0; }, 60s))
            << view.text(ControlId::IDC_STATUS);
        const auto told = Clock::now() - start;
        EXPECT_TRUE(SpinUntil([&] { return !dlg->WorkerRunning() && Boxed(LostText()); }, 60s));
        Spin(20ms);
        return told;
    }
    std::string LostText() const { return view.text(ControlId::IDC_STATUS); }

    // The user can choose a port and press Version again, and nothing else.
    void ExpectBackAtPortChoice() {
        EXPECT_FALSE(view.isEnabled(ControlId::IDC_START));
        EXPECT_TRUE(view.isEnabled(ControlId::IDC_VERSION));
        EXPECT_TRUE(view.isEnabled(ControlId::IDC_PORT));
        EXPECT_TRUE(view.isEnabled(ControlId::IDC_CANCEL));
        EXPECT_EQ(dlg->link().openFlag.load(), 0);
        EXPECT_FALSE(dlg->Ended());
    }
};

// The radio's side hangs up in the middle of the write and at the version
// request. The program's time-outs stay as they are, so any waiting out of
// them would show.
TEST_F(LineLoss, IsToldAtOnceAndEndsEveryWait) {
    struct Case {
        const char* what;
        std::vector<std::string> simArgs;
        bool write;
        const char* advice;
    };
    const std::vector<Case> cases = {
        {"at the third chunk",
         {"--hangup-at-chunk", "3"},
         true,
         " The radio must be written again once it is reconnected."},
        {"at the version request",
         {"--hangup", "CVRRQ:1"},
         false,
         " Reconnect it and press Version again."},
    };
    LoadImage({{0x000000, Image(5 * 128)}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view = test::RecordingView();
        StartSim(c.simArgs);
        CreateDialog();
        if (c.write) {
            ConnectToReady();
            dlg->OnStart();
        } else {
            ASSERT_TRUE(dlg->OnInitDialog());
            ASSERT_TRUE(view.selectEntry(kSimEntry));
            dlg->OnVersion();
        }
        EXPECT_LT(WaitUntilTold(), kToldWithin);
        EXPECT_EQ(LostText(), std::string(kLostText) + c.advice);
        EXPECT_EQ(view.boxes, (std::vector<test::ShownBox>{{LostText(), BoxIcon::Error}}));
        EXPECT_TRUE(log.contains(LostText() + "\n"));
        EXPECT_FALSE(dlg->UpdateCompleted());
        ExpectBackAtPortChoice();
        // Nothing was sent again to a line that is gone, the finish included.
        const auto received = ReceivedCommands();
        EXPECT_EQ(std::count(received.begin(), received.end(), "#CFLWR"), c.write ? 3 : 0);
        EXPECT_EQ(std::count(received.begin(), received.end(), "#CVRRQ"), 1);
        EXPECT_EQ(std::count(received.begin(), received.end(), "#CFLMC\t03"), 0);
        dlg.reset();
    }
}

TEST_F(LineLoss, PlugInAgainAndUpdateWithoutARestart) {
    const auto image = Image(3 * 128);
    LoadImage({{0x000000, image}});
    StartSim({"--hangup-at-chunk", "2"});
    ConnectToReady();
    dlg->OnStart();
    WaitUntilTold();
    ExpectBackAtPortChoice();

    StartSim();  // a radio on the same port again
    dlg->OnVersion();
    ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s))
        << view.text(ControlId::IDC_STATUS);
    RunUpdate();
    EXPECT_TRUE(dlg->UpdateCompleted());
    EXPECT_TRUE(Boxed("Complete!!"));
    const auto flash = sim->Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

// A radio that is only slow still gets the full time-out and a resend.
TEST_F(LineLoss, SlowRadioIsNotTakenForALostOne) {
    LoadImage({{0x000000, Image(3 * 128)}});
    StartSim({"--delay-on", "CFLWR:2=900"});
    CreateDialog();
    dlg->timing().chunkTimeout = 600ms;
    ConnectToReady();
    RunUpdate();
    EXPECT_TRUE(dlg->UpdateCompleted());
    EXPECT_TRUE(log.contains("Command retry 1 count.\n"));
    EXPECT_EQ(log.Count("was lost"), 0);
}

// A pseudo-terminal whose far end closes while the dialog waits for nothing.
TEST_F(LineLoss, FarEndClosingAnIdleLineIsToldToo) {
    test::PtyPair line;
    ASSERT_TRUE(line.ok());
    ports.Link("Test Line (COM201)", line.devicePath());
    CreateDialog();
    ASSERT_TRUE(dlg->link().ParseLineSettings());
    ASSERT_EQ(dlg->ConnectPort(201), 1);
    line.HangUp();
    ASSERT_TRUE(SpinUntil([&] { return !view.boxes.empty(); }, kToldWithin));
    EXPECT_EQ(view.text(ControlId::IDC_STATUS).rfind("COM201 was lost", 0), 0u)
        << view.text(ControlId::IDC_STATUS);
    ExpectBackAtPortChoice();
}

// A frame is text up to a NUL inside it. A version cut short by one, with a
// checksum over every byte (as MakeFrame computes it), must fail the frame
// test: no version reply came, and nothing is erased unasked.
TEST_F(LineLoss, VersionWithANulInsideIsRefused) {
    using namespace std::string_literals;
    for (const std::string& version : {test::MakeFrame("CVRDQ", {"9.9\0x03.00."s}),
                                       test::MakeFrame("CVRDQ", {"3.00.05\0\0"s})}) {
        test::PtyPair line;
        ASSERT_TRUE(line.ok());
        ports.Link("Test Line (COM201)", line.devicePath());
        view = test::RecordingView();
        CreateDialog();
        dlg->timing().versionTimeout = 300ms;
        ASSERT_TRUE(dlg->OnInitDialog());
        ASSERT_TRUE(view.selectEntry("COM201"));
        dlg->OnVersion();
        std::string request;
        ASSERT_TRUE(SpinUntil(
            [&] {
                request += line.Drain(1ms);
                return request.size() >= 11;
            },
            10s));
        ASSERT_TRUE(line.Send("#CMDOK\r\n" + version + "#CMDOK\r\n"));
        ASSERT_TRUE(SpinUntil([&] { return !view.questions.empty(); }, 30s));
        EXPECT_EQ(dlg->CurrentVersionText(), "------");
        EXPECT_EQ(view.questions[0].text.rfind(
                      "The radio's version could not be read: no version reply came.\n", 0),
                  0u)
            << view.questions[0].text;
        EXPECT_TRUE(view.boxes.empty());
        EXPECT_GE(log.Count("] Error!"), 1);
        dlg.reset();
        std::filesystem::remove(ports.path() + "/Test Line (COM201)");
    }
}

}  // namespace
}  // namespace pellion
