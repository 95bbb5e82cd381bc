/*
 * Keeps the range and position and rederives the note from them in Update, which SetRange and
 * SetPos both end with. StartWrite must precede the write's SetRange, since the byte total is set
 * only while writing. EndWrite leaves the byte figures standing until the next StartWrite or
 * Reset.
 */
#include "dialog/progress_meter.h"

#include <algorithm>
#include <cmath>

#include "image/image_store.h"
#include "procedures/write_procedure.h"

namespace pellion {

void ProgressMeter::StartWrite() {
    note_ = ProgressNote{};
    writing_ = true;
    max_ = 100;
    pos_ = 0;
    firstChunks_ = -1;
}

void ProgressMeter::EndWrite() {
    writing_ = false;
    note_.send = 0;
    note_.command.clear();
}

void ProgressMeter::Reset() {
    note_ = ProgressNote{};
    writing_ = false;
    pos_ = 0;
    firstChunks_ = -1;
}

void ProgressMeter::SetRange(int max, Clock::time_point now) {
    max_ = std::max(max, 0);
    if (writing_) {
        const int chunks = std::max(max_ - kProgressOffset, 0);
        note_.bytesTotal = static_cast<std::uint64_t>(chunks) * kChunkSize;
    }
    Update(now);
}

void ProgressMeter::SetPos(int pos, Clock::time_point now) {
    pos_ = std::clamp(pos, 0, max_);
    Update(now);
}

void ProgressMeter::SetSend(int send, int sendsAllowed, std::string_view command) {
    note_.send = send > 1 ? send : 0;
    note_.sendsAllowed = sendsAllowed;
    note_.command = note_.send ? std::string(command) : std::string();
}

void ProgressMeter::Update(Clock::time_point now) {
    note_.percent = max_ > 0 ? static_cast<int>(static_cast<long long>(pos_) * 100 / max_) : 0;
    if (!writing_ || pos_ <= kProgressOffset) return;

    const int chunks = pos_ - kProgressOffset;
    // The cap keeps bytesDone from passing bytesTotal, so the unsigned subtraction for the time
    // left cannot wrap.
    note_.bytesDone =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(chunks) * kChunkSize, note_.bytesTotal);
    if (firstChunks_ < 0) {
        firstChunks_ = chunks;
        firstChunkTime_ = now;
        return;
    }
    const double seconds = std::chrono::duration<double>(now - firstChunkTime_).count();
    const int measured = chunks - firstChunks_;
    if (seconds <= 0 || measured <= 0) return;
    // From 1 chunk at 0 s to 9 at 2 s, measured is 8: 8 * 128 / 2 = 512 bytes a second. Of 100
    // chunks, 91 remain, 11648 bytes, so 22.75 rounds to 23 s.
    note_.bytesPerSecond = measured * static_cast<double>(kChunkSize) / seconds;
    if (measured < kChunksBeforeEstimate) return;
    const double left = static_cast<double>(note_.bytesTotal - note_.bytesDone);
    note_.timeLeft = std::chrono::seconds(std::llround(left / note_.bytesPerSecond));
}

}  // namespace pellion
