#include "views/win32_dialog_view.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "views/dialog_resource.h"
#include "views/progress_text.h"
#include "views/status_display.h"
#include "views/view_layout.h"

namespace pellion {
namespace {

constexpr int kProgressMaxLimit = 0xFFFF;  // PBM_SETRANGE carries the top in a 16-bit word
constexpr UINT_PTR kProgressSubclassId = 1;
constexpr int kTooltipWidth = 600;  // pixels; a longer line of a tooltip breaks
constexpr std::string_view kEllipsis = "...";
constexpr UINT kFilePathBuffer = 32768;  // characters: the longest path the system allows
// The opened port list's line: the entry, this gap, the port's name (as the
// Qt window has it); the text a pixel in from the line's left, where the
// list's own lines have theirs.
constexpr std::wstring_view kPortNameGap = L"   ";
constexpr int kPortTextIndent = 1;  // pixels

// How a second start finds the running copy's window and asks it to the
// front: a property on the window, and a message of the session's own.
constexpr char kWindowProperty[] = "Pellion.MainWindow";
constexpr char kBringToFrontMessage[] = "Pellion.BringToFront";

UINT BringToFrontMessage() {
    static const UINT message = RegisterWindowMessageA(kBringToFrontMessage);
    return message;
}

bool IsNoted(ControlId id) {
    return id == ControlId::IDC_STATUS || id == ControlId::IDC_MESSAGE;
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

int WideTextWidth(HDC dc, std::wstring_view text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The pixel width of a text in the control's font.
class TextMeasure {
  public:
    explicit TextMeasure(HWND control)
        : control_(control),
          dc_(GetDC(control)),
          oldFont_(
              SelectObject(dc_, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)))) {
        GetTextMetricsA(dc_, &metrics_);
    }
    ~TextMeasure() {
        SelectObject(dc_, oldFont_);
        ReleaseDC(control_, dc_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    int Width(std::string_view text) const {
        SIZE size{};
        GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    int Width(std::wstring_view text) const { return WideTextWidth(dc_, text); }
    int LineHeight() const { return std::max<int>(1, metrics_.tmHeight); }

    // The text cut at its end, with an ellipsis, to fit `width` pixels.
    std::string Elided(const std::string& text, int width) const {
        if (Width(text) <= width) return text;
        std::string cut = text;
        while (!cut.empty() && Width(cut + std::string(kEllipsis)) > width) cut.pop_back();
        return cut + std::string(kEllipsis);
    }

  private:
    HWND control_;
    HDC dc_;
    HGDIOBJ oldFont_;
    TEXTMETRICA metrics_{};
};

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) joined += "\r\n";
        joined += line;
    }
    return joined;
}

RECT ClientRectOf(HWND control, HWND parent) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

std::string Win32FileFilter(std::string_view qtFilters) {
    std::string filter;
    while (!qtFilters.empty()) {
        const std::size_t end = qtFilters.find(";;");
        const std::string_view entry = qtFilters.substr(0, end);
        qtFilters = end == std::string_view::npos ? std::string_view() : qtFilters.substr(end + 2);
        if (entry.empty()) continue;
        std::string patterns;
        const std::size_t open = entry.rfind('(');
        const std::size_t close = entry.rfind(')');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            std::string_view list = entry.substr(open + 1, close - open - 1);
            while (!list.empty()) {
                const std::size_t blank = list.find(' ');
                std::string_view pattern = list.substr(0, blank);
                list =
                    blank == std::string_view::npos ? std::string_view() : list.substr(blank + 1);
                if (pattern.empty()) continue;
                if (!patterns.empty()) patterns += ';';
                // A bare "*" is the system's "*.*": every file, with or without a dot.
                patterns += pattern == "*" ? std::string("*.*") : std::string(pattern);
            }
        }
        if (patterns.empty()) patterns = "*.*";
        filter.append(entry);
        filter += '\0';
        filter += patterns;
        filter += '\0';
    }
    filter += '\0';
    return filter;
}

bool BringRunningWindowToFront() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND candidate, LPARAM data) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(candidate, &process);
            if (process == GetCurrentProcessId() ||
                GetPropA(candidate, kWindowProperty) == nullptr || !IsWindowVisible(candidate)) {
                return TRUE;
            }
            *reinterpret_cast<HWND*>(data) = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (found == nullptr) return false;
    // The foreground is this start's to give: the running copy may take it.
    DWORD process = 0;
    GetWindowThreadProcessId(found, &process);
    AllowSetForegroundWindow(process);
    return PostMessageA(found, BringToFrontMessage(), 0, 0) != FALSE;
}

Win32DialogView::Win32DialogView(Actions actions) : actions_(std::move(actions)) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    for (const ControlTemplate& item : kMainDialogControls) {
        if (item.id) texts_[*item.id] = std::string(item.text);
    }
    window_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMainDialogResourceId),
                                 nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr) {
        throw std::runtime_error("cannot make the program's window (error " +
                                 std::to_string(GetLastError()) + ")");
    }
}

Win32DialogView::~Win32DialogView() {
    // No message reaches this object once it starts to go.
    RemoveWindowSubclass(Control(ControlId::IDC_PROGRESS), ProgressProc, kProgressSubclassId);
    SetWindowLongPtrA(window_, DWLP_USER, 0);
    RemovePropA(window_, kWindowProperty);
    if (tooltip_ != nullptr) DestroyWindow(tooltip_);
    DestroyWindow(window_);
    if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

INT_PTR CALLBACK Win32DialogView::DialogProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_MEASUREITEM) {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item.CtlType != ODT_COMBOBOX || item.CtlID != static_cast<UINT>(ControlId::IDC_PORT)) {
            return FALSE;
        }
        MeasurePortItem(window, item);
        return TRUE;
    }
    if (message == WM_INITDIALOG) {
        auto* view = reinterpret_cast<Win32DialogView*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        view->window_ = window;
        view->OnInit();
        return TRUE;
    }
    auto* view = reinterpret_cast<Win32DialogView*>(GetWindowLongPtrA(window, DWLP_USER));
    return view != nullptr ? view->Handle(message, wParam, lParam) : FALSE;
}

void Win32DialogView::OnInit() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    // The window menu's About item, as the resource's string names it.
    std::array<char, 256> about{};
    const HMENU systemMenu = GetSystemMenu(window_, FALSE);
    if (systemMenu != nullptr &&
        LoadStringA(instance, kAboutStringId, about.data(), static_cast<int>(about.size())) > 0) {
        AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(systemMenu, MF_STRING, kAboutCommandId, about.data());
    }

    bigIcon_ =
        static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(kAppIconId), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(kAppIconId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

    DragAcceptFiles(window_, TRUE);
    SetPropA(window_, kWindowProperty, window_);

    // The note takes the status's second line; the status then keeps to its first.
    const HWND status = Control(ControlId::IDC_STATUS);
    const RECT statusRect = ClientRectOf(status, window_);
    statusHeight_ = statusRect.bottom - statusRect.top;
    const int lineHeight = TextMeasure(status).LineHeight();
    note_ = CreateWindowExA(
        0, "STATIC", "", WS_CHILD | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, statusRect.left,
        statusRect.top + lineHeight, statusRect.right - statusRect.left,
        std::min(lineHeight, statusHeight_ - lineHeight), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusNoteControlId)), instance, nullptr);
    SendMessageA(note_, WM_SETFONT, SendMessageA(window_, WM_GETFONT, 0, 0), FALSE);

    tooltip_ =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    if (tooltip_ != nullptr) {
        SendMessageA(tooltip_, TTM_SETMAXTIPWIDTH, 0, kTooltipWidth);
        for (const HWND control : {status, Control(ControlId::IDC_MESSAGE), note_}) {
            TTTOOLINFOA tool{};
            tool.cbSize = sizeof tool;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window_;
            tool.uId = reinterpret_cast<UINT_PTR>(control);
            tool.lpszText = const_cast<char*>("");
            SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }

    SetWindowSubclass(Control(ControlId::IDC_PROGRESS), ProgressProc, kProgressSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
}

INT_PTR Win32DialogView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == BringToFrontMessage()) {
        if (actions_.broughtToFront) actions_.broughtToFront();
        bringToFront();
        return TRUE;
    }
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            // Only the logic ends the dialog (it ignores the request while writing).
            if (actions_.close) actions_.close();
            return TRUE;
        case WM_SYSCOMMAND: {
            // The low four bits are the system's own.
            const auto id = static_cast<unsigned>(wParam & 0xFFF0);
            if (!actions_.systemCommand || actions_.systemCommand(id)) return FALSE;
            SetWindowLongPtrA(window_, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item.CtlID != static_cast<UINT>(ControlId::IDC_PORT)) return FALSE;
            DrawPortItem(item);
            return TRUE;
        }
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<INT_PTR>(bigIcon_);
        default:
            return FALSE;
    }
}

void Win32DialogView::OnCommand(int id, int code) {
    const auto run = [](const std::function<void()>& action) {
        if (action) action();
    };
    if (id == static_cast<int>(ControlId::IDC_PORT)) {
        if (code == CBN_SELCHANGE) run(actions_.portChosen);
        return;
    }
    // A disabled button takes no press, even one another program sends.
    if (code != BN_CLICKED || !IsWindowEnabled(Control(id))) return;
    switch (id) {
        case static_cast<int>(ControlId::IDC_VERSION):
            run(actions_.version);
            break;
        case static_cast<int>(ControlId::IDC_START):
            run(actions_.start);
            break;
        case static_cast<int>(ControlId::IDC_CANCEL):
            run(actions_.cancel);
            break;
        case static_cast<int>(ControlId::IDC_REPAIR):
            run(actions_.repair);
            break;
        case kOpenFirmwareControlId:
            ChooseFirmwareFile();
            break;
        default:
            // IDOK and IDCANCEL, which the dialog manager makes of Enter,
            // Escape and the close, end nothing: only the logic ends the dialog.
            break;
    }
}

void Win32DialogView::ChooseFirmwareFile() {
    const std::string filter = Win32FileFilter(kFirmwareFileFilters);
    std::string path(kFilePathBuffer, '\0');
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = kFilePathBuffer;
    dialog.lpstrInitialDir = firmwareFolder_.empty() ? nullptr : firmwareFolder_.c_str();
    dialog.lpstrTitle = "Open firmware";
    dialog.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameA(&dialog)) return;
    // A write may have begun while the file dialog was open.
    if (!IsWindowEnabled(Control(kOpenFirmwareControlId))) return;
    path.resize(path.find('\0'));
    TakeFirmwareFile(path);
}

void Win32DialogView::OnDropFiles(HDROP drop) {
    // One firmware at a time: several files leave the choice to the user.
    if (IsWindowEnabled(Control(kOpenFirmwareControlId)) &&
        DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
        std::string path(length + 1, '\0');
        DragQueryFileA(drop, 0, path.data(), length + 1);
        path.resize(length);
        if (!path.empty()) TakeFirmwareFile(path);
    }
    DragFinish(drop);
}

void Win32DialogView::TakeFirmwareFile(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos) firmwareFolder_ = path.substr(0, slash);
    if (actions_.firmwareChosen) actions_.firmwareChosen(path);
}

LRESULT CALLBACK Win32DialogView::ProgressProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (message != WM_PAINT) return DefSubclassProc(window, message, wParam, lParam);
    // The bar and its text in one paint, on one device context: text drawn
    // after the paint on a context of its own can be lost to the bar's next
    // drawing.
    PAINTSTRUCT paint{};
    const HDC dc = wParam != 0 ? reinterpret_cast<HDC>(wParam) : BeginPaint(window, &paint);
    DefSubclassProc(window, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    reinterpret_cast<Win32DialogView*>(data)->PaintProgressText(window, dc);
    if (wParam == 0) EndPaint(window, &paint);
    return 0;
}

void Win32DialogView::PaintProgressText(HWND bar, HDC dc) {
    const HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(window_, WM_GETFONT, 0, 0)));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT area{};
    GetClientRect(bar, &area);
    std::wstring shown = Wide(progressText());
    DrawTextW(dc, shown.data(), static_cast<int>(shown.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

void Win32DialogView::MeasurePortItem(HWND dialog, MEASUREITEMSTRUCT& item) {
    // The closed box keeps the height the list offers it, which is the
    // place the dialog gives it; an opened line is one line of the dialog's
    // font, as the list's own lines are.
    if (item.itemID == static_cast<UINT>(-1)) return;
    item.itemHeight = static_cast<UINT>(TextMeasure(dialog).LineHeight());
}

void Win32DialogView::DrawPortItem(const DRAWITEMSTRUCT& item) const {
    const HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    // As the list paints its own lines: highlighted when chosen, grey on the
    // dialog's face when disabled.
    const int background = selected ? COLOR_HIGHLIGHT : disabled ? COLOR_BTNFACE : COLOR_WINDOW;
    const int foreground = selected   ? COLOR_HIGHLIGHTTEXT
                           : disabled ? COLOR_GRAYTEXT
                                      : COLOR_WINDOWTEXT;
    FillRect(dc, &item.rcItem, GetSysColorBrush(background));
    const auto index = static_cast<std::size_t>(item.itemID);
    if (item.itemID != static_cast<UINT>(-1) && index < entries_.size()) {
        const HGDIOBJ oldFont = SelectObject(
            dc, reinterpret_cast<HFONT>(SendMessageA(item.hwndItem, WM_GETFONT, 0, 0)));
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColor = SetTextColor(dc, GetSysColor(foreground));
        constexpr UINT kLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
        RECT area = item.rcItem;
        area.left += kPortTextIndent;
        std::wstring entry = Wide(entries_[index]);
        DrawTextW(dc, entry.data(), static_cast<int>(entry.size()), &area, kLine);
        // The closed box holds the entry alone: its 52 dialog units have no
        // room for more, and a name is the opened list's help to choose.
        std::wstring name = Wide(names_[index]);
        if ((item.itemState & ODS_COMBOBOXEDIT) == 0 && !name.empty()) {
            area.left += WideTextWidth(dc, entry + std::wstring(kPortNameGap));
            SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
            DrawTextW(dc, name.data(), static_cast<int>(name.size()), &area, kLine);
        }
        SetTextColor(dc, oldColor);
        SetBkMode(dc, oldMode);
        SelectObject(dc, oldFont);
    }
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        DrawFocusRect(dc, &item.rcItem);
    }
}

int Win32DialogView::PortLineWidth(int index) const {
    const auto at = static_cast<std::size_t>(index);
    const TextMeasure measure(Control(ControlId::IDC_PORT));
    std::wstring line = Wide(entries_[at]);
    if (!names_[at].empty()) line += std::wstring(kPortNameGap) + Wide(names_[at]);
    return measure.Width(std::wstring_view(line));
}

void Win32DialogView::setTitle(const std::string& title) {
    SetWindowTextA(window_, title.c_str());
}

void Win32DialogView::setText(ControlId id, const std::string& text) {
    texts_[id] = text;
    if (IsNoted(id)) {
        ShowLabelText(id);
    } else if (id != ControlId::IDC_PORT && id != ControlId::IDC_PROGRESS) {
        // A drop-down list and a progress bar show no window text.
        SetDlgItemTextA(window_, static_cast<int>(id), text.c_str());
    }
}

void Win32DialogView::ShowLabelText(ControlId id) {
    const HWND label = Control(id);
    const TextMeasure measure(label);
    RECT area{};
    GetClientRect(label, &area);
    const int height = id == ControlId::IDC_STATUS ? statusHeight_ : area.bottom - area.top;
    std::size_t room = static_cast<std::size_t>(std::max(1, height / measure.LineHeight()));
    const bool noted = id == ControlId::IDC_STATUS && IsWindowVisible(note_);
    if (noted && room > 1) --room;
    const std::vector<std::string> lines = DisplayLines(texts_[id]);
    std::vector<std::string> fitted = FitLines(lines, room);
    bool shortened = fitted.size() < lines.size();
    for (std::string& line : fitted) {
        const std::string elided = measure.Elided(line, area.right - area.left);
        shortened = shortened || elided != line;
        line = elided;
    }
    SetWindowTextA(label, JoinLines(fitted).c_str());
    SetTooltip(label, shortened ? JoinLines(lines) : std::string());
}

void Win32DialogView::SetTooltip(HWND control, const std::string& text) {
    tooltips_[control] = text;
    if (tooltip_ == nullptr) return;
    std::string copy = text;
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = copy.data();
    SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string Win32DialogView::tooltipText(int controlId) const {
    const HWND control = controlId == kStatusNoteControlId ? note_ : Control(controlId);
    const auto found = tooltips_.find(control);
    return found == tooltips_.end() ? std::string() : found->second;
}

void Win32DialogView::setStatusNote(const std::string& note) {
    const HWND status = Control(ControlId::IDC_STATUS);
    RECT area{};
    GetClientRect(note_, &area);
    const TextMeasure measure(note_);
    const std::string elided = measure.Elided(note, area.right - area.left);
    SetWindowTextA(note_, elided.c_str());
    SetTooltip(note_, elided != note ? note : std::string());
    // The status gives its second line up to the note, so that the two never
    // paint over each other, and takes it back when the note goes.
    const RECT statusRect = ClientRectOf(status, window_);
    const int statusHeight = note.empty() ? statusHeight_ : measure.LineHeight();
    SetWindowPos(status, nullptr, 0, 0, statusRect.right - statusRect.left, statusHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(note_, note.empty() ? SW_HIDE : SW_SHOWNA);
    ShowLabelText(ControlId::IDC_STATUS);
}

void Win32DialogView::setEnabled(ControlId id, bool enabled) {
    EnableWindow(Control(id), enabled ? TRUE : FALSE);
    // Cancel is disabled exactly while a write runs (from Start until the
    // write's report): then no other image may take the place of the one
    // being written.
    if (id == ControlId::IDC_CANCEL) {
        EnableWindow(Control(kOpenFirmwareControlId), enabled ? TRUE : FALSE);
    }
}

bool Win32DialogView::isEnabled(ControlId id) const {
    return IsWindowEnabled(Control(id)) != FALSE;
}

void Win32DialogView::hide(ControlId id) {
    ShowWindow(Control(id), SW_HIDE);
}

void Win32DialogView::show(ControlId id) {
    ShowWindow(Control(id), SW_SHOW);
}

void Win32DialogView::setProgressRange(int max) {
    const int top = std::clamp(max, 0, kProgressMaxLimit);
    SendMessageA(Control(ControlId::IDC_PROGRESS), PBM_SETRANGE, 0, MAKELPARAM(0, top));
    InvalidateRect(Control(ControlId::IDC_PROGRESS), nullptr, TRUE);
}

void Win32DialogView::setProgressPos(int pos) {
    // The bar clamps a position outside its range itself.
    SendMessageA(Control(ControlId::IDC_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    InvalidateRect(Control(ControlId::IDC_PROGRESS), nullptr, TRUE);
}

void Win32DialogView::setProgressNote(const ProgressNote& note) {
    progressSuffix_ = BarSuffix(note);
    InvalidateRect(Control(ControlId::IDC_PROGRESS), nullptr, TRUE);
}

std::string Win32DialogView::progressText() const {
    const HWND bar = Control(ControlId::IDC_PROGRESS);
    PBRANGE range{};
    SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    const auto pos = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
    const int span = range.iHigh - range.iLow;
    const int percent = span > 0 ? (pos - range.iLow) * 100 / span : 0;
    return std::to_string(percent) + "%" + progressSuffix_;
}

void Win32DialogView::messageBox(const std::string& text, BoxIcon icon,
                                 const std::string& caption) {
    RunBox(text, caption, MB_OK | static_cast<UINT>(icon));
}

bool Win32DialogView::askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) {
    return RunBox(text, caption, MB_YESNO | MB_DEFBUTTON2 | static_cast<UINT>(icon)) == IDYES;
}

int Win32DialogView::RunBox(const std::string& text, const std::string& caption, UINT style) {
    std::string title = caption;
    if (title.empty()) {
        std::array<char, 256> own{};
        GetWindowTextA(window_, own.data(), static_cast<int>(own.size()));
        title = own.data();
    }
    // Over the window while it shows; alone (and for the whole task) before.
    const HWND owner = IsWindowVisible(window_) ? window_ : nullptr;
    return MessageBoxA(owner, text.c_str(), title.c_str(), style | (owner ? 0u : MB_TASKMODAL));
}

void Win32DialogView::resetPorts() {
    const HWND ports = Control(ControlId::IDC_PORT);
    SendMessageA(ports, CB_RESETCONTENT, 0, 0);
    // The opened list back to the closed box's width (a width of 0 leaves
    // Wine's list as it was).
    RECT box{};
    GetWindowRect(ports, &box);
    SendMessageA(ports, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(box.right - box.left), 0);
    entries_.clear();
    names_.clear();
}

void Win32DialogView::addPort(const std::string& entry, const std::string& name) {
    const HWND ports = Control(ControlId::IDC_PORT);
    entries_.push_back(entry);
    names_.push_back(name);
    // Appended, not sorted: the dialog reads entries back by their index.
    SendMessageA(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    // The opened list is as wide as its widest line, not as the closed box:
    // the line, its indent on both sides, the list's scroll bar and frame.
    const int wanted = PortLineWidth(static_cast<int>(entries_.size()) - 1) + 2 * kPortTextIndent +
                       GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE);
    if (wanted > SendMessageA(ports, CB_GETDROPPEDWIDTH, 0, 0)) {
        SendMessageA(ports, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(wanted), 0);
    }
}

int Win32DialogView::portCount() const {
    return static_cast<int>(SendMessageA(Control(ControlId::IDC_PORT), CB_GETCOUNT, 0, 0));
}

void Win32DialogView::selectPort(int index) {
    const int chosen = index >= 0 && index < portCount() ? index : -1;
    SendMessageA(Control(ControlId::IDC_PORT), CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

int Win32DialogView::selectedPort() const {
    const auto index = SendMessageA(Control(ControlId::IDC_PORT), CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

std::string Win32DialogView::portText(int index) const {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return {};
    return entries_[static_cast<std::size_t>(index)];
}

std::string Win32DialogView::portName(int index) const {
    if (index < 0 || index >= static_cast<int>(names_.size())) return {};
    return names_[static_cast<std::size_t>(index)];
}

void Win32DialogView::endDialog(int exitCode) {
    if (ended_) return;
    ended_ = true;
    exitCode_ = exitCode;
    // The window stays until the view goes: the logic may still set a text
    // while its workers end. Hidden, it takes no more input.
    ShowWindow(window_, SW_HIDE);
    // Wakes the loop, which then sees the end.
    PostMessageA(window_, WM_NULL, 0, 0);
}

void Win32DialogView::show() {
    if (ended_) return;
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

void Win32DialogView::bringToFront() {
    if (IsWindowVisible(window_)) {
        if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
        SetForegroundWindow(window_);
    }
    const HWND box = GetLastActivePopup(window_);
    if (box != nullptr && box != window_) SetForegroundWindow(box);
}

std::string Win32DialogView::text(ControlId id) const {
    const auto found = texts_.find(id);
    return found == texts_.end() ? std::string() : found->second;
}

}  // namespace pellion
