// The named mutex the copies of one session share. The first copy makes it
// and holds a handle until it ends; the system drops the mutex with the last
// handle, so a copy that crashed leaves nothing that blocks the next start.
#include <windows.h>

#include "app/single_instance.h"
#include "serial/win32_system_error.h"

namespace pellion {

struct SingleInstance::Lock {
    explicit Lock(HANDLE handle) : mutex(handle) {}
    ~Lock() { CloseHandle(mutex); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    HANDLE mutex;
};

SingleInstance::SingleInstance(const std::string& name) {
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        // The name is taken by an object this user may not open: a copy of
        // another account in this session holds it.
        if (error == ERROR_ACCESS_DENIED) {
            otherCopyRuns_ = true;
        } else {
            problem_ = "the mutex could not be made: " + SystemErrorText(error);
        }
        return;
    }
    lock_ = std::make_unique<Lock>(mutex);
    if (error == ERROR_ALREADY_EXISTS) otherCopyRuns_ = true;
}

SingleInstance::~SingleInstance() = default;

}  // namespace pellion
