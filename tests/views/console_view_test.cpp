// What the console front end prints and how it decides the exit code, fed
// directly with the calls the dialog makes.
#include "views/console_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "dialog/window_instructions.h"
#include "support/ui_loop_turn.h"

namespace pellion {
namespace {

// The view writing into a file of its own, read back whole (a memory
// stream would do, but Windows has none).
class Console {
  public:
    // The actions read completed and upToDate at the moment the view asks, so a test can set them
    // at any time before that. stream_ is declared ahead of view_, so the file is open when the
    // view receives it.
    explicit Console(bool terminal) : stream_(std::tmpfile()), view_(stream_, terminal) {
        view_.setActions({.pressVersion = [this] { ++versions; },
                          .pressStart = [this] { ++starts; },
                          .requestClose = [this] { ++closes; },
                          .updateCompleted = [this] { return completed; },
                          .radioUpToDate = [this] { return upToDate; }});
    }
    ~Console() { std::fclose(stream_); }
    ConsoleView& view() { return view_; }
    // Reads the whole file from its start at each call, so a test may call it more than once. The
    // rewind is also the repositioning that C asks for between writing to a stream and reading
    // from it.
    std::string text() {
        std::string text;
        std::rewind(stream_);
        char chunk[512];
        while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, stream_))
            text.append(chunk, got);
        std::fseek(stream_, 0, SEEK_END);  // the view writes on after it
        return text;
    }
    // What the view queued on the platform's loop.
    void runQueued() { test::TurnUiLoop(std::chrono::milliseconds(100)); }

    // How often the view pressed each button or asked to close. The tests compare exact counts, so
    // a press too many fails as well as one missing.
    int versions = 0, starts = 0, closes = 0;
    bool completed = false;  // what the dialog says of the update
    bool upToDate = false;   // ... and of the radio's version

  private:
    std::FILE* stream_ = nullptr;
    ConsoleView view_;
};

TEST(ConsoleView, PercentLinesOnlyWhenThePercentChanges) {
    Console console(false);
    console.view().setProgressRange(200);
    // With a top of 200, position 1 is still 0% and 101 is still 50%, so neither adds a line. 250
    // lies past the top and counts as 100%, which position 200 has printed already.
    for (int pos : {0, 1, 2, 100, 101, 200, 250}) console.view().setProgressPos(pos);
    EXPECT_EQ(console.text(), "[progress] 0%\n[progress] 1%\n[progress] 50%\n[progress] 100%\n");
}

// No range is set, so position 50 stands for 50% and fills 20 of the bar's 40 places. The bar is
// drawn without a line end; the status has to close that line first, or it would be written behind
// the bar.
TEST(ConsoleView, TerminalBarEndsBeforeTheNextLine) {
    Console console(true);
    console.view().setProgressPos(50);
    console.view().setText(ControlId::IDC_STATUS, "Now updating...");
    EXPECT_EQ(console.text(),
              "\r[####################....................] 50%\n[status] Now updating...\n");
}

// The percentage comes from the bar's position, not from the note: 24 of 120 is 20%, and 30 of 120
// is 25% although the note still says 20. Byte counts are cut to one decimal place here: 1280
// bytes are 1.25 KiB and print as 1.2.
TEST(ConsoleView, ProgressSaysBytesRateTimeLeftAndEachResend) {
    Console console(false);
    ConsoleView& view = console.view();
    view.setProgressRange(120);
    ProgressNote note{.percent = 20, .bytesDone = 640, .bytesTotal = 12800, .bytesPerSecond = 128};
    view.setProgressPos(24);
    view.setProgressNote(note);  // same percentage: no second line
    note.send = 2;
    note.sendsAllowed = 3;
    note.command = "#CFLWR";
    // A resend gets its own line even though the percentage stands still. The line is due when the
    // send number changes, so send 2 given twice prints once and send 3 prints again.
    view.setProgressNote(note);
    view.setProgressNote(note);  // the same resend once
    note.send = 3;
    view.setProgressNote(note);
    // A send number of 0 means that no resend is under way, so this note prints no retry line. Its
    // bytes and time left show up with the next change of percentage, at position 30.
    note.send = 0;
    note.command.clear();
    note.bytesDone = 1280;
    note.timeLeft = std::chrono::seconds(90);
    view.setProgressNote(note);
    view.setProgressPos(30);
    EXPECT_EQ(console.text(),
              "[progress] 20%\n"
              "[retry] #CFLWR send 2 of 3\n"
              "[retry] #CFLWR send 3 of 3\n"
              "[progress] 25%  1.2 KiB of 12.5 KiB  128 B/s  1:30 left\n");
}

// A note prints below the status it belongs to, once for as long as it stays the same. Clearing it
// prints nothing, since a printed line cannot be taken back.
TEST(ConsoleView, NotesFollowTheirStatus) {
    Console console(false);
    console.view().setText(ControlId::IDC_STATUS, "Response time out. (#CFLWR)");
    console.view().setStatusNote("Update failed: the radio must be written again before use.");
    console.view().setStatusNote("Update failed: the radio must be written again before use.");
    console.view().setStatusNote("");
    EXPECT_EQ(console.text(),
              "[status] Response time out. (#CFLWR)\n"
              "[note] Update failed: the radio must be written again before use.\n");
}

// Line breaks in a status become a single blank, while a box keeps its lines: they are trimmed,
// and the second is indented by 8 columns, the width of "[error] ". Empty texts print nothing, nor
// does a text set on a control that was hidden before.
TEST(ConsoleView, TextsAndBoxesOnOneLineEach) {
    Console console(false);
    ConsoleView& view = console.view();
    const std::string twoLines = "The radio answered, \r\nand its version is read.";
    view.setText(ControlId::IDC_STATUS, twoLines);
    view.setText(ControlId::IDC_STATUS, twoLines);  // unchanged: no second line
    view.setText(ControlId::IDC_MESSAGE, "");
    view.hide(ControlId::IDC_CUR_VERSION);
    view.setText(ControlId::IDC_CUR_VERSION, "Current Version : 3.00.03");
    view.messageBox(" This radio has the latest basic program installed. \n No need to update.",
                    BoxIcon::Error, "");
    view.messageBox("Com port open error.", BoxIcon::None, "");
    EXPECT_EQ(console.text(),
              "[status] The radio answered, and its version is read.\n"
              "[error] This radio has the latest basic program installed.\n"
              "        No need to update.\n"
              "[box] Com port open error.\n");
}

// The console presses the window's buttons itself: it never tells its reader
// to click one, and says what to do instead, wherever the text shows.
TEST(ConsoleView, NamesNoButtonOfTheWindow) {
    const std::string lost = "COM200 was lost: the device was removed or its cable pulled.";
    enum class Where { Status, Note, Box };
    struct Case {
        const char* what;
        Where where;
        std::string text;
        std::string console;  // "": nothing shown
    };
    // The inputs use the window's own constants, so a rewording that the view no longer recognises
    // makes a case fail. The last case shows that a text without instructions passes unchanged.
    const std::vector<Case> cases = {
        {"ready", Where::Status, kReadyText, "[status] Ready to update the radio firmware."},
        {"lost while idle", Where::Status, lost + kReconnectAndVersionText,
         "[status] " + lost + " Reconnect it and run the update again."},
        {"lost while idle, its box", Where::Box, lost + kReconnectAndVersionText,
         "[error] " + lost + " Reconnect it and run the update again."},
        {"the serial window's first note", Where::Note, kChoosePortNote, ""},
        {"another text", Where::Status, "Now updating...", "[status] Now updating..."},
    };
    // Each case has a console of its own: the view leaves out repeated texts, so a shared one
    // could hide a line that a later case expects.
    for (const Case& c : cases) {
        Console console(false);
        ConsoleView& view = console.view();
        if (c.where == Where::Status) view.setText(ControlId::IDC_STATUS, c.text);
        if (c.where == Where::Note) view.setStatusNote(c.text);
        if (c.where == Where::Box) view.messageBox(c.text, BoxIcon::Error, "");
        EXPECT_EQ(console.text(), c.console.empty() ? "" : c.console + "\n") << c.what;
    }
}

// Each case walks through a whole run: the version is asked for, Start is pressed when it becomes
// enabled, then the dialog's boxes and its end follow. A dialog code of 0 becomes 0 if the update
// completed, 3 if the radio was up to date and 1 otherwise; the code 2 of a fatal end is passed
// on.
TEST(ConsoleView, PlaysTheUserAndChoosesTheExitCode) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, BoxIcon>> boxes;
        bool startComesBack;
        bool dialogCompleted;  // the update finished with result 1
        bool upToDate;         // the version check found nothing to update
        int dialogCode;
        int exitCode;
        int closes;
    };
    const std::vector<Case> cases = {
        {"complete", {{"Complete!!", BoxIcon::Information}}, false, true, false, 0, 0, 0},
        {"fatal",
         {{"Connection Error. Check connection, and retry update.", BoxIcon::Error}},
         false,
         false,
         false,
         2,
         2,
         0},
        // Nothing went wrong: a script tells it from a failure.
        {"up to date",
         {{" This radio has the latest basic program installed.", BoxIcon::Error}},
         false,
         false,
         true,
         0,
         3,
         1},
        {"unsupported version",
         {{" This program does not support the current version.", BoxIcon::Error}},
         false,
         false,
         false,
         0,
         1,
         1},
        {"failed write", {}, true, false, false, 0, 1, 1},
        {"closed without an update", {}, false, false, false, 0, 1, 0},
        // The box text alone proves nothing: only the dialog knows the result.
        {"the text without the result",
         {{"Complete!!", BoxIcon::Information}},
         false,
         false,
         false,
         0,
         1,
         0},
        {"the result in other words",
         {{"Done.", BoxIcon::Information}},
         false,
         true,
         false,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        Console console(false);
        ConsoleView& view = console.view();
        view.addPort("COM200 : TRB-42K Simulated Radio (COM200)", "");
        view.selectPort(0);
        view.begin();
        // begin only queues the press of the version button, so the count is right only after the
        // loop has turned. The same holds for Start below.
        console.runQueued();
        EXPECT_EQ(console.versions, 1) << c.what;
        view.setEnabled(ControlId::IDC_START, true);  // Ready
        console.runQueued();
        EXPECT_EQ(console.starts, 1) << c.what;
        // Start enabled for the second time means that the write came back without success. The
        // view then asks to close instead of pressing Start again, so starts stays at 1 to the end
        // of the case.
        if (c.startComesBack) view.setEnabled(ControlId::IDC_START, true);
        // The answers are set before the boxes and the end, so they are in place whenever the view
        // asks for them.
        console.completed = c.dialogCompleted;
        console.upToDate = c.upToDate;
        for (const auto& [text, icon] : c.boxes) view.messageBox(text, icon, "");
        // The fatal ends come right after their box, before anything queued runs.
        if (c.dialogCode == 2) view.endDialog(2);
        // The close request that follows an Error box runs here, from the queue. In the fatal case
        // the dialog has ended by now, so the request is dropped and closes stays 0; for an
        // unsupported version it is 1.
        console.runQueued();
        EXPECT_EQ(console.closes, c.closes) << c.what;
        // The fatal case ends for the second time here, with the same code.
        view.endDialog(c.dialogCode);
        EXPECT_EQ(view.exitCode(), c.exitCode) << c.what << "\n" << console.text();
        EXPECT_EQ(view.run(), c.exitCode) << c.what;  // ended: returns at once
        EXPECT_EQ(console.starts, 1) << c.what;
    }
}

TEST(ConsoleView, ShowsNothingAfterTheEnd) {
    // A handler queued before the end may still run; its box would contradict
    // the exit line.
    Console console(false);
    // Ending with 0 and no completed update gives exit code 1. The later endDialog(2) changes
    // neither the code nor the output, so there is a single exit line.
    console.view().endDialog(0);
    console.view().messageBox("Connection Error. Check connection, and retry update.",
                              BoxIcon::Error, "");
    console.view().setText(ControlId::IDC_STATUS, "Response time out. (#CVRDQ)");
    console.view().setProgressPos(30);
    console.view().endDialog(2);
    EXPECT_EQ(console.text(), "[exit] 1\n");
    EXPECT_EQ(console.view().exitCode(), 1);
}

// Adding a port does not select it. Without a selection there is nothing to ask the version of, so
// the view prints an error and ends with 1 instead of waiting for a Start that would not come.
TEST(ConsoleView, NoSelectionInSerialModeEndsAtOnce) {
    Console console(false);
    console.view().addPort("COM3", "");
    console.view().begin();
    console.runQueued();
    EXPECT_EQ(console.versions, 0);
    EXPECT_TRUE(console.view().ended());
    EXPECT_EQ(console.view().exitCode(), 1);
    EXPECT_NE(console.text().find("[error] No port is selected"), std::string::npos);
}

TEST(ConsoleView, UsbModeLeavesTheConnectionToTheDialog) {
    Console console(false);
    console.view().addPort("COM200 : TRB-42K Simulated Radio (COM200)", "");
    console.view().selectPort(0);
    // The hidden version button is what tells the view that it is in USB mode. It then lists the
    // ports, with a star at the selected one, and neither presses anything nor ends.
    console.view().hide(ControlId::IDC_VERSION);
    console.view().begin();
    console.runQueued();
    EXPECT_EQ(console.versions, 0);
    EXPECT_FALSE(console.view().ended());
    EXPECT_EQ(console.text(), "[port] * COM200 : TRB-42K Simulated Radio (COM200)\n");
}

}  // namespace
}  // namespace pellion
