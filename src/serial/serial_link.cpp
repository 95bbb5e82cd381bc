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

#include "config/config_block.h"
#include "log/log_print.h"
#include "log/message_box.h"
#include "serial/frame.h"
#include "serial/messages.h"
#include "serial/port_session.h"
#include "serial/port_table.h"
#include "serial/receive_side.h"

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
    // A session closed from its own thread (by a sink) cannot join itself;
    // it waits here until a call from another thread does.
    std::shared_ptr<PortSession> retired;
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

void JoinRetired() {
    LinkState& state = State();
    if (state.retired && !state.retired->OnPortThread()) state.retired.reset();
}

// Lifecycle lock held.
void CloseSession() {
    LinkState& state = State();
    JoinRetired();
    std::shared_ptr<PortSession> session;
    {
        std::lock_guard lock(state.sessionGuard);
        session = std::move(state.session);
    }
    if (!session) return;
    session->Close();
    if (session->OnPortThread()) state.retired = std::move(session);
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

template <std::size_t N>
int SendFixed(std::string_view frame) {
    static_assert(N > 0);
    char text[N + 1];
    std::memcpy(text, frame.data(), N);
    text[N] = '\0';
    return SendFrame(text);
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
    if (text == nullptr) return -1;
    const std::size_t length = std::strlen(text);
    if (length > kChecksumThreshold &&
        FrameChecksum(std::string_view(text, length), text + length - 4) < 0) {
        ShowMessageBox("Send Data Format Error", BoxIcon::None);
        return -1;
    }
    LogPrint("TX:(%03d)[%s]\n", static_cast<int>(length), text);
    return static_cast<int>(PortWrite(text, length));
}

int SendAck() {
    return SendFixed<kAck.size()>(kAck);
}
int SendModelReply() {
    return SendFixed<kModelReply.size()>(kModelReply);
}
int SendStatusReply() {
    return SendFixed<kStatusReply.size()>(kStatusReply);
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
    JoinRetired();
    TheSerialLink().openFlag = 0;
}

}  // namespace pellion
