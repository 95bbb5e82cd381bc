// A whole update against the simulated radio, timed from Start to the
// report: the dialog, the procedures, the exchange and the serial link as the
// program runs them. Prints the rate, the updater's CPU time per chunk and,
// when the radio is paced to a baud rate, the ratio of the measured time to
// the wire-time bound (every byte both ways, 10 bits per byte). The median
// time from one chunk's progress step to the next beside a chunk's share of
// the wire time shows the updater's own cost per chunk apart from the rare
// long stalls a busy or virtual machine adds.
//
//   pellion-update-bench --sim PATH [--size BYTES] [--baud RATE] [--usb-latency MS]
//
// --usb-latency has the radio hand its answers over at the ticks of a USB
// adapter's latency timer.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_image.h"
#include "block/config_block.h"
#include "block/text_slot.h"
#include "dialog/dialog_view.h"
#include "dialog/pellion_dlg.h"
#include "image/srecord_import.h"
#include "log/log_print.h"
#include "serial/line_settings.h"
#include "serial/posix_line_port.h"
#include "wire_bytes.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class NullView : public pellion::DialogView {
  public:
    void setTitle(const std::string&) override {}
    void setStatusNote(const std::string&) override {}
    void setText(pellion::ControlId id, const std::string& text) override {
        if (id == pellion::ControlId::IDC_STATUS) status = text;
    }
    void setEnabled(pellion::ControlId id, bool on) override {
        if (id == pellion::ControlId::IDC_START) startEnabled = on;
    }
    bool isEnabled(pellion::ControlId) const override { return true; }
    void hide(pellion::ControlId) override {}
    void show(pellion::ControlId) override {}
    void setProgressRange(int) override {}
    void setProgressPos(int) override {}
    void setProgressNote(const pellion::ProgressNote&) override {}
    void messageBox(const std::string& text, pellion::BoxIcon, const std::string&) override {
        lastBox = text;
    }
    bool askYesNo(const std::string& text, pellion::BoxIcon, const std::string&) override {
        lastBox = text;
        return false;
    }
    void resetPorts() override { ports.clear(); }
    void addPort(const std::string& entry, const std::string&) override { ports.push_back(entry); }
    int portCount() const override { return static_cast<int>(ports.size()); }
    void selectPort(int index) override { selected = index; }
    int selectedPort() const override { return selected; }
    std::string portText(int index) const override { return ports.at(index); }
    void endDialog(int) override { ended = true; }

    std::vector<std::string> ports;
    int selected = -1;
    bool startEnabled = false;
    bool ended = false;
    std::string lastBox;
    std::string status;
};

// Median of the gaps between consecutive progress steps, in seconds.
double MedianStep(const std::vector<Clock::time_point>& times) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(std::chrono::duration<double>(times[i] - times[i - 1]).count());
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
}

// Runs the event loop (sleeping while idle, as the program's window does)
// until done() holds; false when the limit passed first.
bool SpinUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    QEventLoop loop;
    QTimer check;
    const auto deadline = Clock::now() + limit;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || Clock::now() > deadline) loop.quit();
    });
    check.start(20);  // only ends the wait: the work itself wakes the loop through its own events
    if (!done()) loop.exec();
    return done();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The simulator's process, ended on every path out of the benchmark.
struct SimChild {
    pid_t pid = -1;
    ~SimChild() { Stop(); }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string sim;
    std::size_t size = 2 * 1024 * 1024 - 4096;  // what fits the store with its headers
    unsigned baud = 0;
    std::string usbLatency = "0";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--sim") sim = argv[i + 1];
        if (name == "--size") size = std::strtoul(argv[i + 1], nullptr, 0);
        if (name == "--baud") baud = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
        if (name == "--usb-latency") usbLatency = argv[i + 1];
    }
    if (sim.empty()) {
        std::fprintf(stderr,
                     "usage: %s --sim PATH [--size BYTES] [--baud RATE] [--usb-latency MS]\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);

    char pattern[] = "/tmp/pellion-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string ports = dir + "/ports";
    std::filesystem::create_directory(ports);
    setenv("PELLION_PORT_DIR", ports.c_str(), 1);
    const std::string logPath = dir + "/sim.log";

    pellion::ConfigBlock.ModeFlags[0] = '0';  // serial mode: the port is chosen below
    // The program runs the line at the radio's rate, so its answer time-outs
    // count from when a command can have crossed it.
    const auto& rates = pellion::kBaudRates;
    if (std::find(rates.begin(), rates.end(), baud) != rates.end()) {
        pellion::CopyToSlot(pellion::ConfigBlock.LineSettingsText,
                            std::to_string(baud) + ":8:N:1:D");
    }
    if (std::getenv("PELLION_BENCH_LOG")) pellion::SetLogLevel('1');
    if (pellion::ImportSRecords(pellion::bench::WriteImage(dir + "/image.mot", size)) != 1)
        return 1;

    int toSim[2];
    if (pipe(toSim) != 0) return 1;
    SimChild child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(toSim[1], STDOUT_FILENO);
        const std::string rate = std::to_string(baud);
        execl(sim.c_str(), sim.c_str(), "--port-dir", ports.c_str(), "--baud", rate.c_str(),
              "--usb-latency", usbLatency.c_str(), "--log", logPath.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toSim[1]);
    char ready[256] = {};
    if (read(toSim[0], ready, sizeof ready - 1) <= 0) return 1;

    int status = 1;
    {
        NullView view;
        pellion::PosixLinePort port;
        pellion::CPellionDlg dlg(view, port);
        dlg.timing().stepPause = 0ms;  // the radio needs no settling time
        dlg.timing().readyDelay = 0ms;
        if (!dlg.OnInitDialog()) return 1;
        for (int i = 0; i < view.portCount(); ++i) {
            if (view.ports[i] == "COM200") view.selectPort(i);
        }
        dlg.OnVersion();
        if (!SpinUntil([&] { return view.startEnabled; }, 60s)) return 1;
        const std::size_t wireBefore = pellion::bench::WireBytes(logPath);
        const double cpuBefore = CpuSeconds();
        // Each step as the worker sets it: the window is shown a few of
        // them, at most about 30 a second.
        std::mutex stepMutex;
        std::vector<Clock::time_point> steps;
        steps.reserve(size / 128 + 64);
        dlg.SetProgressTrace([&](int) {
            std::lock_guard lock(stepMutex);
            steps.push_back(Clock::now());
        });
        const auto start = Clock::now();
        dlg.OnStart();
        // Success shows a box; a failure enables Start again.
        SpinUntil(
            [&] { return !dlg.WorkerRunning() && (view.startEnabled || !view.lastBox.empty()); },
            3600s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = CpuSeconds() - cpuBefore;
        const double chunks = static_cast<double>((size + 127) / 128);
        std::printf("image %zu bytes, %.0f chunks, result \"%s\"\n", size, chunks,
                    dlg.UpdateCompleted() ? view.lastBox.c_str() : view.status.c_str());
        std::printf("time %.3f s, %.0f chunks/s, updater CPU %.1f us per chunk\n", seconds,
                    chunks / seconds, cpu / chunks * 1e6);
        child.Stop();  // flushes its log
        if (baud > 0) {
            const double bytes =
                static_cast<double>(pellion::bench::WireBytes(logPath) - wireBefore);
            const double bound = bytes * 10.0 / baud;
            std::printf("wire %.0f bytes both ways, bound %.3f s at %u baud, ratio %.4f\n", bytes,
                        bound, baud, seconds / bound);
            const double chunkWire = bound / chunks;
            std::lock_guard lock(stepMutex);
            const double step = MedianStep(steps);
            std::printf("median chunk %.3f ms against %.3f ms of wire time per chunk, ratio %.4f\n",
                        step * 1e3, chunkWire * 1e3, step / chunkWire);
        }
        status = dlg.UpdateCompleted() ? 0 : 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}
