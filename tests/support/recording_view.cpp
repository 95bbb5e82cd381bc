/*
 * Stands in for the dialog's window: setters store the latest state in public fields, and many
 * also append a line to history, so a test can check both the outcome and the order of calls.
 * Hooks run last in their methods, when state and history already hold the change. Progress notes
 * and port list changes leave history untouched.
 */
#include "support/recording_view.h"

#include <algorithm>

namespace pellion::test {

namespace {

std::string Id(ControlId id) {
    return std::to_string(static_cast<int>(id));
}

}  // namespace

void RecordingView::setTitle(const std::string& value) {
    title = value;
    history.push_back("title " + value);
}

void RecordingView::setText(ControlId id, const std::string& value) {
    texts[id] = value;
    history.push_back("text " + Id(id) + " " + value);
}

void RecordingView::setStatusNote(const std::string& value) {
    note = value;
    history.push_back("note " + value);
}

void RecordingView::setEnabled(ControlId id, bool value) {
    enabled[id] = value;
    history.push_back("enable " + Id(id) + (value ? " 1" : " 0"));
    if (onEnable) onEnable(id, value);
}

bool RecordingView::isEnabled(ControlId id) const {
    const auto it = enabled.find(id);
    // A control that was never set counts as enabled, and looking it up adds no entry.
    return it == enabled.end() || it->second;
}

void RecordingView::hide(ControlId id) {
    hiddenControls.insert(id);
    history.push_back("hide " + Id(id));
}

void RecordingView::show(ControlId id) {
    hiddenControls.erase(id);
    history.push_back("show " + Id(id));
}

void RecordingView::setProgressRange(int max) {
    progressMax = max;
    history.push_back("range " + std::to_string(max));
}

void RecordingView::setProgressPos(int pos) {
    positions.push_back(pos);
    history.push_back("pos " + std::to_string(pos));
}

void RecordingView::setProgressNote(const ProgressNote& value) {
    progressNotes.push_back(value);
}

void RecordingView::messageBox(const std::string& value, BoxIcon icon, const std::string&) {
    boxes.push_back({value, icon});
    history.push_back("box " + value);
    if (onBox) onBox(boxes.back());
}

bool RecordingView::askYesNo(const std::string& value, BoxIcon icon, const std::string&) {
    questions.push_back({value, icon});
    // The answer is part of the line, as in "question Continue? -> no" while answer is false.
    history.push_back("question " + value + (answer ? " -> yes" : " -> no"));
    return answer;
}

void RecordingView::resetPorts() {
    ports.clear();
    portNames.clear();
    // An index into the cleared list would mean nothing; -1 stands for no selection.
    selected = -1;
}

void RecordingView::addPort(const std::string& entry, const std::string& name) {
    // Both lists grow together, so one index finds an entry and its name.
    ports.push_back(entry);
    portNames.push_back(name);
}

std::string RecordingView::portText(int index) const {
    // With two ports, 0 and 1 give their entries; 2, or the -1 of no selection, gives an empty
    // string.
    return index >= 0 && index < portCount() ? ports[static_cast<std::size_t>(index)]
                                             : std::string();
}

void RecordingView::endDialog(int exitCode) {
    endCodes.push_back(exitCode);
    history.push_back("end " + std::to_string(exitCode));
}

std::string RecordingView::text(ControlId id) const {
    const auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

bool RecordingView::selectEntry(const std::string& entry) {
    // The first match wins among equal entries; without one the selection stays as it was.
    const auto it = std::find(ports.begin(), ports.end(), entry);
    if (it == ports.end()) return false;
    selected = static_cast<int>(it - ports.begin());
    return true;
}

}  // namespace pellion::test
