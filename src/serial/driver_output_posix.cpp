/*
 * Asks the kernel through two ioctls and turns a refused request into the interface's fallback:
 * zero queued bytes, or no answer about the transmitter. The object has no state, so one shared
 * instance serves all callers.
 */
#include <sys/ioctl.h>

#include <algorithm>

#include "serial/driver_output.h"

namespace pellion {
namespace {

class KernelOutput final : public DriverOutput {
  public:
    int QueuedBytes(int fd) const override {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return 0;
        return std::max(queued, 0);
    }
    std::optional<bool> TransmitterEmpty(int fd) const override {
        int status = 0;
        if (::ioctl(fd, TIOCSERGETLSR, &status) != 0) return std::nullopt;
        return (status & TIOCSER_TEMT) != 0;
    }
};

}  // namespace

const DriverOutput& KernelDriverOutput() {
    static const KernelOutput kernel;
    return kernel;
}

}  // namespace pellion
