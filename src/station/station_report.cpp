#include "station/station_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "log/local_calendar.h"
#include "log/output_file.h"
#include "station/station_text.h"

namespace pellion {
namespace {

constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

// The text as valid UTF-8: a sequence that is whole, shortest and no
// surrogate stays; every other byte becomes U+FFFD by itself, one for one,
// so that what reports on disk already hold for such a name does not change.
std::string ValidUtf8(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // The second byte's range: narrower after the leads that would
        // otherwise allow an overlong form, a surrogate or more than U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kReplacementCharacter;
            ++i;
        }
    }
    return out;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// How far local time is ahead of UTC at `moment`, in seconds: the local
// fields read as if they were UTC, less the moment. Windows' strftime has no
// numeric %z, so both systems work it out alike.
long long UtcOffsetSeconds(std::time_t moment, const std::tm& local) {
    const long long days =
        DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday));
    const long long asUtc =
        ((days * 24 + local.tm_hour) * kMinutesPerHour + local.tm_min) * kSecondsPerMinute +
        local.tm_sec;
    return asUtc - static_cast<long long>(moment);
}

// A JSON string. Names of ports come from the system and may hold any bytes:
// what is not UTF-8 becomes U+FFFD, so the document stays valid.
std::string Quoted(const std::string& text) {
    const std::string utf8 = ValidUtf8(text);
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
    ToLocalCalendar(seconds, local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The offset with a colon (+01:00), the form every reader takes.
    const long long offset = UtcOffsetSeconds(seconds, local);
    const long long minutes = (offset < 0 ? -offset : offset) / kSecondsPerMinute;
    char zone[32];  // "+hh:mm", room for any value the compiler can see
    std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+',
                  minutes / kMinutesPerHour, minutes % kMinutesPerHour);
    return std::string(text) + zone;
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
    if (!RenameOver(partial, path, error)) {
        ::unlink(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace pellion
