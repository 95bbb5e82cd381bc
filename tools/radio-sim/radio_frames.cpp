/*
 * Takes apart frames that arrive, builds frames with a checksum, and can spoil that checksum or
 * turn a frame into printable text. ParseRequest tests the shape before the checksum, splits the
 * fields only after both, and names the first rule broken in why. BuildFrame and WithWrongChecksum
 * both place the two checksum digits four characters from the end, ahead of CR LF.
 */
#include "radio_frames.h"

#include "wire/frame.h"

namespace pellion::sim {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kBareFrameLength = 8;  // "#CMDOK\r\n"

}  // namespace

std::optional<Request> ParseRequest(std::string_view frame, std::string& why) {
    if (frame.size() < kBareFrameLength) {
        why = "shorter than a bare tag";
        return std::nullopt;
    }
    if (frame[0] != '#') {
        why = "does not begin with '#'";
        return std::nullopt;
    }
    for (std::size_t i = 1; i < kFrameTagLength; ++i) {
        if (frame[i] < 'A' || frame[i] > 'Z') {
            why = "command is not five upper-case letters";
            return std::nullopt;
        }
    }
    if (!frame.ends_with("\r\n")) {
        why = "does not end in CR LF";
        return std::nullopt;
    }
    const std::string_view body = frame.substr(0, frame.size() - 2);
    if (body.find_first_of("\r\n") != std::string_view::npos) {
        why = "CR or LF inside the frame";
        return std::nullopt;
    }
    Request request{frame.substr(1, 5), {}};
    // Up to the threshold a frame carries no checksum, and only the bare 8 characters are
    // accepted.
    if (frame.size() <= kChecksumThreshold) {
        if (frame.size() != kBareFrameLength) {
            why = "too short to carry a checksum, too long for a bare tag";
            return std::nullopt;
        }
        return request;
    }
    // Counted from the end, TAB, two checksum digits, CR and LF make 5 characters.
    if (frame[6] != '\t' || frame[frame.size() - 5] != '\t') {
        why = "no TAB after the tag or before the checksum";
        return std::nullopt;
    }
    if (!FrameChecksumValid(frame)) {
        why = "wrong checksum";
        return std::nullopt;
    }
    // Fields lie between the TAB at 6 and the TAB before the checksum; the
    // shortest checksummed frame ("#CVRRQ\tCS\r\n") has none.
    const std::size_t checksumTab = frame.size() - 5;
    // When both positions are 6 it is the same TAB and there are no fields. At size 14 the second
    // TAB is at 9, so the fields fill characters 7 and 8.
    if (checksumTab > 6) {
        std::string_view rest = frame.substr(7, checksumTab - 7);
        // Each TAB parts two fields, so an empty field is kept: A, TAB, TAB, B gives three, the
        // middle one empty.
        for (;;) {
            const std::size_t tab = rest.find('\t');
            request.fields.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
    }
    return request;
}

std::string BuildFrame(std::string_view command, std::initializer_list<std::string_view> fields) {
    std::string frame = "#";
    frame += command;
    // No fields means a bare tag without checksum; one empty field still makes a checksummed
    // frame.
    if (fields.size() == 0) return frame + "\r\n";
    for (std::string_view field : fields) {
        frame += '\t';
        frame += field;
    }
    // The 00 only reserves the two places that FrameChecksum is then pointed at.
    frame += "\t00\r\n";
    FrameChecksum(frame, frame.data() + frame.size() - 4);
    return frame;
}

std::string HexByte(std::uint8_t value) {
    return {kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
}

std::string WithWrongChecksum(std::string frame) {
    if (frame.size() <= kChecksumThreshold) return frame;
    const std::size_t at = frame.size() - 4;
    // Any other value fails the receiver's test; flipping every bit keeps
    // the digits upper-case hex, so only the checksum is wrong.
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    const auto value = static_cast<std::uint8_t>(digit(frame[at]) << 4 | digit(frame[at + 1]));
    // 3C becomes C3; the cast cuts the int that ~ yields back to one byte.
    const std::string wrong = HexByte(static_cast<std::uint8_t>(~value));
    frame[at] = wrong[0];
    frame[at + 1] = wrong[1];
    return frame;
}

std::string EscapeFrame(std::string_view frame) {
    std::string out;
    out.reserve(frame.size() + 8);
    for (char c : frame) {
        // char may be signed, and a negative value would give a wrong index into kHexDigits.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            // Doubled, so that a real backslash cannot be mistaken for the start of an escape.
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20 || byte >= 0x7F) {
                    out += "\\x";
                    out += kHexDigits[byte >> 4];
                    out += kHexDigits[byte & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace pellion::sim
