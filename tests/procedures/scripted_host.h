// A dialog stand-in for the procedures: records every command, control update,
// pause and report in one event list, and answers each command through a
// script (by default: success, flash status ready).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "procedures/procedure_host.h"

namespace pellion::test {

struct SentCommand {
    std::string command;  // as the procedure passed it, placeholder included
    std::string expected;
    int progress;
    std::chrono::milliseconds timeout;
};

class ScriptedHost : public ProcedureHost {
  public:
    // Returns the command's result; may set the flash status as the
    // dispatcher would. Default: 1, and status 0 when a "#CFLSD" is expected.
    std::function<int(const SentCommand&, ScriptedHost&)> answer;
    // Statuses handed out, one per command that expects "#CFLSD", before the default 0.
    std::deque<int> statuses;

    std::vector<SentCommand> sent;
    std::vector<std::string> events;  // "send #CMDSY", "ack", "pause 1000", "pos 2", ...
    std::vector<int> positions;
    std::vector<std::pair<int, TaskKind>> reports;
    std::string statusText;
    std::string statusNote;
    std::string refusal;  // what LastRefusal() says: set by `answer` for a refused command
    int flashStatus = -1;
    // The write's span: watched from "watch on" to "watch off"; an objection
    // may also be set by `answer`, as one credited to a later command.
    bool watching = false;
    std::optional<RadioObjection> objection;
    bool inStep = true;  // what AnswersInStep says
    std::vector<std::chrono::milliseconds> inStepWaits;
    UpdateTiming timingValues;

    int SendCommand(const char* commandText, const char* expectedTags, int progress,
                    std::chrono::milliseconds timeout) override {
        sent.push_back({commandText, expectedTags, progress, timeout});
        events.push_back("send " + sent.back().command.substr(0, 6));
        int result = 1;
        if (answer) {
            result = answer(sent.back(), *this);
        } else if (sent.back().expected.find("#CFLSD") != std::string::npos) {
            flashStatus = 0;
            if (!statuses.empty()) {
                flashStatus = statuses.front();
                statuses.pop_front();
            }
        }
        // What the dispatcher feeds the span's watch: the answer's refusal
        // or error status, whichever command it was credited to.
        if (watching && !objection) {
            if (!refusal.empty() && result == 0) {
                objection = RadioObjection{.refusal = refusal};
            } else if (flashStatus > 1) {
                objection = RadioObjection{.refusal = {}, .status = flashStatus};
            }
        }
        if (result == 1 && progress > 0) SetProgressPos(progress);
        return result;
    }
    std::string LastRefusal() const override { return refusal; }
    void WatchWriteSpan(bool on) override {
        events.push_back(on ? "watch on" : "watch off");
        watching = on;
        if (on) objection.reset();
    }
    std::optional<RadioObjection> WriteSpanObjection() const override { return objection; }
    bool AnswersInStep(std::chrono::milliseconds wait) override {
        inStepWaits.push_back(wait);
        return inStep;
    }
    int FlashStatus() const override { return flashStatus; }
    void SetFlashStatus(int value) override { flashStatus = value; }
    void SendAck() override { events.push_back("ack"); }
    void SetStatusText(const std::string& text) override { statusText = text; }
    void SetStatusNote(const std::string& note) override { statusNote = note; }
    void SetProgressRange(int max) override { events.push_back("range " + std::to_string(max)); }
    void SetProgressPos(int pos) override { positions.push_back(pos); }
    void TaskDone(int result, TaskKind kind) override { reports.emplace_back(result, kind); }
    void Pause(std::chrono::milliseconds duration) override {
        events.push_back("pause " + std::to_string(duration.count()));
    }
    const UpdateTiming& timing() const override { return timingValues; }

    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.command);
        return out;
    }
};

}  // namespace pellion::test
