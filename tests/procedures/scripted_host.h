// A dialog stand-in for the procedures: records every command, control update,
// pause and report in one event list, and answers each command through a
// script (by default: success, flash status ready).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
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
        if (result == 1 && progress > 0) SetProgressPos(progress);
        return result;
    }
    std::string LastRefusal() const override { return refusal; }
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
