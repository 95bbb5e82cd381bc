// Port table for POSIX systems: Qt's list of serial devices plus the links
// in the port directory.
#include <unistd.h>

#include <QSerialPortInfo>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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
        fs::path target = fs::read_symlink(entry.path(), error);
        if (error) continue;
        if (target.is_relative()) target = directory / target;
        // Resolve the whole chain so that two names of one device open as one
        // (the port lock is taken by path). A dangling target stays as named,
        // and opening it reports why.
        fs::path resolved = fs::weakly_canonical(target, error);
        if (error) resolved = target.lexically_normal();
        links.push_back({entry.path().filename().string(), resolved.string()});
    }
    return links;
}

}  // namespace

std::vector<PortInfo> EnumeratePorts() {
    return BuildPortTable(HardwarePorts(), LinkedPorts(PortDirectory()));
}

std::optional<std::string> DevicePathForPort(int number) {
    for (auto& port : EnumeratePorts()) {
        if (port.number == number) return std::move(port.devicePath);
    }
    return std::nullopt;
}

}  // namespace pellion
