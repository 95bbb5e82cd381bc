/*
 * Turns the serial port table into a printable list, with the entry each mode would select and
 * what the present run would do. ShowPortList first brings the global configuration up to date;
 * PrintPortListing then reads the driver pattern and the mode from it, so that order matters.
 * BuildPortListing takes entries and selections from the dialog's own ListPorts, access is filled
 * in afterwards, and RenderPortListing formats the result. Selections are indexes into the
 * listing's ports, so that vector must keep its order once built.
 */
#include "app/port_listing.h"

#include <algorithm>

#include "block/config_block.h"
#include "block/mode_flags.h"
#include "block/printable_text.h"
#include "block/text_slot.h"
#include "config/startup_config.h"
#include "dialog/exit_codes.h"
#include "dialog/port_list.h"
#include "dialog/port_list_view.h"
#include "log/log_print.h"

namespace pellion {
namespace {

constexpr int kPreferredPort = 1;                        // the port serial mode preselects
constexpr std::string_view kNameSeparator = " : ";       // between number and name in a USB entry
constexpr std::string_view kNoAccessMark = "no access";  // after a device this user may not open

// A negative index means that nothing is selected; as an empty optional it can't slip through as
// an index.
std::optional<int> Selection(const PortListView& view) {
    return view.selected < 0 ? std::nullopt : std::optional<int>(view.selected);
}

// The first row wins if the table repeats a number. A number without a row gives an empty path,
// which is later printed as "-".
std::string DeviceOf(const std::vector<PortInfo>& table, int number) {
    for (const PortInfo& port : table) {
        if (port.number == number) return port.devicePath;
    }
    return {};
}

std::string Com(int number) {
    return "COM" + std::to_string(number);
}

// Gives a position in the listing, not a port number: with COM1 and COM5 listed, 5 gives 1.
std::optional<int> IndexOfPort(const PortListing& listing, int number) {
    for (std::size_t i = 0; i < listing.ports.size(); ++i) {
        if (listing.ports[i].number == number) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace

PortListing BuildPortListing(const std::vector<PortInfo>& table,
                             std::string_view usbDriverPattern) {
    std::vector<std::string> names;
    for (const PortInfo& port : table) names.push_back(port.friendlyName);

    // USB mode's entries carry the names; serial mode's the same numbers in
    // the same order, so one list serves both and only the selections differ.
    // As the dialog lists them: only numbers the table has a device for.
    const PortNumberTest leadsToPort = [&table](int number) {
        return std::any_of(table.begin(), table.end(),
                           [number](const PortInfo& port) { return port.number == number; });
    };
    PortListView usb;
    std::vector<std::string> entryNames;
    // Only this pass collects entryNames, which must stay parallel to usb.entries: the loop below
    // reads both with one index.
    ListPorts(usb, names, true, usbDriverPattern, kPreferredPort, leadsToPort, &entryNames);
    PortListView serial;
    ListPorts(serial, names, false, usbDriverPattern, kPreferredPort, leadsToPort);

    PortListing listing;
    // Each entry becomes the listed port at the same index, so the views' selected indexes hold
    // for listing.ports unchanged.
    for (std::size_t i = 0; i < usb.entries.size(); ++i) {
        const std::string& entry = usb.entries[i];
        const int number = PortNumberFromEntry(entry);
        // The first separator ends the number, so a name that contains one stays whole: "COM3 : A
        // : B" is split at 4 and its name starts at 7, giving "A : B". Without a separator the
        // name is empty.
        const std::size_t separator = entry.find(kNameSeparator);
        std::string name = separator == std::string::npos
                               ? std::string()
                               : entry.substr(separator + kNameSeparator.size());
        // The empty braces leave access at its defaults until PrintPortListing judges it.
        listing.ports.push_back(
            {number, std::move(name), DeviceOf(table, number), {}, std::move(entryNames[i])});
    }
    listing.usbSelection = Selection(usb);
    listing.serialSelection = Selection(serial);
    return listing;
}

std::string RenderPortListing(const PortListing& listing, const ListingChoice& choice) {
    // Four is the length of the headings PORT and NAME. The widths only grow from there, so the
    // resize calls in row pad and never cut: COM12 makes the first column 5 wide.
    std::size_t comWidth = 4;
    std::size_t nameWidth = 4;
    for (const ListedPort& port : listing.ports) {
        comWidth = std::max(comWidth, Com(port.number).size());
        nameWidth = std::max(nameWidth, port.name.size());
    }
    const auto row = [&](std::string com, std::string name, const std::string& device) {
        com.resize(comWidth, ' ');
        name.resize(nameWidth, ' ');
        std::string line = com + "  " + name + "  " + device;
        line.erase(line.find_last_not_of(' ') + 1);
        return line + "\n";
    };
    std::string text = row("PORT", "NAME", "DEVICE");
    std::vector<std::string> advice;  // what lets the user in, each said once
    for (const ListedPort& port : listing.ports) {
        // The name comes already escaped from its entry, but the device is the raw path and has to
        // be escaped here.
        std::string device = port.device.empty() ? "-" : PrintableText(port.device);
        if (!port.access.mayOpen) {
            device += "  " + std::string(kNoAccessMark) + " (group " + port.access.group + ")";
            // Several ports can carry the same advice; the search keeps one copy, in order of
            // first appearance.
            if (std::find(advice.begin(), advice.end(), port.access.advice) == advice.end())
                advice.push_back(port.access.advice);
        }
        text += row(Com(port.number), port.name, device);
    }
    if (!advice.empty()) {
        text += "This user may not open the ports marked \"" + std::string(kNoAccessMark) + "\".\n";
        for (const std::string& line : advice) text += line + "\n";
    }

    const std::string pattern = "\"" + std::string(choice.usbDriverPattern) + "\"";
    if (listing.usbSelection) {
        text += "USB mode selects " + Com(listing.ports[*listing.usbSelection].number) +
                ", the last port whose name holds " + pattern + ".\n";
    } else {
        text += "USB mode selects no port: no name holds " + pattern + ".\n";
    }

    // What this run would start with: --port wins over the mode's own choice.
    std::optional<int> chosen = choice.usbMode ? listing.usbSelection : listing.serialSelection;
    std::string why = choice.usbMode ? "" : " (serial mode preselects " + Com(kPreferredPort) + ")";
    // An explicit port replaces the mode's choice even when it isn't listed, with no fallback.
    // With COM1 and COM5 listed, 5 in USB mode ends in "connects to COM5 by itself (--port)",
    // while 7 returns early.
    if (choice.port) {
        chosen = IndexOfPort(listing, *choice.port);
        why = " (--port)";
        if (!chosen) {
            return text + "This run: " + Com(*choice.port) + " (--port) is not in the list.\n";
        }
    }
    const std::string mode = choice.usbMode ? "USB mode" : "serial mode";
    // Reached only without --port, since an unlisted one has already returned.
    if (!chosen) {
        return text + "This run: " + mode +
               (choice.usbMode ? ", no port to connect to: the automatic connection fails.\n"
                               : ", no port preselected: choose one in the list.\n");
    }
    const std::string port = Com(listing.ports[*chosen].number);
    return text + "This run: " + mode +
           (choice.usbMode ? ", connects to " + port + " by itself"
                           : ", " + port + " preselected") +
           why + ".\n";
}

int ShowPortList(std::span<const ConfigOption> options, std::optional<int> port, std::FILE* out,
                 std::FILE* err) {
    // The image plays no part in which ports are listed: /f is not imported.
    std::vector<ConfigOption> settings;
    for (const ConfigOption& option : options) {
        if (option.letter != 'f') settings.push_back(option);
    }
    ApplyFlashRangeTexts();
    PrintOptionWarnings(ApplyOptions(settings), err);
    // Listing ports writes no log, whatever level the settings name.
    SetLogLevel('0');
    return PrintPortListing(EnumeratePorts(), port, out, err);
}

int PrintPortListing(const std::vector<PortInfo>& table, std::optional<int> port, std::FILE* out,
                     std::FILE* err) {
    const std::string_view pattern = SlotText(ConfigBlock.UsbDriverPattern);
    PortListing listing = BuildPortListing(table, pattern);
    // Judged from the nodes: opening a port to see would raise its modem lines.
    for (ListedPort& port : listing.ports) {
        // An entry without a device has no node to judge and keeps the default access.
        if (!port.device.empty()) port.access = JudgeDeviceAccess(port.device);
    }
    // Tests the entries, not the table: rows whose names yield no entry end here too.
    if (listing.ports.empty()) {
        std::fputs("pellion: no serial port found\n", err);
        return kExitConnectionFailed;
    }
    const ListingChoice choice{ModeFlagIs(kConnectionKind, '1'), pattern, port};
    std::fputs(RenderPortListing(listing, choice).c_str(), out);
    std::fflush(out);
    return kExitNormal;
}

}  // namespace pellion
