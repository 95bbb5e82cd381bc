// Fills the dialog's port list (IDC_PORT) from the friendly names of the
// serial devices present, and reads a port number back from an entry.
//
// A name counts when it holds "(COM<n>)" with n > 0 (at most three digits
// are read); a name that also holds "com0com" (a virtual null-modem pair)
// yields a second entry for the "COM<m>" after the first marker. Serial mode
// shows "COM<n>" (with the name beside it) and selects the preferred port;
// USB mode shows "COM<n> : <name>" and selects the last entry whose name
// contains the driver pattern (case-sensitive). Entries never exceed 255
// characters. Names are shown and logged with their control characters
// escaped (printable_text.h); the rules above read them as they are.
//
// Only numbers that lead to a port are listed: the end of a pair that no
// device stands behind would fail to open, and in USB mode it could be the
// one chosen. Each number is listed once, under its own name when one of
// the names is its own (two links, one per end of a pair, give both ends).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/dialog_view.h"

namespace pellion {

inline constexpr std::size_t kFriendlyNameMax = 255;  // characters, without the terminator
inline constexpr std::size_t kPortEntryMax = 255;     // characters a read-back can hold

// Whether a port number leads to a device (the port table's numbers). An
// empty test lets every number through: the naming rules alone.
using PortNumberTest = std::function<bool(int portNumber)>;

// Empties the list, adds an entry per usable name (in the given order) and
// logs the list. Returns true when the list holds at least one entry.
// `entryNames`, when given, receives the friendly name of each entry as the
// rules read it (not escaped), in entry order.
bool ListPorts(DialogView& view, const std::vector<std::string>& friendlyNames, bool usbMode,
               std::string_view usbDriverPattern, int preferredPort,
               const PortNumberTest& leadsToPort = {},
               std::vector<std::string>* entryNames = nullptr);

// Adds one entry for port n and selects it when it is the likely choice.
void AddPortEntry(DialogView& view, int portNumber, std::string_view friendlyName, bool usbMode,
                  std::string_view usbDriverPattern, int preferredPort);

// The port number of an entry: the decimal number from its fourth character
// on, read as atoi does (leading blanks, a sign, digits); 0 when there is none.
// Saturates at the int range instead of overflowing.
int PortNumberFromEntry(std::string_view entry);

}  // namespace pellion
