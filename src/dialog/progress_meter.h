// Turns the bar's positions into a ProgressNote. Pure: the caller hands in
// the time of every change, so rates and estimates follow from the inputs
// alone.
//
// While a write runs, a position above the step positions (kProgressOffset)
// is the count of 128-byte chunks handled plus that offset, and the range's
// top the count of all chunks plus it. Lower positions during a write (the
// steps before the first chunk, and chunks skipped outside the flash range)
// leave the byte count alone. The rate is measured from the first chunk on;
// the time left is given once kChunksBeforeEstimate chunks have gone.
#pragma once

#include <chrono>
#include <string_view>

#include "dialog/progress_note.h"

namespace pellion {

class ProgressMeter {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kChunksBeforeEstimate = 8;

    // A write begins: positions count chunks from here on. Clears the rest.
    void StartWrite();
    // The write has reported: positions are plain again (the note keeps
    // what it last said about the bytes).
    void EndWrite();
    // Back to an empty bar: no write, nothing measured, position 0 (the
    // range stays, as the bar's own does).
    void Reset();
    void SetRange(int max, Clock::time_point now);
    void SetPos(int pos, Clock::time_point now);
    // The command on the line goes out for the send-th time (1 for its first).
    void SetSend(int send, int sendsAllowed, std::string_view command);

    const ProgressNote& note() const { return note_; }

  private:
    void Update(Clock::time_point now);

    ProgressNote note_;
    bool writing_ = false;
    int max_ = 100;
    int pos_ = 0;
    int firstChunks_ = -1;  // chunks counted at the first chunk position seen; -1: none yet
    Clock::time_point firstChunkTime_{};
};

}  // namespace pellion
