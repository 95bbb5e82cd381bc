#include "image/srecord_line.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellion {
namespace {

constexpr std::uint8_t kNotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeHexTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kNotHex;
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return table;
}
constexpr auto kHexValue = MakeHexTable();

constexpr std::size_t kCountPos = 2;         // first digit of the byte count
constexpr std::size_t kAddressPos = 4;       // first of the eight address digits
constexpr std::size_t kFlashAddressPos = 6;  // the six digits of the low 24 bits
constexpr std::size_t kFlashAddressDigits = 6;
constexpr std::size_t kDataPos = 12;
constexpr std::size_t kAddressBytes = 4;
constexpr std::uint8_t kChecksumTotal = 0xFF;  // count + address + data + checksum, low byte

bool IsTrailingBlank(char c) {
    return c == '\r' || c == ' ' || c == '\t';
}

// Value of the two hex digits at `pos`, or -1 when either is not a hex digit.
int HexByte(std::string_view text, std::size_t pos) {
    const std::uint8_t high = kHexValue[static_cast<unsigned char>(text[pos])];
    const std::uint8_t low = kHexValue[static_cast<unsigned char>(text[pos + 1])];
    if (high == kNotHex || low == kNotHex) return -1;
    return high << 4 | low;
}

#if defined(__SSE2__)
// Sixteen digits to eight bytes at once; false when any is not a hex digit.
bool DecodeSixteenDigits(const char* digits, std::uint8_t* out, unsigned& sum) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
    // Unsigned "x <= limit" per byte is min(x, limit) == x.
    const __m128i fromDigit = _mm_sub_epi8(text, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(fromDigit, _mm_set1_epi8(9)), fromDigit);
    const __m128i fromLetter =
        _mm_sub_epi8(_mm_or_si128(text, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(fromLetter, _mm_set1_epi8(5)), fromLetter);
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF) return false;

    const __m128i nibbles =
        _mm_or_si128(_mm_and_si128(isDigit, fromDigit),
                     _mm_andnot_si128(isDigit, _mm_add_epi8(fromLetter, _mm_set1_epi8(10))));
    // Each 16-bit lane holds a pair: the high digit in its low byte.
    const __m128i high = _mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4);
    const __m128i low = _mm_srli_epi16(nibbles, 8);
    const __m128i bytes =
        _mm_move_epi64(_mm_packus_epi16(_mm_or_si128(high, low), _mm_setzero_si128()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())));
    return true;
}
#endif

// Decodes `count` bytes from the hex digits at `digits` into `out` and adds
// them to `sum`. False when any digit is not a hex digit. Every data byte of
// the file passes through here, hence the vector path.
bool DecodeHexBytes(const char* digits, std::size_t count, std::uint8_t* out, unsigned& sum) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        if (!DecodeSixteenDigits(digits + 2 * i, out + i, sum)) return false;
    }
#endif
    unsigned seen = 0;  // OR of all digit values: above 15 once a non-hex digit was met
    for (; i < count; ++i) {
        const unsigned high = kHexValue[static_cast<unsigned char>(digits[2 * i])];
        const unsigned low = kHexValue[static_cast<unsigned char>(digits[2 * i + 1])];
        seen |= high | low;
        const auto byte = static_cast<std::uint8_t>(high << 4 | low);
        out[i] = byte;
        sum += byte;
    }
    return seen <= 0x0F;
}

bool AllHex(std::string_view text) {
    for (const char c : text)
        if (kHexValue[static_cast<unsigned char>(c)] == kNotHex) return false;
    return true;
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
    std::size_t length = line.size();
    while (length > 0 && IsTrailingBlank(line[length - 1])) --length;
    return line.substr(0, length);
}

}  // namespace

OtherLine ClassifyOtherLine(std::string_view line) {
    const std::string_view text = WithoutTrailingBlanks(line);
    if (text.size() < kAddressPos || text[0] != 'S' || text[1] < '0' || text[1] > '9' ||
        !AllHex(text.substr(kCountPos))) {
        return OtherLine::Text;
    }
    return text[1] == '1' || text[1] == '2' ? OtherLine::ShortRecord : OtherLine::OtherRecord;
}

RecordStatus ParseS3Record(std::string_view line, S3Record& record) {
    if (line.size() < 2 || line[0] != 'S' || line[1] != '3') return RecordStatus::NotData;

    std::size_t length = line.size();
    while (length > kCountPos && IsTrailingBlank(line[length - 1])) --length;
    const std::string_view text = line.substr(0, length);

    if (text.size() < kAddressPos) return RecordStatus::RunsPastLine;
    const int count = HexByte(text, kCountPos);
    if (count < 0) return RecordStatus::NonHexCharacter;
    if (static_cast<std::size_t>(count) < kMinRecordByteCount) return RecordStatus::CountTooSmall;

    const std::size_t recordEnd = kAddressPos + 2 * static_cast<std::size_t>(count);
    if (text.size() < recordEnd) {
        // Name a bad digit inside the record before the missing characters.
        return AllHex(text.substr(kAddressPos)) ? RecordStatus::RunsPastLine
                                                : RecordStatus::NonHexCharacter;
    }

    unsigned sum = static_cast<unsigned>(count);
    std::uint8_t addressBytes[kAddressBytes];
    std::uint8_t checksum;
    const std::size_t size = static_cast<std::size_t>(count) - kMinRecordByteCount;
    const bool hex = DecodeHexBytes(text.data() + kAddressPos, kAddressBytes, addressBytes, sum) &&
                     DecodeHexBytes(text.data() + kDataPos, size, record.bytes.data(), sum) &&
                     DecodeHexBytes(text.data() + recordEnd - 2, 1, &checksum, sum);
    if (!hex) return RecordStatus::NonHexCharacter;
    if (text.size() > recordEnd) return RecordStatus::TextAfterRecord;
    if ((sum & 0xFF) != kChecksumTotal) return RecordStatus::ChecksumMismatch;

    std::uint32_t address = 0;
    for (const std::uint8_t byte : addressBytes) address = address << 8 | byte;
    record.address = address & kFlashAddressMask;
    record.addressText = text.substr(kFlashAddressPos, kFlashAddressDigits);
    record.size = size;
    return RecordStatus::Ok;
}

}  // namespace pellion
