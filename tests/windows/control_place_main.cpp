// Where a control of a shown window sits on the screen, for a script that
// clicks it through the window system (window_screenshots.sh): Wine draws a
// window's controls itself, so they are no windows of the display's own that
// a tool there could find.
//   control_place.exe TITLE CONTROL_ID
// Prints "X Y", the control's centre in screen coordinates, and ends with 0
// when a visible window titled TITLE holds a visible, enabled control of that
// id; ends with 1 when none does (not yet shown, or disabled: the script asks
// again), with 2 on a wrong call. The first such window counts: a message box
// has the window's title too, but other controls (its OK button is IDOK).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Search {
    std::string title;
    int controlId = 0;
    HWND control = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    if (!IsWindowVisible(window)) return TRUE;
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    if (search->title != title) return TRUE;
    const HWND control = GetDlgItem(window, search->controlId);
    if (control == nullptr || !IsWindowVisible(control) || !IsWindowEnabled(control)) return TRUE;
    search->control = control;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: control_place.exe TITLE CONTROL_ID\n");
        return 2;
    }
    char* end = nullptr;
    const long id = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || id <= 0 || id > 0xFFFF) {
        std::fprintf(stderr, "control_place: not a control id: %s\n", argv[2]);
        return 2;
    }
    // Pixels as the window system has them, not scaled for an unaware program.
    SetProcessDPIAware();
    Search search{argv[1], static_cast<int>(id)};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    if (search.control == nullptr) return 1;
    RECT place{};
    GetWindowRect(search.control, &place);
    std::printf("%ld %ld\n", (place.left + place.right) / 2, (place.top + place.bottom) / 2);
    return 0;
}
