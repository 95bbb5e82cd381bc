/*
 * Starts one simulator process per entry of radioArgs, numbered from kFirstRadioPort, so entry 1
 * gets port 201 and flash1.bin. The processes share one port directory, which has to exist before
 * they start.
 */
#include "station_radios.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/unprivileged.h"

namespace pellion::test {

using namespace std::chrono_literals;

StationRadios::StationRadios(const std::string& workDirectory,
                             const std::vector<std::vector<std::string>>& radioArgs, bool asNobody)
    : workDirectory_(workDirectory), portDirectory_(workDirectory + "/ports") {
    ::mkdir(portDirectory_.c_str(), 0700);
    // Changing the owner needs privilege. A failure here is final, because the wait below can only
    // keep ready_ or clear it.
    if (asNobody && ::chown(portDirectory_.c_str(), kUnprivilegedUid, kUnprivilegedGid) != 0)
        ready_ = false;
    for (std::size_t i = 0; i < radioArgs.size(); ++i) {
        std::vector<std::string> args = {
            "--port-dir",  portDirectory_, "--com",        std::to_string(kFirstRadioPort + i),
            "--flash-out", flashPath(i),   "--flash-range"};
        args.insert(args.end(), radioArgs[i].begin(), radioArgs[i].end());
        radios_.push_back(std::make_unique<SimProcess>(
            asNobody ? kSetpriv : PELLION_RADIO_SIM,
            asNobody ? SetprivArguments(PELLION_RADIO_SIM, args) : args, portDirectory_,
            workDirectory_ + "/radio" + std::to_string(i) + ".stderr"));
    }
    // Waiting after all have started lets them start side by side; once one fails, the others are
    // not waited for.
    for (const auto& radio : radios_) ready_ = ready_ && radio->WaitForLine("ready", 10s);
}

// Signals every radio before waiting for the first, so they shut down together.
void StationRadios::Stop() {
    for (const auto& radio : radios_) radio->Signal(SIGTERM);
    for (const auto& radio : radios_) radio->WaitExit(10s);
}

std::string StationRadios::flashPath(std::size_t i) const {
    return workDirectory_ + "/flash" + std::to_string(i) + ".bin";
}

}  // namespace pellion::test
