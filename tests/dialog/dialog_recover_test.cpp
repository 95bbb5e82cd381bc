// A radio whose version cannot be read, as an update cut short may leave it:
// it is not called up to date, nothing is written unasked, and --recover (the
// window's Yes) writes it again. A readable version meets the gate as ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "block/config_block.h"
#include "block/printable_text.h"
#include "block/text_slot.h"
#include "dialog/recovery.h"
#include "dialog/window_instructions.h"
#include "procedures/protect_version.h"
#include "support/dialog_harness.h"

namespace pellion::test {
namespace {

constexpr const char* kUnread = "The radio's version could not be read: ";
// What the simulated radio answers with --half-written-version garbage.
constexpr const char* kGarbage = "\xA5\xFF\x80\xC3\xFE";

class Recover : public DialogFixture {
  protected:
    // The simulated radio, left erased with no finish by an update cut short,
    // answering its version request as `kind` says.
    void StartHalfWrittenSim(const std::string& kind) {
        const std::string state = work.path() + "/radio" + std::to_string(++states_) + ".state";
        std::ofstream(state, std::ios::binary)
            << "pellion-radio-sim state 1\nhalf-written 1\nprogrammed none\n";
        StartSim({"--state", state, "--half-written-version", kind});
    }
    // Serial mode: Version on the radio, until Ready, the end, or a box after
    // the version request.
    void AskVersion(bool recover) {
        CreateDialog();
        dlg->timing().versionTimeout = 200ms;
        dlg->SetRecover(recover);
        ASSERT_TRUE(dlg->OnInitDialog());
        ASSERT_TRUE(view.selectEntry(kSimEntry));
        dlg->OnVersion();
        ASSERT_TRUE(SpinUntil(
            [&] {
                return view.isEnabled(ControlId::IDC_START) || dlg->Ended() ||
                       (!dlg->WorkerRunning() && !view.boxes.empty());
            },
            30s));
        Spin(20ms);  // a posted close
    }
    // Anything past the version request reached the radio.
    bool RadioTouched() const {
        const auto received = ReceivedCommands();
        return std::any_of(received.begin(), received.end(),
                           [](const std::string& tag) { return tag != "#CVRRQ"; });
    }
    void ExpectStoppedUntouched() {
        EXPECT_TRUE(dlg->Ended());
        EXPECT_EQ(view.endCodes, std::vector<int>{kExitNormal});
        EXPECT_FALSE(dlg->RadioUpToDate()) << "a version it could not read is no up to date";
        EXPECT_EQ(dlg->link().openFlag.load(), 0);
        EXPECT_FALSE(RadioTouched());
    }
    void ExpectReady() {
        EXPECT_TRUE(view.isEnabled(ControlId::IDC_START));
        EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);
        EXPECT_FALSE(dlg->Ended());
        EXPECT_TRUE(view.boxes.empty());
    }
    int states_ = 0;
};

// Every way a version can be unreadable, with and without --recover. The
// recording view answers No, as the console does.
TEST_F(Recover, UnreadableVersionsStopOrAreWrittenWithRecover) {
    struct Case {
        const char* kind;  // --half-written-version
        std::string what;
    };
    const std::vector<Case> cases = {
        {"no-reply", std::string(kUnread) + "no version reply came."},
        {"empty", std::string(kUnread) + "it answered an empty version."},
        {"dashes", std::string(kUnread) + "it answered \"------\"."},
        {"garbage", std::string(kUnread) + "it answered \"" + PrintableText(kGarbage) + "\"."},
        {"loader", std::string(kUnread) + "it answered \"BOOT LOADER\"."},  // no digit
    };
    for (const Case& c : cases) {
        for (const bool recover : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (recover ? " --recover" : ""));
            view = RecordingView();
            StartHalfWrittenSim(c.kind);
            AskVersion(recover);
            if (recover) {
                ExpectReady();
                EXPECT_TRUE(view.questions.empty());
                EXPECT_EQ(view.note, c.what + " It is written anyway (--recover).");
            } else {
                EXPECT_EQ(view.questions, (std::vector<ShownBox>{{c.what + "\n" + kCutShortText +
                                                                      "\n" + kWriteAnywayQuestion,
                                                                  BoxIcon::Error}}));
                EXPECT_TRUE(view.boxes.empty());
                ExpectStoppedUntouched();
                EXPECT_EQ(log.Count("STOP : " + c.what), 1);
            }
            dlg.reset();
        }
    }
}

// No answer at all: the connection error as ever, with the way for a radio
// whose update was cut short; --recover goes on.
TEST_F(Recover, UnansweredVersionRequestNamesRecoverOrIsWrittenWithIt) {
    for (const bool recover : {false, true}) {
        SCOPED_TRACE(recover ? "--recover" : "without");
        view = RecordingView();
        StartHalfWrittenSim("silent");
        AskVersion(recover);
        EXPECT_TRUE(view.questions.empty());
        if (recover) {
            ExpectReady();
            EXPECT_EQ(view.note,
                      "The radio did not answer its version request: it is written anyway "
                      "(--recover).");
        } else {
            EXPECT_EQ(view.boxes, (std::vector<ShownBox>{{std::string(kConnectionErrorBox) + "\n" +
                                                              kNoVersionAnswerText,
                                                          BoxIcon::Error}}));
            EXPECT_TRUE(view.isEnabled(ControlId::IDC_VERSION));
            EXPECT_FALSE(dlg->Ended());
            EXPECT_EQ(dlg->link().openFlag.load(), 0);
        }
        dlg.reset();
    }
}

// A readable version keeps the gate's rule, --recover or not, and the stop
// says which versions this program updates.
TEST_F(Recover, ReadableVersionMeetsTheGateWithOrWithoutRecover) {
    for (const bool recover : {false, true}) {
        SCOPED_TRACE(recover ? "--recover" : "without");
        view = RecordingView();
        StartSim({"--version-text", "3.01.00"});
        AskVersion(recover);
        EXPECT_EQ(view.boxes, (std::vector<ShownBox>{{kLatestVersionBox, BoxIcon::Error}}));
        EXPECT_EQ(view.note,
                  "This program updates radios with version 3.00.00 to 3.00.05; this radio has "
                  "3.01.00.");
        EXPECT_TRUE(log.contains(view.note + "\n"));
        EXPECT_TRUE(dlg->RadioUpToDate());
        EXPECT_TRUE(dlg->Ended());
        EXPECT_FALSE(RadioTouched());
        dlg.reset();
    }
}

// The window's Yes is --recover: the radio is written, and its model is
// proved by the ID confirm before anything is erased.
TEST_F(Recover, YesWritesTheRadioAfterItsIdConfirm) {
    const std::vector<std::uint8_t> image(3 * 128, 0x5A);
    LoadImage({{0x000000, image}});
    view.answer = true;
    StartHalfWrittenSim("dashes");
    AskVersion(false);
    ASSERT_EQ(view.questions.size(), 1u);
    ExpectReady();
    EXPECT_EQ(view.note, std::string(kUnread) + "it answered \"------\". It is written anyway.");
    RunUpdate();
    EXPECT_TRUE(dlg->UpdateCompleted());
    const auto received = ReceivedCommands();
    const auto id = std::find(received.begin(), received.end(), "#CFLID");
    const auto erase = std::find(received.begin(), received.end(), "#CFLER");
    EXPECT_LT(id, erase);
    const auto flash = sim->Flash();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

// Without a model code of the copy's own the ID confirm would only repeat
// what the radio says it is: no Yes is offered, and the way says what it needs.
TEST_F(Recover, WithoutAModelCodeNoYesIsOffered) {
    CopyToSlot(ConfigBlock.ModelCode, "&");
    EXPECT_NE(RecoverRefusal().find("--model-code"), std::string::npos) << RecoverRefusal();
    view.answer = true;
    StartHalfWrittenSim("dashes");
    AskVersion(false);
    EXPECT_TRUE(view.questions.empty());
    const std::string what = std::string(kUnread) + "it answered \"------\".";
    EXPECT_EQ(
        view.boxes,
        (std::vector<ShownBox>{
            {what + "\n" + kCutShortText + "\n" + kRecoverWithModelCodeText, BoxIcon::Error}}));
    ExpectStoppedUntouched();
}

// A version request that saw no reply leaves the version an earlier one
// stored: that one says nothing of the radio now on the line.
TEST_F(Recover, AnEarlierRadiosVersionDoesNotStandIn) {
    StartSim();
    ConnectToReady();
    ASSERT_EQ(dlg->CurrentVersionText(), "3.00.03");
    sim.reset();  // its line goes: back at the port choice
    ASSERT_TRUE(SpinUntil([&] { return !view.boxes.empty(); }, 10s));
    StartHalfWrittenSim("no-reply");
    dlg->timing().versionTimeout = 200ms;
    dlg->OnVersion();
    ASSERT_TRUE(SpinUntil([&] { return !view.questions.empty() || dlg->Ended(); }, 30s));
    EXPECT_EQ(dlg->CurrentVersionText(), "3.00.03");
    EXPECT_EQ(view.questions.at(0).text.rfind(std::string(kUnread) + "no version reply came.", 0),
              0u)
        << view.questions.at(0).text;
}

}  // namespace
}  // namespace pellion::test
