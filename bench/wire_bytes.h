// The bytes that crossed the wire in one run, read back from the simulated
// radio's log: the whole-update benchmarks measure against the time they take.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace pellion::bench {

// Bytes of the frames in the simulator's log ("RX <frame>" / "TX <frame>",
// escaped), counting each escape as the one byte it stands for.
inline std::size_t WireBytes(const std::string& logPath) {
    std::ifstream in(logPath);
    std::size_t total = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("RX ", 0) != 0 && line.rfind("TX ", 0) != 0) continue;
        for (std::size_t i = 3; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) i += line[i + 1] == 'x' ? 3 : 1;
            ++total;
        }
    }
    return total;
}

}  // namespace pellion::bench
