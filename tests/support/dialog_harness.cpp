/*
 * Runs the dialog against a simulated radio process and waits for results by turning the
 * user-interface loop. SimRadio starts the simulator and reads back its log and flash file.
 * DialogFixture builds on it: a test starts the simulator, connects until Start is enabled, runs
 * the update, then checks the view's boxes or the frames received. SpinUntil() carries the waiting
 * for the dialog, since its work needs the loop to keep turning on this thread.
 */
#include "support/dialog_harness.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "block/config_block.h"
#include "image/image_store.h"
#include "image/srecord_import.h"
#include "support/ui_loop_turn.h"

namespace pellion::test {

// The condition is tested before the deadline, so one that already holds succeeds even with a zero
// limit, and the last turn of the loop still counts.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        TurnUiLoop(5ms);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void Spin(std::chrono::milliseconds duration) {
    // A condition that never holds makes this run for the whole duration.
    SpinUntil([] { return false; }, duration);
}

std::string WriteSRecordFile(const std::string& directory, const std::vector<Record>& records) {
    const std::string path = directory + "/image.mot";
    // The temporary stream is closed at the end of this statement, so the file is written out
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << SRecordFile(records);
    return path;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 't') {
            out += '\t';
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 'n') {
            out += '\n';
        } else if (c == 'x' && i + 2 < text.size()) {
            // For "\x41", i stands on the 'x'; "41" is read as hexadecimal and gives 'A', and i
            // then moves to the last digit, which the loop steps past.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            // Covers the doubled backslash; any other escape just loses its backslash.
            out += c;
        }
    }
    return out;
}

SimRadio::SimRadio(const std::string& portDirectory, const std::string& workDirectory,
                   const std::vector<std::string>& extraArgs)
    : flashPath_(workDirectory + "/flash.bin"), logPath_(workDirectory + "/sim.log") {
    std::vector<std::string> args = {"--port-dir", portDirectory, "--flash-out",
                                     flashPath_,   "--log",       logPath_};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    process_ = std::make_unique<SimProcess>(PELLION_RADIO_SIM, args, portDirectory,
                                            workDirectory + "/sim.stderr");
    ready_ = process_->WaitForLine("ready", 10s).has_value();
}

std::vector<std::string> SimRadio::Received() const {
    std::ifstream in(logPath_);
    std::vector<std::string> frames;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("RX ", 0) == 0) frames.push_back(Unescape(line.substr(3)));
    }
    return frames;
}

SimRadio::~SimRadio() {
    if (!stopped_) {
        process_->Signal(SIGTERM);  // lets it remove its link
        process_->WaitExit(5s);
    }
}

std::vector<std::uint8_t> SimRadio::Flash() {
    // The process is ended and waited for before its flash file is read; stopped_ then keeps the
    // destructor from signalling it again.
    process_->Signal(SIGTERM);
    process_->WaitExit(10s);
    stopped_ = true;
    std::ifstream in(flashPath_, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void DialogFixture::SetUp() {
    ConfigBlock.ModeFlags[0] = '0';
    // A copy carries an image; without one the dialog never reaches Ready.
    LoadImage({{0x000000, std::vector<std::uint8_t>(128, 0xA5)}});
}

void DialogFixture::TearDown() {
    // The dialog goes first, while the radio it may be talking to still exists.
    dlg.reset();
    sim.reset();
}

void DialogFixture::StartSim(const std::vector<std::string>& extraArgs) {
    // The old simulator ends before the next one starts in the same port directory; numbered work
    // directories (sim1, sim2) keep their logs and flash files apart.
    sim.reset();
    const std::string directory = work.path() + "/sim" + std::to_string(++simCount_);
    std::filesystem::create_directory(directory);
    sim = std::make_unique<SimRadio>(ports.path(), directory, extraArgs);
    ASSERT_TRUE(sim->ready());
}

void DialogFixture::CreateDialog() {
    dlg = std::make_unique<CPellionDlg>(view, port);
    auto& t = dlg->timing();
    t.stepPause = 0ms;
    t.busyPause = 10ms;
    t.readyDelay = 10ms;
}

void DialogFixture::ConnectToReady() {
    // A dialog the test has already made is kept, along with any timing it changed.
    if (!dlg) CreateDialog();
    ASSERT_TRUE(dlg->OnInitDialog());
    ASSERT_TRUE(view.selectEntry(kSimEntry)) << "port list: " << testing::PrintToString(view.ports);
    dlg->OnVersion();
    ASSERT_TRUE(SpinUntil([&] { return view.isEnabled(ControlId::IDC_START); }, 30s))
        << view.text(ControlId::IDC_STATUS);
    EXPECT_EQ(view.text(ControlId::IDC_STATUS), kReadyText);
}

void DialogFixture::RunUpdate(std::chrono::milliseconds limit) {
    // Boxes from earlier steps are counted first, so only a new one ends the wait below.
    const auto boxes = view.boxes.size();
    dlg->OnStart();
    ASSERT_TRUE(SpinUntil(
        [&] {
            // A stopped worker alone is not enough: the dialog must also show an outcome, by
            // enabling Start again, raising a box or ending.
            return !dlg->WorkerRunning() && (view.isEnabled(ControlId::IDC_START) ||
                                             view.boxes.size() > boxes || dlg->Ended());
        },
        limit));
    Spin(20ms);  // the posted close, if any
}

void DialogFixture::LoadImage(const std::vector<Record>& records) {
    ASSERT_EQ(ImportSRecords(WriteSRecordFile(work.path(), records)), 1);
}

void DialogFixture::EmptyImageStore() {
    // A copy that carries no firmware, started without /f.
    InstallImageStore(std::make_unique<StoreBuffer>());
    ASSERT_TRUE(ImageStoreEmpty(TheImageStore()));
}

std::vector<std::string> DialogFixture::ReceivedCommands() const {
    std::vector<std::string> out;
    for (const auto& frame : sim->Received()) {
        // Nine characters are "#CFLMC", a TAB and two characters of the first field; a frame
        // shorter than the cut is returned whole.
        out.push_back(frame.rfind("#CFLMC", 0) == 0 ? frame.substr(0, 9) : frame.substr(0, 6));
    }
    return out;
}

bool DialogFixture::Boxed(const std::string& text) const {
    for (const auto& box : view.boxes) {
        if (box.text == text) return true;
    }
    return false;
}

}  // namespace pellion::test
