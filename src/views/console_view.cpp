#include "views/console_view.h"

#include <algorithm>

#include "views/console_words.h"
#include "views/progress_text.h"

namespace pellion {
namespace {

constexpr int kBarWidth = 40;  // characters between the brackets
// The message a queued press travels as: a button's WM_COMMAND.
constexpr unsigned kPressMessage = 0x0111;

// One line of text from a control or box text: line breaks become blanks,
// runs of blanks one blank, no blanks at either end.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A box text keeps its line breaks, indented under the first line.
std::string BoxLines(const std::string& text, std::size_t indent) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = OneLine(text.substr(start, end - start));
        if (!piece.empty()) {
            if (!out.empty()) out += "\n" + std::string(indent, ' ');
            out += piece;
        }
        start = end + 1;
    }
    return out;
}

const char* PrefixOf(ControlId id) {
    switch (id) {
        case ControlId::IDC_STATUS:
            return "[status] ";
        case ControlId::IDC_MESSAGE:
            return "[message] ";
        case ControlId::IDC_CUR_VERSION:
        case ControlId::IDC_UPD_VERSION:
            return "[version] ";
        default:
            return nullptr;
    }
}

}  // namespace

ConsoleView::ConsoleView(std::FILE* out, bool terminal)
    : out_(out), terminal_(terminal), loop_(MakeUiLoop()) {}

ConsoleView::~ConsoleView() = default;

void ConsoleView::line(const std::string& text) {
    if (barOnScreen_) {
        std::fputc('\n', out_);
        barOnScreen_ = false;
    }
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void ConsoleView::later(std::function<void()> action) {
    loop_->Post(kPressMessage, [this, action = std::move(action)] {
        if (!ended_ && action) action();
    });
}

void ConsoleView::fail(const std::string& why) {
    if (!why.empty()) line("[failed] " + why);
    later([this] {
        if (actions_.requestClose) actions_.requestClose();
    });
}

void ConsoleView::begin() {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        const bool chosen = static_cast<int>(i) == selected_;
        std::string text = std::string(chosen ? "[port] * " : "[port]   ") + ports_[i];
        if (!portNames_[i].empty()) text += "  " + portNames_[i];
        line(text);
    }
    if (hidden_[ControlId::IDC_VERSION]) return;  // USB mode connects by itself
    if (selected_ < 0) {
        line("[error] No port is selected: choose one with --port=<number>.");
        ended_ = true;
        exitCode_ = kExitFailed;
        return;
    }
    line("[action] Version on " + ports_[static_cast<std::size_t>(selected_)]);
    later([this] {
        if (actions_.pressVersion) actions_.pressVersion();
    });
}

int ConsoleView::run() {
    if (ended_) return exitCode_;
    loop_->Run();
    return exitCode_;
}

void ConsoleView::setTitle(const std::string& title) {
    line("== " + OneLine(title) + " ==");
}

void ConsoleView::setText(ControlId id, const std::string& text) {
    const auto old = texts_.find(id);
    const bool changed = old == texts_.end() || old->second != text;
    texts_[id] = text;
    const char* prefix = PrefixOf(id);
    const std::string shown = OneLine(ConsoleWords(text));
    if (changed && prefix && !shown.empty() && !hidden_[id] && !ended_) line(prefix + shown);
}

void ConsoleView::setStatusNote(const std::string& note) {
    const bool changed = note != note_;
    note_ = note;
    const std::string shown = OneLine(ConsoleWords(note));
    if (changed && !shown.empty() && !ended_) line("[note] " + shown);
}

void ConsoleView::setEnabled(ControlId id, bool enabled) {
    disabled_[id] = !enabled;
    if (id != ControlId::IDC_START || !enabled || ended_) return;
    if (!startPressed_) {
        startPressed_ = true;
        line("[action] Start");
        later([this] {
            if (actions_.pressStart) actions_.pressStart();
        });
    } else {
        // Start came back after a run: the write failed.
        fail("the firmware write did not finish");
    }
}

bool ConsoleView::isEnabled(ControlId id) const {
    const auto found = disabled_.find(id);
    return found == disabled_.end() || !found->second;
}

void ConsoleView::hide(ControlId id) {
    hidden_[id] = true;
}

void ConsoleView::show(ControlId id) {
    hidden_[id] = false;
}

void ConsoleView::setProgressRange(int max) {
    progressMax_ = std::max(max, 0);
    shownPercent_ = -1;
}

void ConsoleView::setProgressPos(int pos) {
    progressPos_ = std::clamp(pos, 0, progressMax_);
    drawProgress();
}

void ConsoleView::setProgressNote(const ProgressNote& note) {
    progressNote_ = note;
    if (note.send > 1 && note.send != shownSend_ && !ended_) line("[retry] " + ResendText(note));
    shownSend_ = note.send;
    // A note for another percentage comes just before the bar's move, which
    // draws the two together: drawn now, it would show the new note on the
    // old position (after a failed write, the place where it stopped).
    if (note.percent == percentShown()) drawProgress();
}

int ConsoleView::percentShown() const {
    return progressMax_ > 0
               ? static_cast<int>(static_cast<long long>(progressPos_) * 100 / progressMax_)
               : 0;
}

void ConsoleView::drawProgress() {
    if (ended_) return;
    const int percent = percentShown();
    ProgressNote shown = progressNote_;
    shown.percent = percent;
    const std::string text = ConsoleProgressText(shown);
    if (!terminal_) {
        // A line per percent: a log of the run, not of every chunk.
        if (percent == shownPercent_) return;
        shownPercent_ = percent;
        line("[progress] " + text);
        return;
    }
    if (barOnScreen_ && text == shownBar_) return;
    // Blanks over what a longer text before left on the line.
    const std::size_t cover =
        barOnScreen_ && shownBar_.size() > text.size() ? shownBar_.size() - text.size() : 0;
    shownBar_ = text;
    const int filled = percent * kBarWidth / 100;
    std::string bar = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] ";
    bar += text + std::string(cover, ' ');
    std::fputs(bar.c_str(), out_);
    std::fflush(out_);
    barOnScreen_ = true;
}

void ConsoleView::printBox(const std::string& text, BoxIcon icon) {
    std::string kind = "[box] ";
    if (icon == BoxIcon::Error) kind = "[error] ";
    if (icon == BoxIcon::Information) kind = "[info] ";
    line(kind + BoxLines(ConsoleWords(text), kind.size()));
}

void ConsoleView::messageBox(const std::string& text, BoxIcon icon, const std::string&) {
    if (ended_) return;  // acknowledged unseen
    printBox(text, icon);
    // An information box ends in the dialog's own next step ("Complete!!"
    // closes it); any other box means the run cannot go on as planned.
    if (icon != BoxIcon::Information) fail({});
}

bool ConsoleView::askYesNo(const std::string& text, BoxIcon icon, const std::string&) {
    // The dialog goes on from the answer itself: No ends the run its own way.
    if (!ended_) printBox(text, icon);
    return false;
}

void ConsoleView::resetPorts() {
    ports_.clear();
    portNames_.clear();
    selected_ = -1;
}

void ConsoleView::addPort(const std::string& entry, const std::string& name) {
    ports_.push_back(entry);
    portNames_.push_back(OneLine(name));
}

int ConsoleView::portCount() const {
    return static_cast<int>(ports_.size());
}

void ConsoleView::selectPort(int index) {
    selected_ = index >= 0 && index < portCount() ? index : -1;
}

int ConsoleView::selectedPort() const {
    return selected_;
}

std::string ConsoleView::portText(int index) const {
    if (index < 0 || index >= portCount()) return {};
    return ports_[static_cast<std::size_t>(index)];
}

void ConsoleView::endDialog(int exitCode) {
    if (ended_) return;
    ended_ = true;
    if (exitCode == kExitConnectionFailed) {
        exitCode_ = kExitConnectionFailed;
    } else {
        const bool completed = actions_.updateCompleted && actions_.updateCompleted();
        const bool upToDate = actions_.radioUpToDate && actions_.radioUpToDate();
        exitCode_ = completed ? kExitNormal : upToDate ? kExitUpToDate : kExitFailed;
    }
    line("[exit] " + std::to_string(exitCode_));
    loop_->Quit();
}

}  // namespace pellion
