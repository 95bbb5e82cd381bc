#include "procedures/firmware_write.h"

#include <cstdio>
#include <cstring>

#include "block/config_block.h"
#include "block/flash_range.h"
#include "block/mode_flags.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "procedures/flash_status.h"
#include "wire/messages.h"

namespace pellion {

namespace {

constexpr std::size_t kIdConfirmBufferSize = 260;
constexpr int kFirstChunkStep = 8;
constexpr std::uint32_t kUnsupportedTransceiverBit = 0x10;

// The statuses the answers of steps 3, 5 and 6 carry. Busy passes after
// write mode and the erase (the status read of step 7 decides); on the blank
// check 0x01 is the blank error: a flash not shown blank is not written.
constexpr AnsweredStatus kWriteModeStatus{
    .where = "on the write mode command", .busyPasses = true, .readFollows = false, .progress = 8};
constexpr AnsweredStatus kEraseStatus{
    .where = "on the erase", .busyPasses = true, .readFollows = false, .progress = 12};
constexpr AnsweredStatus kBlankCheckStatus{
    .where = "on the blank check", .busyPasses = false, .readFollows = false, .progress = 14};

// Steps 0 to 2a. False: report 0 without a finish.
bool IdentifyRadio(ProcedureHost& dialog) {
    const auto& t = dialog.timing();
    if (ModeFlagIs(kUnitCode, 'X')) {
        LogPrint("ThreadWriteReq Step0:CP mode set.\n");
        if (!dialog.SendCommand(kCpModeSet.c_str(), kAwaitAck.c_str(), 2, t.commandTimeout))
            return false;
    }
    LogPrint("ThreadWriteReq Step1:Model Request.\n");
    if (!dialog.SendCommand(kModelRequest.c_str(), kAwaitModel.c_str(), 4, t.commandTimeout))
        return false;

    LogPrint("ThreadWriteReq Step2:ID Confirm.\n");
    char idConfirm[kIdConfirmBufferSize] = {};
    const std::size_t codeLength = strnlen(ConfigBlock.ModelCode, sizeof ConfigBlock.ModelCode - 1);
    std::snprintf(idConfirm, sizeof idConfirm, "%.*s%.*s%.*s",
                  static_cast<int>(kIdConfirmHead.size()), kIdConfirmHead.data(),
                  static_cast<int>(codeLength), ConfigBlock.ModelCode,
                  static_cast<int>(kFrameTail.size()), kFrameTail.data());
    const bool normal = ModeFlagIs(kCommandSequence, '0');
    // A status left from an earlier run must not pass for this radio's answer.
    dialog.SetFlashStatus(kNoFlashStatus);
    if (!dialog.SendCommand(idConfirm, normal ? kAwaitIdNormal.c_str() : kAwaitIdForUnit.c_str(),
                            normal ? 6 : 4, t.commandTimeout)) {
        return false;
    }
    const int status = dialog.FlashStatus();
    if (status == kNoFlashStatus) {
        // Confirmed by its first answer alone: whether the flash may be
        // touched is unknown, so the erase is not sent.
        ReportNoFlashStatus(dialog);
        return false;
    }
    if (status != 0) ReportFlashError(static_cast<std::uint32_t>(status));
    if (static_cast<std::uint32_t>(status) & kUnsupportedTransceiverBit) {
        ShowMessageBox(kUnsupportedTransceiverBox, BoxIcon::Error);
        return false;
    }
    return true;
}

// Steps 3 to 7. False: go to the finish, failed. eraseSent: the flash clear
// left for the radio (whether or not it was answered). Each command whose
// answer carries a status is judged by it: a status left from an earlier
// command must not pass for its answer, so it is cleared first.
bool PrepareFlash(ProcedureHost& dialog, bool& eraseSent) {
    const auto& t = dialog.timing();
    const bool normal = ModeFlagIs(kCommandSequence, '0');

    dialog.Pause(t.stepPause);
    LogPrint("ThreadWriteReq Step3:Write mode control.\n");
    const bool modeStatus = ModeFlagIs(kWriteModeResponse, '0');
    dialog.WatchWriteSpan(true);
    dialog.SetFlashStatus(kNoFlashStatus);
    if (!dialog.SendCommand(kWriteModeControl.c_str(),
                            modeStatus ? kAwaitAckAndStatus.c_str() : kAwaitAck.c_str(), 8,
                            modeStatus ? t.writeModeTimeout : t.commandTimeout)) {
        return false;
    }
    if (modeStatus && !CommandStatusPasses(dialog, kWriteModeStatus)) return false;
    dialog.Pause(t.stepPause);
    LogPrint("ThreadWriteReq Step4:CP mode set.\n");
    for (int i = 0; i < 2; ++i) {
        if (!dialog.SendCommand(kCpModeSet.c_str(), kAwaitAck.c_str(), 10, t.commandTimeout))
            return false;
    }
    LogPrint("ThreadWriteReq Step5:Flash ROM Clear.\n");
    eraseSent = true;
    dialog.SetFlashStatus(kNoFlashStatus);
    if (!dialog.SendCommand(kFlashClear.c_str(),
                            normal ? kAwaitAckAndStatus.c_str() : kAwaitAck.c_str(), 12,
                            t.flashClearTimeout)) {
        return false;
    }
    if (normal && !CommandStatusPasses(dialog, kEraseStatus)) return false;
    LogPrint("ThreadWriteReq Step6:Flash ROM Blank check.\n");
    dialog.SetFlashStatus(kNoFlashStatus);
    if (!dialog.SendCommand(kBlankCheck.c_str(), kAwaitStatusAndAck.c_str(), 14,
                            t.blankCheckTimeout)) {
        return false;
    }
    if (!CommandStatusPasses(dialog, kBlankCheckStatus)) return false;
    LogPrint("ThreadWriteReq Step7:Flash ROM Status read.\n");
    if (!ReadFlashStatus(dialog, 16)) return false;
    dialog.SendAck();
    return true;
}

int Finish(ProcedureHost& dialog, int success, int rangeMax) {
    const int progress = success ? rangeMax : -1;
    LogPrint("ThreadWriteReq Step Last:Flash ROM Write finish.\n");
    const auto timeout = dialog.timing().commandTimeout;
    if (dialog.SendCommand(kWriteFinish.c_str(), kAwaitAck.c_str(), progress, timeout))
        return success;
    // The fallback is for a finish that got no answer. One the radio refused
    // was answered: whatever the refusal was meant for, the write has failed,
    // and a fallback's acknowledgement could be the finish's own, late.
    if (!dialog.LastRefusal().empty()) return 0;
    if (dialog.SendCommand(kWriteFinishFallback.c_str(), kAwaitAck.c_str(), progress, timeout))
        return success;
    return 0;
}

// Nothing to write, or a store the walk cannot trust: refused before any
// command, so a radio is never erased for an image that cannot be written.
bool StoreUsable(ProcedureHost& dialog, ConstImageStoreSpan store) {
    const auto refusal = ImageRefusal(store);
    if (!refusal) return true;
    dialog.SetStatusText(*refusal);
    LogPrint("ThreadWriteReq %s\n", refusal->c_str());
    return false;
}

// "chunk 7 of 11", or where the write stood before its first chunk.
std::string ChunkPlace(const ChunkWalk& walk) {
    if (walk.counter == 0) return "before the first chunk";
    char text[48];
    std::snprintf(text, sizeof text, "at or before chunk %u of %u",
                  static_cast<unsigned>(walk.counter), static_cast<unsigned>(walk.total));
    return text;
}

// The radio objected in the span to a command that went on regardless (its
// refusal or error status reached another command): the write fails, and the
// note says where it stood. True when it objected.
bool Objected(ProcedureHost& dialog, ChunkWalk& walk, const std::string& where) {
    const auto objection = dialog.WriteSpanObjection();
    if (!objection) return false;
    if (walk.refusalNote.empty()) {
        walk.refusalNote = ObjectionNote(*objection, where);
        dialog.SetStatusText(walk.refusalNote);
        LogPrint("ThreadWriteReq %s\n", walk.refusalNote.c_str());
    }
    return true;
}

}  // namespace

std::string ObjectionNote(const RadioObjection& objection, std::string_view where) {
    char text[128];
    if (!objection.refusal.empty()) {
        std::snprintf(text, sizeof text, "The radio refused a command %.*s (%s).",
                      static_cast<int>(where.size()), where.data(), objection.refusal.c_str());
    } else {
        std::snprintf(text, sizeof text, "The radio reported flash error %02X %.*s.",
                      static_cast<unsigned>(objection.status) & 0xFFu,
                      static_cast<int>(where.size()), where.data());
    }
    return text;
}

std::optional<std::string> ImageRefusal(ConstImageStoreSpan store) {
    if (ImageStoreEmpty(store)) return kEmptyImageText;
    if (const auto status = CheckBlockChain(store); ChainFailed(status)) {
        char text[160];
        const std::string reason(ChainStatusText(status));
        std::snprintf(text, sizeof text, kDamagedImageText, reason.c_str());
        return text;
    }
    return std::nullopt;
}

std::size_t BuildChunkFrame(std::span<char, kChunkFrameBufferSize> frame, std::uint32_t address,
                            ScrambleKeySpan key, ChunkSpan scrambled) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    const int head =
        std::snprintf(frame.data(), frame.size(), kFlashProgramHeadFormat.c_str(),
                      static_cast<unsigned>(address), static_cast<unsigned>(kChunkSize));
    std::size_t n = static_cast<std::size_t>(head);
    for (std::size_t i = 0; i < kChunkSize; ++i) {
        const std::uint8_t byte = key[i] ^ scrambled[i];
        frame[n++] = kHexDigits[byte >> 4];
        frame[n++] = kHexDigits[byte & 0x0F];
    }
    std::memcpy(frame.data() + n, kFrameTail.data(), kFrameTail.size());
    n += kFrameTail.size();
    frame[n] = '\0';
    return n;
}

bool WriteImageBlock(const BlockView& block, ScrambleKeySpan key, ProcedureHost& dialog,
                     ChunkWalk& walk) {
    const bool statusEveryChunk = ModeFlagIs(kWriteStatusCheck, '1');
    std::array<char, kChunkFrameBufferSize> frame;
    int step = kFirstChunkStep;
    const std::size_t chunks = block.writableChunkCount();
    for (std::size_t k = 0; k < chunks; ++k) {
        const std::uint32_t address = block.chunkAddress(k);
        BuildChunkFrame(frame, address, key, block.chunk(k));
        ++walk.counter;
        const int progress = static_cast<int>(walk.counter) + kProgressOffset;
        if (!InFlashRange(address)) {
            LogPrint("ThreadWriteReq Step%d:Data Skip. [%06X]\n", step, address);
            dialog.SetProgressPos(step);
        } else {
            LogPrint("ThreadWriteReq Step%d:Flash ROM Program. [%06X]\n", step, address);
            dialog.SetFlashStatus(kNoFlashStatus);
            if (!dialog.SendCommand(frame.data(), kAwaitAckAndStatus.c_str(), progress,
                                    dialog.timing().chunkTimeout)) {
                if (const std::string refusal = dialog.LastRefusal(); !refusal.empty()) {
                    walk.refusalNote = RefusedChunkNote(walk.counter, walk.total, refusal);
                    LogPrint("ThreadWriteReq %s\n", walk.refusalNote.c_str());
                }
                return false;
            }
            char where[16];
            std::snprintf(where, sizeof where, "at %06X", static_cast<unsigned>(address));
            const AnsweredStatus chunkStatus{.where = where,
                                             .busyPasses = true,
                                             .readFollows = statusEveryChunk,
                                             .progress = progress};
            if (!CommandStatusPasses(dialog, chunkStatus)) {
                if (const int status = dialog.FlashStatus();
                    status != kNoFlashStatus && status != kFlashReady && status != kFlashBusy) {
                    walk.refusalNote = ChunkErrorNote(walk.counter, walk.total, status);
                    LogPrint("ThreadWriteReq %s\n", walk.refusalNote.c_str());
                }
                return false;
            }
            if (statusEveryChunk) {
                LogPrint("ThreadWriteReq Step%d:Flash ROM Status read.\n", step + 1);
                if (!ReadFlashStatus(dialog, progress)) return false;
                dialog.SendAck();
            }
            if (Objected(dialog, walk, ChunkPlace(walk))) return false;
        }
        step += 2;
    }
    return true;
}

std::string ChunkErrorNote(std::uint32_t chunk, std::uint32_t total, int status) {
    char text[96];
    std::snprintf(text, sizeof text, "The radio reported flash error %02X on chunk %u of %u.",
                  static_cast<unsigned>(status) & 0xFFu, static_cast<unsigned>(chunk),
                  static_cast<unsigned>(total));
    return text;
}

std::string RefusedChunkNote(std::uint32_t chunk, std::uint32_t total, std::string_view refusal) {
    char text[96];
    std::snprintf(text, sizeof text, "The radio refused chunk %u of %u (%.*s).",
                  static_cast<unsigned>(chunk), static_cast<unsigned>(total),
                  static_cast<int>(refusal.size()), refusal.data());
    return text;
}

void WriteImageStore(ProcedureHost& dialog, ConstImageStoreSpan store) {
    LogPrint("ThreadWriteReq Start\n");
    int result = 0;
    if (StoreUsable(dialog, store)) {
        const int rangeMax = static_cast<int>(TotalByteCount(store) / kChunkSize) + kProgressOffset;
        dialog.SetProgressRange(rangeMax);
        dialog.SetProgressPos(0);
        if (IdentifyRadio(dialog)) {
            int success = 0;
            bool eraseSent = false;
            ChunkWalk walk;
            walk.total = TotalByteCount(store) / kChunkSize;
            if (PrepareFlash(dialog, eraseSent) && !Objected(dialog, walk, ChunkPlace(walk))) {
                const auto key = ScrambleKey(store);
                int blockNumber = 0;
                BlockChain chain(store);
                bool written = true;
                while (const auto block = chain.next()) {
                    ++blockNumber;
                    LogPrint("--- Flash Write Block No.%d  Address=%x -> %x. Count=%d/.\n",
                             blockNumber, block->StartAddress, block->EndAddress,
                             static_cast<int>(block->ByteCount));
                    if (!WriteImageBlock(*block, key, dialog, walk)) {
                        written = false;
                        break;
                    }
                }
                success = written && chain.status() == ChainStatus::Complete ? 1 : 0;
            }
            result = Finish(dialog, success, rangeMax);
            // Whatever each command took for its answer: a refusal or error
            // status anywhere in the span, or answers not shown in step
            // after owed ones were given up, and the write has not been
            // shown to be whole.
            if (success == 1 && Objected(dialog, walk, "at or before the finish")) result = 0;
            if (result == 1 && !dialog.AnswersInStep(dialog.timing().commandTimeout)) {
                result = 0;
                walk.refusalNote = kOutOfStepNote;
                dialog.SetStatusText(kOutOfStepNote);
                LogPrint("ThreadWriteReq %s\n", kOutOfStepNote);
            }
            dialog.WatchWriteSpan(false);
            if (result != 1 && eraseSent) {
                // What the user must do first: a window too narrow for the
                // whole note cuts its end. The refused chunk follows, when
                // the radio refused one; the status line keeps the
                // exchange's own text.
                dialog.SetStatusNote(walk.refusalNote.empty()
                                         ? std::string(kUpdateFailedNote)
                                         : kUpdateFailedNote + (" " + walk.refusalNote));
                LogPrint("ThreadWriteReq %s\n", kUpdateFailedNote);
            }
        }
    }
    dialog.TaskDone(result, TASK_WRITE);
    LogPrint("ThreadWriteReq Finished.\n");
}

void ThreadWriteReq(ProcedureHost& dialog) {
    WriteImageStore(dialog, TheImageStore());
}

}  // namespace pellion
