// USB mode hides the port choice: when no port's name holds the driver
// pattern it says why and lets a window's user choose one, and a window
// whose port is lost waits for it and connects again by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "block/config_block.h"
#include "block/text_slot.h"
#include "dialog/window_instructions.h"
#include "procedures/write_procedure.h"
#include "support/dialog_harness.h"

namespace pellion::test {
namespace {

constexpr const char* kNoPortBox = "Connection Error. Check connection, and retry update.";
constexpr const char* kSimName = "TRB-42K Simulated Radio (COM200)";

class UsbPort : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ConfigBlock.ModeFlags[0] = '1';
    }
    // A window's dialog: it waits for a lost port, and looks often.
    void CreateWindowDialog() {
        CreateDialog();
        dlg->SetWaitForLostPort(true);
        dlg->timing().portWaitInterval = 20ms;
    }
    bool NoteStartsWith(const std::string& text) const { return view.note.rfind(text, 0) == 0; }
};

// The machine's own serial ports may be listed too: the text is checked
// around them.
TEST_F(UsbPort, NoMatchingNameSaysWhyAndTheWindowMayChooseByHand) {
    CopyToSlot(ConfigBlock.UsbDriverPattern, "No Such Driver");
    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "Yes" : "No");
        view = RecordingView();
        view.answer = byHand;
        StartSim();
        CreateWindowDialog();
        ASSERT_TRUE(dlg->OnInitDialog());
        ASSERT_TRUE(SpinUntil([&] { return !view.questions.empty(); }, 10s));
        const std::string& question = view.questions[0].text;
        EXPECT_EQ(question.rfind(std::string(kNoPortBox) +
                                     "\nUSB mode selects no port: no name holds \"No Such "
                                     "Driver\". The ports found:\n",
                                 0),
                  0u)
            << question;
        EXPECT_NE(question.find(std::string("\nCOM200 : ") + kSimName + "\n"), std::string::npos);
        EXPECT_TRUE(question.ends_with(std::string("\n") + kChoosePortQuestion)) << question;
        EXPECT_TRUE(view.boxes.empty());
        if (!byHand) {
            EXPECT_EQ(view.endCodes, std::vector<int>{kExitConnectionFailed});
            dlg.reset();
            continue;
        }
        // As serial mode has it: the list, Version, and the note asking for both.
        EXPECT_FALSE(dlg->Ended());
        EXPECT_FALSE(view.hidden(ControlId::IDC_PORT));
        EXPECT_FALSE(view.hidden(ControlId::IDC_VERSION));
        EXPECT_TRUE(view.isEnabled(ControlId::IDC_PORT));
        EXPECT_EQ(view.note, kChoosePortNote);
        ASSERT_TRUE(view.selectEntry(std::string("COM200 : ") + kSimName));
        dlg->OnPortSelChange();
        dlg->OnVersion();
        ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s));

        // Chosen by hand, the port is waited for by its number: a radio on
        // another port with the same name is not taken for it.
        sim.reset();
        ASSERT_TRUE(SpinUntil([&] { return dlg->WaitingForPort(); }, 10s));
        EXPECT_EQ(view.note, "Waiting for COM200 to come back...");
        EXPECT_TRUE(view.boxes.empty());
        StartSim({"--com", "201"});
        Spin(300ms);
        EXPECT_TRUE(dlg->WaitingForPort());
        StartSim();
        ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s))
            << view.note;
        EXPECT_EQ(view.note, std::string("USB port COM200 : ") + kSimName + ", chosen by hand.");
        dlg.reset();
    }
}

// A port that comes back but cannot be opened is said, once, and waited for
// still; the radio's port then connects as at start.
TEST_F(UsbPort, LostPortIsWaitedForAndConnectedAgain) {
    StartSim();
    CreateWindowDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s));

    sim.reset();
    ASSERT_TRUE(SpinUntil([&] { return dlg->WaitingForPort(); }, 10s));
    EXPECT_EQ(view.text(ControlId::IDC_STATUS),
              "COM200 was lost: the device was removed or its cable pulled." +
                  std::string(kReconnectAndWaitText));
    EXPECT_EQ(view.note, "Waiting for a port whose name holds \"TRB-42K\"...");
    EXPECT_TRUE(view.boxes.empty()) << "nothing to dismiss: it waits by itself";
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_START));
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_CANCEL));

    // Not a terminal: it opens, but no line can be set on it.
    const std::string notATerminal = work.path() + "/not-a-terminal";
    std::ofstream(notATerminal) << "";
    const std::string broken = "TRB-42K Broken Adapter (COM205)";
    ports.Link(broken, notATerminal);
    ASSERT_TRUE(
        SpinUntil([&] { return NoteStartsWith("COM205 is back but cannot be opened: "); }, 10s))
        << view.note;
    EXPECT_TRUE(view.note.ends_with(" Still waiting.")) << view.note;
    Spin(200ms);  // looked at again and again
    EXPECT_TRUE(dlg->WaitingForPort());
    EXPECT_EQ(log.Count("COM205 is back but cannot be opened"), 1);

    std::filesystem::remove(ports.path() + "/" + broken);
    StartSim();
    ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s)) << view.note;
    EXPECT_FALSE(dlg->WaitingForPort());
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);
    EXPECT_EQ(view.note, std::string("USB port COM200 : ") + kSimName +
                             ", chosen because its name holds \"TRB-42K\".");
    EXPECT_FALSE(dlg->Ended());
}

// A console run does not wait: the loss ends it, as any failure does.
TEST_F(UsbPort, WithoutAWindowTheLossIsABox) {
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s));
    sim.reset();
    ASSERT_TRUE(SpinUntil([&] { return !view.boxes.empty(); }, 10s));
    EXPECT_FALSE(dlg->WaitingForPort());
}

}  // namespace
}  // namespace pellion::test
