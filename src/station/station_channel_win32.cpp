#include <windows.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "station/station_channel.h"

namespace pellion {
namespace {

// Neither this process's children nor the C library's copy of the
// environment keep the variable.
void Forget(const char* variable) {
    ::SetEnvironmentVariableA(variable, nullptr);
    ::_putenv((std::string(variable) + "=").c_str());
}

}  // namespace

std::optional<ChannelEnd> StationChannel::TakeFromEnvironment() {
    const char* value = std::getenv(kStationChannelVariable);
    if (value == nullptr) return std::nullopt;
    const std::string text(value);
    std::uintptr_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool whole = ec == std::errc() && end == text.data() + text.size() && number != 0;
    Forget(kStationChannelVariable);
    if (!whole) return std::nullopt;
    // Only a pipe this process holds will do: a handle value that names
    // anything else (a file, nothing) is not the station's.
    const auto handle = reinterpret_cast<HANDLE>(number);
    DWORD flags = 0;
    if (::GetHandleInformation(handle, &flags) == 0 || ::GetFileType(handle) != FILE_TYPE_PIPE)
        return std::nullopt;
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    return handle;
}

StationChannel::StationChannel(ChannelEnd fd) : fd_(fd) {}

StationChannel::~StationChannel() {
    if (fd_ != nullptr) ::CloseHandle(fd_);
}

void StationChannel::Send(EventKind kind, const std::vector<std::string>& fields) {
    if (fd_ == nullptr) return;
    const std::string line = EncodeEvent(kind, fields);
    std::string_view rest(line);
    while (!rest.empty()) {
        DWORD written = 0;
        if (::WriteFile(fd_, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ==
                0 ||
            written == 0) {
            // The reader is gone (a broken pipe): say nothing more.
            ::CloseHandle(fd_);
            fd_ = nullptr;
            return;
        }
        rest.remove_prefix(written);
    }
}

}  // namespace pellion
