// Port table for POSIX systems: Qt's list of serial devices plus the links
// in the port directory.
#include <sys/stat.h>
#include <unistd.h>

#include <QSerialPortInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "log/log_print.h"
#include "serial/port_directory.h"
#include "serial/port_naming.h"
#include "serial/port_table.h"

namespace pellion {
namespace {

namespace fs = std::filesystem;

std::vector<HardwarePort> HardwarePorts() {
    std::vector<HardwarePort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QString description = info.description();
        if (description.isEmpty()) description = info.manufacturer();
        ports.push_back({info.portName().toStdString(), info.systemLocation().toStdString(),
                         description.toStdString()});
    }
    return ports;
}

std::vector<PortLink> LinkedPorts(const fs::path& directory) {
    std::vector<PortLink> links;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error) return links;  // no directory: no virtual ports
    for (const fs::directory_entry& entry : it) {
        if (!entry.is_symlink(error)) continue;
        // A link whose device is gone (its simulated radio or adapter was
        // killed or pulled) is no port: it would only fail to open.
        struct stat device {};
        if (::stat(entry.path().c_str(), &device) != 0 && (errno == ENOENT || errno == ENOTDIR))
            continue;
        fs::path target = fs::read_symlink(entry.path(), error);
        if (error) continue;
        if (target.is_relative()) target = directory / target;
        // Resolve the whole chain so that two names of one device open as one
        // (the port lock is taken by path). A target that cannot be resolved
        // stays as named, and opening it reports why.
        fs::path resolved = fs::weakly_canonical(target, error);
        if (error) resolved = target.lexically_normal();
        links.push_back({entry.path().filename().string(), resolved.string()});
    }
    return links;
}

// The port folder when it may be read; a fallback folder that cannot be
// trusted is said once per run, on stderr and in the log.
std::vector<PortLink> TrustedLinkedPorts() {
    std::string warning;
    const std::optional<std::string> directory = PortDirectoryToList(warning);
    if (!warning.empty()) {
        static std::once_flag said;
        std::call_once(said, [&warning] {
            std::fprintf(stderr, "pellion: warning: %s\n", warning.c_str());
            LogPrint("%s\n", warning.c_str());
        });
    }
    return directory ? LinkedPorts(*directory) : std::vector<PortLink>();
}

}  // namespace

std::vector<PortInfo> EnumeratePorts() {
    return BuildPortTable(HardwarePorts(), TrustedLinkedPorts());
}

std::optional<std::string> DevicePathForPort(int number) {
    for (auto& port : EnumeratePorts()) {
        if (port.number == number) return std::move(port.devicePath);
    }
    return std::nullopt;
}

}  // namespace pellion
