#include "serial/port_session.h"

#include <QMetaObject>
#include <QSerialPort>
#include <array>
#include <cerrno>
#include <optional>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace pellion {
namespace {

constexpr std::size_t kReadChunk = 1024;  // bytes handed over per read

std::optional<QSerialPort::DataBits> DataBitsFor(std::uint8_t bits) {
    switch (bits) {
        case 5:
            return QSerialPort::Data5;
        case 6:
            return QSerialPort::Data6;
        case 7:
            return QSerialPort::Data7;
        case 8:
            return QSerialPort::Data8;
        default:
            return std::nullopt;
    }
}

// The line settings use the driver codes 0 none, 1 odd, 2 even, 3 mark, 4 space.
std::optional<QSerialPort::Parity> ParityFor(std::uint8_t code) {
    switch (code) {
        case 0:
            return QSerialPort::NoParity;
        case 1:
            return QSerialPort::OddParity;
        case 2:
            return QSerialPort::EvenParity;
        case 3:
            return QSerialPort::MarkParity;
        case 4:
            return QSerialPort::SpaceParity;
        default:
            return std::nullopt;
    }
}

// Codes 0 one, 1 one and a half, 2 two. termios has no one and a half stop
// bits, and Qt quietly sets one instead; refuse it as a driver would.
std::optional<QSerialPort::StopBits> StopBitsFor(std::uint8_t code) {
    switch (code) {
        case 0:
            return QSerialPort::OneStop;
#ifdef Q_OS_WIN
        case 1:
            return QSerialPort::OneAndHalfStop;
#endif
        case 2:
            return QSerialPort::TwoStop;
        default:
            return std::nullopt;
    }
}

// Writes to the port's descriptor (non-blocking, as Qt opens it), waiting for
// room in the line's buffer until the deadline. What has not gone out by then
// is discarded, the driver's queue included: it must never follow late. Bytes
// written, or -1 when the device refuses the first of them.
long WriteDescriptor(int descriptor, const char* data, std::size_t count,
                     std::chrono::steady_clock::time_point deadline) {
    std::size_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(descriptor, data + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (written == 0) return -1;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd room{descriptor, POLLOUT, 0};
        const int ready = ::poll(&room, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
    }
    if (written < count) ::tcflush(descriptor, TCOFLUSH);
    return static_cast<long>(written);
}

}  // namespace

PortSession::PortSession() : thread_("ThreadComRecv") {}

PortSession::~PortSession() {
    Close();
}

std::unique_ptr<PortSession> PortSession::Open(const std::string& devicePath,
                                               const LineSettings& settings, std::string& reason) {
    auto session = std::make_unique<PortSession>();
    bool opened = false;
    session->thread_.Call([&] { opened = session->OpenHere(devicePath, settings, reason); });
    if (!opened) return nullptr;
    return session;
}

bool PortSession::OpenHere(const std::string& devicePath, const LineSettings& settings,
                           std::string& reason) {
    const auto dataBits = DataBitsFor(settings.dataBits);
    const auto parity = ParityFor(settings.parity);
    const auto stopBits = StopBitsFor(settings.stopBits);
    if (!dataBits || !parity || !stopBits || settings.baudRate == 0 ||
        settings.baudRate > static_cast<std::uint32_t>(INT32_MAX)) {
        reason = !stopBits  ? "stop bits code " + std::to_string(settings.stopBits)
                 : !parity  ? "parity code " + std::to_string(settings.parity)
                 : dataBits ? "rate " + std::to_string(settings.baudRate)
                            : std::to_string(settings.dataBits) + " data bits";
        reason += " not supported by this port";
        return false;
    }

    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(devicePath));
    port->setBaudRate(static_cast<qint32>(settings.baudRate));
    port->setDataBits(*dataBits);
    port->setParity(*parity);
    port->setStopBits(*stopBits);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // Opening also applies the settings; a refused one fails the open.
    if (!port->open(QIODevice::ReadWrite)) {
        reason = port->errorString().toStdString();
        return false;
    }
    // Devices without modem lines (pseudo-terminals) refuse these; the line
    // works without them, so their failure is not fatal.
    port->setDataTerminalReady(true);
    port->setRequestToSend(settings.rtsEnable != 0);
    port->clearError();

    QObject::connect(port.get(), &QSerialPort::readyRead, port.get(), [this] {
        if (receiving_) DrainHere();
    });
    QObject::connect(
        port.get(), &QSerialPort::errorOccurred, port.get(),
        [this](QSerialPort::SerialPortError error) {
            // A hung-up or removed device reports these on every
            // read; handle it once, outside Qt's own call.
            if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) {
                return;
            }
            QMetaObject::invokeMethod(
                port_.get(), [this] { DeviceFailedHere(); }, Qt::QueuedConnection);
        });
    {
        std::lock_guard lock(writeMutex_);
        writeDescriptor_ = static_cast<int>(port->handle());
    }
    port_ = std::move(port);
    return true;
}

void PortSession::StartReceive(ReceiveHandler handler) {
    thread_.Call([&] {
        handler_ = std::move(handler);
        receiving_ = true;
        if (handler_.started) handler_.started();
        if (port_ && port_->isOpen()) {
            DrainHere();
        } else {
            EndReceiveHere();  // the device failed before receiving began
        }
    });
}

void PortSession::DrainHere() {
    std::array<char, kReadChunk> buffer;
    while (receiving_ && port_ && port_->bytesAvailable() > 0) {
        const qint64 n = port_->read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n <= 0) break;
        if (handler_.bytes)
            handler_.bytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

void PortSession::DeviceFailedHere() {
    if (!port_ || !port_->isOpen()) return;
    DrainHere();  // what arrived before the failure still counts
    ForgetDescriptorHere();
    port_->close();
    EndReceiveHere();
}

void PortSession::EndReceiveHere() {
    if (!receiving_) return;
    receiving_ = false;
    if (handler_.ended) handler_.ended();
}

void PortSession::ForgetDescriptorHere() {
    std::lock_guard lock(writeMutex_);
    writeDescriptor_ = -1;
}

long PortSession::Write(const char* data, std::size_t count,
                        std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(writeMutex_);
    if (writeDescriptor_ < 0) return -1;
    return WriteDescriptor(writeDescriptor_, data, count, deadline);
}

void PortSession::Close() {
    thread_.Call([this] { CloseHere(); });
    thread_.Stop();
}

void PortSession::CloseHere() {
    ForgetDescriptorHere();
    if (port_) {
        if (port_->isOpen()) {
            port_->clear(QSerialPort::AllDirections);
            port_->close();
        }
        port_.reset();
    }
    EndReceiveHere();
}

}  // namespace pellion
