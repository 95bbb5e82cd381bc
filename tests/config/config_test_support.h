// A test fixture that starts every test from the block the program starts
// with, and puts it back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "block/config_block.h"
#include "block/config_defaults.h"
#include "block/mode_flags.h"
#include "config/command_line.h"
#include "log/log_print.h"

namespace pellion {

// An option in a failure message as it would be typed: /m"text".
inline void PrintTo(const ConfigOption& option, std::ostream* os) {
    *os << '/' << option.letter << '"' << option.argument << '"';
}

}  // namespace pellion

namespace pellion::test {

class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override { RestoreConfigBlockDefaults(); }
    void TearDown() override {
        CloseLogFile();
        RestoreConfigBlockDefaults();
        SetLogLevel(ConfigBlock.ModeFlags[kLogLevel]);  // as the program starts
    }
};

// A byte copy of the whole block, to tell which bytes an option changed.
inline std::vector<unsigned char> BlockBytes() {
    std::vector<unsigned char> bytes(sizeof(ConfigBlockLayout));
    std::memcpy(bytes.data(), &ConfigBlock, bytes.size());
    return bytes;
}

struct ByteRange {
    std::size_t offset;
    std::size_t width;
    bool contains(std::size_t i) const { return i >= offset && i < offset + width; }
};

// The first offset outside `allowed` whose byte differs from `before`, or
// npos when there is none.
inline std::size_t FirstChangeOutside(const std::vector<unsigned char>& before,
                                      const std::vector<ByteRange>& allowed) {
    const auto* after = reinterpret_cast<const unsigned char*>(&ConfigBlock);
    std::size_t from = 0;
    while (from < before.size()) {
        const auto [at, ignored] = std::mismatch(before.begin() + from, before.end(), after + from);
        if (at == before.end()) break;
        const auto i = static_cast<std::size_t>(at - before.begin());
        bool inside = false;
        for (const ByteRange& r : allowed) inside = inside || r.contains(i);
        if (!inside) return i;
        from = i + 1;
    }
    return std::string::npos;
}

}  // namespace pellion::test
