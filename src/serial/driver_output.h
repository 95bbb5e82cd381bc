// What a write asks the driver while it waits for its bytes to leave the
// port: how many still wait in the driver's output queue, and whether the
// UART's transmitter has emptied too. The kernel answers for the product's
// port; tests stand in for a driver that answers oddly (an intercepted ioctl
// does not survive the sanitizers).
#pragma once

#include <optional>

namespace pellion {

class DriverOutput {
  public:
    virtual ~DriverOutput() = default;
    // Bytes in the driver's output queue (TIOCOUTQ); 0 when it cannot say.
    virtual int QueuedBytes(int fd) const = 0;
    // The line status's transmitter-empty bit (TIOCSERGETLSR); nothing when
    // the driver has no such request (USB CDC devices, pseudo-terminals).
    virtual std::optional<bool> TransmitterEmpty(int fd) const = 0;
};

// The kernel's answers.
const DriverOutput& KernelDriverOutput();

}  // namespace pellion
