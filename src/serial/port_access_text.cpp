/*
 * Turns facts already gathered about a device node or a port's holder into the user's wording, and
 * finds a lock's owner in the text of /proc/locks. Nothing here queries the system: the caller
 * passes in ownership, lock text and its own process id. Reason and advice both rest on
 * JoiningHelps, so they can't contradict each other.
 */
#include "serial/port_access_text.h"

#include <charconv>
#include <vector>

namespace pellion {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Joining is worth suggesting only if the group has read and write access, isn't root's, and isn't
// already held by this process.
bool JoiningHelps(const NodeOwnership& node) {
    return node.groupMayReadWrite && !node.groupIsRoots && !node.inGroupNow;
}

// Runs of spaces and tabs count as one separator. The views point into line, so its text must
// outlive them.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// Succeeds only when the whole text is one number in range: "12x", an empty text and an
// overflowing value all fail.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// "00:05:341": the filesystem's major and minor in hex, the inode in decimal.
bool SameFile(std::string_view id, unsigned major, unsigned minor, unsigned long long inode) {
    const std::size_t first = id.find(':');
    const std::size_t second = id.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return false;
    unsigned readMajor = 0;
    unsigned readMinor = 0;
    unsigned long long readInode = 0;
    // With "08:10:77" the minor is read as hex 10, so it matches minor 16, and the inode is
    // decimal 77.
    return ReadNumber(id.substr(0, first), readMajor, 16) &&
           ReadNumber(id.substr(first + 1, second - first - 1), readMinor, 16) &&
           ReadNumber(id.substr(second + 1), readInode) && readMajor == major &&
           readMinor == minor && readInode == inode;
}

}  // namespace

std::string PermissionDeniedReason(const NodeOwnership& node) {
    std::string text = "permission denied: the device belongs to the group " + Quoted(node.group);
    if (JoiningHelps(node)) {
        return text + (node.listedInGroup ? ", which this user joined after logging in"
                                          : ", and this user is not in it");
    }
    // Reached when membership would not help, so the owner is named as well.
    return text + " and the user " + Quoted(node.owner) + ", and neither lets this user in";
}

std::string PermissionAdvice(const NodeOwnership& node) {
    if (!JoiningHelps(node)) return "Ask the system's administrator for access to the device.";
    // Already listed in the database, so only a new login is needed.
    if (node.listedInGroup) return "Log out and in again, so that the group takes effect.";
    return "Join the group with: sudo usermod -aG " + node.group +
           " $USER, then log out and in again.";
}

std::string InUseReason(const std::optional<PortHolder>& holder) {
    std::string text = "in use by another program";
    if (!holder) return text;
    text += " (process " + std::to_string(holder->pid);
    // The name may be empty when the process could not be read; the number then stands alone.
    if (!holder->name.empty()) text += ", " + holder->name;
    return text + ")";
}

std::string InUseAdvice() {
    return "Close that program, then try again; for ModemManager or brltty, see \"Serial port "
           "access\" in man pellion.";
}

std::optional<long> LockHolder(std::string_view procLocks, unsigned major, unsigned minor,
                               unsigned long long inode, long self) {
    std::size_t start = 0;
    while (start < procLocks.size()) {
        std::size_t end = procLocks.find('\n', start);
        if (end == std::string_view::npos) end = procLocks.size();
        const std::vector<std::string_view> words = Words(procLocks.substr(start, end - start));
        // Advanced before the checks below, so that a skipped line can't be read again forever. A
        // last line without a newline puts start past the end and stops the loop.
        start = end + 1;
        // "<n>:", then "->" for a waiter, the kind, ADVISORY, READ/WRITE,
        // the process, the file.
        if (words.size() < 6 || words[1] == "->") continue;
        long pid = 0;
        // Entries without a positive process id name no one, and this process's own lock is not
        // another program's.
        if (!ReadNumber(words[4], pid) || pid <= 0 || pid == self) continue;
        if (SameFile(words[5], major, minor, inode)) return pid;
    }
    return std::nullopt;
}

}  // namespace pellion
