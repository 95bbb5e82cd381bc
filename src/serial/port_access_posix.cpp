// Port access on Linux: the device node's owner and group from stat(2) and
// the user and group databases, access judged by faccessat(2), and a port's
// holder from /proc.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "serial/port_access.h"
#include "serial/port_access_text.h"

namespace pellion {
namespace {

constexpr gid_t kRootGroup = 0;

// The lookup returns 0 with a null result when the user has no entry, so both are tested. With no
// entry or a failed lookup the number itself serves as the name.
std::string UserName(uid_t uid) {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

// The effective group is tested first because getgroups need not include it in its list.
bool ProcessHasGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    // A size of zero asks only for the number of groups, which then sizes the buffer.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// A login begun now would have the group: the database lists the user in it.
bool UserListedInGroup(gid_t gid) {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    // Room for 64 groups is tried first. When that is too small, getgrouplist fails and leaves the
    // needed number in count, so one retry with a resized buffer follows.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
    }
    // On success count holds the number of groups found; cutting the vector to it keeps unused
    // zero entries, which would look like group 0, out of the search.
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

std::optional<NodeOwnership> OwnershipOf(const std::string& devicePath) {
    struct stat node {};
    if (::stat(devicePath.c_str(), &node) != 0) return std::nullopt;
    NodeOwnership ownership;
    ownership.owner = UserName(node.st_uid);
    ownership.group = GroupName(node.st_gid);
    // Both bits are required, since a port is opened for reading and writing.
    ownership.groupMayReadWrite = (node.st_mode & S_IRGRP) != 0 && (node.st_mode & S_IWGRP) != 0;
    ownership.groupIsRoots = node.st_gid == kRootGroup;
    // These two differ when the user was added to the group after this session began: the process
    // lacks it while the database already lists it.
    ownership.inGroupNow = ProcessHasGroup(node.st_gid);
    ownership.listedInGroup = UserListedInGroup(node.st_gid);
    return ownership;
}

// Reads to the end of the stream without asking for a size, as files in /proc report none. A file
// that can't be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string ProgramName(long pid) {
    // The kernel ends comm with a newline, which is stripped below. If the process has ended
    // meanwhile, the name is empty.
    std::string name = ReadWhole("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    return name;
}

// Picks process and descriptor entries out of a /proc listing; ".", ".." and names such as "self"
// fail, and so does empty text.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A process other than this one with the device open. Only the processes
// whose descriptors this user may see (its own, or all of them for root).
std::optional<long> OpenerOf(const struct stat& device) {
    const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), ::closedir);
    if (!processes) return std::nullopt;
    const long self = ::getpid();
    while (const dirent* process = ::readdir(processes.get())) {
        if (!AllDigits(process->d_name)) continue;
        const long pid = std::strtol(process->d_name, nullptr, 10);
        if (pid == self) continue;
        const std::string fdDirectory = "/proc/" + std::string(process->d_name) + "/fd";
        const std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(fdDirectory.c_str()), ::closedir);
        // Another user's descriptors can't be listed and a process may end during the scan; either
        // way the search moves on.
        if (!fds) continue;
        while (const dirent* fd = ::readdir(fds.get())) {
            if (!AllDigits(fd->d_name)) continue;
            struct stat opened {};
            // stat follows the descriptor's link to the opened file itself.
            if (::stat((fdDirectory + "/" + fd->d_name).c_str(), &opened) != 0) continue;
            // Compares the device number, not the inode, so an opening through a different node
            // for the same device is found too.
            if (S_ISCHR(opened.st_mode) && opened.st_rdev == device.st_rdev) return pid;
        }
    }
    return std::nullopt;
}

// Who holds the device: the holder of a lock on it (/proc/locks shows every
// user's), else a process that has it open.
std::optional<PortHolder> HolderOf(const std::string& devicePath) {
    struct stat device {};
    if (::stat(devicePath.c_str(), &device) != 0) return std::nullopt;
    std::optional<long> pid =
        LockHolder(ReadWhole("/proc/locks"), ::major(device.st_dev), ::minor(device.st_dev),
                   static_cast<unsigned long long>(device.st_ino), ::getpid());
    // The slower scan of all processes runs only when no lock names a holder, and only for a
    // character device, where st_rdev identifies the device.
    if (!pid && S_ISCHR(device.st_mode)) pid = OpenerOf(device);
    if (!pid) return std::nullopt;
    return PortHolder{*pid, ProgramName(*pid)};
}

}  // namespace

DeviceAccess JudgeDeviceAccess(const std::string& devicePath) {
    // AT_EACCESS checks with the effective user and group, as an open would; the default is the
    // real ones. Only a permission error counts as a refusal, and any other error leaves mayOpen
    // true.
    if (::faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ||
        (errno != EACCES && errno != EPERM)) {
        return {};  // a missing node says so when it is opened
    }
    const std::optional<NodeOwnership> node = OwnershipOf(devicePath);
    // The node can vanish between the two calls; without its ownership there is no advice to give,
    // so the open is left to report the error.
    if (!node) return {};
    return {false, node->group, PermissionAdvice(*node)};
}

PortOpenFailure DescribeOpenError(const std::string& devicePath, int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            // The text has two lines, the reason and then the advice. If the node can no longer be
            // examined, the short text below is used.
            if (const std::optional<NodeOwnership> node = OwnershipOf(devicePath)) {
                return {PortOpenFailure::Kind::PermissionDenied,
                        PermissionDeniedReason(*node) + "\n" + PermissionAdvice(*node)};
            }
            return {PortOpenFailure::Kind::PermissionDenied, "permission denied"};
        case EBUSY:
        case EWOULDBLOCK:
            // The holder is looked up after the failed open, so it may have let go by then;
            // InUseReason copes with having none.
            return {PortOpenFailure::Kind::InUse,
                    InUseReason(HolderOf(devicePath)) + "\n" + InUseAdvice()};
        case ENOENT:
        case ENOTDIR:
            return {PortOpenFailure::Kind::NoSuchPort, std::strerror(error)};
        default:
            return {PortOpenFailure::Kind::Other, std::strerror(error)};
    }
}

}  // namespace pellion
