/*
 * Checks how a colon-separated text of rate, data bits, parity, stop bits and RTS becomes a
 * LineSettings, and what remains in the settings when a field is refused. Two tests pass texts
 * straight to the free function; the last goes through the SerialLink member, which takes its text
 * from the global ConfigBlock. Error boxes reach the tests through a shared handler that a
 * recorder installs for one case at a time. The last test overwrites the shared block, so it has
 * to put the old bytes back.
 */
#include "serial/line_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "log/message_box.h"
#include "serial/line_port.h"
#include "serial/serial_link.h"

namespace pellion {
namespace {

struct Box {
    std::string text;
    BoxIcon icon;
};

// The handler captures this, so a recorder must not be copied or moved, and its destructor
// installs an empty handler before the vector goes. Nesting does not work: the inner recorder's
// end leaves the outer one without a handler. No lock guards the vector, so boxes must be raised
// on the test's own thread.
class BoxRecorder {
  public:
    BoxRecorder() {
        SetMessageBoxHandler([this](const std::string& text, BoxIcon icon, const std::string&) {
            boxes.push_back({text, icon});
        });
    }
    ~BoxRecorder() { SetMessageBoxHandler({}); }
    std::vector<Box> boxes;
};

// The expected settings matter even when ok is false, because a refused text can already have
// changed the leading fields.
struct SettingsCase {
    const char* text;
    bool ok;
    const char* box;  // expected box text, nullptr for none
    LineSettings after;
};

// RTS is printed last although it is the first member: {1, 9600, 7, 2, 2} shows as 9600/7/2/2/1.
std::string Show(const LineSettings& s) {
    return std::to_string(s.baudRate) + "/" + std::to_string(s.dataBits) + "/" +
           std::to_string(s.parity) + "/" + std::to_string(s.stopBits) + "/" +
           std::to_string(s.rtsEnable);
}

// Parity N, O, E become 0, 1, 2; stop bits 1, 1.5, 2 become 0, 1, 2; RTS D, E become 0, 1. The
// number of fields is checked before any is stored, so 115200:8:N:1 leaves the default rate.
// Parity accepts Even for E, while stop bits 1.0 and RTS ED are refused.
TEST(ParseLineSettings, Table) {
    constexpr LineSettings kDefault{};
    // after: {rts, rate, bits, parity, stop}
    const std::vector<SettingsCase> cases = {
        {"&   placeholder   &", true, nullptr, kDefault},
        {"115200:8:N:1:D", true, nullptr, {0, 115200, 8, 0, 0}},
        {"9600:7:E:2:E", true, nullptr, {1, 9600, 7, 2, 2}},
        {"19200:8:O:1.5:D", true, nullptr, {0, 19200, 8, 1, 1}},
        {"110:6:N:1:D", true, nullptr, {0, 110, 6, 0, 0}},
        {"256000:8:N:1:D", true, nullptr, {0, 256000, 8, 0, 0}},
        {"115200abc:8:N:1:D", true, nullptr, {0, 115200, 8, 0, 0}},
        {" +14400:8:N:1:D", true, nullptr, {0, 14400, 8, 0, 0}},  // atoi: blanks, sign
        {"115200:8bit:N:1:D", true, nullptr, {0, 115200, 8, 0, 0}},
        {"115200:8:Even:1:D", true, nullptr, {0, 115200, 8, 2, 0}},
        {"115200:8:N:1", false, "Com Parameter Format Error.", kDefault},
        {"115200:8:N:1:D:", false, "Com Parameter Format Error.", kDefault},
        {"", false, "Com Parameter Format Error.", kDefault},
        {"115201:8:N:1:D", false, "Com Rate Setting Error.", kDefault},
        {"0:8:N:1:D", false, "Com Rate Setting Error.", kDefault},
        {"fast:8:N:1:D", false, "Com Rate Setting Error.", kDefault},
        {"-9600:8:N:1:D", false, "Com Rate Setting Error.", kDefault},
        {"99999999999999999999:8:N:1:D", false, "Com Rate Setting Error.", kDefault},
        // Fields before the failing one keep their new values.
        {"115200:5:N:1:D", false, "Com Bit size Setting Error.", {0, 115200, 8, 0, 0}},
        {"4800::N:1:D", false, "Com Bit size Setting Error.", {0, 4800, 8, 0, 0}},
        {"4800:7:n:1:D", false, "Com Parity Setting Error.", {0, 4800, 7, 0, 0}},
        {"4800:7:O:1.0:D", false, "Com Stop bit Setting Error.", {0, 4800, 7, 1, 0}},
        {"4800:7:O:2:e", false, "Com RTS Setting Error.", {0, 4800, 7, 1, 2}},
        {"4800:7:O:2:ED", false, "Com RTS Setting Error.", {0, 4800, 7, 1, 2}},
    };
    const auto port = MakeLinePort();
    SerialLink link(*port);
    for (const auto& c : cases) {
        // A new recorder and new settings for each row keep one row's box or values from showing
        // up in the next.
        BoxRecorder recorder;
        LineSettings settings;
        EXPECT_EQ(ParseLineSettings(c.text, settings), c.ok) << "text: " << c.text;
        EXPECT_EQ(Show(settings), Show(c.after)) << "text: " << c.text;
        if (c.box == nullptr) {
            EXPECT_TRUE(recorder.boxes.empty()) << "text: " << c.text;
        } else {
            // This has to be an ASSERT: with no box recorded, the next lines would read past the
            // end of the vector.
            ASSERT_EQ(recorder.boxes.size(), 1u) << "text: " << c.text;
            EXPECT_EQ(recorder.boxes[0].text, c.box) << "text: " << c.text;
            EXPECT_EQ(recorder.boxes[0].icon, BoxIcon::Error) << "text: " << c.text;
        }
    }
}

TEST(ParseLineSettings, EveryListedRateAccepted) {
    // Looping over the list itself covers a newly added rate without a change here.
    for (const auto rate : kBaudRates) {
        LineSettings settings;
        EXPECT_TRUE(ParseLineSettings(std::to_string(rate) + ":8:N:1:D", settings)) << rate;
        EXPECT_EQ(settings.baudRate, rate);
    }
}

// The link's own settings come from the ConfigBlock field, read no further
// than its width even when the packaging tool left no terminator.
TEST(ParseLineSettings, FromTheConfigBlockField) {
    // Copied by size rather than as a string, since the field may hold no terminator.
    char saved[sizeof ConfigBlock.LineSettingsText];
    std::memcpy(saved, ConfigBlock.LineSettingsText, sizeof saved);
    struct FieldCase {
        std::string field;  // written from the start of the slot, NUL-padded
        bool ok;
        std::string settings;
    };
    const std::vector<FieldCase> cases = {
        {"115200:8:N:1:D", true, "115200/8/0/0/0"},
        {"&   unset        &", true, "9600/8/0/0/0"},
        {"57600:7:O:2:E", true, "57600/7/1/2/1"},
        {"115200:8:N:1:DXXXX", false, "115200/8/0/0/0"},  // all 18 bytes, no terminator
    };
    const auto port = MakeLinePort();
    SerialLink link(*port);
    for (const auto& c : cases) {
        BoxRecorder recorder;
        // Clearing first keeps the end of a longer text from surviving: the 13 characters of the
        // third row would otherwise be followed by the last 5 bytes of the 18-byte row before it.
        std::memset(ConfigBlock.LineSettingsText, 0, sizeof ConfigBlock.LineSettingsText);
        std::memcpy(ConfigBlock.LineSettingsText, c.field.data(),
                    std::min(c.field.size(), sizeof ConfigBlock.LineSettingsText));
        // The link outlives the rows and a refused parse keeps its earlier fields, so without this
        // reset a row could pass on its predecessor's values.
        link.lineSettings = LineSettings{};
        EXPECT_EQ(link.ParseLineSettings(), c.ok) << c.field;
        EXPECT_EQ(Show(link.lineSettings), c.settings) << c.field;
    }
    // The checks in the loop are EXPECTs, so a failing row does not skip this restore.
    std::memcpy(ConfigBlock.LineSettingsText, saved, sizeof saved);
    link.lineSettings = LineSettings{};
}

}  // namespace
}  // namespace pellion
