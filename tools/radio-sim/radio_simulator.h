// The radio's side of the protocol: one received frame in, the reaction out
// (the replies in order, faults applied). No I/O and no clock: the transport
// loop sends the replies, waits the delays and hangs up.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "flash_model.h"
#include "frame_selector.h"
#include "radio_frames.h"
#include "sim_options.h"

namespace pellion::sim {

// Flash status bits as the radio reports them.
inline constexpr std::uint8_t kStatusReady = 0x00;
inline constexpr std::uint8_t kStatusBusy = 0x01;  // as the only value; else the blank bit
inline constexpr std::uint8_t kStatusBlankError = 0x01;
inline constexpr std::uint8_t kStatusProgramError = 0x04;
inline constexpr std::uint8_t kStatusIdError = 0x10;
inline constexpr std::uint8_t kStatusAreaError = 0x20;

struct OutgoingFrame {
    std::string text;
    bool dropped{};  // withheld by a fault: logged, not sent
};

struct Reaction {
    std::vector<OutgoingFrame> replies;  // in sending order
    std::vector<std::string> notes;      // for the log: refusals and faults applied
    std::chrono::milliseconds delay{};   // to wait before the first reply
    bool hangUp{};                       // close the line instead of answering
};

struct SimStats {
    std::uint64_t framesReceived{};    // every frame, refused ones included
    std::uint64_t chunksProgrammed{};  // "#CFLWR" frames stored into the flash
};

class RadioSimulator {
  public:
    RadioSimulator(const SimOptions& options, FlashModel& flash);

    // frame: from '#' to LF as the reader cut it.
    Reaction OnFrame(std::string_view frame);
    // A run of bytes that grew too long to be a frame.
    Reaction OnOverlongFrame(std::string_view start);

    const SimStats& Stats() const { return stats_; }
    bool InWriteMode() const { return writeMode_; }
    // Erased, with no finish (#CFLMC 02 or 03) since: an update was cut
    // short. Kept across runs by the state file.
    bool HalfWritten() const { return halfWritten_; }
    void SetHalfWritten(bool halfWritten) { halfWritten_ = halfWritten; }

  private:
    struct StatusRule {
        FrameRule rule;
        std::uint8_t status;
    };
    struct DelayRule {
        FrameRule rule;
        std::chrono::milliseconds delay;
    };

    // What the radio does for a valid request, before any fault: one answer
    // per command, looked up in a table.
    void Answer(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerNothing(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerUnitRequest(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerVersionRequest(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerCpModeSet(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerModelRequest(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerIdConfirm(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerModeControl(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerErase(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerBlankCheck(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerStatusRead(const Request& request, std::string_view frame, Reaction& reaction);
    void AnswerProgram(const Request& request, std::string_view frame, Reaction& reaction);
    // False, with the refusal added, when a request's fields are not as expected.
    static bool Layout(bool ok, std::string_view command, Reaction& reaction);
    // The status byte for this frame's "#CFLSD" replies; natural is what the
    // flash itself would report.
    std::uint8_t StatusFor(std::string_view command, std::uint8_t natural);
    static bool AnyMatches(std::vector<FrameRule>& rules, std::string_view command,
                           std::uint32_t count, std::string_view frame);

    const SimOptions& options_;
    FlashModel& flash_;
    SimStats stats_;
    std::map<std::string, std::uint32_t, std::less<>> commandCounts_;
    std::uint32_t statusReads_{};
    bool writeMode_{};
    bool erased_{};  // an erase in this write mode session
    bool blank_{};   // nothing programmed since that erase
    bool halfWritten_{};
    bool stickyStatusActive_{};
    // Per-frame rule results, decided before the answer is built.
    bool statusOverride_{};
    std::uint8_t overrideStatus_{};

    std::vector<FrameRule> cmder_, cmdun_, drop_, corrupt_, hangup_;
    std::vector<StatusRule> statusOn_;
    std::vector<DelayRule> delayOn_;
};

}  // namespace pellion::sim
