// Which received frames a misbehaviour applies to. The syntax is meant to be
// drawn at random by a fault-injection soak:
//
//   CFLWR            every frame with that command
//   CFLWR:5          the 5th frame with that command (resends count), once
//   CFLWR:5:always   the 5th and every later frame identical to it, so the
//                    host's resends of that frame meet the same fault
//
// A leading '#' is accepted ("#CFLWR:5").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellion::sim {

struct FrameSelector {
    std::string command;         // five upper-case letters, without '#'
    std::uint32_t occurrence{};  // 0: every frame with the command; n: the n-th (1-based)
    bool repeats{};              // with occurrence: also later frames identical to it
};

// Parses the syntax above; on failure returns nothing and sets error.
std::optional<FrameSelector> ParseFrameSelector(std::string_view text, std::string& error);

// A selector with the memory it needs: the text of the chosen frame, so its
// resends can be recognised.
class FrameRule {
  public:
    explicit FrameRule(FrameSelector selector) : selector_(std::move(selector)) {}

    // command: the frame's five letters; count: how many valid frames with this
    // command have arrived, this one included; frame: the whole frame text.
    bool Matches(std::string_view command, std::uint32_t count, std::string_view frame);

    const FrameSelector& selector() const { return selector_; }

  private:
    FrameSelector selector_;
    std::optional<std::string> chosenFrame_;
};

}  // namespace pellion::sim
