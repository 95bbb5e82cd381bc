/*
 * Turns one received frame into the replies, log notes and delay a radio would produce, with the
 * configured faults laid over them. OnFrame parses and counts the request, asks the fault rules
 * about it, then has Answer find the command's handler in a table; corrupting and dropping come
 * last because they act on finished replies. The handlers share the write mode, erased, blank and
 * half-written flags: programming needs mode control 01 and then an erase, and mode control 02 or
 * 03 ends the session. Flags and counts live across frames, so the order of OnFrame calls matters.
 */
#include "radio_simulator.h"

#include <array>

#include "frame_reader.h"
#include "wire/frame.h"

namespace pellion::sim {

namespace {

constexpr std::size_t kAddressDigits = 6;
// A two-digit count field could say 255; this limit of 128 also sizes the buffer AnswerProgram
// decodes into.
constexpr std::size_t kMaxChunkBytes = 0x80;  // bytes in one program frame

// Without fields these frames carry no checksum: "#CMDOK" plus CR LF is 8 characters, so a corrupt
// rule passes over them.
const std::string kAck = BuildFrame("CMDOK", {});
const std::string kError = BuildFrame("CMDER", {});
const std::string kUnknown = BuildFrame("CMDUN", {});

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Upper-case hex only, as the host writes it; returns -1 for anything else.
long ParseUpperHex(std::string_view text, std::size_t digits) {
    // The exact length also bounds the value: callers ask for at most six digits, so it stays
    // within 0xFFFFFF and fits a 32-bit long.
    if (text.size() != digits) return -1;
    long value = 0;
    for (char c : text) {
        const int digit = HexValue(c);
        if (digit < 0) return -1;
        // For "00001F" the value runs 0, 0, 0, 0, 1, 31.
        value = value * 16 + digit;
    }
    return value;
}

std::string StatusFrame(std::uint8_t status) {
    // The string from HexByte lives until the end of this full expression, so the view passed to
    // BuildFrame stays valid during the call.
    return BuildFrame("CFLSD", {HexByte(status)});
}

void Refuse(Reaction& reaction, std::string why) {
    reaction.notes.push_back(std::move(why));
    reaction.replies.push_back({kError});
}

void Send(Reaction& reaction, std::initializer_list<std::string> frames) {
    for (const std::string& frame : frames) reaction.replies.push_back({frame});
}

}  // namespace

// Both arguments are kept by reference and used while answering, so they must outlive the
// simulator. The selector lists are turned into rules once, here; entries added to them later have
// no effect.
RadioSimulator::RadioSimulator(const SimOptions& options, FlashModel& flash)
    : options_(options), flash_(flash) {
    auto rules = [](const std::vector<FrameSelector>& selectors) {
        return std::vector<FrameRule>(selectors.begin(), selectors.end());
    };
    cmder_ = rules(options.cmder);
    cmdun_ = rules(options.cmdun);
    drop_ = rules(options.drop);
    corrupt_ = rules(options.corrupt);
    hangup_ = rules(options.hangup);
    for (const auto& entry : options.statusOn)
        statusOn_.push_back({FrameRule(entry.selector), entry.status});
    for (const auto& entry : options.delayOn)
        delayOn_.push_back({FrameRule(entry.selector), entry.delay});
}

bool RadioSimulator::AnyMatches(std::vector<FrameRule>& rules, std::string_view command,
                                std::uint32_t count, std::string_view frame) {
    // Every rule sees every frame, so an "always" rule remembers its frame
    // even when an earlier rule matches too.
    bool any = false;
    // Matches must stand to the left of ||: the other way round, an earlier match would skip the
    // call.
    for (FrameRule& rule : rules) any = rule.Matches(command, count, frame) || any;
    return any;
}

// There is no command to count or match, so the fault rules do not see this frame and only the
// general delay applies.
Reaction RadioSimulator::OnOverlongFrame(std::string_view) {
    ++stats_.framesReceived;
    Reaction reaction;
    reaction.delay = options_.delay;
    Refuse(reaction,
           "bad frame: longer than " + std::to_string(kMaxFrameLength) + " characters without LF");
    return reaction;
}

Reaction RadioSimulator::OnFrame(std::string_view frame) {
    ++stats_.framesReceived;
    Reaction reaction;
    reaction.delay = options_.delay;
    std::string why;
    const auto request = ParseRequest(frame, why);
    if (!request) {
        // A frame that fails to parse is answered before the counting below, so it does not shift
        // the "no. N" of later frames.
        Refuse(reaction, "bad frame: " + why);
        return reaction;
    }
    const std::string_view command = request->command;
    // The first frame of a command gets 1. Unknown commands and requests refused later are counted
    // too.
    const std::uint32_t count = ++commandCounts_[std::string(command)];

    // All rule lists are asked before any result is acted on, so a hang-up or error answer does
    // not keep the other rules from seeing the frame.
    const bool hangUp = AnyMatches(hangup_, command, count, frame);
    const bool error = AnyMatches(cmder_, command, count, frame);
    const bool unknown = AnyMatches(cmdun_, command, count, frame);
    const bool drop = AnyMatches(drop_, command, count, frame);
    const bool corrupt = AnyMatches(corrupt_, command, count, frame);
    statusOverride_ = false;
    for (StatusRule& entry : statusOn_) {
        // Matches comes first so that every rule is asked, while the first match keeps its status:
        // with matching entries 04 and 20, the override is 04.
        if (entry.rule.Matches(command, count, frame) && !statusOverride_) {
            statusOverride_ = true;
            overrideStatus_ = entry.status;
        }
    }
    for (DelayRule& entry : delayOn_) {
        // Delays add up: a general 10 ms with matching entries of 20 and 30 ms gives 60 ms.
        if (entry.rule.Matches(command, count, frame)) reaction.delay += entry.delay;
    }
    const std::string label = "#" + std::string(command) + " no. " + std::to_string(count);

    if (hangUp) {
        reaction.hangUp = true;
        reaction.notes.push_back("hang-up at " + label);
        return reaction;
    }
    // Set before the answer is built, so the reply to this very chunk can already carry the
    // status. The count does not restart at an erase: chunk 3 means the third #CFLWR this object
    // has parsed.
    if (command == "CFLWR" && options_.statusAfterChunk &&
        count == options_.statusAfterChunk->chunk) {
        stickyStatusActive_ = true;
    }
    // An error answer wins over an unknown-command answer, and both bypass Answer, so the flash
    // and the session flags stay as they were.
    if (error) {
        reaction.notes.push_back("error answer to " + label);
        reaction.replies.push_back({kError});
    } else if (unknown) {
        reaction.notes.push_back("unknown-command answer to " + label);
        reaction.replies.push_back({kUnknown});
    } else {
        Answer(*request, frame, reaction);
    }
    if (corrupt) {
        bool done = false;
        // Only the first reply with a checksum is changed. For a version request answered with
        // #CMDOK, #CVRDQ, #CMDOK that is the second one.
        for (OutgoingFrame& reply : reaction.replies) {
            if (reply.text.size() > kChecksumThreshold) {
                reply.text = WithWrongChecksum(std::move(reply.text));
                reaction.notes.push_back("wrong checksum in the answer to " + label);
                done = true;
                break;
            }
        }
        if (!done) reaction.notes.push_back("no checksummed answer to corrupt for " + label);
    }
    // The request has already taken effect here: a dropped answer to an erase still leaves the
    // flash erased. The replies stay in the list, marked, so they can be logged.
    if (drop) {
        for (OutgoingFrame& reply : reaction.replies) reply.dropped = true;
        reaction.notes.push_back("answer to " + label + " dropped");
    }
    return reaction;
}

// Precedence, highest first: a rule for this frame, a fault the flash itself reports, the status
// that persists after a chosen chunk, ready. The persisting status is reported for #CFLWR and
// #CFLSR alone, and its flag is set only when statusAfterChunk holds a value, which the
// dereference relies on.
std::uint8_t RadioSimulator::StatusFor(std::string_view command, std::uint8_t natural) {
    if (statusOverride_) return overrideStatus_;
    if (natural != kStatusReady) return natural;
    if (stickyStatusActive_ && (command == "CFLWR" || command == "CFLSR")) {
        return options_.statusAfterChunk->status;
    }
    return kStatusReady;
}

// Passes ok back so that a handler can test and refuse in one step; on false the handler must add
// no further reply.
bool RadioSimulator::Layout(bool ok, std::string_view command, Reaction& reaction) {
    if (!ok) Refuse(reaction, "bad frame: wrong fields for #" + std::string(command));
    return ok;
}

void RadioSimulator::Answer(const Request& request, std::string_view frame, Reaction& reaction) {
    // What the radio does for each command it knows, before any fault.
    struct AnswerEntry {
        std::string_view command;
        void (RadioSimulator::*answer)(const Request&, std::string_view frame, Reaction&);
    };
    // The array size has to grow with a new entry, or the initializer does not compile.
    static constexpr std::array<AnswerEntry, 16> kAnswers{{
        // The host's own answers: a radio says nothing to them.
        {"CMDOK", &RadioSimulator::AnswerNothing},
        {"CMDER", &RadioSimulator::AnswerNothing},
        {"CMDUN", &RadioSimulator::AnswerNothing},
        {"CVRDQ", &RadioSimulator::AnswerNothing},
        {"CMDND", &RadioSimulator::AnswerNothing},
        {"CFLSD", &RadioSimulator::AnswerNothing},
        // Requests.
        {"CFLSL", &RadioSimulator::AnswerUnitRequest},
        {"CVRRQ", &RadioSimulator::AnswerVersionRequest},
        {"CMDSY", &RadioSimulator::AnswerCpModeSet},
        {"CMDNR", &RadioSimulator::AnswerModelRequest},
        {"CFLID", &RadioSimulator::AnswerIdConfirm},
        {"CFLMC", &RadioSimulator::AnswerModeControl},
        {"CFLER", &RadioSimulator::AnswerErase},
        {"CFLCB", &RadioSimulator::AnswerBlankCheck},
        {"CFLSR", &RadioSimulator::AnswerStatusRead},
        {"CFLWR", &RadioSimulator::AnswerProgram},
    }};
    for (const AnswerEntry& entry : kAnswers) {
        if (entry.command == request.command) {
            (this->*entry.answer)(request, frame, reaction);
            return;
        }
    }
    // A well-formed frame with a command outside the table gets #CMDUN, while a malformed one gets
    // #CMDER.
    reaction.notes.push_back("unknown command #" + std::string(request.command));
    reaction.replies.push_back({kUnknown});
}

void RadioSimulator::AnswerNothing(const Request&, std::string_view, Reaction&) {}

void RadioSimulator::AnswerUnitRequest(const Request& request, std::string_view,
                                       Reaction& reaction) {
    const auto& fields = request.fields;
    if (Layout(fields.size() == 1 && fields[0].size() == 2, request.command, reaction)) {
        Send(reaction, {kAck});
    }
}

void RadioSimulator::AnswerVersionRequest(const Request& request, std::string_view frame,
                                          Reaction& reaction) {
    // The field list is empty both for the bare tag and for a tag with only a checksum, so the
    // length decides: "#CVRRQ" with CR LF is 8 characters, with TAB and checksum 11. Only the
    // longer form is accepted.
    const bool bare = frame.size() <= kChecksumThreshold;
    if (!Layout(!bare && request.fields.empty(), request.command, reaction)) return;
    if (!halfWritten_ || options_.halfWrittenAnswer == HalfWrittenAnswer::Version) {
        Send(reaction, {kAck, BuildFrame("CVRDQ", {options_.versionText}), kAck});
        return;
    }
    reaction.notes.push_back("half-written: the version request gets what such a radio answers");
    // Silent leaves out even the acknowledgements, whereas NoReply sends both without a version
    // between them. Version has returned above and is listed to complete the switch.
    switch (options_.halfWrittenAnswer) {
        case HalfWrittenAnswer::Version:
        case HalfWrittenAnswer::Silent:
            break;
        case HalfWrittenAnswer::NoReply:
            Send(reaction, {kAck, kAck});
            break;
        case HalfWrittenAnswer::Empty:
            Send(reaction, {kAck, BuildFrame("CVRDQ", {""}), kAck});
            break;
        case HalfWrittenAnswer::Dashes:
            Send(reaction, {kAck, BuildFrame("CVRDQ", {"------"}), kAck});
            break;
        case HalfWrittenAnswer::Garbage:
            Send(reaction, {kAck, BuildFrame("CVRDQ", {kGarbageVersion}), kAck});
            break;
        case HalfWrittenAnswer::Loader:
            Send(reaction, {kAck, BuildFrame("CVRDQ", {kLoaderVersion}), kAck});
            break;
    }
}

void RadioSimulator::AnswerCpModeSet(const Request& request, std::string_view frame,
                                     Reaction& reaction) {
    // The reverse of the version request: this one must be the bare tag.
    if (Layout(frame.size() <= kChecksumThreshold, request.command, reaction)) {
        Send(reaction, {kAck});
    }
}

void RadioSimulator::AnswerModelRequest(const Request& request, std::string_view,
                                        Reaction& reaction) {
    if (Layout(request.fields.size() == 1, request.command, reaction)) {
        Send(reaction, {BuildFrame("CMDND", {options_.modelName}), kAck});
    }
}

void RadioSimulator::AnswerIdConfirm(const Request& request, std::string_view, Reaction& reaction) {
    const auto& fields = request.fields;
    if (!Layout(fields.size() == 1, request.command, reaction)) return;
    // Without a configured code any ID is accepted. A wrong one is still acknowledged; the
    // mismatch shows only in the status, 10 instead of 00.
    const bool known = !options_.idCode || fields[0] == *options_.idCode;
    const std::string status =
        StatusFrame(StatusFor(request.command, known ? kStatusReady : kStatusIdError));
    Send(reaction, {BuildFrame("CMDND", {options_.modelName}), kAck, status, status});
}

void RadioSimulator::AnswerModeControl(const Request& request, std::string_view,
                                       Reaction& reaction) {
    const auto& fields = request.fields;
    if (!Layout(fields.size() == 1, request.command, reaction)) return;
    // Entering write mode leaves erased_ alone, so repeating 01 after an erase does not force
    // another one.
    if (fields[0] == "01") {
        writeMode_ = true;
        Send(reaction, {kAck, StatusFrame(StatusFor(request.command, kStatusReady))});
    } else if (fields[0] == "02" || fields[0] == "03") {
        writeMode_ = false;
        // The next session must erase again before it programs. blank_ may keep its old value
        // because it is read only together with erased_.
        erased_ = false;
        halfWritten_ = false;
        Send(reaction, {kAck});
    } else {
        Refuse(reaction, "write mode control " + std::string(fields[0]) + " unknown");
    }
}

void RadioSimulator::AnswerErase(const Request& request, std::string_view, Reaction& reaction) {
    const auto& fields = request.fields;
    if (!Layout(fields.size() == 1 && ParseUpperHex(fields[0], kAddressDigits) >= 0,
                request.command, reaction)) {
        return;
    }
    if (!writeMode_) {
        Refuse(reaction, "erase outside write mode");
        return;
    }
    // The address was checked for its form only; the erase takes no address.
    flash_.Erase();
    // From here until mode control 02 or 03 the update counts as cut short, even if no chunk
    // follows.
    erased_ = blank_ = halfWritten_ = true;
    stickyStatusActive_ = false;
    Send(reaction, {kAck, StatusFrame(StatusFor(request.command, kStatusReady))});
}

void RadioSimulator::AnswerBlankCheck(const Request& request, std::string_view,
                                      Reaction& reaction) {
    const auto& fields = request.fields;
    if (!Layout(fields.size() == 1 && ParseUpperHex(fields[0], kAddressDigits) >= 0,
                request.command, reaction)) {
        return;
    }
    // A blank check before any erase in the session reports 01, just as one after a programmed
    // chunk does.
    const std::uint8_t natural = erased_ && blank_ ? kStatusReady : kStatusBlankError;
    Send(reaction, {StatusFrame(StatusFor(request.command, natural)), kAck});
}

void RadioSimulator::AnswerStatusRead(const Request& request, std::string_view,
                                      Reaction& reaction) {
    const auto& fields = request.fields;
    if (!Layout(fields.size() == 1 && ParseUpperHex(fields[0], 2) >= 0, request.command,
                reaction)) {
        return;
    }
    ++statusReads_;
    // The first comparison keeps the subtraction from wrapping below zero. With busyFrom 3 and
    // busyReads 2, reads 3 and 4 are busy, and read 5 gives 2 < 2 and is not.
    const bool busy =
        statusReads_ >= options_.busyFrom && statusReads_ - options_.busyFrom < options_.busyReads;
    const std::uint8_t status =
        busy && !statusOverride_ ? kStatusBusy : StatusFor(request.command, kStatusReady);
    if (busy && !statusOverride_) {
        reaction.notes.push_back("busy at status read no. " + std::to_string(statusReads_));
    }
    Send(reaction, {StatusFrame(status), kAck});
}

void RadioSimulator::AnswerProgram(const Request& request, std::string_view, Reaction& reaction) {
    const auto& fields = request.fields;
    const long address = fields.size() == 3 ? ParseUpperHex(fields[0], kAddressDigits) : -1;
    const long count = fields.size() == 3 ? ParseUpperHex(fields[1], 2) : -1;
    // A field count other than three has made address -1, so the test stops before it touches
    // fields[2]. A count of "10" is 16 bytes and needs 32 data digits.
    if (address < 0 || count < 1 || count > static_cast<long>(kMaxChunkBytes) ||
        fields[2].size() != static_cast<std::size_t>(count) * 2) {
        Refuse(reaction, "bad frame: wrong fields for #CFLWR");
        return;
    }
    std::array<std::uint8_t, kMaxChunkBytes> data{};
    // All data is decoded before the flash is touched, so a bad digit near the end leaves nothing
    // half stored. "A5" becomes 10 << 4 | 5, which is 165.
    for (long i = 0; i < count; ++i) {
        const int high = HexValue(fields[2][2 * i]);
        const int low = HexValue(fields[2][2 * i + 1]);
        if (high < 0 || low < 0) {
            Refuse(reaction, "bad frame: data of #CFLWR is not upper-case hex");
            return;
        }
        data[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (!writeMode_) {
        Refuse(reaction, "program outside write mode");
        return;
    }
    if (!erased_) {
        Refuse(reaction, "program before an erase");
        return;
    }
    std::uint8_t natural = kStatusReady;
    switch (flash_.Program(static_cast<std::uint32_t>(address),
                           std::span(data.data(), static_cast<std::size_t>(count)))) {
        case FlashModel::ProgramResult::Ok:
            break;
        case FlashModel::ProgramResult::NotBlank:
            natural = kStatusProgramError;
            reaction.notes.push_back("program over programmed bytes");
            break;
        case FlashModel::ProgramResult::OutOfRange:
            natural = kStatusAreaError;
            reaction.notes.push_back("program past the end of the flash");
            break;
    }
    // A program over used bytes still counts as a chunk and ends the blank state; one past the end
    // changes neither.
    if (natural != kStatusAreaError) {
        ++stats_.chunksProgrammed;
        blank_ = false;
    }
    Send(reaction, {kAck, StatusFrame(StatusFor("CFLWR", natural))});
}

}  // namespace pellion::sim
