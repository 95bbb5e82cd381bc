#include "station/station_event.h"

#include <array>
#include <utility>

namespace pellion {
namespace {

struct KindLayout {
    EventKind kind;
    std::string_view name;
    std::size_t fields;  // the number an event of this kind carries
};

constexpr std::array<KindLayout, 8> kKinds = {{
    {EventKind::Image, "image", 1},
    {EventKind::Version, "version", 1},
    {EventKind::Phase, "phase", 1},
    {EventKind::Progress, "progress", 3},
    {EventKind::Resend, "resend", 3},
    {EventKind::Status, "status", 1},
    {EventKind::Note, "note", 1},
    {EventKind::Box, "box", 2},
}};

constexpr std::size_t kMaxFields = 3;
constexpr std::size_t kMaxFieldText = 600;  // characters
static_assert(16 + kMaxFields * (kMaxFieldText + 1) <= kMaxEventLine);

constexpr std::array<std::pair<Phase, std::string_view>, 5> kPhases = {{
    {Phase::Waiting, "waiting"},
    {Phase::Version, "version"},
    {Phase::Erase, "erase"},
    {Phase::Writing, "writing"},
    {Phase::Finishing, "finishing"},
}};

const KindLayout& LayoutOf(EventKind kind) {
    for (const KindLayout& layout : kKinds) {
        if (layout.kind == kind) return layout;
    }
    return kKinds.front();
}

// Control characters (TAB and the line ends among them) become blanks, so a
// field can neither split nor end the line; runs of blanks become one and
// none is left at either end, as the console shows a box's lines. A long text
// is cut, so that every field of the line fits in it.
std::string OneLineField(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, kMaxFieldText)) {
        const bool blank = static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
        if (!blank) {
            out += c;
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

std::string EncodeEvent(EventKind kind, const std::vector<std::string>& fields) {
    const KindLayout& layout = LayoutOf(kind);
    std::string line(layout.name);
    for (std::size_t i = 0; i < layout.fields; ++i) {
        line += '\t';
        line += OneLineField(i < fields.size() ? fields[i] : std::string());
    }
    return line + "\n";
}

std::optional<StationEvent> DecodeEvent(std::string_view line) {
    if (line.size() > kMaxEventLine) return std::nullopt;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        pieces.emplace_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    for (const KindLayout& layout : kKinds) {
        if (layout.name != pieces.front()) continue;
        // A text field may not hold a TAB, so the count is exact.
        if (pieces.size() != layout.fields + 1) return std::nullopt;
        pieces.erase(pieces.begin());
        return StationEvent{layout.kind, std::move(pieces)};
    }
    return std::nullopt;
}

std::string_view PhaseName(Phase phase) {
    for (const auto& [value, name] : kPhases) {
        if (value == phase) return name;
    }
    return "waiting";
}

std::optional<Phase> PhaseFromName(std::string_view name) {
    for (const auto& [value, known] : kPhases) {
        if (known == name) return value;
    }
    return std::nullopt;
}

}  // namespace pellion
