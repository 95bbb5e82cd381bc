// Pseudo-terminals for serial tests. The test plays the far end of the line
// on the master side; the program opens the slave through a link in a port
// directory of the test's own, named "... (COM<n>)".
//
// Build: add ${PROJECT_SOURCE_DIR}/tests/support/pty_pair.cpp to the test's
// SOURCES and include "support/pty_pair.h".
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellion::test {

class PtyPair {
  public:
    PtyPair();  // both sides raw; check ok()
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& devicePath() const { return devicePath_; }  // the slave, e.g. /dev/pts/3

    // Far end: writes all bytes towards the program.
    bool Send(std::string_view bytes);
    // Far end: reads until count bytes arrived or limit passed; returns what came.
    std::string Receive(std::size_t count, std::chrono::milliseconds limit);
    // Far end: reads until text has arrived (returns all read), or limit passed.
    std::string ReceiveUntil(std::string_view text, std::chrono::milliseconds limit);
    // Far end: bytes already waiting, without blocking beyond limit.
    std::string Drain(std::chrono::milliseconds limit);

    // The far end hangs up: closes the master (and the slave the test held).
    void HangUp();

    // Fills the line towards the far end, which reads nothing, until it
    // takes no more; the number of bytes (all of them `byte`).
    std::size_t FillTowardsFarEnd(char byte);
    // The slave side the test holds, for reading its line state.
    int slaveDescriptor() const { return slave_; }

    // The line settings the program left on the slave.
    std::optional<termios> SlaveSettings() const;

  private:
    int master_ = -1;
    int slave_ = -1;  // held so the line stays up while the program is not on it
    std::string devicePath_;
};

// A fresh, empty port directory, set as PELLION_PORT_DIR while it lives.
class TempPortDir {
  public:
    TempPortDir();
    ~TempPortDir();
    TempPortDir(const TempPortDir&) = delete;
    TempPortDir& operator=(const TempPortDir&) = delete;

    const std::string& path() const { return path_; }
    // Creates the symbolic link path()/name -> target.
    void Link(const std::string& name, const std::string& target) const;

  private:
    std::string path_;
    std::optional<std::string> savedEnv_;
};

}  // namespace pellion::test
