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
    auto text = frame.chars;
    return link.SendFrame(text.data());
}

void ShowStateReadFailure() {
    ShowMessageBox("GetCommState Failed", BoxIcon::None, "SIO ERROR");
}

}  // namespace

SerialLink::SerialLink(LinePort& port) : port_(port) {}

SerialLink::~SerialLink() {
    Shutdown();
}

bool SerialLink::ParseLineSettings() {
    const char* text = ConfigBlock.LineSettingsText;
    return pellion::ParseLineSettings(
        std::string_view(text, strnlen(text, sizeof ConfigBlock.LineSettingsText)), lineSettings);
}

int SerialLink::OpenLocked(std::uint16_t number, const LineSettings& settings,
                           bool& stateReadFailed) {
    stateReadFailed = false;
    portNumber = number;
    port_.Close();  // never leave a port or thread behind
    openFlag = 0;

    const auto devicePath = DevicePathForPort(number);
    if (!devicePath) {
        LogPrint("COM%u open failed: no such port\n", static_cast<unsigned>(number));
        return 0;
    }
    std::string reason;
    const LinePort::OpenResult result = port_.Open(*devicePath, settings, reason);
    if (result != LinePort::OpenResult::Opened) {
        LogPrint("COM%u open failed: %s: %s\n", static_cast<unsigned>(number), devicePath->c_str(),
                 reason.c_str());
        stateReadFailed = result == LinePort::OpenResult::NotATerminal;
        return 0;
    }
    openFlag = 1;
    return 1;
}

int SerialLink::PortOpen(std::uint16_t number, int rtsEnable, std::uint32_t baudRate,
                         std::uint8_t dataBits, std::uint8_t parity, std::uint8_t stopBits) {
    bool stateReadFailed = false;
    int opened = 0;
    {
        std::lock_guard lock(lifecycle_);
        opened = OpenLocked(number, LineSettings{rtsEnable, baudRate, dataBits, parity, stopBits},
                            stateReadFailed);
    }
    if (stateReadFailed) ShowStateReadFailure();
    return opened;
}

int SerialLink::PortClose() {
    std::lock_guard lock(lifecycle_);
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
    if (number == 0) number = portNumber;
    bool stateReadFailed = false;
    if (OpenLocked(number, lineSettings, stateReadFailed) == 0) {
        lock.unlock();  // a box may wait for the user, who may close the port meanwhile
        if (stateReadFailed) ShowStateReadFailure();
        ShowMessageBox("Com port open error.", BoxIcon::None);
        return 0;
    }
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
    LogPrint("COM receive thread start. ID=0x%08X\n", port_.ReceiveThreadId());
    return 1;
}

void SerialLink::Shutdown() {
    std::lock_guard lock(lifecycle_);
    port_.Close();
    openFlag = 0;
}

}  // namespace pellion
