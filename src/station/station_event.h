// What a station's child tells its parent: one event per line, its kind and
// its fields separated by TAB, ended by LF. The child's console text belongs
// to the technician and may change; these lines are the parent's contract.
//
//   image     <CRC-32 of the bytes the write sends, 8 hex digits>
//   version   <the radio's version text>
//   phase     version | erase | writing | finishing
//   progress  <percent> <bytes per second> <seconds left, or "-">
//   resend    <command> <send> <sends allowed>
//   status    <the status line>
//   note      <the note under it>
//   box       error | info | none  <the box's text>
//
// Texts travel on one line: control characters become blanks, runs of blanks
// one, and none is left at either end. A line longer than kMaxEventLine is
// not an event.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellion {

inline constexpr std::size_t kMaxEventLine = 2048;  // characters, without the LF

enum class EventKind { Image, Version, Phase, Progress, Resend, Status, Note, Box };

// How far one update has come. The order is the order of an update.
enum class Phase { Waiting, Version, Erase, Writing, Finishing };

struct StationEvent {
    EventKind kind;
    std::vector<std::string> fields;
    bool operator==(const StationEvent&) const = default;
};

// The line for an event, LF included. Fields are made single-line and cut so
// that the line stays within kMaxEventLine.
std::string EncodeEvent(EventKind kind, const std::vector<std::string>& fields);

// The event of a line without its LF; nothing for an unknown kind, too few
// fields or an overlong line.
std::optional<StationEvent> DecodeEvent(std::string_view line);

std::string_view PhaseName(Phase phase);
std::optional<Phase> PhaseFromName(std::string_view name);

}  // namespace pellion
