// The child's end of the line to its station: an inherited pipe whose
// descriptor the child finds in its environment. The child's console output
// and its log go elsewhere; only events travel here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/station_event.h"

namespace pellion {

// The variable that names the descriptor, and the descriptor a station gives.
inline constexpr const char* kStationChannelVariable = "PELLION_STATION_EVENTS";
inline constexpr int kStationChannelDescriptor = 3;

class StationChannel {
  public:
    // The descriptor named by the environment when it is a pipe this process
    // holds open for writing; the variable is removed either way, so nothing
    // this process starts inherits it.
    static std::optional<int> TakeFromEnvironment();

    // Takes the descriptor; it is closed with the channel.
    explicit StationChannel(int fd);
    ~StationChannel();
    StationChannel(const StationChannel&) = delete;
    StationChannel& operator=(const StationChannel&) = delete;

    // Writes the whole line or, once the station is gone, nothing: an update
    // never stops because no one listens.
    void Send(EventKind kind, const std::vector<std::string>& fields);

  private:
    int fd_;
};

}  // namespace pellion
