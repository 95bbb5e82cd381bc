// What the tests that run Windows programs under Wine from the build machine
// share: the simulated radio of the Linux build on a pseudo-terminal mapped
// onto a COM port of a Wine prefix, Wine's name for a file of the build
// machine, and a file's text.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/sim_process.h"

namespace pellion::test {

inline constexpr std::chrono::seconds kRadioStartLimit{10};

// The path Wine gives a file of the build machine: its drive Z: is "/".
inline std::string WinePath(const std::string& path) {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

inline std::string TextOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The radio with `args` on a pseudo-terminal of its own (its files in
// `work`), mapped onto COM<port> of the prefix in `harness`: the prefix maps
// the port onto a link in the harness, read at each open. Nothing when the
// radio did not start.
inline std::unique_ptr<SimProcess> StartRadioOnComPort(const std::string& harness,
                                                       const std::string& work, int port,
                                                       std::vector<std::string> args) {
    const std::string name = std::to_string(port);
    const std::string ports = work + "/ports-" + name;
    ::mkdir(ports.c_str(), 0700);
    args.insert(args.begin(), {"--port-dir", ports});
    auto radio = std::make_unique<SimProcess>(PELLION_RADIO_SIM, args, ports,
                                              work + "/radio-" + name + ".stderr");
    const auto ready = radio->WaitForLine("ready ", kRadioStartLimit);
    if (!ready) return nullptr;
    const std::filesystem::path link = std::filesystem::path(harness) / "ports" / ("com" + name);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(ready->substr(6), link);
    return radio;
}

}  // namespace pellion::test
