// Where a named section of a program file lies, or why it could not be found.
#pragma once

#include <cstddef>
#include <string>

namespace pellion {

struct SectionRange {
    std::size_t fileOffset = 0;  // first byte of the section's contents in the file
    std::size_t size = 0;        // bytes
};

struct SectionLookup {
    SectionRange range;
    std::string error;  // empty when the section was found
    bool found() const { return error.empty(); }
};

}  // namespace pellion
