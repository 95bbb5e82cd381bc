// The station's parts that meet the system on Linux: the events crossing a
// real pipe, and the report read back by a JSON parser (Qt's). The pure
// parts, which run under Wine too, are in station_logic_test.cpp.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "dialog/window_instructions.h"
#include "station/radio_row.h"
#include "station/station_channel.h"
#include "station/station_event.h"
#include "station/station_report.h"
#include "station/station_reporter.h"
#include "views/console_view.h"

namespace pellion {
namespace {

// The station's user has no window either: the events say what the console
// says, never which button to click.
TEST(StationEvent, ReporterSendsTheConsolesWords) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string events;
    {
        // The channel takes over the pipe's write end, which the test never closes itself. This
        // block must end before the read loop, since read reports the end of the pipe only when no
        // write end is open.
        StationChannel channel(fds[1]);
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        {
            // Console and reporter both go out of scope before fclose, so neither is left holding
            // a closed stream.
            ConsoleView console(out, false);
            StationReporter reporter(console, channel, {});
            reporter.setText(ControlId::IDC_STATUS, kReadyText);
            reporter.setStatusNote(kChoosePortNote);
        }
        // The memory stream allocates its buffer with malloc and sets the pointer at a flush or
        // close, so free has to come after fclose.
        std::fclose(out);
        std::free(buffer);
    }
    char chunk[4096];
    // Nothing reads while the events are being written, so they must fit in the pipe's own buffer
    // or the writer would block. The loop ends on 0 (end of pipe) or -1 (error).
    for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        events.append(chunk, static_cast<std::size_t>(got));
    ::close(fds[0]);
    // The phase line comes from the reporter unasked, ahead of the first status. The status note
    // adds no event.
    EXPECT_EQ(events, "phase\tversion\nstatus\tReady to update the radio firmware.\n");
}

// A question the window would ask stops a station's update: the station
// hears it as the radio's error, in the console's words (what to run
// instead), and the answer is No.
TEST(StationEvent, AQuestionIsTheRadiosErrorAndTheAnswerIsNo) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Starts as true so that only a real No from askYesNo can pass the check below.
    bool answer = true;
    {
        StationChannel channel(fds[1]);
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        {
            ConsoleView console(out, false);
            StationReporter reporter(console, channel, {});
            answer = reporter.askYesNo(
                std::string("The radio's version could not be read.\n") + kWriteAnywayQuestion,
                BoxIcon::Error, "");
        }
        std::fclose(out);
        std::free(buffer);
    }
    std::string events;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        events.append(chunk, static_cast<std::size_t>(got));
    ::close(fds[0]);
    EXPECT_FALSE(answer);
    // The line break inside the question becomes a space: a newline ends an event and a tab
    // separates its fields.
    EXPECT_EQ(events,
              "phase\tversion\nbox\terror\tThe radio's version could not be read. To write it "
              "anyway, run the update again with --recover.\n");
}

// One finished row and one still running go through the report together, so both filled and null
// fields are read back.
TEST(StationReport, IsValidJsonWhateverThePortNamesHold) {
    const auto start = std::chrono::system_clock::now();
    RadioRow done;
    done.port = 33;
    done.name = "TRB-42K USB Serial [/dev/ttyUSB0] (COM33)";
    done.logFile = "Pellion-COM33-1405.txt";
    done.BeginTry(start);
    // DecodeEvent's result is dereferenced unchecked, so these lines must be ones it accepts.
    done.Apply(*DecodeEvent("version\t3.00.03"));
    done.Apply(*DecodeEvent("image\t1A2B3C4D"));
    done.Finish({Outcome::Completed, kCompletedText}, start + std::chrono::seconds(12));
    RadioRow running;
    running.port = 200;
    // Quotes, a backslash and a control character need escaping in JSON; the bytes ff and fe can
    // never occur in UTF-8.
    running.name = "Bench \"A\" \\ \x01 \xff\xfe (COM200)";
    running.BeginTry(start);

    // The run is still open: its two nullopts are the end time and the exit code, and the 1 is the
    // retry count.
    StationRun run{"pellion 1.0.0", start, std::nullopt, 1, std::nullopt};
    const std::string json = StationReportJson(run, {done, running});
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << json;
    const QJsonObject root = document.object();
    // A missing key would read as undefined, for which isNull is false, so this also proves the
    // key is written.
    EXPECT_TRUE(root["ended"].isNull());
    EXPECT_TRUE(root["exit_code"].isNull());
    EXPECT_EQ(root["retry"].toInt(), 1);
    const QJsonArray radios = root["radios"].toArray();
    ASSERT_EQ(radios.size(), 2);
    const QJsonObject first = radios[0].toObject();
    EXPECT_EQ(first["port"].toString(), "COM33");
    EXPECT_EQ(first["version_before"].toString(), "3.00.03");
    EXPECT_EQ(first["image_crc32"].toString(), "1A2B3C4D");
    EXPECT_EQ(first["outcome"].toString(), "completed");
    EXPECT_EQ(first["result"].toString(), "Complete!!");
    EXPECT_EQ(first["tries"].toInt(), 1);
    EXPECT_EQ(first["log_file"].toString(), "Pellion-COM33-1405.txt");
    // The offset from UTC is required: a time ending in Z, or one with fractions of a second, does
    // not match.
    const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(first["ended"].toString().toStdString(), isoTime))
        << first["ended"].toString().toStdString();
    const QJsonObject second = radios[1].toObject();
    EXPECT_EQ(second["outcome"].toString(), "running");
    EXPECT_TRUE(second["result"].isNull());
    EXPECT_TRUE(second["version_before"].isNull());
    EXPECT_TRUE(second["log_file"].isNull());
    // Compares only up to the invalid bytes, leaving open what replaces them.
    EXPECT_TRUE(second["name"].toString().startsWith("Bench \"A\" \\ \x01 "));
}

}  // namespace
}  // namespace pellion
