// The dialog's handlers and states, the exchange and the responder over a
// real pseudo-terminal, and shutdown while a worker waits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "procedures/protect_version.h"
#include "support/dialog_harness.h"

namespace pellion::test {
namespace {

constexpr const char* kNoPortBox = "Connection Error. Check connection, and retry update.";

TEST_F(DialogFixture, InitialisationInSerialMode) {
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    EXPECT_EQ(view.title, "Firmware Update for TRB-42K_BASEREWORK");
    EXPECT_EQ(view.text(ControlId::IDC_UPD_VERSION), "Update Version : 03.01.00");
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_START));
    EXPECT_TRUE(view.hidden(ControlId::IDC_REPAIR));
    EXPECT_FALSE(view.hidden(ControlId::IDC_PORT));
    EXPECT_FALSE(view.hidden(ControlId::IDC_VERSION));
    EXPECT_FALSE(view.hidden(ControlId::IDC_CUR_VERSION));
    EXPECT_NE(std::find(view.ports.begin(), view.ports.end(), kSimEntry), view.ports.end());
    EXPECT_EQ(dlg->preferredPort(), 1);
    EXPECT_EQ(dlg->CurrentVersionText(), "------");
    EXPECT_EQ(dlg->FlashStatus(), -1);
    Spin(50ms);  // nothing was posted
    EXPECT_EQ(dlg->link().openFlag.load(), 0);
}

TEST_F(DialogFixture, UsbModeConnectsByItself) {
    ConfigBlock.ModeFlags[0] = '1';
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    EXPECT_TRUE(view.hidden(ControlId::IDC_PORT));
    EXPECT_TRUE(view.hidden(ControlId::IDC_VERSION));
    EXPECT_EQ(dlg->link().openFlag.load(), 0);  // posted, not run yet
    ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s));
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);
    // The hidden list would have shown the port: the note and the log say it, and why.
    const std::string choice =
        "USB port COM200 : TRB-42K Simulated Radio (COM200), chosen because its name holds "
        "\"TRB-42K\".";
    EXPECT_EQ(view.note, choice);
    EXPECT_TRUE(log.contains("USB mode: " + choice + "\n"));
}

TEST_F(DialogFixture, UsbModeWithoutTheRadiosPortEndsWithExitCode2) {
    ConfigBlock.ModeFlags[0] = '1';
    CopyToSlot(ConfigBlock.UsbDriverPattern, "No Such Driver");
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(SpinUntil([&] { return dlg->Ended(); }, 10s));
    // The box, with the reason after it, asks whether to choose by hand: No.
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0].text.rfind(std::string(kNoPortBox) + "\n", 0), 0u);
    EXPECT_EQ(view.endCodes, std::vector<int>{kExitConnectionFailed});
    EXPECT_TRUE(log.contains("USB mode: no port name holds \"No Such Driver\".\n"));
}

TEST_F(DialogFixture, NullModemEndWithoutADeviceIsNotListed) {
    // One link for a pair whose other end has no device: in USB mode it
    // would be the entry chosen (the last match), and fail to open.
    ConfigBlock.ModeFlags[0] = '1';
    CopyToSlot(ConfigBlock.UsbDriverPattern, "Pair");
    test::PtyPair line;
    ASSERT_TRUE(line.ok());
    ports.Link("Pair com0com (COM210 <-> COM211)", line.devicePath());
    CreateDialog();
    // The machine's own hardware ports may be listed too.
    auto pairEntries = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : view.ports)
            if (entry.find("Pair") != std::string::npos) entries.push_back(entry);
        return entries;
    };
    ASSERT_TRUE(dlg->ListPorts());
    EXPECT_EQ(pairEntries(), std::vector<std::string>{"COM210 : Pair com0com (COM210 <-> COM211)"});
    EXPECT_EQ(view.portText(view.selected), "COM210 : Pair com0com (COM210 <-> COM211)");
    // A link for each end: both ends, once each, under their own names.
    ports.Link("Pair com0com (COM211 <-> COM210)", line.devicePath());
    ASSERT_TRUE(dlg->ListPorts());
    EXPECT_EQ(pairEntries(),
              (std::vector<std::string>{"COM210 : Pair com0com (COM210 <-> COM211)",
                                        "COM211 : Pair com0com (COM211 <-> COM210)"}));
}

TEST_F(DialogFixture, ChoosingAPortAfterAFailedOpenEnablesVersion) {
    StartSim();
    // A port whose device goes after the list was made: the open fails.
    const std::string device = work.path() + "/unplugged-device";
    std::ofstream(device) << "";
    ports.Link("Unplugged Adapter (COM202)", device);
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    std::remove(device.c_str());
    ASSERT_TRUE(view.selectEntry("COM202"));
    dlg->OnVersion();
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_VERSION));
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_PORT));
    EXPECT_TRUE(log.contains("Com port Open failed.\n"));

    ASSERT_TRUE(view.selectEntry(kSimEntry));
    dlg->OnPortSelChange();
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_VERSION));
    dlg->OnVersion();
    // While the version request runs, another choice brings nothing back.
    ASSERT_TRUE(dlg->WorkerRunning());
    dlg->OnPortSelChange();
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_VERSION));
    ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s));
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);
}

TEST_F(DialogFixture, ChoosingAPortWhileTheReadyTimerRunsChangesNothing) {
    StartSim();
    CreateDialog();
    dlg->timing().readyDelay = 2000ms;
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(view.selectEntry(kSimEntry));
    dlg->OnVersion();
    ASSERT_TRUE(SpinUntil([&] { return log.contains("Protect Version check OK.\n"); }, 30s));
    // The port list is still enabled until timer 1; a second connection now
    // would reach Ready on a port whose radio was never asked.
    dlg->OnPortSelChange();
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_VERSION));
}

TEST_F(DialogFixture, InvalidLineSettingsEndWithExitCode2) {
    CopyToSlot(ConfigBlock.LineSettingsText, "115200:7:Q:1:D");
    CreateDialog();
    EXPECT_FALSE(dlg->OnInitDialog());
    EXPECT_EQ(view.endCodes, std::vector<int>{kExitConnectionFailed});
    EXPECT_FALSE(view.boxes.empty());  // the line-settings box
}

TEST_F(DialogFixture, VersionCheckSkippedGoesStraightToReady) {
    ConfigBlock.ModeFlags[5] = '1';
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    EXPECT_TRUE(view.hidden(ControlId::IDC_CUR_VERSION));
    ASSERT_TRUE(view.selectEntry(kSimEntry));
    dlg->OnVersion();
    // at once, without a worker
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_START));
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_PORT));
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);
    EXPECT_TRUE(log.contains("Version request skip.\n"));
    Spin(100ms);
    EXPECT_TRUE(sim->Received().empty());
}

TEST_F(DialogFixture, VersionWithoutASelectionOnlyDisablesTheButton) {
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    view.selectPort(-1);
    dlg->OnVersion();
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_VERSION));
    EXPECT_EQ(dlg->link().openFlag.load(), 0);
    EXPECT_FALSE(dlg->WorkerRunning());
    EXPECT_EQ(log.linesBesidesFrames().back(), "Version request button pushed.\n");
}

TEST_F(DialogFixture, CloseIsIgnoredWhileCancelIsDisabled) {
    StartSim();
    ConnectToReady();
    view.setEnabled(ControlId::IDC_CANCEL, false);  // as during a write
    dlg->OnCancel();
    Spin(50ms);
    dlg->OnClose();
    EXPECT_FALSE(dlg->Ended());
    EXPECT_EQ(dlg->link().openFlag.load(), 1);
    view.setEnabled(ControlId::IDC_CANCEL, true);
    EXPECT_FALSE(dlg->OnSysCommand(kAboutCommandId));
    EXPECT_FALSE(dlg->OnSysCommand(kAboutCommandId | 0x3));
    EXPECT_TRUE(dlg->OnSysCommand(0xF060));  // SC_CLOSE: the window's default handling
    dlg->OnCancel();
    ASSERT_TRUE(SpinUntil([&] { return dlg->Ended(); }, 5s));
    EXPECT_EQ(view.endCodes, std::vector<int>{kExitNormal});
    EXPECT_EQ(dlg->link().openFlag.load(), 0);
}

TEST_F(DialogFixture, OkClosesThePortAndEndsTheDialog) {
    StartSim();
    ConnectToReady();
    dlg->OnOK();
    EXPECT_EQ(view.endCodes, std::vector<int>{kExitNormal});
    EXPECT_EQ(dlg->link().openFlag.load(), 0);
}

TEST_F(DialogFixture, RepairRunsOnlyWithAnOpenPortAndNoOtherWorker) {
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    dlg->OnRepair();  // port closed: refused
    EXPECT_FALSE(dlg->WorkerRunning());
    EXPECT_TRUE(view.boxes.empty());
    ConnectToReady();
    dlg->OnRepair();
    ASSERT_TRUE(SpinUntil([&] { return !view.boxes.empty() && !dlg->WorkerRunning(); }, 30s));
    EXPECT_EQ(
        view.boxes,
        (std::vector<ShownBox>{{"Flash repair complete and reboot now.", BoxIcon::Information}}));
    EXPECT_EQ(view.positions.back(), 100);
    const auto received = ReceivedCommands();
    EXPECT_EQ(received.back(), "#CFLMC\t03");
}

TEST_F(DialogFixture, ClosingWhileAVersionRequestWaitsNeitherHangsNorCrashes) {
    for (const bool spinFirst : {false, true}) {
        StartSim({"--drop", "CVRRQ:1:always"});
        CreateDialog();
        ASSERT_TRUE(dlg->OnInitDialog());
        ASSERT_TRUE(view.selectEntry(kSimEntry));
        dlg->OnVersion();
        ASSERT_TRUE(dlg->WorkerRunning());
        // Without spinning the worker is blocked on a call into this thread;
        // with it, it waits for an answer that never comes.
        if (spinFirst) Spin(100ms);
        dlg.reset();
        EXPECT_FALSE(port.IsOpen());
    }
}

// Closed while chunks and their answers fly: the receive thread wakes the
// worker itself and posts to the dialog, and neither may outlive it or be
// left waiting.
TEST_F(DialogFixture, ClosingInTheMiddleOfAWriteNeitherHangsNorCrashes) {
    LoadImage({{0x000000, std::vector<std::uint8_t>(400 * 128, 0x3C)}});
    for (const auto after : {0ms, 5ms, 40ms}) {
        SCOPED_TRACE(after.count());
        view = RecordingView();
        StartSim();
        ConnectToReady();
        dlg->OnStart();
        ASSERT_TRUE(SpinUntil([&] { return log.Count("#CFLWR") > 0; }, 30s));
        Spin(after);
        const auto start = std::chrono::steady_clock::now();
        dlg.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_FALSE(port.IsOpen());
    }
}

// The far end of a pseudo-terminal linked into the port directory as COM201.
class DialogLine : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(line.ok());
        ports.Link("Test Line (COM201)", line.devicePath());
        CreateDialog();
        ASSERT_TRUE(dlg->link().ParseLineSettings());
        ASSERT_EQ(dlg->ConnectPort(201), 1);
    }
    test::PtyPair line;
};

TEST_F(DialogLine, ExchangeOverARealLine) {
    std::atomic<int> result = -1;
    std::thread worker(
        [&] { result = dlg->SendCommand("#CVRRQ\t00\r\n", "#CMDOK#CVRDQ#CMDOK", 70, 5s); });
    std::string received;
    ASSERT_TRUE(SpinUntil(
        [&] {
            received += line.Drain(1ms);
            return received.size() >= 11;
        },
        10s));
    EXPECT_EQ(received, "#CVRRQ\t6E\r\n");
    line.Send("#CMDOK\r\n#CVRDQ\t3.00.05\t47\r\n#CMDOK\r\n");
    // The progress position is posted to this thread: it shows once spun.
    ASSERT_TRUE(SpinUntil([&] { return result != -1 && !view.positions.empty(); }, 10s));
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg->CurrentVersionText(), "3.00.05");
    EXPECT_EQ(view.text(ControlId::IDC_CUR_VERSION), "Current Version : 3.00.05");
    EXPECT_EQ(view.positions.back(), 70);
    EXPECT_EQ(view.text(ControlId::IDC_MESSAGE), "Send [#CVRRQ\t00\r\n]");
}

TEST_F(DialogLine, ResponderRepliesByteForByte) {
    const std::string ack = "#CMDOK\r\n";
    const std::string status = "#CFLSD\t00\t7D\r\n";
    const std::string model = "#CMDND\tPX417R-AIS\t7D\r\n";
    const std::string version = "#CVRDQ\t01\t00\t01\t71\r\n";
    struct Case {
        std::string request;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"#CMDSY\r\n", ack},
        {"#CFLSL\tA7\t03\r\n", ack},
        {"#CVRRQ\t6E\r\n", ack + version + version + ack},
        {"#CMDNR\tKALVESTRA\t34\r\n", ack + model},
        {"#CFLID\tQZC51M\t66\r\n", model + ack + status + status},
        {"#CFLMC\t01\t65\r\n", ack + status},
        {"#CFLER\t000000\t7D\r\n", ack + status},
        {"#CFLCB\t000000\t6B\r\n", ack + status},
        {"#CFLSR\t00\t6B\r\n", ack + status},
        {"#CFLWR\t000080\t67\r\n", ack + status},
        {"#CMDOK\r\n", ""},
        {"#CFLSD\t00\t7D\r\n", ""},
    };
    for (const auto& c : cases) {
        line.Send(c.request);
        std::string received;
        if (c.reply.empty()) {
            Spin(100ms);
            received = line.Drain(10ms);
        } else {
            SpinUntil(
                [&] {
                    received += line.Drain(1ms);
                    return received.size() >= c.reply.size();
                },
                5s);
            Spin(20ms);
            received += line.Drain(5ms);
        }
        EXPECT_EQ(received, c.reply) << "request [" << c.request << "]";
    }
}

}  // namespace
}  // namespace pellion::test
