// Command-line options of the simulated radio: identity, transport, outputs
// and the misbehaviours it can be asked for. Parsing is pure, so the rules
// are tested without starting a process.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame_selector.h"

namespace pellion::sim {

inline constexpr const char* kDefaultLinkName = "TRB-42K Simulated Radio (COM200)";
inline constexpr const char* kDefaultVersion = "3.00.03";
inline constexpr const char* kDefaultModel = "TRB-42K";

enum class HangupAction { Exit, Reopen };

// What a half-written radio (erased, with no finish since) answers to a
// version request.
enum class HalfWrittenAnswer {
    Version,  // its version text, as ever
    Silent,   // nothing at all
    NoReply,  // the two acknowledgements, no version reply
    Empty,    // a version reply with an empty text
    Dashes,   // "------"
    Garbage,  // bytes that are no text
    Loader,   // a boot loader's text, which holds no version
};
inline constexpr const char* kGarbageVersion = "\xA5\xFF\x80\xC3\xFE";
inline constexpr const char* kLoaderVersion = "BOOT LOADER";

struct SelectedStatus {
    FrameSelector selector;
    std::uint8_t status{};
};

struct SelectedDelay {
    FrameSelector selector;
    std::chrono::milliseconds delay{};
};

struct ChunkStatus {
    std::uint32_t chunk{};  // n-th "#CFLWR" frame, 1-based
    std::uint8_t status{};
};

struct SimOptions {
    // What the radio reports about itself.
    std::string versionText = kDefaultVersion;
    std::string modelName = kDefaultModel;
    std::optional<std::string> idCode;  // when set, another code in the ID confirm gets 0x10
    HalfWrittenAnswer halfWrittenAnswer = HalfWrittenAnswer::Version;

    // Where it listens.
    std::string linkName = kDefaultLinkName;
    std::string portDirectory;  // empty: the default port directory
    std::string devicePath;     // set: use this device instead of a new pseudo-terminal
    std::uint32_t baudRate{};   // 0: no pacing, either way
    std::chrono::milliseconds usbLatency{};  // 0: answers reach the host at once
    HangupAction onHangup = HangupAction::Exit;

    // What it leaves behind.
    std::string flashOutPath;
    bool flashRangeOnly{};
    std::string logPath;
    // Loaded at start when it exists, written at exit and on SIGUSR1: the
    // flash and whether it was erased with no finish since.
    std::string statePath;

    // Misbehaviour.
    std::uint32_t busyReads{};   // status reads answered 01 (busy) ...
    std::uint32_t busyFrom = 1;  // ... starting with this status read (1-based)
    std::vector<SelectedStatus> statusOn;
    std::optional<ChunkStatus> statusAfterChunk;
    std::vector<FrameSelector> cmder;
    std::vector<FrameSelector> cmdun;
    std::vector<FrameSelector> drop;
    std::vector<FrameSelector> corrupt;
    std::vector<FrameSelector> hangup;
    std::chrono::milliseconds delay{};
    std::vector<SelectedDelay> delayOn;

    bool help{};
};

struct OptionsResult {
    std::optional<SimOptions> options;
    std::string error;  // set when options is empty
};

// args: the arguments after the program name. Accepts "--name value" and
// "--name=value".
OptionsResult ParseSimOptions(const std::vector<std::string>& args);

std::string HelpText();

}  // namespace pellion::sim
