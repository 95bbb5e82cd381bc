// A DialogView for tests: keeps the state a user would see (texts, enabled
// and hidden controls, progress, the port list) and a history of every call,
// and acknowledges every message box at once (a test may hook into it).
// Called on the user-interface thread only, like every view.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialog/dialog_view.h"

namespace pellion::test {

struct ShownBox {
    std::string text;
    BoxIcon icon;
    bool operator==(const ShownBox&) const = default;
};

class RecordingView : public DialogView {
  public:
    void setTitle(const std::string& title) override;
    void setText(ControlId id, const std::string& text) override;
    void setStatusNote(const std::string& note) override;
    void setEnabled(ControlId id, bool enabled) override;
    bool isEnabled(ControlId id) const override;
    void hide(ControlId id) override;
    void show(ControlId id) override;
    void setProgressRange(int max) override;
    void setProgressPos(int pos) override;
    void setProgressNote(const ProgressNote& note) override;
    void messageBox(const std::string& text, BoxIcon icon, const std::string& caption) override;
    // Recorded as a box too (in `questions` and, marked, in `history`);
    // answered with `answer`.
    bool askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) override;
    void resetPorts() override;
    void addPort(const std::string& entry, const std::string& name) override;
    int portCount() const override { return static_cast<int>(ports.size()); }
    void selectPort(int index) override { selected = index; }
    int selectedPort() const override { return selected; }
    std::string portText(int index) const override;
    void endDialog(int exitCode) override;

    std::string text(ControlId id) const;
    bool hidden(ControlId id) const { return hiddenControls.count(id) > 0; }
    // Selects the entry that reads exactly `entry`; false when there is none.
    bool selectEntry(const std::string& entry);

    std::string title;
    std::map<ControlId, std::string> texts;
    std::string note;                   // the status note
    std::map<ControlId, bool> enabled;  // controls start enabled
    std::set<ControlId> hiddenControls;
    int progressMax = 100;
    std::vector<int> positions;
    std::vector<ProgressNote> progressNotes;
    std::vector<ShownBox> boxes;
    std::vector<ShownBox> questions;
    bool answer = false;  // to every question: Yes when true
    std::vector<std::string> ports;
    std::vector<std::string> portNames;
    int selected = -1;
    std::vector<int> endCodes;
    // "text 1003 Now updating...", "enable 1002 0", "note ...", ... (progress notes are
    // kept apart: one per bar move)
    std::vector<std::string> history;
    std::function<void(const ShownBox&)> onBox;
    // Called after a control is enabled or disabled (a test may press a button from here).
    std::function<void(ControlId, bool)> onEnable;
};

}  // namespace pellion::test
