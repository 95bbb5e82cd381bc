// A folder of its own for a test's files under Windows, gone with it; its
// files' text as a Unix file would hold it: a program's text-mode output ends
// its lines with CR LF on Windows.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace pellion::test {

// A file's bytes, as they are.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class WorkFolder {
  public:
    WorkFolder() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ =
            std::filesystem::temp_directory_path() /
            ("pellion-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(stamp));
        std::filesystem::create_directories(path_);
    }
    ~WorkFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The text of a file in the folder, without carriage returns.
    std::string text(const char* name) const {
        std::string read = ReadText(path_ / name);
        std::erase(read, '\r');
        return read;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace pellion::test
