// The Windows port table's rules, apart from SetupAPI and the registry: which
// friendly names and serial-map entries give ports, named how, in what order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/port_naming.h"

namespace pellion {
namespace {

// Flattens each row to number, name and path in one string, so a single vector comparison checks
// content, order and row count together.
std::vector<std::string> Rows(const std::vector<PortInfo>& table) {
    std::vector<std::string> rows;
    for (const auto& port : table)
        rows.push_back(std::to_string(port.number) + "|" + port.friendlyName + "|" +
                       port.devicePath);
    return rows;
}

TEST(BuildComPortTable, FriendlyNamesInTheirOrderThenTheSerialMapByNumber) {
    // The names come out in the order given, 7, 1, 3, 4, 123, not sorted. The map entries follow,
    // sorted by numeric value: COM2 comes before COM12, which a plain text sort would reverse.
    // COM7 is claimed twice among the names and once in the map, and the first claim keeps it.
    const auto table = BuildComPortTable(
        {
            "USB Serial Port (COM7)",
            "Intel(R) Active Management Technology - SOL",  // no port
            "Communications Port (COM1)", "com0com - serial port emulator (COM3 <-> COM4)",
            "Second claim on seven (COM7)", "(COM0)", "(COMx)",
            "Long number (COM1234)",  // three digits at most: 123
        },
        {
            {"\\Device\\Serial2", "COM12"},
            {"\\Device\\VCP0", "COM7"},  // named already
            {"\\Device\\Serial1", "COM2"},
            {"\\Device\\Weird", "COM2X"},  // not a plain COM<n>
            {"\\Device\\Nothing", "LPT1"},
            {"\\Device\\Empty", "COM"},
        });
    // The emulator's pair name yields two rows with the same text, one for each number. A map
    // entry has no friendly name, so its row gets one built from the device name and the port.
    EXPECT_EQ(Rows(table), (std::vector<std::string>{
                               "7|USB Serial Port (COM7)|\\\\.\\COM7",
                               "1|Communications Port (COM1)|\\\\.\\COM1",
                               "3|com0com - serial port emulator (COM3 <-> COM4)|\\\\.\\COM3",
                               "4|com0com - serial port emulator (COM3 <-> COM4)|\\\\.\\COM4",
                               "123|Long number (COM1234)|\\\\.\\COM123",
                               "2|\\Device\\Serial1 (COM2)|\\\\.\\COM2",
                               "12|\\Device\\Serial2 (COM12)|\\\\.\\COM12",
                           }));
}

TEST(BuildComPortTable, PairWithoutASecondNumberGivesOnePort) {
    // COMX has no digits, so the second half of that pair is dropped while the first half still
    // gives port 5.
    const auto table = BuildComPortTable({"com0com - bus for serial port pair emulator 0 (COM9)",
                                          "com0com - broken pair (COM5 <-> COMX)"},
                                         {});
    EXPECT_EQ(Rows(table), (std::vector<std::string>{
                               "9|com0com - bus for serial port pair emulator 0 (COM9)|\\\\.\\COM9",
                               "5|com0com - broken pair (COM5 <-> COMX)|\\\\.\\COM5",
                           }));
}

TEST(BuildComPortTable, NothingPresentGivesNoPort) {
    // With both sources empty the table has no placeholder row either.
    EXPECT_TRUE(BuildComPortTable({}, {}).empty());
}

}  // namespace
}  // namespace pellion
