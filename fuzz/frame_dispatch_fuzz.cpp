// Bytes from the line -> frame assembler -> dispatcher, as the receive side
// and the user-interface thread run them, with recording hooks in place of the
// port. No received text may reach past the member it is stored in: the
// version text, the model name, the ModelCode slot and its neighbours in the
// configuration block; every frame the responder sends is well formed.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "block/config_block.h"
#include "block/config_defaults.h"
#include "fuzz_support.h"
#include "protocol/command_exchange.h"
#include "protocol/frame_dispatcher.h"
#include "protocol/model_reply.h"
#include "protocol/reply_parsers.h"
#include "wire/frame.h"
#include "wire/frame_assembler.h"
#include "wire/messages.h"

namespace {

using namespace pellion;

constexpr std::size_t kHeadSize = offsetof(ConfigBlockLayout, ImageStore);
constexpr std::size_t kModelCodeBegin = offsetof(ConfigBlockLayout, ModelCode);
constexpr std::size_t kModelCodeEnd = kModelCodeBegin + sizeof ConfigBlockLayout::ModelCode;

// Tag sets the exchange may be waiting for when the frames arrive.
constexpr std::array<std::string_view, 8> kExpected = {
    "",
    "#CMDOK#CVRDQ#CMDOK",
    "#CMDOK#CMDND",
    "#CMDOK#CFLSD#CFLSD",
    "#CMDOK#CFLSD",
    "#CMDOK#CMDOK#CMDOK#CMDOK#CMDOK",
    "#CFLWR",
    "#CMDER#CMDUN",
};

void CheckSentFrame(std::string_view frame) {
    FUZZ_CHECK(frame.starts_with('#') && frame.ends_with("\r\n"));
    FUZZ_CHECK(FrameChecksumValid(frame));
}

void CheckBlockHead(const std::array<char, kHeadSize>& before) {
    const auto* head = reinterpret_cast<const char*>(&ConfigBlock);
    FUZZ_CHECK(std::memcmp(head, before.data(), kModelCodeBegin) == 0);
    FUZZ_CHECK(std::memcmp(head + kModelCodeEnd, before.data() + kModelCodeEnd,
                           kHeadSize - kModelCodeEnd) == 0);
    FUZZ_CHECK(std::memchr(ConfigBlock.ModelCode, '\0', sizeof ConfigBlock.ModelCode) != nullptr);
}

// With scene bit 0x20 the stream's checksums are put right first, so that
// mutated frames get past the receiver's check and into the dispatcher: every
// stretch from '#' to CR LF that has the checksum layout gets its true digits.
void RepairChecksums(std::string& stream) {
    for (std::size_t begin = stream.find('#'); begin != std::string::npos;
         begin = stream.find('#', begin + 1)) {
        const std::size_t end = stream.find("\r\n", begin);
        if (end == std::string::npos) return;
        const std::size_t length = end + 2 - begin;
        if (length <= kChecksumThreshold || length > kMaxReceivedFrame) continue;
        char* frame = stream.data() + begin;
        FrameChecksum({frame, length}, frame + length - 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::QuietMessageBoxes(), true);
    (void)quiet;
    if (size == 0) return 0;
    RestoreConfigBlockDefaults();

    // The first byte sets the scene: which tags are awaited, and whether the
    // packaged model code is unset so that a model reply fills it in.
    const std::uint8_t scene = data[0];
    if (scene & 0x08) ConfigBlock.ModelCode[0] = (scene & 0x10) ? '\0' : '&';
    std::array<char, kHeadSize> before{};
    std::memcpy(before.data(), &ConfigBlock, kHeadSize);

    std::string written;
    CommandExchange exchange({
        .write =
            [&](const char* text, std::size_t count) {
                written.assign(text, count);
                return static_cast<long>(count);
            },
        .showStatus = [](const std::string&) {},
        .showMessage = [](const std::string&) {},
        .setProgressPos = [](int) {},
        .lineClearAt = {},
    });
    exchange.expectedSet().Fill(kExpected[scene & 0x07]);

    int sent = 0;
    std::vector<std::function<void()>> handedOver;  // what the user-interface thread runs
    FrameDispatcher dispatcher(
        exchange,
        {
            .sendAck = [&] { ++sent; },
            .sendFrame =
                [&](char* text) {
                    const std::size_t length = std::strlen(text);
                    FUZZ_CHECK(FrameChecksum({text, length}, text + length - 4) >= 0);
                    CheckSentFrame({text, length});
                    ++sent;
                },
            .sendModelReply = [&] { ++sent; },
            .sendStatusReply = [&] { ++sent; },
            .showMessage =
                [](const std::string& text) { FUZZ_CHECK(text.size() <= kMaxReceivedFrame + 32); },
            .showCurrentVersion =
                [](const std::string& text) { FUZZ_CHECK(text.size() <= kMaxReceivedFrame + 32); },
            .post = [&](std::function<void()> work) { handedOver.push_back(std::move(work)); },
        });

    std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    if (scene & 0x20) RepairChecksums(stream);

    FrameAssembler assembler;
    for (const char c : stream) {
        const auto result = assembler.Push(c);
        if (result == FrameAssembler::Result::None) continue;
        const std::string_view frame = assembler.frame();
        FUZZ_CHECK(frame.size() <= kMaxReceivedFrame);
        // Whatever came between the CR and the LF stays in the frame.
        FUZZ_CHECK(frame.starts_with('#') && frame.ends_with('\n'));
        FUZZ_CHECK(frame.find('\r') != frame.npos && frame.find('\r') >= kFrameTagLength);
        // The test covers the frame's text, which a NUL inside cuts short.
        const std::string_view text = assembler.text();
        FUZZ_CHECK(text.size() <= frame.size());
        if (result == FrameAssembler::Result::BadFrame) {
            FUZZ_CHECK(frame.size() > kChecksumThreshold && !FrameChecksumMatches(text));
            continue;
        }
        FUZZ_CHECK(frame.size() <= kChecksumThreshold || FrameChecksumMatches(text));

        // The receive side hands the dispatcher a copy of the text on its own
        // thread; what it hands over runs on the user-interface thread.
        const std::string copy(text);
        dispatcher.OnLineFrame(copy);
        for (auto& work : handedOver) work();
        handedOver.clear();

        FUZZ_CHECK(dispatcher.CurrentVersionText().size() <= kVersionTextCapacity);
        FUZZ_CHECK(ReportedModelName().size() <= kModelNameCapacity);
        CheckBlockHead(before);
        std::memcpy(before.data() + kModelCodeBegin, ConfigBlock.ModelCode,
                    sizeof ConfigBlock.ModelCode);
    }
    FUZZ_CHECK(written.empty());
    return 0;
}
