#include "app/standard_streams.h"

namespace pellion {

// A Linux program keeps the streams it was started with.
void PrepareStandardStreams() {}

}  // namespace pellion
