// One open serial port on its own PortThread: opened, read and closed there,
// so that every QSerialPort call happens on the thread that owns the port.
// Callers may be on any thread. A write goes straight to the port's
// descriptor from the caller's thread: a command is on the line without
// first waking the port thread, which matters for a procedure that sends the
// next command the moment the last answer is in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "serial/line_settings.h"
#include "serial/port_thread.h"

class QSerialPort;

namespace pellion {

class PortSession {
  public:
    // Runs on the port thread. ended is called once, when receiving stops
    // because the port was closed or the device failed.
    struct ReceiveHandler {
        std::function<void()> started;
        std::function<void(std::string_view bytes)> bytes;
        std::function<void()> ended;
    };

    // Opens devicePath with the settings; nullptr with reason set when the
    // port cannot be opened or refuses a setting.
    static std::unique_ptr<PortSession> Open(const std::string& devicePath,
                                             const LineSettings& settings, std::string& reason);

    PortSession();   // a closed session; Open() gives an open one
    ~PortSession();  // Close(); must not run on the port thread
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // Starts delivering received bytes, including those that arrived since
    // the open. Returns once started() has run.
    void StartReceive(ReceiveHandler handler);

    // Writes and waits until the port has taken the bytes or deadline passes;
    // what is still unsent then is discarded. Bytes written, or -1 when the
    // port is closed or failed, or the write could not start.
    long Write(const char* data, std::size_t count, std::chrono::steady_clock::time_point deadline);

    // Empties both queues, closes the port, ends receiving and joins the
    // thread. On the port thread itself the join is left to the destructor.
    void Close();

    std::uint32_t threadId() const { return thread_.systemId(); }
    bool OnPortThread() const { return thread_.IsCurrent(); }

  private:
    // Port thread only.
    bool OpenHere(const std::string& devicePath, const LineSettings& settings, std::string& reason);
    void DrainHere();
    void DeviceFailedHere();
    void CloseHere();
    void EndReceiveHere();
    // Takes the descriptor away from writers before the port closes it.
    void ForgetDescriptorHere();

    PortThread thread_;
    std::unique_ptr<QSerialPort> port_;  // created, used and destroyed on thread_
    ReceiveHandler handler_;
    bool receiving_ = false;
    // The open port's descriptor for Write(), -1 when closed. Held for a
    // whole write, so the port cannot close the descriptor under a writer.
    std::mutex writeMutex_;
    int writeDescriptor_ = -1;
};

}  // namespace pellion
