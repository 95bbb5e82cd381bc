// One line of a Motorola S-record file, checked before anything of it is used.
// Only S3 records (32-bit address) carry image data; every other line is
// ignored. An S3 record must be whole and sound: hex digits throughout, a byte
// count of at least 5 (four address bytes and the checksum), all its characters
// on its line, nothing but blanks behind its checksum, and a checksum that
// matches. Writing a damaged record into a radio's flash is worse than writing
// nothing, so a record that fails any of these makes the file unusable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pellion {

inline constexpr std::size_t kMinRecordByteCount = 5;    // 4 address bytes + checksum
inline constexpr std::size_t kMaxRecordByteCount = 255;  // two hex digits
inline constexpr std::size_t kMaxRecordData = kMaxRecordByteCount - kMinRecordByteCount;
// "S3", the count's two digits and two digits per counted byte.
inline constexpr std::size_t kMaxRecordLength = 4 + 2 * kMaxRecordByteCount;
inline constexpr std::uint32_t kFlashAddressMask = 0x00FFFFFF;  // 24-bit flash addresses

enum class RecordStatus {
    NotData,           // not an S3 record: skipped
    Ok,                // an S3 record, checked
    NonHexCharacter,   // count, address, data or checksum holds a non-hex character
    CountTooSmall,     // byte count below 5
    RunsPastLine,      // the line ends before the record's counted bytes do
    TextAfterRecord,   // more than blanks follow the checksum
    ChecksumMismatch,  // the checksum does not match the record
};

struct S3Record {
    std::uint32_t address = 0;     // the low 24 bits; the top address byte is ignored
    std::string_view addressText;  // the six hex digits of those 24 bits, as in the line
    std::array<std::uint8_t, kMaxRecordData> bytes{};
    std::size_t size = 0;  // data bytes in `bytes`

    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
};

// Checks and decodes one line (without its line feed; a carriage return and
// other trailing blanks are allowed). `record` is meaningful only for Ok, and its
// addressText points into `line`.
RecordStatus ParseS3Record(std::string_view line, S3Record& record);

// What a line that is no S3 record holds, so that a file which gives no image
// can be told apart from one that is no S-record file at all. A record here is
// 'S', a type digit and at least a byte count of hex digits, nothing else but
// trailing blanks; nothing of it is checked further.
enum class OtherLine {
    Text,         // anything else: prose, binary bytes, an empty line
    ShortRecord,  // S1 or S2: a data record with a 16- or 24-bit address
    OtherRecord,  // S0, S5, S7, ...: header, count and start records
};
OtherLine ClassifyOtherLine(std::string_view line);

}  // namespace pellion
