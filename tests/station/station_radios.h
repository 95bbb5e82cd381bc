// The fixture of the station's tests: N simulated radios at once, on the
// links COM200, COM201, ... of a port directory of the test's own, each
// keeping what it was written in a flash file of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace pellion::test {

inline constexpr int kFirstRadioPort = 200;

class StationRadios {
  public:
    // radioArgs: each radio's own options (faults, delays), one entry per radio.
    // asNobody: the radios run as the unprivileged user (uid 65534), whose
    // station alone can open their lines; the work directory must let it
    // write its flash files.
    StationRadios(const std::string& workDirectory,
                  const std::vector<std::vector<std::string>>& radioArgs, bool asNobody = false);
    StationRadios(const StationRadios&) = delete;
    StationRadios& operator=(const StationRadios&) = delete;

    // Every radio is listening.
    bool ready() const { return ready_; }
    const std::string& portDirectory() const { return portDirectory_; }
    std::size_t size() const { return radios_.size(); }

    // Stops every radio, which writes its flash file.
    void Stop();
    // What radio i holds (after Stop): its programmed bytes from address 0.
    std::string flashPath(std::size_t i) const;

  private:
    std::string workDirectory_;
    std::string portDirectory_;
    std::vector<std::unique_ptr<SimProcess>> radios_;
    bool ready_ = true;
};

}  // namespace pellion::test
