// pellion --station: the settings as the updaters will have them, the radios
// to update, and the station run over them (station/station_runner.h).
#pragma once

#include "app/front_end_options.h"

namespace pellion {

// Exit codes: the station's of dialog/exit_codes.h (2 also for invalid line settings).
int RunStationFrontEnd(const FrontEndOptions& options);

}  // namespace pellion
