// Helpers of the packaging tests: a private directory per test, files and
// running a program to its end with its output captured.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/srecord_writer.h"

namespace pellion::test {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

void WriteFile(const std::string& path, std::string_view contents);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// Bytes from a fixed-seed generator, so a failure is repeatable.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed);

struct ProcessResult {
    int exitCode = -1;  // 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs `program` with `args` and extra environment entries ("NAME=value")
// to its end, or kills it after `timeout`; output goes through files in
// `scratch`.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ScratchDir& scratch,
                         const std::vector<std::string>& environment = {},
                         std::chrono::seconds timeout = std::chrono::seconds(120));

}  // namespace pellion::test
