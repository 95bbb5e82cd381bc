// Fills the dialog's port list (IDC_PORT) from the friendly names of the
// serial devices present, and reads a port number back from an entry.
//
// A name counts when it holds "(COM<n>)" with n > 0 (at most three digits
// are read); a name that also holds "com0com" (a virtual null-modem pair)
// yields a second entry for the "COM<m>" after the first marker. Serial mode
// shows "COM<n>" and selects the preferred port; USB mode shows
// "COM<n> : <name>" and selects the last entry whose name contains the
// driver pattern (case-sensitive). Entries never exceed 255 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialog/dialog_view.h"

namespace pellion {

inline constexpr std::size_t kFriendlyNameMax = 255;  // characters, without the terminator
inline constexpr std::size_t kPortEntryMax = 255;     // characters a read-back can hold

// Empties the list, adds an entry per usable name (in the given order) and
// logs the list. Returns true when the list holds at least one entry.
bool ListPorts(DialogView& view, const std::vector<std::string>& friendlyNames, bool usbMode,
               std::string_view usbDriverPattern, int preferredPort);

// Adds one entry for port n and selects it when it is the likely choice.
void AddPortEntry(DialogView& view, int portNumber, std::string_view friendlyName, bool usbMode,
                  std::string_view usbDriverPattern, int preferredPort);

// The port number of an entry: the decimal number from its fourth character
// on, read as atoi does (leading blanks, a sign, digits); 0 when there is none.
// Saturates at the int range instead of overflowing.
int PortNumberFromEntry(std::string_view entry);

}  // namespace pellion
