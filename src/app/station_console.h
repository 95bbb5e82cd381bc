// One radio's update of a station, on either platform: the console run that
// reports to the station listening on the channel it was handed.
#pragma once

#include "app/console_front_end.h"
#include "station/station_channel.h"

namespace pellion {

// The report a console run makes for the station behind `channel`.
MakeConsoleReport StationConsoleReport(ChannelEnd channel);

// Another copy updates the port a station gave this one: the station hears
// why. The exit code.
int RefuseSecondStationCopy(int port, ChannelEnd channel);

}  // namespace pellion
