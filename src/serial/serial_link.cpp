/*
 * Turns port numbers into open devices and joins the received bytes to frame assembly and logging.
 * PortOpen and ConnectPort both go through OpenLocked, which records the outcome, but only
 * ConnectPort starts receiving. ParseLineSettings fills the settings ConnectPort opens with, so it
 * belongs before it. Opening and closing take turns under lifecycle_, while writes go straight to
 * the port without it.
 */
#include "serial/serial_link.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "block/config_block.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "serial/port_table.h"
#include "serial/receive_side.h"
#include "wire/frame_sender.h"
#include "wire/messages.h"

namespace pellion {
namespace {

// A fixed reply goes out from a writable copy of its own.
template <std::size_t N>
int SendFixed(SerialLink& link, const FixedText<N>& frame) {
    // SendFrame may write a checksum into the text, so the shared constant must not be passed.
    auto text = frame.chars;
    return link.SendFrame(text.data());
}

constexpr const char* kPortOpenErrorBox = "Com port open error.";

void ShowStateReadFailure() {
    ShowMessageBox("GetCommState Failed", BoxIcon::None, "SIO ERROR");
}

}  // namespace

SerialLink::SerialLink(LinePort& port) : port_(port) {}

SerialLink::~SerialLink() {
    // Runs before the members are destroyed, so assembler_ outlives the receive thread that pushes
    // into it.
    Shutdown();
}

bool SerialLink::ParseLineSettings() {
    const char* text = ConfigBlock.LineSettingsText;
    // strnlen stops at the field's end, so a text that fills it without a NUL is still read within
    // bounds.
    return pellion::ParseLineSettings(
        std::string_view(text, strnlen(text, sizeof ConfigBlock.LineSettingsText)), lineSettings);
}

std::optional<PortOpenFailure> SerialLink::OpenLocked(std::uint16_t number,
                                                      const LineSettings& settings) {
    portNumber = number;
    port_.Close();  // never leave a port or thread behind
    openFlag = 0;
    // Cleared before the attempt, so a success leaves no older reason behind.
    lastOpenFailure_.reset();

    const std::string port = "COM" + std::to_string(number);
    const auto devicePath = DevicePathForPort(number);
    if (!devicePath) {
        LogPrint("%s open failed: no such port\n", port.c_str());
        lastOpenFailure_ =
            PortOpenFailure{PortOpenFailure::Kind::NoSuchPort, port + ": no such port"};
        return lastOpenFailure_;
    }
    if (std::optional<PortOpenFailure> failure = port_.Open(*devicePath, settings)) {
        LogPrint("%s open failed: %s: %s\n", port.c_str(), devicePath->c_str(),
                 OnOneLine(failure->text).c_str());
        // Prefixed only after the log line, which already names port and path itself.
        failure->text = port + " (" + *devicePath + "): " + failure->text;
        lastOpenFailure_ = failure;
        return failure;
    }
    openFlag = 1;
    return std::nullopt;
}

int SerialLink::PortOpen(std::uint16_t number, int rtsEnable, std::uint32_t baudRate,
                         std::uint8_t dataBits, std::uint8_t parity, std::uint8_t stopBits) {
    std::optional<PortOpenFailure> failure;
    {
        std::lock_guard lock(lifecycle_);
        failure = OpenLocked(number, LineSettings{rtsEnable, baudRate, dataBits, parity, stopBits});
    }
    // Shown once the lock's scope has ended, so a close need not wait for the user.
    if (failure && failure->kind == PortOpenFailure::Kind::NotATerminal) ShowStateReadFailure();
    return failure ? 0 : 1;
}

std::optional<PortOpenFailure> SerialLink::LastOpenFailure() const {
    std::lock_guard lock(lifecycle_);
    return lastOpenFailure_;
}

int SerialLink::PortClose() {
    std::lock_guard lock(lifecycle_);
    // After a device loss the flag is still 1, so the port is closed here as usual.
    if (openFlag != 1) return 1;
    port_.Close();
    openFlag = 0;
    return 1;
}

long SerialLink::PortWrite(const char* data, std::size_t count) {
    return port_.Write(data, count);
}

int SerialLink::SendFrame(char* text) {
    return static_cast<int>(pellion::SendFrame(
        text, [this](const char* data, std::size_t count) { return PortWrite(data, count); }));
}

int SerialLink::SendAck() {
    return SendFixed(*this, kAck);
}
int SerialLink::SendModelReply() {
    return SendFixed(*this, kModelReply);
}
int SerialLink::SendStatusReply() {
    return SendFixed(*this, kStatusReply);
}

int SerialLink::ConnectPort(std::uint16_t number, FrameSink sink, LineLostSink lost) {
    std::unique_lock lock(lifecycle_);
    if (openFlag == 1) return 1;
    // With no earlier open the remembered number is itself 0, and port 0 is looked up.
    if (number == 0) number = portNumber;
    if (const std::optional<PortOpenFailure> failure = OpenLocked(number, lineSettings)) {
        lock.unlock();  // a box may wait for the user, who may close the port meanwhile
        if (failure->kind == PortOpenFailure::Kind::NotATerminal) ShowStateReadFailure();
        // The box's own words first, then why, and what to do where the user can.
        ShowMessageBox(std::string(kPortOpenErrorBox) + "\n" + failure->text, BoxIcon::None);
        return 0;
    }
    // lifecycle_ is still held, so no close can fall between open and start. The bytes handler
    // uses this link's assembler, so the link must outlive the receive thread.
    port_.StartReceive({
        [] { LogPrint("ThreadComRecv Start\n"); },
        [this, sink = std::move(sink)](std::string_view bytes) {
            DeliverReceivedBytes(assembler_, bytes, sink);
        },
        [lost = std::move(lost)](LinePort::ReceiveEnd why) {
            LogPrint("ThreadComRecv Finished.\n");
            if (why == LinePort::ReceiveEnd::DeviceLost && lost) lost();
        },
    });
    // Win32LinePort returns from StartReceive only after the started handler has run, so the ID is
    // set by now.
    LogPrint("COM receive thread start. ID=0x%08X\n", port_.ReceiveThreadId());
    return 1;
}

void SerialLink::Shutdown() {
    std::lock_guard lock(lifecycle_);
    // Closed whatever openFlag says, unlike in PortClose.
    port_.Close();
    openFlag = 0;
}

}  // namespace pellion
