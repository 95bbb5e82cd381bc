// Drives CPellionDlg as the program does: a user-interface loop on the test's
// main thread (the test links one: test_ui_loop.cpp, or Qt's through
// qt_ui_loop_turn.cpp), a recording view, and the simulated radio on a pseudo-terminal in a
// port directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog/pellion_dlg.h"
#include "serial/posix_line_port.h"
#include "support/log_capture.h"
#include "support/pty_pair.h"
#include "support/recording_view.h"
#include "support/scoped_config_block.h"
#include "support/sim_process.h"
#include "support/srecord_writer.h"

namespace pellion::test {

using namespace std::chrono_literals;

// Runs the user-interface loop until done() holds or the limit passes; returns done().
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
void Spin(std::chrono::milliseconds duration);

using Record = S3Block;
// Writes the records as an S-record file (32 bytes per line) and returns its path.
std::string WriteSRecordFile(const std::string& directory, const std::vector<Record>& records);

// "\t", "\r", "\n", "\\" and "\xHH" of the simulator's log undone.
std::string Unescape(std::string_view text);

class SimRadio {
  public:
    SimRadio(const std::string& portDirectory, const std::string& workDirectory,
             const std::vector<std::string>& extraArgs);
    ~SimRadio();
    SimRadio(const SimRadio&) = delete;
    SimRadio& operator=(const SimRadio&) = delete;
    bool ready() const { return ready_; }
    // Frames the radio received, in order.
    std::vector<std::string> Received() const;
    // Ends the radio and returns its 16 MiB flash.
    std::vector<std::uint8_t> Flash();

  private:
    std::string flashPath_, logPath_;
    std::unique_ptr<SimProcess> process_;
    bool ready_ = false;
    bool stopped_ = false;
};

inline constexpr const char* kSimEntry = "COM200";
inline constexpr const char* kReadyText =
    "If you want to update the radio firmware, \r\nplease click the \"Start\" button.";

class DialogFixture : public testing::Test {
  protected:
    // Serial mode (the packaged default is USB mode); tests that want USB set
    // it. A one-chunk image in the store.
    void SetUp() override;
    void TearDown() override;

    void StartSim(const std::vector<std::string>& extraArgs = {});
    // A dialog with the pauses and the ready delay cut short.
    void CreateDialog();
    // Init, choose the radio's port, Version, until Start is enabled.
    void ConnectToReady();
    // Start, until the worker has reported.
    void RunUpdate(std::chrono::milliseconds limit = 120s);
    // Loads an image into the process-wide store through the S-record import
    // (SetUp loads one chunk at address 0).
    void LoadImage(const std::vector<Record>& records);
    // Leaves the store without an image, as a copy that carries none.
    void EmptyImageStore();
    // Tags (and the first field of "#CFLMC") of the frames the radio received.
    std::vector<std::string> ReceivedCommands() const;
    bool Boxed(const std::string& text) const;

    ScopedConfigBlock block;  // first made, last undone
    TempDir work;
    TempPortDir ports;
    LogCapture log;
    RecordingView view;
    PosixLinePort port;  // outlives the dialog
    std::unique_ptr<SimRadio> sim;
    std::unique_ptr<CPellionDlg> dlg;
    int simCount_ = 0;
};

}  // namespace pellion::test
