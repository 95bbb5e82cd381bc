#include "dialog/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace pellion {

void NameThisThread(const char* name) {
    constexpr std::size_t kKeptCharacters = 15;  // the kernel's limit, without the NUL
    char kept[kKeptCharacters + 1] = {};
    std::strncpy(kept, name, kKeptCharacters);
    pthread_setname_np(pthread_self(), kept);
}

}  // namespace pellion
