// What the dialog tells the user to do with the window's own buttons. The
// console and the station press those buttons themselves and say these in
// their own words (views/console_words.h), so they live here, shared.
#pragma once

namespace pellion {

// IDC_STATUS in the Ready state (timer 1).
inline constexpr const char* kReadyText =
    "If you want to update the radio firmware, \r\nplease click the \"Start\" button.";
// The end of the status when the port was lost while no write ran.
inline constexpr const char* kReconnectAndVersionText = " Reconnect it and press Version again.";
// The note under "Searching..." while a serial-mode window waits for its user.
inline constexpr const char* kChoosePortNote = "Choose the radio's port, then press Version.";
// The note in place of Ready when the copy carries no image.
inline constexpr const char* kNoImageHint =
    "Start the program with /f<file> or use \"Open firmware...\" to write an S-record file.";

// The end of the question a radio whose version could not be read brings:
// Yes writes it anyway, as --recover does.
inline constexpr const char* kWriteAnywayQuestion = "Write the firmware into this radio anyway?";
// The end of USB mode's connection error when no port's name holds the
// driver pattern: Yes shows the port list and Version, as serial mode has them.
inline constexpr const char* kChoosePortQuestion = "Choose the radio's port from the list instead?";
// The end of the status when the port was lost in USB mode: the window
// waits for the port and connects again by itself.
inline constexpr const char* kReconnectAndWaitText =
    " Reconnect it: the program connects to it again by itself.";

}  // namespace pellion
