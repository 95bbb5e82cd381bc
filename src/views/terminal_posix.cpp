#include <unistd.h>

#include "views/terminal.h"

namespace pellion {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

}  // namespace pellion
