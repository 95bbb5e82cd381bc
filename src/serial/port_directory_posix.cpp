#include "serial/port_directory.h"

#include <unistd.h>

#include <cstdlib>

namespace pellion {

std::string PortDirectory() {
    if (const char* dir = std::getenv("PELLION_PORT_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime != '\0') {
        return std::string(runtime) + "/pellion/ports";
    }
    return "/tmp/pellion-" + std::to_string(::getuid()) + "/ports";
}

}  // namespace pellion
