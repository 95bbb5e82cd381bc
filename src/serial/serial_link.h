// The serial link: one port at a time, opened with the line settings through
// a LinePort, written from any thread, and read by the port's receive thread
// (ThreadComRecv), which cuts the bytes into checked frames.
//
// Threads: open, close and connect are meant for one thread (the
// user-interface thread) but are safe from any; writes may come from any
// thread. The receive side calls the sinks on its own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "serial/line_port.h"
#include "serial/line_settings.h"
#include "serial/port_open_failure.h"
#include "serial/receive_side.h"
#include "wire/frame_assembler.h"

namespace pellion {

// Called once on the receive thread when the port's device goes away
// (removed, hung up); the link's open flag stays 1 until a close.
using LineLostSink = std::function<void()>;

class SerialLink {
  public:
    explicit SerialLink(LinePort& port);
    ~SerialLink();  // Shutdown()
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    std::atomic<int> openFlag{0};              // 1 while open (stays 1 after a device failure)
    std::atomic<std::uint16_t> portNumber{0};  // the port last asked for; survives closes
    LineSettings lineSettings;                 // set once by ParseLineSettings()

    // Reads ConfigBlock.LineSettingsText into lineSettings.
    bool ParseLineSettings();

    // Opens port portNumber (resolved through the port table) with these
    // settings: no flow control, DTR raised, RTS as rtsEnable. A missing or
    // busy port, or a rate or format the driver refuses, gives 0 with one
    // log line naming the reason and no box; a device that is not a terminal
    // shows "GetCommState Failed" (caption "SIO ERROR"). Stores portNumber
    // even when it fails, and why in LastOpenFailure(). Any port still held
    // is closed first.
    int PortOpen(std::uint16_t portNumber, int rtsEnable, std::uint32_t baudRate,
                 std::uint8_t dataBits, std::uint8_t parity, std::uint8_t stopBits);

    // When the open flag is 1: lets queued bytes leave, empties the input,
    // closes the port and joins the receive thread. Always 1.
    int PortClose();

    // Writes count bytes, one writer at a time, and returns once they have
    // left the port or the write time-out (10 ms per byte + 500 ms, counted
    // from when this writer holds the line) ran out; the bytes written (fewer
    // on a time-out), or -1 when the port is not open, the device is gone or
    // the write could not start.
    long PortWrite(const char* data, std::size_t count);

    // Sends a NUL-terminated, writable frame: a frame longer than 10
    // characters gets its checksum written over the placeholder; without the
    // TABs that needs, shows "Send Data Format Error" and returns -1 having
    // sent nothing. Logs "TX:(LLL)[frame]". Returns PortWrite's result.
    int SendFrame(char* text);
    int SendAck();          // "#CMDOK\r\n"
    int SendModelReply();   // "#CMDND\tPX417R-AIS\t..\r\n"
    int SendStatusReply();  // "#CFLSD\t00\t..\r\n"

    // Already open: 1 at once (the running receive side keeps its sinks).
    // Otherwise opens portNumber (0: the remembered number) with the link's
    // line settings and starts the receive side: every good frame goes to
    // sink, in order, and a lost device to lost, both on the receive thread.
    // What they refer to must live until PortClose() or Shutdown() has
    // returned, and they must not wait for a thread that may be closing the
    // port (post instead). On failure shows "Com port open error." with the
    // failure's text on the lines after it and returns 0. The remembered
    // number is updated either way.
    int ConnectPort(std::uint16_t portNumber, FrameSink sink, LineLostSink lost = {});

    // Why the last open failed, its text led by the port ("COM33
    // (/dev/ttyUSB0): permission denied ..."); nothing when it succeeded.
    std::optional<PortOpenFailure> LastOpenFailure() const;

    // When everything written so far will have crossed the line.
    LinePort::Clock::time_point LineClearAt() const { return port_.LineClearAt(); }
    // The open port's device has gone away (the flag stays 1 until a close).
    bool DeviceLost() const { return port_.DeviceLost(); }

    // Closes the port if one is held and joins the receive thread. Safe to
    // call more than once.
    void Shutdown();

  private:
    // lifecycle_ held; shows no box (a box may wait for the user, who may
    // close the port meanwhile). Nothing when open, else why not.
    std::optional<PortOpenFailure> OpenLocked(std::uint16_t number, const LineSettings& settings);

    LinePort& port_;
    mutable std::mutex lifecycle_;                    // open, close, connect: one at a time
    std::optional<PortOpenFailure> lastOpenFailure_;  // lifecycle_
    // Kept across close and reopen: a frame cut by a close continues with the
    // first bytes after the next open. Touched only by receive threads, one
    // after the other (a close joins the thread before the next open).
    FrameAssembler assembler_;
};

}  // namespace pellion
