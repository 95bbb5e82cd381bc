// A fresh directory made the current one for one test (the log file and
// other relative paths land there), and small readers of the files in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/unique_temp_dir.h"

namespace pellion::test {

// Removed with everything in it afterwards; the previous current directory
// is restored.
class ScopedCurrentDir {
  public:
    ScopedCurrentDir()
        : previous_(std::filesystem::current_path()), path_(MakeUniqueTempDir("pellion-test")) {
        if (path_.empty()) ADD_FAILURE() << "no temporary directory could be made";
        std::filesystem::current_path(path_);
    }
    ~ScopedCurrentDir() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Read as the text file it is: the log writes its lines in text mode, which
// on Windows ends them with CR LF; those come back as LF here.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of a text, each with its final line feed.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(begin, stop - begin));
        begin = stop;
    }
    return lines;
}

}  // namespace pellion::test
