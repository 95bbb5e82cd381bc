#include "views/dialog_resource.h"

#include <array>
#include <cstdio>
#include <sstream>

#include "views/view_layout.h"

namespace pellion {
namespace {

// The dialog's style, as the resource of the specified program has it, but
// for WS_VISIBLE: a modal dialog shows once its initialisation has run, while
// this one, made modeless, would show at once the resource's own state
// (Start enabled, Repair shown) until the logic's initialisation has run.
// The loop shows it (win32_dialog_loop.h). The style names are the platform
// headers' (windres reads <windows.h>).
constexpr const char* kDialogStyle =
    "DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX";
constexpr int kDialogFontWeight = 700;  // bold

// A control's class and style. Static texts show an '&' as it is; status
// and message notify, so that the tooltip of a shortened text sees the
// pointer over them. The window draws the port list's lines itself (each
// port's name beside its entry in the opened list), while the list keeps the
// entries as its strings for the dialog to read back.
struct ControlClass {
    const char* windowClass;
    const char* style;
};

ControlClass ClassOf(const ControlTemplate& item) {
    const bool notifies = item.id == ControlId::IDC_STATUS || item.id == ControlId::IDC_MESSAGE;
    switch (item.kind) {
        case ControlKind::Static:
            return {"STATIC", notifies ? "SS_LEFT | SS_NOPREFIX | SS_NOTIFY | WS_GROUP"
                                       : "SS_LEFT | SS_NOPREFIX | WS_GROUP"};
        case ControlKind::Progress:
            return {"msctls_progress32", "PBS_SMOOTH | WS_BORDER"};
        case ControlKind::PushButton:
            return {"BUTTON", "BS_PUSHBUTTON | WS_TABSTOP"};
        case ControlKind::DefaultPushButton:
            return {"BUTTON", "BS_DEFPUSHBUTTON | WS_TABSTOP"};
        case ControlKind::DropDownList:
            return {"COMBOBOX",
                    "CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | "
                    "WS_TABSTOP"};
    }
    return {"STATIC", "SS_LEFT"};
}

void WriteControl(std::ostringstream& out, std::string_view text, int id, ControlClass kind,
                  DialogRect rect) {
    out << "    CONTROL " << QuotedResourceText(text) << ", " << id << ", \"" << kind.windowClass
        << "\", WS_CHILD | WS_VISIBLE | " << kind.style << ", " << rect.x << ", " << rect.y << ", "
        << rect.width << ", " << rect.height << "\n";
}

// "1.0.0" -> "1,0,0,0": the binary version's four words.
std::string VersionWords(const std::string& version) {
    std::array<unsigned, 4> words{};
    std::sscanf(version.c_str(), "%u.%u.%u.%u", &words[0], &words[1], &words[2], &words[3]);
    return std::to_string(words[0]) + "," + std::to_string(words[1]) + "," +
           std::to_string(words[2]) + "," + std::to_string(words[3]);
}

}  // namespace

std::string QuotedResourceText(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += "\"\"";
        } else if (c == '\\') {
            quoted += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string MainResourceScript(const ResourceInputs& inputs) {
    std::ostringstream out;
    out << "// Made at build time from src/views/view_layout.h; do not edit.\n"
        << "#include <windows.h>\n#include <commctrl.h>\n\n"
        << "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n\n"
        << "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST "
        << QuotedResourceText(inputs.manifestPath) << "\n"
        << kAppIconId << " ICON " << QuotedResourceText(inputs.iconPath) << "\n\n"
        << "STRINGTABLE\nBEGIN\n    " << kAboutStringId << " " << QuotedResourceText(kAboutItemText)
        << "\nEND\n\n";

    out << kMainDialogResourceId << " DIALOGEX 0, 0, " << kDialogWidthDu << ", " << kDialogHeightDu
        << "\n"
        << "STYLE " << kDialogStyle << "\n"
        << "EXSTYLE WS_EX_APPWINDOW\n"
        << "CAPTION " << QuotedResourceText(kMakerName) << "\n"
        << "FONT " << kDialogFontPoints << ", " << QuotedResourceText(kDialogFontFamily) << ", "
        << kDialogFontWeight << ", 0, 0x0\n"
        << "BEGIN\n";
    for (const ControlTemplate& item : kMainDialogControls) {
        const int id = item.id ? static_cast<int>(*item.id) : -1;
        WriteControl(out, item.text, id, ClassOf(item), item.rect);
    }
    WriteControl(out, kOpenFirmwareText, kOpenFirmwareControlId,
                 {"BUTTON", "BS_PUSHBUTTON | WS_TABSTOP"}, kOpenFirmwareRect);
    out << "END\n\n";

    const std::string words = VersionWords(inputs.version);
    out << "VS_VERSION_INFO VERSIONINFO\n"
        << "FILEVERSION " << words << "\nPRODUCTVERSION " << words << "\n"
        << "FILEOS VOS_NT_WINDOWS32\nFILETYPE VFT_APP\n"
        << "BEGIN\n    BLOCK \"StringFileInfo\"\n    BEGIN\n        BLOCK \"040904B0\"\n"
        << "        BEGIN\n"
        << "            VALUE \"FileDescription\", \"Pellion firmware updater\"\n"
        << "            VALUE \"FileVersion\", " << QuotedResourceText(inputs.version) << "\n"
        << "            VALUE \"InternalName\", \"pellion\"\n"
        << "            VALUE \"OriginalFilename\", \"pellion.exe\"\n"
        << "            VALUE \"ProductName\", " << QuotedResourceText(kMakerName) << "\n"
        << "            VALUE \"ProductVersion\", " << QuotedResourceText(inputs.version) << "\n"
        << "        END\n    END\n"
        << "    BLOCK \"VarFileInfo\"\n    BEGIN\n        VALUE \"Translation\", 0x409, 1200\n"
        << "    END\nEND\n";
    return out.str();
}

}  // namespace pellion
