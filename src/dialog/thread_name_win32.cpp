// SetThreadDescription came with Windows 10 (1607), and mingw-w64's headers
// do not declare it: it is looked up at run time, so that the program still
// starts where the system lacks it, and a thread there goes unnamed. Wine
// has it.
#include <windows.h>

#include <string>

#include "dialog/thread_name.h"

namespace pellion {
namespace {

using SetThreadDescriptionCall = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);

SetThreadDescriptionCall FindSetThreadDescription() {
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return nullptr;
    // Cast through a plain function pointer: GetProcAddress's own type
    // differs from the call's, which GCC warns of when cast at once.
    return reinterpret_cast<SetThreadDescriptionCall>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
}

}  // namespace

void NameThisThread(const char* name) {
    static const SetThreadDescriptionCall setDescription = FindSetThreadDescription();
    if (setDescription == nullptr) return;
    constexpr std::size_t kKeptCharacters = 15;  // as the Linux kernel keeps them
    // Our names are ASCII: each character widens as it is.
    std::wstring kept;
    for (std::size_t i = 0; i < kKeptCharacters && name[i] != '\0'; ++i)
        kept += static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    setDescription(GetCurrentThread(), kept.c_str());
}

}  // namespace pellion
