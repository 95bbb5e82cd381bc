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

}  // namespace pellion
