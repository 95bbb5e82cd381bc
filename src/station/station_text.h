// What the station prints: the live table on a terminal, one line per event
// elsewhere (each led by the radio's COM number, for a log collector), and
// the summary at the end. Pure: rows in, text out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "station/radio_row.h"
#include "station/station_event.h"

namespace pellion {

// How far the station has been asked to stop.
enum class StationStop {
    None,
    NoNewTry,  // the first Ctrl-C, a SIGTERM or a hang-up: the writes under way finish
    EndEvery,  // the second Ctrl-C: every update ended at once
};

// "COM33".
std::string ComName(int port);

// The columns a text takes on a terminal: one per UTF-8 character.
std::size_t TextColumns(std::string_view text);

// At most `width` columns: the text, or its start and the marker. A cut
// never splits a UTF-8 character.
std::string CutToWidth(const std::string& text, std::size_t width, std::string_view marker);

// The table's lines: a header, one line per radio (COM number, port name,
// version, phase, try, percent, rate, time left; an ended radio's result in
// place of the last four), a line of totals and, once the station has been
// asked to stop, a line that says what happens now and what the next Ctrl-C
// does. With a `width` (0: no limit) names give way so that a running
// radio's line fits, and a long result is cut with "…" (the summary gives it
// whole).
std::vector<std::string> LiveTable(const std::vector<RadioRow>& rows, StationStop stop,
                                   std::size_t width);

// The line for an event of `row`'s updater, already applied to the row;
// empty for progress that did not change the percentage since `shownPercent`.
std::string EventLine(const RadioRow& row, const StationEvent& event, int shownPercent);
// "COM33 try 2 of 3".
std::string TryLine(const RadioRow& row, int retries);
// "COM33 result Complete!! (0:12, 1 try)".
std::string ResultLine(const RadioRow& row);

// One row per radio: time taken, tries, log file and result, the result cut
// with "…" so that the row fits in `width` columns (0: no limit); then the
// count of radios updated and those that must be written again; then each
// result that was cut, whole, broken into lines of `width` columns.
std::string SummaryText(const std::vector<RadioRow>& rows, std::size_t width);

}  // namespace pellion
