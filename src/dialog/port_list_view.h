// A view that keeps only the port list (the entries, the names shown beside
// them, the selection) and ignores everything else, so that the dialog's own
// list rules can fill a list no window shows: pellion --list-ports, tests.
#pragma once

#include <string>
#include <vector>

#include "dialog/dialog_view.h"

namespace pellion {

class PortListView : public DialogView {
  public:
    std::vector<std::string> entries;
    std::vector<std::string> names;  // shown beside each entry; empty where the entry says it
    int selected = -1;

    void setTitle(const std::string&) override {}
    void setText(ControlId, const std::string&) override {}
    void setStatusNote(const std::string&) override {}
    void setEnabled(ControlId, bool) override {}
    bool isEnabled(ControlId) const override { return true; }
    void hide(ControlId) override {}
    void show(ControlId) override {}
    void setProgressRange(int) override {}
    void setProgressPos(int) override {}
    void setProgressNote(const ProgressNote&) override {}
    void messageBox(const std::string&, BoxIcon, const std::string&) override {}
    bool askYesNo(const std::string&, BoxIcon, const std::string&) override { return false; }
    void resetPorts() override {
        entries.clear();
        names.clear();
        selected = -1;
    }
    void addPort(const std::string& entry, const std::string& name) override {
        entries.push_back(entry);
        names.push_back(name);
    }
    int portCount() const override { return static_cast<int>(entries.size()); }
    void selectPort(int index) override { selected = index; }
    int selectedPort() const override { return selected; }
    std::string portText(int index) const override { return entries.at(index); }
    void endDialog(int) override {}
};

}  // namespace pellion
