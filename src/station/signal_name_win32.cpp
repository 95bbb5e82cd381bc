#include "station/signal_name.h"

namespace pellion {

std::string SignalName(int /*number*/) {
    return {};
}

}  // namespace pellion
