/*
 * Passes each view call on to the wrapped view and turns those the station shows into events on
 * the channel. Range, position and note arrive by separate calls, so they are kept in members and
 * SendProgress joins them into one Progress event. StartPressed and the bar position both move the
 * phase through EnterPhase, which keeps it from going back. StartPressed has to come first,
 * because setProgressPos leaves a phase before the erase alone. The range has to be set before a
 * position, which is clamped to it.
 */
#include "station/station_reporter.h"

#include <algorithm>

#include "procedures/write_procedure.h"
#include "views/console_words.h"

namespace pellion {
namespace {

// EventLine prints the kind as the line's first word, and puts "box" in place of "none".
std::string BoxKind(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Error:
            return "error";
        case BoxIcon::Information:
            return "info";
        default:
            return "none";
    }
}

}  // namespace

StationReporter::StationReporter(DialogView& inner, StationChannel& channel,
                                 std::function<std::string()> currentVersion)
    : inner_(inner), channel_(channel), currentVersion_(std::move(currentVersion)) {
    // Sent directly, since EnterPhase drops a phase equal to the one already held.
    channel_.Send(EventKind::Phase, {std::string(PhaseName(phase_))});
}

void StationReporter::EnterPhase(Phase phase) {
    // Phases only go forward: a chunk skipped outside the flash range moves
    // the bar back to its step number, which is no return to the erase.
    if (phase <= phase_) return;
    phase_ = phase;
    channel_.Send(EventKind::Phase, {std::string(PhaseName(phase))});
    SendProgress(true);
}

void StationReporter::StartPressed() {
    EnterPhase(Phase::Erase);
}

void StationReporter::SendProgress(bool force) {
    // The product is taken in long long, as an int would overflow from position 21,474,837 on.
    // Position 30 of 80 gives 37, and an empty range gives 0 rather than a division by zero.
    const int percent = max_ > 0 ? static_cast<int>(static_cast<long long>(pos_) * 100 / max_) : 0;
    const Clock::time_point now = Clock::now();
    if (!force && percent == sentPercent_ && now - sentAt_ < kProgressInterval) return;
    sentPercent_ = percent;
    sentAt_ = now;
    // The dash keeps the event at three fields while no time left is known.
    const std::string left = note_.timeLeft ? std::to_string(note_.timeLeft->count()) : "-";
    channel_.Send(EventKind::Progress,
                  {std::to_string(percent),
                   std::to_string(static_cast<long long>(note_.bytesPerSecond)), left});
}

void StationReporter::setTitle(const std::string& title) {
    inner_.setTitle(title);
}

void StationReporter::setText(ControlId id, const std::string& text) {
    inner_.setText(id, text);
    // A repeated status sends nothing, nor does an empty one before the first text, as status_
    // starts empty.
    if (id == ControlId::IDC_STATUS && text != status_) {
        status_ = text;
        channel_.Send(EventKind::Status, {ConsoleWords(text)});
    }
    if (id == ControlId::IDC_CUR_VERSION && currentVersion_)
        channel_.Send(EventKind::Version, {currentVersion_()});
}

void StationReporter::setStatusNote(const std::string& note) {
    inner_.setStatusNote(note);
    const std::string words = ConsoleWords(note);
    // Tested after the conversion, so a note that has no console words left is not sent.
    if (!words.empty()) channel_.Send(EventKind::Note, {words});
}

void StationReporter::setEnabled(ControlId id, bool enabled) {
    inner_.setEnabled(id, enabled);
}

bool StationReporter::isEnabled(ControlId id) const {
    return inner_.isEnabled(id);
}

void StationReporter::hide(ControlId id) {
    inner_.hide(id);
}

void StationReporter::show(ControlId id) {
    inner_.show(id);
}

void StationReporter::setProgressRange(int max) {
    inner_.setProgressRange(max);
    // A negative range would give std::clamp a top below its bottom, which is undefined.
    max_ = std::max(max, 0);
}

void StationReporter::setProgressPos(int pos) {
    inner_.setProgressPos(pos);
    pos_ = std::clamp(pos, 0, max_);
    if (phase_ >= Phase::Erase && max_ > kProgressOffset) {
        // The top is tested first, because it also lies past the step positions and would
        // otherwise count as Writing.
        if (pos_ >= max_) {
            EnterPhase(Phase::Finishing);
        } else if (pos_ > kProgressOffset) {
            EnterPhase(Phase::Writing);
        }
    }
    SendProgress(false);
}

void StationReporter::setProgressNote(const ProgressNote& note) {
    inner_.setProgressNote(note);
    note_ = note;
    if (note.send > 1 && note.send != sentSend_)
        channel_.Send(EventKind::Resend,
                      {note.command, std::to_string(note.send), std::to_string(note.sendsAllowed)});
    // Kept for a first send too, so sends 1, 2, 2, 1, 2 give two Resend events, not one.
    sentSend_ = note.send;
}

void StationReporter::messageBox(const std::string& text, BoxIcon icon,
                                 const std::string& caption) {
    // Said before the console acknowledges it, which may end the run.
    channel_.Send(EventKind::Box, {BoxKind(icon), ConsoleWords(text)});
    inner_.messageBox(text, icon, caption);
}

bool StationReporter::askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) {
    // The station's user cannot answer either: the question, in console
    // words, is why this radio's update stops.
    channel_.Send(EventKind::Box, {BoxKind(icon), ConsoleWords(text)});
    return inner_.askYesNo(text, icon, caption);
}

void StationReporter::resetPorts() {
    inner_.resetPorts();
}

void StationReporter::addPort(const std::string& entry, const std::string& name) {
    inner_.addPort(entry, name);
}

int StationReporter::portCount() const {
    return inner_.portCount();
}

void StationReporter::selectPort(int index) {
    inner_.selectPort(index);
}

int StationReporter::selectedPort() const {
    return inner_.selectedPort();
}

std::string StationReporter::portText(int index) const {
    return inner_.portText(index);
}

void StationReporter::endDialog(int exitCode) {
    // Forced, so the last rate and time left go out even when the percentage has not changed.
    SendProgress(true);
    inner_.endDialog(exitCode);
}

}  // namespace pellion
