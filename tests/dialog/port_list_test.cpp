// The port-list rules over fed friendly names: which entries appear, in which
// form, which one is preselected, and what the log says.
#include "dialog/port_list.h"
#include "dialog/port_list_view.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "log/log_print.h"
#include "support/log_capture.h"

namespace pellion {
namespace {

// Joins the strings into one readable line for failure messages. The quotes keep empty strings and
// stray spaces visible; an empty list prints as "{}".
std::string Show(const std::vector<std::string>& v) {
    std::string out = "{";
    for (const auto& s : v) out += "\"" + s + "\" ";
    return out + "}";
}

// One row of the table: the names fed in, the mode, and the list that must come out. `selected` is
// an index into `entries`, not a port number, and -1 means that nothing is preselected.
struct ListCase {
    const char* what;
    std::vector<std::string> names;
    bool usbMode;
    std::vector<std::string> entries;
    int selected;
};

// The driver pattern for USB mode. It is looked for as a substring with exact case, so "trb-42k
// USB Serial (COM4)" does not match it.
const std::string kPattern = "TRB-42K";

// Runs the rules with no device check, so every number read from a name counts as a port.
TEST(ListPorts, EntriesAndPreselection) {
    // A name's own number follows the first "(COM" and takes at most three digits: "(COM1234)"
    // reads as 123, and a result of 0 drops the name. If the name also holds "com0com", a plain
    // "COM" is searched for after that number: "(COM5 <-> COM6)" adds COM6, while in "COM7 com0com
    // (COM5)" the COM7 lies before it and is passed over. A second end is added even as COM0.
    const std::vector<ListCase> cases = {
        {"serial mode shows the port name only", {"USB Serial Port (COM7)"}, false, {"COM7"}, -1},
        {"USB mode shows the port and its name",
         {"USB Serial Port (COM7)"},
         true,
         {"COM7 : USB Serial Port (COM7)"},
         -1},
        {"only three digits are read", {"Port (COM1234)"}, false, {"COM123"}, -1},
        {"port 0 gives no entry", {"Port (COM0)"}, false, {}, -1},
        {"all zeros give no entry", {"Port (COM000)"}, false, {}, -1},
        {"no digit gives no entry", {"Port (COMx)"}, false, {}, -1},
        {"marker at the very end", {"Port (COM"}, false, {}, -1},
        {"no marker", {"Port COM5", "Bluetooth link"}, false, {}, -1},
        {"the marker is case-sensitive", {"Port (com5)"}, false, {}, -1},
        {"the first marker counts", {"A (COM4) B (COM9)"}, false, {"COM4"}, -1},
        {"digits end at a non-digit", {"Port (COM4x5)"}, false, {"COM4"}, -1},
        {"leading zeros count as digits", {"Port (COM012)"}, false, {"COM12"}, -1},
        {"serial mode selects port 1 wherever it is",
         {"First (COM3)", "Second (COM1)"},
         false,
         {"COM3", "COM1"},
         1},
        {"the list keeps the order of the names",
         {"B (COM9)", "A (COM2)", "C (COM5)"},
         false,
         {"COM9", "COM2", "COM5"},
         -1},
        {"a null-modem pair gives both ends",
         {"com0com - serial port emulator (COM5 <-> COM6)"},
         false,
         {"COM5", "COM6"},
         -1},
        {"a null-modem name without a second COM gives one entry",
         {"com0com - serial port emulator (COM5)"},
         false,
         {"COM5"},
         -1},
        {"the second end is added even when it reads 0",
         {"com0com pair (COM5 <-> COM)"},
         false,
         {"COM5", "COM0"},
         -1},
        {"the second end reads three digits at most",
         {"com0com pair (COM5 <-> COM6789)"},
         false,
         {"COM5", "COM678"},
         -1},
        {"the second end is searched from the first number on",
         {"COM7 com0com (COM5)"},
         false,
         {"COM5"},
         -1},
        {"the driver name is case-sensitive",
         {"COM0COM pair (COM5 <-> COM6)"},
         false,
         {"COM5"},
         -1},
        {"a null-modem end that is port 1 is selected",
         {"com0com pair (COM2 <-> COM1)"},
         false,
         {"COM2", "COM1"},
         1},
        {"USB mode selects the name with the pattern",
         {"Other (COM3)", "TRB-42K USB Serial (COM4)", "Modem (COM1)"},
         true,
         {"COM3 : Other (COM3)", "COM4 : TRB-42K USB Serial (COM4)", "COM1 : Modem (COM1)"},
         1},
        {"USB mode keeps the last match",
         {"TRB-42K A (COM4)", "TRB-42K B (COM8)", "Other (COM2)"},
         true,
         {"COM4 : TRB-42K A (COM4)", "COM8 : TRB-42K B (COM8)", "COM2 : Other (COM2)"},
         1},
        {"USB mode ignores the preferred port",
         {"Modem (COM1)"},
         true,
         {"COM1 : Modem (COM1)"},
         -1},
        {"the pattern is case-sensitive",
         {"trb-42k USB Serial (COM4)"},
         true,
         {"COM4 : trb-42k USB Serial (COM4)"},
         -1},
        {"both null-modem ends match in USB mode",
         {"TRB-42K com0com (COM5 <-> COM6)"},
         true,
         {"COM5 : TRB-42K com0com (COM5 <-> COM6)", "COM6 : TRB-42K com0com (COM5 <-> COM6)"},
         1},
        {"no names", {}, false, {}, -1},
    };
    // The view starts with an entry that is already selected, so a row expecting no entries or -1
    // passes only if ListPorts clears both the list and the selection first.
    for (const ListCase& c : cases) {
        PortListView view;
        view.addPort("stale entry", "");
        view.selectPort(0);
        // The last argument is the preferred port number. Serial mode selects its entry wherever
        // it stands; USB mode goes by the pattern alone and keeps the last match.
        const bool found = ListPorts(view, c.names, c.usbMode, kPattern, 1);
        EXPECT_EQ(view.entries, c.entries) << c.what << ": got " << Show(view.entries);
        EXPECT_EQ(view.selected, c.selected) << c.what;
        // The result tells whether anything was listed, not whether anything was selected: a lone
        // COM7 in serial mode returns true with the selection still at -1.
        EXPECT_EQ(found, !c.entries.empty()) << c.what;
    }
}

// Adds the device check, a predicate that ListPorts asks about port numbers. It applies to a
// name's own number as well as to the far end of a pair.
TEST(ListPorts, OnlyNumbersThatLeadToAPort) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::set<int> ports;  // the numbers the port table has a device for
        bool usbMode;
        std::vector<std::string> entries;
        int selected;
    };
    // A far end that another name claims as its own is left to that name. With both devices
    // present, "A com0com (COM210 <-> COM211)" yields only COM210, and COM211 comes from the
    // second name. Otherwise COM211 would appear twice, or under a name without the pattern, and
    // USB mode could not select it at index 1.
    const std::vector<Case> cases = {
        {"a pair's far end without a device is left out",
         {"Pair com0com (COM210 <-> COM211)"},
         {210},
         false,
         {"COM210"},
         -1},
        // In USB mode the far end would be the one chosen, and fail to open.
        {"USB mode chooses the end that has a device",
         {"TRB-42K com0com (COM210 <-> COM211)"},
         {210},
         true,
         {"COM210 : TRB-42K com0com (COM210 <-> COM211)"},
         0},
        {"two links, one per end, give both ends once each",
         {"Pair com0com (COM210 <-> COM211)", "Pair com0com (COM211 <-> COM210)"},
         {210, 211},
         false,
         {"COM210", "COM211"},
         -1},
        {"the far end keeps its own name in USB mode",
         {"A com0com (COM210 <-> COM211)", "TRB-42K com0com (COM211 <-> COM210)"},
         {210, 211},
         true,
         {"COM210 : A com0com (COM210 <-> COM211)", "COM211 : TRB-42K com0com (COM211 <-> COM210)"},
         1},
        {"a far end no name claims is listed when it has a device",
         {"Pair com0com (COM210 <-> COM211)"},
         {210, 211},
         false,
         {"COM210", "COM211"},
         -1},
        {"a name whose own number has no device is left out",
         {"Gone (COM7)", "Here (COM8)"},
         {8},
         false,
         {"COM8"},
         -1},
    };
    for (const Case& c : cases) {
        PortListView view;
        // The predicate answers from this row's set, which stands in for the machine's port table,
        // so the outcome does not depend on real devices.
        const bool found = ListPorts(view, c.names, c.usbMode, kPattern, 1,
                                     [&](int n) { return c.ports.contains(n); });
        EXPECT_EQ(view.entries, c.entries) << c.what << ": got " << Show(view.entries);
        EXPECT_EQ(view.selected, c.selected) << c.what;
        EXPECT_EQ(found, !c.entries.empty()) << c.what;
    }
}

// `names` runs parallel to `entries`: one text beside each entry, empty where the entry already
// contains the name.
TEST(ListPorts, SerialModeShowsEachPortsNameBesideIt) {
    PortListView view;
    ListPorts(view, {"16550A [/dev/ttyS0] (COM1)", "TRB-42K Simulated Radio (COM200)"}, false,
              kPattern, 1);
    EXPECT_EQ(view.entries, (std::vector<std::string>{"COM1", "COM200"}));
    EXPECT_EQ(view.names, (std::vector<std::string>{"16550A [/dev/ttyS0] (COM1)",
                                                    "TRB-42K Simulated Radio (COM200)"}));
    // The USB entry says the name itself.
    ListPorts(view, {"TRB-42K Simulated Radio (COM200)"}, true, kPattern, 1);
    // The same view is filled a second time here, so a single empty string also shows that the
    // names of the earlier list are gone.
    EXPECT_EQ(view.names, std::vector<std::string>{""});
}

// A name without a port leaves no line, and a pair logs one line per end, each with the full name.
// The count is of entries: 0 for "Bluetooth", 2 for the pair and 1 for the USB port make 3.
TEST(ListPorts, LogsEveryEntryAndTheCount) {
    // The capture has to exist before ListPorts runs, since the lines are written during that
    // call.
    test::LogCapture log;
    PortListView view;
    ListPorts(view, {"Bluetooth", "com0com (COM5 <-> COM6)", "USB (COM7)"}, false, kPattern, 1);
    const std::vector<std::string> expected = {
        "-- COM Port List start --\n",        "COM5 [com0com (COM5 <-> COM6)]\n",
        "COM6 [com0com (COM5 <-> COM6)]\n",   "COM7 [USB (COM7)]\n",
        "-- COM Port List end. count=3 --\n",
    };
    EXPECT_EQ(log.lines(), expected);
}

// A name with control characters reaches the entry, the name beside it and
// the log escaped; the pattern still finds it as it is, and the entries
// report the names as given.
TEST(ListPorts, NamesAreShownAndLoggedEscapedButMatchedAsTheyAre) {
    // The name holds two raw control characters, an escape (0x1B) and a line feed (0x0A). Each
    // must come out as four printable characters, so that a device name cannot break a log line or
    // drive a terminal.
    const std::string odd = "TRB-42K\x1B[2J\nRadio (COM9)";
    const std::string shown = "TRB-42K\\x1B[2J\\x0ARadio (COM9)";
    for (const bool usbMode : {false, true}) {
        test::LogCapture log;
        PortListView view;
        std::vector<std::string> given;
        // The pattern itself contains the raw escape character, so it could not be found in the
        // escaped text. The empty argument leaves out the device check, and `given` receives the
        // unescaped name of each entry.
        ListPorts(view, {odd}, usbMode, "K\x1B[2J", 1, {}, &given);
        EXPECT_EQ(view.entries,
                  std::vector<std::string>{usbMode ? "COM9 : " + shown : std::string("COM9")});
        EXPECT_EQ(view.names, std::vector<std::string>{usbMode ? std::string() : shown});
        // Index 0 in USB mode proves that the match was made on the raw name. Serial mode stays at
        // -1 because COM9 is not the preferred port.
        EXPECT_EQ(view.selected, usbMode ? 0 : -1);
        EXPECT_EQ(given, std::vector<std::string>{odd});
        EXPECT_EQ(log.lines().at(1), "COM9 [" + shown + "]\n");
    }
}

// With no entry, the closing line says NotFound in place of a count, and the call returns false.
TEST(ListPorts, LogsNotFoundWhenNothingIsUsable) {
    test::LogCapture log;
    PortListView view;
    EXPECT_FALSE(ListPorts(view, {"Port (COM0)", "Mouse"}, true, kPattern, 1));
    const std::vector<std::string> expected = {"-- COM Port List start --\n",
                                               "-- COM Port List end. NotFound --\n"};
    EXPECT_EQ(log.lines(), expected);
}

TEST(ListPorts, EntriesAreCutTo255Characters) {
    // A name of 255 characters (the most the platform hands over) makes a
    // USB entry longer than the read-back can hold.
    std::string name = "(COM12) ";
    // The marker and its space take 8 characters, so 247 fillers make 255. The prefix "COM12 : "
    // adds 8 more, and the 263 characters must lose their last 8.
    name += std::string(255 - name.size(), 'n');
    PortListView view;
    ASSERT_TRUE(ListPorts(view, {name}, true, kPattern, 1));
    ASSERT_EQ(view.entries.size(), 1u);
    EXPECT_EQ(view.entries[0].size(), 255u);
    EXPECT_EQ(view.entries[0], ("COM12 : " + name).substr(0, 255));
    // The cut falls at the end, so the number at the front can still be read back from a shortened
    // entry.
    EXPECT_EQ(PortNumberFromEntry(view.entries[0]), 12);
}

TEST(ListPorts, NamesEndAtTheirTerminatorAndTheBuffer) {
    PortListView view;
    // Built in pieces because a plain literal would end at the zero character. The string is 11
    // characters long, but the name counts as "Port" and its marker is never seen.
    const std::string hidden = std::string("Port", 4) + '\0' + "(COM5)";
    std::string longName(300, 'x');
    longName.replace(280, 6, "(COM9)");  // beyond what the platform hands over
    EXPECT_FALSE(ListPorts(view, {hidden, longName}, false, kPattern, 1));
    EXPECT_TRUE(view.entries.empty());
}

// An empty pattern is contained in every name, so the last-match rule picks index 1, even though
// COM1 is the preferred port.
TEST(ListPorts, EmptyPatternMatchesEveryName) {
    PortListView view;
    ListPorts(view, {"A (COM1)", "B (COM2)"}, true, "", 1);
    EXPECT_EQ(view.selected, 1);
}

// Reading starts at the fourth character, whatever the first three are, and stops at the first
// character that cannot belong to the number. Leading spaces and a sign are accepted.
TEST(PortNumberFromEntry, ReadsTheNumberAfterCom) {
    // Text that is too short or has no digits gives 0, the same as "COM0", so a caller cannot tell
    // these apart. Values beyond the range of int are clamped to its limits; the lowest is written
    // as -2147483647 - 1 because 2147483648 does not fit an int.
    const std::vector<std::pair<std::string, int>> cases = {
        {"COM7", 7},
        {"COM12 : USB Serial Port (COM12)", 12},
        {"COM200 : TRB-42K Simulated Radio (COM200)", 200},
        {"COM0", 0},
        {"COM", 0},
        {"CO", 0},
        {"", 0},
        {"COMx", 0},
        {"COM 42", 42},
        {"COM-3", -3},
        {"COM+4", 4},
        {"XYZ9", 9},  // only the position counts, not the letters
        {"COM99999999999999", 2147483647},
        {"COM-99999999999999", -2147483647 - 1},
    };
    for (const auto& [entry, expected] : cases)
        EXPECT_EQ(PortNumberFromEntry(entry), expected) << "entry \"" << entry << "\"";
}

}  // namespace
}  // namespace pellion
