// Helpers shared by the fuzz targets: an invariant check that aborts with a
// readable message (libFuzzer then saves the input), a view that records what
// the dialog's logic shows, and quiet message boxes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog/dialog_view.h"
#include "log/message_box.h"

namespace pellion::fuzz {

[[noreturn]] inline void Violated(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant violated at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::pellion::fuzz::Violated(#condition, __FILE__, __LINE__))

// Boxes would go to stderr for every input; count them instead.
inline int& BoxCount() {
    static int count = 0;
    return count;
}
inline void QuietMessageBoxes() {
    SetMessageBoxHandler([](const std::string&, BoxIcon, const std::string&) { ++BoxCount(); });
}

class RecordingView : public DialogView {
  public:
    void setTitle(const std::string& title) override { texts.push_back(title); }
    void setText(ControlId, const std::string& text) override { texts.push_back(text); }
    void setStatusNote(const std::string& note) override { texts.push_back(note); }
    void setEnabled(ControlId, bool) override {}
    bool isEnabled(ControlId) const override { return true; }
    void hide(ControlId) override {}
    void setProgressRange(int) override {}
    void setProgressPos(int) override {}
    void setProgressNote(const ProgressNote&) override {}
    void messageBox(const std::string& text, BoxIcon, const std::string&) override {
        texts.push_back(text);
    }
    void resetPorts() override {
        ports.clear();
        selected = -1;
    }
    void addPort(const std::string& entry, const std::string&) override { ports.push_back(entry); }
    int portCount() const override { return static_cast<int>(ports.size()); }
    void selectPort(int index) override {
        FUZZ_CHECK(index >= 0 && index < portCount());
        selected = index;
    }
    int selectedPort() const override { return selected; }
    std::string portText(int index) const override {
        return index >= 0 && index < portCount() ? ports[static_cast<std::size_t>(index)]
                                                 : std::string();
    }
    void endDialog(int) override {}

    std::vector<std::string> texts;
    std::vector<std::string> ports;
    int selected = -1;
};

}  // namespace pellion::fuzz
