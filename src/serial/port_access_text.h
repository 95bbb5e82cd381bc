// The words for a port this user may not open or another program holds,
// made from what the system says of the device node and of its holder. Pure,
// so that every case can be tested without the users and devices it needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellion {

// A device node's owner and group, and this user's place in that group.
struct NodeOwnership {
    std::string owner;               // user name, or the number when it has none
    std::string group;               // group name, or the number when it has none
    bool groupMayReadWrite = false;  // the group's mode bits let it read and write
    bool groupIsRoots = false;       // gid 0: not a group to add a user to
    bool inGroupNow = false;         // this process has the group
    bool listedInGroup = false;      // the group database has this user in it
};

// "permission denied: ..." naming the node's group.
std::string PermissionDeniedReason(const NodeOwnership& node);
// What lets this user in: join the group (sudo usermod -aG <group> $USER,
// then log in again), only log in again, or ask the administrator.
std::string PermissionAdvice(const NodeOwnership& node);

struct PortHolder {
    long pid = 0;
    std::string name;  // the program's name; empty when unknown
};

// "in use by another program", with the holder where it is known.
std::string InUseReason(const std::optional<PortHolder>& holder);
std::string InUseAdvice();

// The process that holds a lock on the file whose filesystem device is
// major:minor and whose inode is inode, read from the text of /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 812 00:05:341 0 EOF"); never `self`, never a
// process that only waits for the lock.
std::optional<long> LockHolder(std::string_view procLocks, unsigned major, unsigned minor,
                               unsigned long long inode, long self);

}  // namespace pellion
