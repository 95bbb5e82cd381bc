#include "serial/serial_link.h"

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "block/config_block.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "serial/port_session.h"
#include "serial/port_table.h"
#include "serial/receive_side.h"
#include "wire/frame_sender.h"
#include "wire/messages.h"

namespace pellion {
namespace {

using namespace std::chrono_literals;

constexpr auto kWriteTimeoutPerByte = 10ms;
constexpr auto kWriteTimeoutConstant = 500ms;  // per write

struct LinkState {
    std::mutex lifecycle;     // open, close, connect: one at a time
    std::mutex writer;        // one PortWrite at a time
    std::mutex sessionGuard;  // session, as writers see it
    std::shared_ptr<PortSession> session;
    // Kept across close and reopen: a frame cut by a close continues with the
    // first bytes after the next open. Touched only by port threads, one after
    // the other.
    FrameAssembler assembler;
};

// Never destroyed: port threads may still log at exit, and the statics they
// would use could already be gone. The app calls ShutdownSerialLink().
LinkState& State() {
    alignas(LinkState) static unsigned char storage[sizeof(LinkState)];
    static LinkState* state = ::new (storage) LinkState();
    return *state;
}

std::shared_ptr<PortSession> CurrentSession() {
    std::lock_guard lock(State().sessionGuard);
    return State().session;
}

// Lifecycle lock held. Never on the port thread: a sink posts, it does not
// close (serial_link.h), so the port thread can always be joined here.
void CloseSession() {
    LinkState& state = State();
    std::shared_ptr<PortSession> session;
    {
        std::lock_guard lock(state.sessionGuard);
        session = std::move(state.session);
    }
    if (session) session->Close();
}

// Lifecycle lock held.
int OpenLocked(std::uint16_t portNumber, const LineSettings& settings) {
    SerialLink& link = TheSerialLink();
    link.portNumber = portNumber;
    CloseSession();  // never leave a port or thread behind
    link.openFlag = 0;

    if (QCoreApplication::instance() == nullptr) {
        LogPrint("COM%u open failed: the port thread needs a QCoreApplication\n",
                 static_cast<unsigned>(portNumber));
        return 0;
    }
    const auto devicePath = DevicePathForPort(portNumber);
    if (!devicePath) {
        LogPrint("COM%u open failed: no such port\n", static_cast<unsigned>(portNumber));
        return 0;
    }
    std::string reason;
    std::shared_ptr<PortSession> session = PortSession::Open(*devicePath, settings, reason);
    if (!session) {
        LogPrint("COM%u open failed: %s: %s\n", static_cast<unsigned>(portNumber),
                 devicePath->c_str(), reason.c_str());
        return 0;
    }
    {
        std::lock_guard lock(State().sessionGuard);
        State().session = std::move(session);
    }
    link.openFlag = 1;
    return 1;
}

// A fixed reply goes out from a writable copy of its own.
template <std::size_t N>
int SendFixed(const FixedText<N>& frame) {
    auto text = frame.chars;
    return SendFrame(text.data());
}

}  // namespace

SerialLink& TheSerialLink() {
    static SerialLink link;
    return link;
}

bool ParseLineSettings() {
    const char* text = ConfigBlock.LineSettingsText;
    return ParseLineSettings(
        std::string_view(text, strnlen(text, sizeof ConfigBlock.LineSettingsText)),
        TheSerialLink().lineSettings);
}

int PortOpen(std::uint16_t portNumber, int rtsEnable, std::uint32_t baudRate, std::uint8_t dataBits,
             std::uint8_t parity, std::uint8_t stopBits) {
    std::lock_guard lock(State().lifecycle);
    return OpenLocked(portNumber, LineSettings{rtsEnable, baudRate, dataBits, parity, stopBits});
}

int PortClose() {
    std::lock_guard lock(State().lifecycle);
    SerialLink& link = TheSerialLink();
    if (link.openFlag != 1) return 1;
    CloseSession();
    link.openFlag = 0;
    return 1;
}

long PortWrite(const char* data, std::size_t count) {
    if (data == nullptr && count > 0) return -1;
    const auto deadline =
        std::chrono::steady_clock::now() + kWriteTimeoutConstant + kWriteTimeoutPerByte * count;
    std::lock_guard lock(State().writer);
    const auto session = CurrentSession();
    if (!session) return -1;
    return session->Write(data, count, deadline);
}

int SendFrame(char* text) {
    return static_cast<int>(SendFrame(text, PortWrite));
}

int SendAck() {
    return SendFixed(kAck);
}
int SendModelReply() {
    return SendFixed(kModelReply);
}
int SendStatusReply() {
    return SendFixed(kStatusReply);
}

int ConnectPort(std::uint16_t portNumber, FrameSink sink) {
    SerialLink& link = TheSerialLink();
    std::unique_lock lock(State().lifecycle);
    if (link.openFlag == 1) return 1;
    if (portNumber == 0) portNumber = link.portNumber;
    if (OpenLocked(portNumber, link.lineSettings) == 0) {
        lock.unlock();  // the box may wait for the user
        ShowMessageBox("Com port open error.", BoxIcon::None);
        return 0;
    }
    const auto session = CurrentSession();
    session->StartReceive({
        [] { LogPrint("ThreadComRecv Start\n"); },
        [sink = std::move(sink)](std::string_view bytes) {
            DeliverReceivedBytes(State().assembler, bytes, sink);
        },
        [] { LogPrint("ThreadComRecv Finished.\n"); },
    });
    LogPrint("COM receive thread start. ID=0x%08X\n", session->threadId());
    return 1;
}

void ShutdownSerialLink() {
    std::lock_guard lock(State().lifecycle);
    CloseSession();
    TheSerialLink().openFlag = 0;
}

}  // namespace pellion
