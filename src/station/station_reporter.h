// A station child's view: the console's view, with every change that the
// station shows also sent to it as an event, in the console's words (the
// station's user has no buttons to click either). The phases come from the bar:
// Start begins the erase (the steps before the first chunk); a position
// past the step positions is a chunk, so the write; the top of the range,
// reached by the last chunk, leaves the finish.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "dialog/dialog_view.h"
#include "station/station_channel.h"
#include "station/station_event.h"

namespace pellion {

class StationReporter : public DialogView {
  public:
    using Clock = std::chrono::steady_clock;
    // Progress between changes of the percentage, so the rate and time left
    // stay fresh without an event per chunk.
    static constexpr auto kProgressInterval = std::chrono::seconds(1);

    // currentVersion: the radio's version text as the dialog holds it.
    StationReporter(DialogView& inner, StationChannel& channel,
                    std::function<std::string()> currentVersion);

    // Start is pressed: the erase phase begins.
    void StartPressed();
    Phase phase() const { return phase_; }

    // DialogView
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
    // Told to the station as a box of that icon; the console answers it.
    bool askYesNo(const std::string& text, BoxIcon icon, const std::string& caption) override;
    void resetPorts() override;
    void addPort(const std::string& entry, const std::string& name) override;
    int portCount() const override;
    void selectPort(int index) override;
    int selectedPort() const override;
    std::string portText(int index) const override;
    void endDialog(int exitCode) override;

  private:
    void EnterPhase(Phase phase);
    void SendProgress(bool force);

    DialogView& inner_;
    StationChannel& channel_;
    std::function<std::string()> currentVersion_;
    Phase phase_ = Phase::Version;
    std::string status_;
    int max_ = 100;
    int pos_ = 0;
    ProgressNote note_;
    int sentPercent_ = -1;
    Clock::time_point sentAt_{};
    int sentSend_ = 0;
};

}  // namespace pellion
