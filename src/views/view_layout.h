// Resource 102, the main dialog: every control's place in dialog units and
// its initial text, and the conversion of dialog units to pixels as the
// Windows dialog manager does it (from the dialog font's average character
// width and height), so a window keeps the dialog's proportions whatever
// font it gets.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "dialog/dialog_view.h"

namespace pellion {

struct DialogRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const DialogRect&, const DialogRect&) = default;
};

enum class ControlKind { Static, Progress, PushButton, DefaultPushButton, DropDownList };

struct ControlTemplate {
    std::optional<ControlId> id;  // none for the decoration
    ControlKind kind;
    std::string_view text;
    DialogRect rect;  // dialog units
};

inline constexpr int kDialogWidthDu = 303;
inline constexpr int kDialogHeightDu = 102;
inline constexpr std::string_view kDialogFontFamily = "Arial";
inline constexpr int kDialogFontPoints = 10;
inline constexpr std::string_view kMakerName = "Pellion";
inline constexpr std::string_view kAboutItemText = "&About Pellion...";
// System commands of the window menu's own items (the About item's id is the
// dialog's kAboutCommandId).
inline constexpr unsigned kSystemCommandMinimize = 0xF020;  // SC_MINIMIZE
inline constexpr unsigned kSystemCommandClose = 0xF060;     // SC_CLOSE

inline constexpr std::array<ControlTemplate, 11> kMainDialogControls = {{
    {std::nullopt, ControlKind::Static, kMakerName, {9, 85, 74, 9}},
    {ControlId::IDC_PROGRESS, ControlKind::Progress, "", {88, 85, 208, 10}},
    {ControlId::IDC_CANCEL, ControlKind::PushButton, "&Cancel", {244, 67, 52, 14}},
    {ControlId::IDC_START, ControlKind::DefaultPushButton, "&Start", {186, 67, 54, 14}},
    {ControlId::IDC_STATUS, ControlKind::Static, "Searching...", {13, 38, 258, 21}},
    {ControlId::IDC_CUR_VERSION, ControlKind::Static, "Current Version : **.**", {14, 14, 117, 9}},
    {ControlId::IDC_UPD_VERSION, ControlKind::Static, "Update Version : **.**", {14, 24, 117, 8}},
    // The height is the opened list's; the closed box takes the font's height.
    {ControlId::IDC_PORT, ControlKind::DropDownList, "", {12, 68, 52, 53}},
    {ControlId::IDC_VERSION, ControlKind::PushButton, "&Version", {128, 67, 54, 14}},
    {ControlId::IDC_MESSAGE, ControlKind::Static, "", {18, 58, 258, 8}},
    {ControlId::IDC_REPAIR, ControlKind::PushButton, "&Repair", {244, 7, 52, 14}},
}};

// What the window adds to the resource: "Open firmware...", for a copy that
// carries no image. Right of the versions, from Start's left edge to
// Cancel's right one, clear of the (hidden) Repair button and of the status.
inline constexpr std::string_view kOpenFirmwareText = "&Open firmware...";
inline constexpr std::string_view kOpenFirmwareName = "OpenFirmware";
inline constexpr DialogRect kOpenFirmwareRect = {186, 22, 110, 14};
// The file dialog's choices: S-record files by their usual endings, or any.
inline constexpr std::string_view kFirmwareFileFilters =
    "S-record files (*.s3 *.mot *.srec *.s19 *.s28 *.s37);;All files (*)";

// The dialog font's base units: average character width ("A".."Z", "a".."z")
// and character height, in pixels.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// Average width of the 52 letters, rounded as the dialog manager does.
constexpr int AverageCharWidth(int widthOf52Letters) {
    return (widthOf52Letters / 26 + 1) / 2;
}

// x and widths scale by base x / 4, y and heights by base y / 8, each rounded.
// Dialog units are never negative here.
constexpr int DuToPixelsX(int du, DialogBaseUnits base) {
    return (du * base.x + 2) / 4;
}
constexpr int DuToPixelsY(int du, DialogBaseUnits base) {
    return (du * base.y + 4) / 8;
}
constexpr DialogRect ToPixels(DialogRect du, DialogBaseUnits base) {
    return {DuToPixelsX(du.x, base), DuToPixelsY(du.y, base), DuToPixelsX(du.width, base),
            DuToPixelsY(du.height, base)};
}

// The control names tests and style sheets find the widgets by.
constexpr std::string_view ControlName(ControlId id) {
    switch (id) {
        case ControlId::IDC_PROGRESS:
            return "IDC_PROGRESS";
        case ControlId::IDC_CANCEL:
            return "IDC_CANCEL";
        case ControlId::IDC_START:
            return "IDC_START";
        case ControlId::IDC_STATUS:
            return "IDC_STATUS";
        case ControlId::IDC_CUR_VERSION:
            return "IDC_CUR_VERSION";
        case ControlId::IDC_UPD_VERSION:
            return "IDC_UPD_VERSION";
        case ControlId::IDC_PORT:
            return "IDC_PORT";
        case ControlId::IDC_VERSION:
            return "IDC_VERSION";
        case ControlId::IDC_MESSAGE:
            return "IDC_MESSAGE";
        case ControlId::IDC_REPAIR:
            return "IDC_REPAIR";
    }
    return "";
}

}  // namespace pellion
