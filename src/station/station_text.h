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

// "COM33".
std::string ComName(int port);

// At most `width` bytes: the text, or its start and the marker. A cut never
// splits a UTF-8 character.
std::string CutToWidth(const std::string& text, std::size_t width, std::string_view marker);

// The table's lines: a header, one line per radio (COM number, port name,
// version, phase, try, percent, rate, time left; an ended radio's result in
// place of the last four) and a line of totals, with the stop's word when the
// station has been asked to stop. Names are cut so that a running radio's
// line fits in `width` columns (0: no limit).
std::vector<std::string> LiveTable(const std::vector<RadioRow>& rows, bool stopping,
                                   std::size_t width);

// The line for an event of `row`'s updater, already applied to the row;
// empty for progress that did not change the percentage since `shownPercent`.
std::string EventLine(const RadioRow& row, const StationEvent& event, int shownPercent);
// "COM33 try 2 of 3".
std::string TryLine(const RadioRow& row, int retries);
// "COM33 result Complete!! (0:12, 1 try)".
std::string ResultLine(const RadioRow& row);

// One row per radio: time taken, tries, log file and result (a long one cut;
// the report holds it whole); then the count of radios updated and those that
// must be written again.
std::string SummaryText(const std::vector<RadioRow>& rows);

}  // namespace pellion
