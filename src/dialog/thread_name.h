// Names the calling thread for the system's tools (/proc/<pid>/task/*/comm,
// top -H, a debugger), so that each thread's wake-ups and time can be told
// apart. At most 15 characters are kept.
#pragma once

namespace pellion {

void NameThisThread(const char* name);

}  // namespace pellion
