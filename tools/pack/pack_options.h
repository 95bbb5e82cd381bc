// The command line of pellion-pack. Every option takes its value from the
// next argument as it stands (a value may begin with '-', as "--.--" does) or
// after '=' in the same argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pack_job.h"

namespace pellion {

struct PackOptions {
    std::string input;
    std::string output;  // -o / --output
    bool force = false;  // replace an existing output
    bool quiet = false;  // no report of the packed copy
    bool help = false;
    bool show = false;  // --show: report what the input carries, write nothing
    PackRequest request;
    std::string error;  // a usage error; empty when the line is sound
};

PackOptions ParsePackOptions(const std::vector<std::string_view>& arguments);

std::string PackUsageText();

}  // namespace pellion
