// The child's end of the line to its station: an inherited pipe whose
// descriptor (on Windows its handle's value) the child finds in its
// environment. The child's console output and its log go elsewhere; only
// events travel here. The platform's file writes it
// (station_channel_posix.cpp, station_channel_win32.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/station_event.h"

namespace pellion {

// The pipe's end as the platform holds it.
#ifdef _WIN32
using ChannelEnd = void*;  // a HANDLE
#else
using ChannelEnd = int;  // a descriptor
#endif

// The variable that names the descriptor, and the descriptor a station gives.
inline constexpr const char* kStationChannelVariable = "PELLION_STATION_EVENTS";
inline constexpr int kStationChannelDescriptor = 3;
// On Windows, where no signal reaches a process, the variable that names the
// read end of the pipe on which the station asks for the stop.
inline constexpr const char* kStationStopVariable = "PELLION_STATION_STOP";

class StationChannel {
  public:
    // The descriptor named by the environment when it is a pipe this process
    // holds open for writing; the variable is removed either way, so nothing
    // this process starts inherits it.
    static std::optional<ChannelEnd> TakeFromEnvironment();

    // Takes the descriptor; it is closed with the channel.
    explicit StationChannel(ChannelEnd fd);
    ~StationChannel();
    StationChannel(const StationChannel&) = delete;
    StationChannel& operator=(const StationChannel&) = delete;

    // Writes the whole line or, once the station is gone, nothing: an update
    // never stops because no one listens.
    void Send(EventKind kind, const std::vector<std::string>& fields);

  private:
    ChannelEnd fd_;
};

}  // namespace pellion
