// Where virtual ports live: a folder of symbolic links, each named after its
// port ("... (COM<n>)") and pointing at the device. The updater lists them;
// the simulated radio and test peers put their links there.
#pragma once

#include <string>

namespace pellion {

// $PELLION_PORT_DIR, else $XDG_RUNTIME_DIR/pellion/ports, else
// /tmp/pellion-<uid>/ports. Not created here.
std::string PortDirectory();

}  // namespace pellion
