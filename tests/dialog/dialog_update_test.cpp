// Whole updates through the dialog against the simulated radio on a
// pseudo-terminal: what lands in the radio's flash, what goes on the wire,
// what the user sees, and how failures end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>

#include "block/config_block.h"
#include "dialog/recovery.h"
#include "image/image_store.h"
#include "image/srecord_import.h"
#include "procedures/flash_status.h"
#include "procedures/protect_version.h"
#include "procedures/write_procedure.h"
#include "support/dialog_harness.h"
#include "wire/messages.h"

namespace pellion::test {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char digits[3];
    for (const auto b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        out += digits;
    }
    return out;
}

std::string WithChecksum(std::string body) {
    unsigned x = 0;
    for (const char c : body) x ^= static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", x);
    return body + digits + "\r\n";
}

// A small image: one block of two chunks at 0.
const std::vector<Record> kSmallImage = {{0x000000, std::vector<std::uint8_t>(200, 0x5A)}};

TEST_F(DialogFixture, WholeUpdateOfAMultiBlockImage) {
    // An unaligned first block that the narrowed range leaves below its
    // start, a gap, an unaligned record inside a later block, a larger block.
    const Record low{0x000130, Bytes(200, 1)};
    const Record middle{0x001F10, Bytes(300, 2)};
    const Record high{0x004000, Bytes(1000, 3)};
    LoadImage({low, middle, high});
    FlashStartValue = 0x000800;
    StartSim();
    ConnectToReady();
    std::mutex traceMutex;
    std::vector<int> set;  // every position the procedures set, on the worker
    dlg->SetProgressTrace([&](int pos) {
        std::lock_guard lock(traceMutex);
        set.push_back(pos);
    });
    RunUpdate();

    EXPECT_EQ(view.boxes.back(), (ShownBox{"Complete!!", BoxIcon::Information}));
    EXPECT_TRUE(dlg->UpdateCompleted());
    EXPECT_TRUE(dlg->Ended());

    // Progress after Start: the step positions, the skipped chunks at their
    // step numbers, every programmed chunk at its count + 20, the end.
    const std::vector<int> produced = {0,  2,  4,  6,  8,  10, 10, 12, 14, 16, 8,  10,
                                       23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 33};
    {
        std::lock_guard lock(traceMutex);
        EXPECT_EQ(set, produced);
    }
    // The window is shown a few of them, at most about 30 a second: in the
    // order they came, and always the last one, before the report's box.
    const auto range = std::find(view.history.begin(), view.history.end(), "range 33");
    ASSERT_NE(range, view.history.end());
    std::vector<int> shown;
    for (auto it = range; it != view.history.end() && it->rfind("box ", 0) != 0; ++it) {
        if (it->rfind("pos ", 0) == 0) shown.push_back(std::stoi(it->substr(4)));
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 33);
    auto next = produced.begin();
    for (const int pos : shown) {
        next = std::find(next, produced.end(), pos);
        ASSERT_NE(next, produced.end()) << "shown out of order: " << testing::PrintToString(shown);
        ++next;
    }
    // The bar's note counts the image's 13 chunks in bytes, skipped ones
    // included, and gives the time left once eight chunks have gone.
    ASSERT_FALSE(view.progressNotes.empty());
    const ProgressNote& last = view.progressNotes.back();
    EXPECT_EQ(last.bytesTotal, 13u * 128);
    EXPECT_EQ(last.bytesDone, 13u * 128);
    EXPECT_EQ(last.percent, 100);
    EXPECT_TRUE(last.timeLeft.has_value());
    EXPECT_EQ(last.send, 0);

    // The first programmed chunk, byte for byte: 16 bytes of gap, then data.
    std::vector<std::uint8_t> first(128, 0xFF);
    std::copy_n(middle.data.begin(), 112, first.begin() + 16);
    const auto frames = sim->Received();
    const auto chunk = std::find_if(frames.begin(), frames.end(),
                                    [](const auto& f) { return f.rfind("#CFLWR", 0) == 0; });
    ASSERT_NE(chunk, frames.end());
    EXPECT_EQ(*chunk, WithChecksum("#CFLWR\t001F00\t80\t" + Hex(first) + "\t"));
    EXPECT_EQ(chunk->size(), kFlashProgramLength);

    // The flash holds the source inside the range and nothing outside it.
    std::vector<std::uint8_t> expected(kFlashAddressLimit, 0xFF);
    for (const auto* r : {&middle, &high})
        std::copy(r->data.begin(), r->data.end(), &expected[r->address]);
    const auto flash = sim->Flash();
    ASSERT_EQ(flash.size(), expected.size());
    const auto mismatch = std::mismatch(flash.begin(), flash.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == flash.end())
        << "first difference at address " << std::hex << (mismatch.first - flash.begin());
}

TEST_F(DialogFixture, CommandSequenceOfEachModeFlagsVariant) {
    struct Case {
        const char* modeFlags;
        std::vector<std::string> afterVersion;  // what the radio received after the version request
    };
    const std::vector<std::string> chunkPart = {"#CFLWR", "#CFLWR", "#CFLMC\t03"};
    const std::vector<std::string> prepare = {"#CFLMC\t01", "#CMDSY", "#CMDSY", "#CFLER",
                                              "#CFLCB",     "#CFLSR", "#CMDOK"};
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<std::string> identify = {"#CMDNR", "#CFLID"};
    const std::vector<Case> cases = {
        {"1XX00000", join({{"#CMDSY"}, identify, prepare, chunkPart})},
        {"1A700000", join({identify, prepare, chunkPart})},
        {"1XX01000",
         join({{"#CMDSY"},
               identify,
               prepare,
               {"#CFLWR", "#CFLSR", "#CMDOK", "#CFLWR", "#CFLSR", "#CMDOK", "#CFLMC\t03"}})},
        {"1XX00010", join({{"#CMDSY"}, identify, prepare, chunkPart})},
        {"1XX00001", join({{"#CMDSY"}, identify, prepare, chunkPart})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modeFlags);
        std::copy_n(c.modeFlags + 1, 7, ConfigBlock.ModeFlags + 1);  // serial mode stays
        LoadImage(kSmallImage);
        view = RecordingView();
        StartSim();
        ConnectToReady();
        RunUpdate();
        EXPECT_TRUE(dlg->UpdateCompleted());
        auto received = ReceivedCommands();
        const auto version = std::find(received.begin(), received.end(), "#CVRRQ");
        ASSERT_NE(version, received.end());
        const std::vector<std::string> before(received.begin(), version);
        EXPECT_EQ(before, c.modeFlags[1] == 'X' ? std::vector<std::string>{}
                                                : std::vector<std::string>{"#CFLSL"});
        EXPECT_EQ(std::vector<std::string>(version + 1, received.end()), c.afterVersion);
        dlg.reset();
        sim.reset();
    }
}

struct FailureCase {
    std::string name;
    std::vector<std::string> simArgs;
    std::string status;          // IDC_STATUS afterwards (prefix)
    std::string box;             // a box that must have been shown, or ""
    bool finishSent;             // "#CFLMC\t03" reached the radio
    bool completes = false;      // the update ends with "Complete!!" all the same
    bool erased = false;         // the erase went out: the note says to write the radio again
    std::string resent = {};     // a command the bar's note showed on its second and third send
    std::string noteAfter = {};  // what the note says after kUpdateFailedNote
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateFailure : public DialogFixture, public testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailure, EndsAsTheUserExpects) {
    const auto& c = GetParam();
    LoadImage({{0x000000, Bytes(600, 4)}});
    StartSim(c.simArgs);
    CreateDialog();
    auto& t = dlg->timing();
    t.chunkTimeout = 300ms;
    t.commandTimeout = 300ms;
    t.statusTimeout = 300ms;
    ConnectToReady();
    RunUpdate();
    EXPECT_EQ(dlg->UpdateCompleted(), c.completes);
    if (!c.completes) {
        EXPECT_TRUE(view.isEnabled(ControlId::IDC_START));
        EXPECT_TRUE(view.isEnabled(ControlId::IDC_CANCEL));
        EXPECT_FALSE(dlg->Ended());
        EXPECT_EQ(view.text(ControlId::IDC_STATUS).rfind(c.status, 0), 0u)
            << view.text(ControlId::IDC_STATUS);
    }
    if (!c.box.empty()) {
        EXPECT_TRUE(Boxed(c.box)) << c.box;
    }
    const auto received = ReceivedCommands();
    EXPECT_EQ(std::count(received.begin(), received.end(), "#CFLMC\t03") > 0, c.finishSent);
    EXPECT_EQ(view.note,
              c.erased && !c.completes ? std::string(kUpdateFailedNote) + c.noteAfter : "");
    // The status line may be shortened in the window; the log keeps it whole.
    if (!c.completes && c.status.rfind("Now", 0) != 0) {
        std::string logged = "Status: " + view.text(ControlId::IDC_STATUS) + "\n";
        // The log marks a quoted frame's own line end, as on every frame line.
        if (logged.ends_with("\r\n)\n")) logged.replace(logged.size() - 4, 2, "^^");
        EXPECT_TRUE(log.contains(logged)) << logged;
    }
    if (!c.resent.empty()) {
        std::vector<int> sends;
        for (const ProgressNote& note : view.progressNotes) {
            if (note.command == c.resent && (sends.empty() || sends.back() != note.send))
                sends.push_back(note.send);
        }
        EXPECT_EQ(sends, (std::vector<int>{2, 3}));
        EXPECT_EQ(view.progressNotes.back().send, 0) << "the resend is over";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Radio, UpdateFailure,
    testing::Values(
        FailureCase{"UnansweredChunk",
                    {"--drop", "CFLWR:2:always"},
                    "Response time out. (#CFLWR)",
                    "",
                    true,
                    false,
                    true,
                    "#CFLWR"},
        FailureCase{"ErrorAtChunk",
                    {"--cmder", "CFLWR:3"},
                    "Command Canceled. (#CFLWR\t000100\t80\t",
                    "",
                    true,
                    false,
                    true,
                    {},
                    " The radio refused chunk 3 of 5 (#CMDER)."},
        FailureCase{"StatusIdErrorAfterIdConfirm",
                    {"--status-after-id", "10"},
                    "Now updating...",
                    kUnsupportedTransceiverBox,
                    false},
        FailureCase{"StatusEraseAndIdErrorAfterIdConfirm",
                    {"--status-after-id", "12"},
                    "Now updating...",
                    kUnsupportedTransceiverBox,
                    false},
        FailureCase{"BusyTwiceThenReady", {"--busy", "2"}, "", "Complete!!", true, true},
        FailureCase{"BusyThreeTimes", {"--busy", "3"}, "Now updating...", "", true, false, true},
        FailureCase{"FirstFinishUnansweredFallbackAnswered",
                    {"--drop", "CFLMC:2:always"},
                    "",
                    "Complete!!",
                    true,
                    true}),
    [](const auto& info) { return info.param.name; });

// A file given with /f that brought no image: its name and why, where a copy
// without firmware says only that there is none.
TEST_F(DialogFixture, RefusedFileIsSaidWithItsReason) {
    const std::string path = work.path() + "/notes.txt";
    std::ofstream(path) << "Release notes\n";
    ASSERT_EQ(ImportSRecords(path), 0);
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    const std::string reason = path + " is not an S-record file.";
    EXPECT_EQ(view.note, std::string(kEmptyImageText) + " " + reason);
    EXPECT_TRUE(log.contains(view.note + "\n"));
    ASSERT_TRUE(view.selectEntry(kSimEntry));
    dlg->OnVersion();
    ASSERT_TRUE(
        SpinUntil([&] { return view.text(ControlId::IDC_STATUS) == kEmptyImageText; }, 30s));
    EXPECT_EQ(view.note, reason);
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_START));
}

TEST_F(DialogFixture, EmptyStoreIsSaidAtStartAndStartStaysDisabled) {
    EmptyImageStore();
    StartSim();
    CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    EXPECT_EQ(view.note, kEmptyImageText);
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), "") << "the status keeps its own text";
    EXPECT_TRUE(log.contains(std::string(kEmptyImageText) + "\n"));
    ASSERT_TRUE(view.selectEntry(kSimEntry));
    dlg->OnVersion();
    // The version is read as usual, but what would be Ready says why not.
    ASSERT_TRUE(
        SpinUntil([&] { return view.text(ControlId::IDC_STATUS) == kEmptyImageText; }, 30s));
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_START));
    EXPECT_FALSE(view.isEnabled(ControlId::IDC_PORT));
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_CANCEL));
    EXPECT_NE(view.note, "");

    // The refusal at Start stays as a second guard: nothing reaches the radio.
    const auto before = sim->Received().size();
    RunUpdate();
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), kEmptyImageText);
    EXPECT_EQ(sim->Received().size(), before);
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_START));
    EXPECT_FALSE(dlg->UpdateCompleted());
}

// Start pressed from inside the failed write's reaction, while its worker
// still waits on that report: the next update must start, not be refused
// and leave Start and Cancel disabled for good.
TEST_F(DialogFixture, StartPressedWhileTheFailedWriteReportsRunsTheNextUpdate) {
    LoadImage(kSmallImage);
    StartSim({"--cmder", "CFLWR:2"});
    ConnectToReady();
    int pressed = 0;
    view.onEnable = [&](ControlId id, bool enabled) {
        if (id != ControlId::IDC_START || !enabled || pressed > 0) return;
        ++pressed;
        dlg->OnStart();
    };
    dlg->OnStart();
    ASSERT_TRUE(SpinUntil([&] { return dlg->Ended(); }, 60s))
        << view.text(ControlId::IDC_STATUS) << " start enabled "
        << view.isEnabled(ControlId::IDC_START);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(dlg->UpdateCompleted());
    EXPECT_FALSE(log.contains("Worker thread busy; request ignored.\n"));
    const auto received = ReceivedCommands();
    EXPECT_EQ(std::count(received.begin(), received.end(), "#CFLER"), 2);
}

TEST_F(DialogFixture, VersionGateReactions) {
    struct Case {
        std::string version;
        std::string box;  // "" when the gate passes
    };
    const std::vector<Case> cases = {
        {"3.00.05", ""},
        {"2.00.00", kUnsupportedVersionBox},
        {"3.01.00", kLatestVersionBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        view = RecordingView();
        StartSim({"--version-text", c.version});
        CreateDialog();
        ASSERT_TRUE(dlg->OnInitDialog());
        ASSERT_TRUE(view.selectEntry(kSimEntry));
        dlg->OnVersion();
        ASSERT_TRUE(
            SpinUntil([&] { return view.isEnabled(ControlId::IDC_START) || dlg->Ended(); }, 30s));
        EXPECT_EQ(view.text(ControlId::IDC_CUR_VERSION), "Current Version : " + c.version);
        if (c.box.empty()) {
            EXPECT_TRUE(view.boxes.empty());
            EXPECT_FALSE(view.isEnabled(ControlId::IDC_VERSION));
            EXPECT_FALSE(view.isEnabled(ControlId::IDC_PORT));
            EXPECT_TRUE(log.contains("Protect Version check OK.\n"));
        } else {
            EXPECT_EQ(view.boxes, (std::vector<ShownBox>{{c.box, BoxIcon::Error}}));
            EXPECT_EQ(view.endCodes, std::vector<int>{kExitNormal});
            EXPECT_EQ(dlg->link().openFlag.load(), 0);
            // The rule is the program's: the stop says what it updates.
            EXPECT_EQ(view.note,
                      "This program updates radios with version 3.00.00 to 3.00.05; "
                      "this radio has " +
                          c.version + ".");
        }
        dlg.reset();
        sim.reset();
    }
}

TEST_F(DialogFixture, UnansweredVersionRequestReturnsToPortChoice) {
    StartSim({"--drop", "CVRRQ:1:always"});
    CreateDialog();
    dlg->timing().versionTimeout = 200ms;
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(view.selectEntry(kSimEntry));
    dlg->OnVersion();
    ASSERT_TRUE(SpinUntil([&] { return !view.boxes.empty() && !dlg->WorkerRunning(); }, 30s));
    // The connection error, with the way for a radio whose update was cut short.
    EXPECT_EQ(
        view.boxes,
        (std::vector<ShownBox>{
            {std::string(kConnectionErrorBox) + "\n" + kNoVersionAnswerText, BoxIcon::Error}}));
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), "Response time out. (#CVRRQ)");
    EXPECT_TRUE(view.isEnabled(ControlId::IDC_VERSION));
    EXPECT_EQ(dlg->link().openFlag.load(), 0);
    EXPECT_FALSE(dlg->Ended());
    const auto received = ReceivedCommands();
    EXPECT_EQ(std::count(received.begin(), received.end(), "#CVRRQ"), 3);
}

}  // namespace
}  // namespace pellion::test
