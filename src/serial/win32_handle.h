// Owns one Windows handle (a device, an event) and closes it when it goes.
// Plain void* so that headers need not bring <windows.h> along; null means
// none (a failed CreateFileA's INVALID_HANDLE_VALUE is never stored).
#pragma once

#include <utility>

namespace pellion {

class Win32Handle {
  public:
    Win32Handle() = default;
    explicit Win32Handle(void* handle) : handle_(handle) {}
    ~Win32Handle() { reset(); }
    Win32Handle(Win32Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Win32Handle& operator=(Win32Handle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    Win32Handle(const Win32Handle&) = delete;
    Win32Handle& operator=(const Win32Handle&) = delete;

    void* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(void* handle = nullptr);  // closes the one held

  private:
    void* handle_ = nullptr;
};

}  // namespace pellion
