#include "station/station_report.h"

#include <unistd.h>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "log/output_file.h"
#include "station/station_text.h"

namespace pellion {
namespace {

// A JSON string. Names of ports come from the system and may hold any bytes:
// what is not UTF-8 becomes U+FFFD, so the document stays valid.
std::string Quoted(const std::string& text) {
    const QByteArray utf8 =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string OrNull(const std::string& text) {
    return text.empty() ? "null" : Quoted(text);
}

std::string TimeOrNull(const std::optional<std::chrono::system_clock::time_point>& time) {
    return time ? Quoted(IsoTime(*time)) : "null";
}

std::string OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Running:
            return "running";
        case Outcome::Completed:
            return "completed";
        case Outcome::Failed:
            return "failed";
        case Outcome::Interrupted:
            return "interrupted";
    }
    return "running";
}

std::string RadioJson(const RadioRow& row) {
    std::string json = "    {\n";
    const auto field = [&json](const char* name, const std::string& value, bool last = false) {
        json += std::string("      \"") + name + "\": " + value + (last ? "\n" : ",\n");
    };
    field("port", Quoted(ComName(row.port)));
    field("name", Quoted(row.name));
    field("version_before", OrNull(row.versionBefore));
    field("image_crc32", OrNull(row.imageCrc));
    field("outcome", Quoted(OutcomeName(row.outcome)));
    field("result", row.running() ? "null" : Quoted(row.result));
    field("status", OrNull(row.status));
    field("must_rewrite", row.mustBeWrittenAgain() ? "true" : "false");
    field("started", TimeOrNull(row.started));
    field("ended", TimeOrNull(row.ended));
    field("tries", std::to_string(row.tries));
    field("log_file", OrNull(row.logFile), true);
    return json + "    }";
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // %z gives +0100; the form with a colon is the one every reader takes.
    std::string out(text);
    if (out.size() >= 5) out.insert(out.size() - 2, ":");
    return out;
}

std::string StationReportJson(const StationRun& run, const std::vector<RadioRow>& rows) {
    std::string json = "{\n";
    json += "  \"program\": " + Quoted(run.program) + ",\n";
    json += "  \"started\": " + Quoted(IsoTime(run.started)) + ",\n";
    json += "  \"ended\": " + TimeOrNull(run.ended) + ",\n";
    json += "  \"retry\": " + std::to_string(run.retries) + ",\n";
    json += "  \"exit_code\": " + (run.exitCode ? std::to_string(*run.exitCode) : "null") + ",\n";
    json += "  \"radios\": [";
    for (std::size_t i = 0; i < rows.size(); ++i)
        json += std::string(i == 0 ? "\n" : ",\n") + RadioJson(rows[i]);
    json += rows.empty() ? "]\n" : "\n  ]\n";
    return json + "}\n";
}

bool WriteWholeFile(const std::string& path, const std::string& text, std::string& error) {
    // The report is rewritten many times while a station runs, beside files
    // others may write to: each version goes into a file of its own, made
    // under a name nobody can plant ahead, and is renamed over the report.
    std::string partial;
    UniqueFd fd = CreateFileBeside(path, partial, error);
    if (!fd) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = partial + ": " + std::strerror(n < 0 ? errno : EIO);
            ::unlink(partial.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd.release()) != 0) {
        error = partial + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
        return false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace pellion
