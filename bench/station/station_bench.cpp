// A station against one radio alone: N simulated radios paced to a baud rate,
// each written the same image by `pellion --station`, timed against the same
// station run with one radio. The work is the wire, so the two wall times
// should be close. Also prints the CPU time the station and its updaters
// spent per radio-chunk, beside that of `pellion --console` updating one
// radio without a station, the station's own share of it, and the largest
// peak resident set among the station and its updaters (from the station's
// rusage, which holds its waited-for children's; the simulated radios are not
// counted).
//
//   pellion-station-bench --app PATH --sim PATH [--radios 8] [--size 65536] [--baud 115200]
//                         [--log 0|1]
// --log: the updaters' log (the station keeps one per radio by default, 1;
// 0 turns it off, for the console run too).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_image.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFirstPort = 200;  // the radios' links: COM200, COM201, ...

// A simulated radio, ended on every path out of the benchmark.
class Radio {
  public:
    Radio(const std::string& sim, const std::string& ports, int port, unsigned baud) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            const std::string com = std::to_string(port);
            const std::string rate = std::to_string(baud);
            execl(sim.c_str(), sim.c_str(), "--port-dir", ports.c_str(), "--com", com.c_str(),
                  "--baud", rate.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char ready[256] = {};
        ready_ = read(out[0], ready, sizeof ready - 1) > 0 && std::strncmp(ready, "ready", 5) == 0;
        close(out[0]);
    }
    ~Radio() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Radio(const Radio&) = delete;
    Radio& operator=(const Radio&) = delete;
    bool ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

struct Run {
    bool completed = false;
    double seconds = 0;
    double cpuSeconds = 0;     // the station and its updaters, user and system
    double ownCpuSeconds = 0;  // the station process alone, without its updaters
    long peakKiB = 0;          // the largest peak resident set among them
};

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// User and system time of an ended but not yet reaped process itself, without
// its children's: fields 14 and 15 of /proc/PID/stat, in clock ticks.
double OwnCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::size_t nameEnd = text.rfind(')');  // the command name may hold blanks
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    for (int i = 3; i <= 13; ++i) fields >> field;  // state .. cmajflt
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// `pellion --station` over `radios` radios, or with none, `pellion --console`
// on one radio: the update alone, without the station.
Run RunUpdate(const std::string& app, const std::string& sim, const std::string& dir,
              const std::string& image, int radios, unsigned baud, const std::string& log) {
    const bool console = radios == 0;
    radios = std::max(radios, 1);
    const std::string ports = dir + "/ports-" + std::to_string(radios) + (console ? "c" : "");
    std::filesystem::create_directory(ports);
    std::vector<std::unique_ptr<Radio>> sims;
    std::string list;
    for (int i = 0; i < radios; ++i) {
        sims.push_back(std::make_unique<Radio>(sim, ports, kFirstPort + i, baud));
        if (!sims.back()->ready()) return {};
        list += (i == 0 ? "" : ",") + std::to_string(kFirstPort + i);
    }
    const auto start = Clock::now();
    const pid_t station = fork();
    if (station == 0) {
        setenv("PELLION_PORT_DIR", ports.c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        const std::string firmware = "--firmware=" + image;
        const std::string logOption = "--log=" + log;
        if (console) {
            // On standard error like a station's updater, which logs to its file by that way.
            const int logFile = open("console-log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(logFile, STDERR_FILENO);
            execl(app.c_str(), app.c_str(), "--console", "/s0", "--port=200", firmware.c_str(),
                  logOption.c_str(), static_cast<char*>(nullptr));
        } else {
            const std::string portsOption = "--ports=" + list;
            execl(app.c_str(), app.c_str(), "--station", "/s0", portsOption.c_str(),
                  firmware.c_str(), logOption.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    // Wait for the end without reaping, so /proc still holds its own times.
    siginfo_t ended{};
    waitid(P_PID, static_cast<id_t>(station), &ended, WEXITED | WNOWAIT);
    const double ownCpu = OwnCpuSeconds(station);
    int status = 0;
    rusage usage{};
    wait4(station, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // A process's rusage from wait4 holds its own and its waited-for children's.
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.ownCpuSeconds = ownCpu;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::string app;
    std::string sim;
    int radios = 8;
    std::size_t size = 64 * 1024;
    unsigned baud = 115200;
    std::string log = "1";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        // Absolute: the station runs in a directory of its own.
        if (name == "--app") app = std::filesystem::absolute(argv[i + 1]);
        if (name == "--sim") sim = std::filesystem::absolute(argv[i + 1]);
        if (name == "--radios") radios = std::atoi(argv[i + 1]);
        if (name == "--size") size = std::strtoul(argv[i + 1], nullptr, 0);
        if (name == "--baud") baud = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
        if (name == "--log") log = argv[i + 1];
    }
    if (app.empty() || sim.empty() || radios < 1) {
        std::fprintf(stderr,
                     "usage: %s --app PATH --sim PATH [--radios N] [--size BYTES] [--baud RATE]\n",
                     argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/pellion-station-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string runtime = dir + "/run";
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string image = pellion::bench::WriteImage(dir + "/image.mot", size);
    const double chunks = static_cast<double>((size + 127) / 128);

    const Run console = RunUpdate(app, sim, dir, image, 0, baud, log);
    const Run alone = RunUpdate(app, sim, dir, image, 1, baud, log);
    const Run many = RunUpdate(app, sim, dir, image, radios, baud, log);
    std::filesystem::remove_all(dir);
    std::printf("image %zu bytes (%.0f chunks) at %u baud, %u cores, log %s\n", size, chunks, baud,
                std::thread::hardware_concurrency(), log == "0" ? "off" : "on");
    const auto verdict = [](const Run& run) { return run.completed ? "" : " (FAILED)"; };
    std::printf(
        "wall time: console alone %.3f s%s; station with 1 radio %.3f s%s, with %d %.3f s%s\n",
        console.seconds, verdict(console), alone.seconds, verdict(alone), radios, many.seconds,
        verdict(many));
    std::printf("ratio of %d radios to 1: %.4f\n", radios, many.seconds / alone.seconds);
    std::printf(
        "CPU per radio-chunk (user and system): console alone %.1f us; station with 1 radio "
        "%.1f us, with %d %.1f us\n",
        console.cpuSeconds / chunks * 1e6, alone.cpuSeconds / chunks * 1e6, radios,
        many.cpuSeconds / (chunks * radios) * 1e6);
    std::printf("of that, the station's own process: with 1 radio %.1f us, with %d %.1f us\n",
                alone.ownCpuSeconds / chunks * 1e6, radios,
                many.ownCpuSeconds / (chunks * radios) * 1e6);
    std::printf("largest peak resident set of the station and its updaters: %.1f MB\n",
                static_cast<double>(many.peakKiB) / 1024.0);
    return console.completed && alone.completed && many.completed ? 0 : 1;
}
