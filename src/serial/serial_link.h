// The process-wide serial link: one port at a time, opened with the line
// settings, written from any thread, and read by its own receive thread
// (ThreadComRecv) that cuts the bytes into checked frames.
//
// Threads: the port lives in a thread of its own with a Qt event loop, so a
// QCoreApplication (or QApplication) must exist while a port is open; it need
// not run its event loop. Open, close and connect are meant for one thread
// (the user-interface thread) but are safe from any; writes may come from any
// thread. Call ShutdownSerialLink() before the QCoreApplication goes away.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "serial/line_settings.h"
#include "serial/receive_side.h"

namespace pellion {

struct SerialLink {
    std::atomic<int> openFlag{0};              // 1 while open (stays 1 after a device failure)
    std::atomic<std::uint16_t> portNumber{0};  // the port last asked for; survives closes
    LineSettings lineSettings;                 // set once by ParseLineSettings()
};

SerialLink& TheSerialLink();

// Reads ConfigBlock.LineSettingsText into TheSerialLink().lineSettings.
bool ParseLineSettings();

// Opens port portNumber (resolved through the port table) with these
// settings: no flow control, DTR raised, RTS as rtsEnable. A missing or busy
// port, or a rate or format the driver refuses, gives 0 with one log line
// naming the reason and no box. Stores portNumber even when it fails. Any
// port still held by the link is closed first.
int PortOpen(std::uint16_t portNumber, int rtsEnable, std::uint32_t baudRate, std::uint8_t dataBits,
             std::uint8_t parity, std::uint8_t stopBits);

// Empties both queues and closes the port when the open flag is 1; ends the
// receive thread and waits for it. Always 1.
int PortClose();

// Writes count bytes, one writer at a time. Waits until the port has taken
// them or the write time-out (10 ms per byte + 500 ms) ran out; returns the
// bytes written (fewer on a time-out), or -1 when the port is not open or
// the write could not start.
long PortWrite(const char* data, std::size_t count);

// Sends a NUL-terminated, writable frame: a frame longer than 10 characters
// gets its checksum written over the placeholder; without the TABs that
// needs, shows "Send Data Format Error" and returns -1 having sent nothing.
// Logs "TX:(LLL)[frame]". Returns PortWrite's result.
int SendFrame(char* text);
int SendAck();          // "#CMDOK\r\n"
int SendModelReply();   // "#CMDND\tPX417R-AIS\t..\r\n"
int SendStatusReply();  // "#CFLSD\t00\t..\r\n"

// FrameSink (receive_side.h) receives every good frame, in order, on the
// receive thread. The link keeps it until the port is closed: what it refers
// to must live until PortClose() or ShutdownSerialLink() has returned, and
// it must not wait for a thread that may be closing the port (post instead).

// Already open: 1 at once (the running receive side keeps its sink).
// Otherwise opens portNumber (0: the remembered number) with the link's line
// settings and starts the receive side with sink; on failure shows "Com port
// open error." and returns 0. The remembered number is updated either way.
int ConnectPort(std::uint16_t portNumber, FrameSink sink);

// Closes the port if the link holds one and joins every thread it started.
// For process exit and tests; safe to call more than once.
void ShutdownSerialLink();

}  // namespace pellion
