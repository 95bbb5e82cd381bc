/*
 * Turns radio rows and events into the text of a station run: the live table, single event lines
 * and the closing summary. Widths are counted in columns by TextColumns, not in bytes, so padding,
 * cutting and wrapping stay aligned when a text holds UTF-8. Both tables build their rows with
 * Columns, and LeadColumns tells how much room the cells before a result leave for it. A width of
 * 0 means no limit to LiveTable and SummaryText. Nothing is remembered between calls, so the
 * caller keeps the percentage last shown and hands it to EventLine.
 */
#include "station/station_text.h"

#include <algorithm>

#include "views/progress_text.h"

namespace pellion {
namespace {

constexpr std::size_t kNameColumnMin = 12;  // characters of a port's name the table keeps
// The summary cuts a result to what its row leaves, but never below this:
// on a very narrow terminal the row wraps rather than say nothing.
constexpr std::size_t kSummaryResultMin = 20;            // columns
constexpr std::string_view kCutMarker = "\xE2\x80\xA6";  // "…", one column

// What a stop means now, under the totals. Each fits a terminal of 80
// columns, less the one the table leaves free (a full line wraps on some).
constexpr std::string_view kStoppingNotice =
    "Stopping: no new try; the writes under way finish. Ctrl-C again ends them now.";
constexpr std::string_view kEndingNotice =
    "Ending every update now: a radio whose write had begun must be written again.";
// size() counts bytes, which equal columns here because both notices are plain ASCII.
static_assert(kStoppingNotice.size() <= 79 && kEndingNotice.size() <= 79);

// Columns padded to their widths with two blanks between, no blanks at the end.
std::string Columns(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string cell = cells[i];
        const std::size_t shown = TextColumns(cell);
        // A cell wider than its column is not cut but pushes the rest of the row to the right.
        // Cells past the end of `widths` get no padding.
        if (i < widths.size() && shown < widths[i]) cell.append(widths[i] - shown, ' ');
        line += (i == 0 ? "" : "  ") + cell;
    }
    // For a line of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole line
    // goes.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The columns the first `count` cells of a row take, with their separators.
std::size_t LeadColumns(const std::vector<std::size_t>& widths, std::size_t count) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < count && i < widths.size(); ++i) columns += widths[i] + 2;
    return columns;
}

std::string Cut(const std::string& text, std::size_t width) {
    return CutToWidth(text, width, kCutMarker);
}

// `lead` and the text in lines of at most `width` columns, broken at blanks
// (a word longer than a line inside it); the lines after the first are
// indented to the text's start.
std::string Wrapped(const std::string& lead, const std::string& text, std::size_t width) {
    const std::size_t indent = TextColumns(lead);
    // Too narrow to wrap, so the text goes out unbroken. Without this the subtraction below could
    // pass under zero, or a room of 0 would keep the word loop cutting nothing forever.
    if (width <= indent + 1) return lead + text + "\n";
    const std::size_t room = width - indent;
    std::string out;
    std::string line;
    auto flush = [&] {
        out += (out.empty() ? lead : std::string(indent, ' ')) + line + "\n";
        line.clear();
    };
    std::size_t start = 0;
    // The end of the text counts as a start too, so an empty text still makes one pass with an
    // empty word. The last pass sets start to size + 1, which ends the loop.
    while (start <= text.size()) {
        const std::size_t blank = std::min(text.find(' ', start), text.size());
        std::string word = text.substr(start, blank - start);
        start = blank + 1;
        if (!line.empty() && TextColumns(line) + 1 + TextColumns(word) > room) flush();
        // `line` is empty here: a word longer than the room has already forced the flush above, so
        // setting `line` loses nothing. With a room of 5, "abcdefgh" gives a line "abcde" and
        // leaves "fgh" to be joined by the next words.
        while (TextColumns(word) > room) {
            const std::string head = CutToWidth(word, room, "");
            line = head;
            flush();
            word.erase(0, head.size());
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // An empty text still gives one line, so that the lead is shown.
    if (!line.empty() || out.empty()) flush();
    return out;
}

std::string OutcomeWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::Completed:
            return "complete";
        case Outcome::Failed:
            return "failed";
        case Outcome::Interrupted:
            return "interrupted";
        case Outcome::Running:
            break;
    }
    return {};
}

std::string RateText(long long bytesPerSecond) {
    // Leaves the cell blank while no rate is known, and keeps a negative number from the unsigned
    // cast.
    if (bytesPerSecond <= 0) return {};
    return ByteCountText(static_cast<std::uint64_t>(bytesPerSecond)) + "/s";
}

std::chrono::seconds TimeTaken(const RadioRow& row) {
    // A radio that lacks either time counts as 0 seconds; otherwise part seconds are dropped, so
    // 59.9 becomes 59.
    if (!row.started || !row.ended) return std::chrono::seconds(0);
    return std::chrono::duration_cast<std::chrono::seconds>(*row.ended - *row.started);
}

std::string TriesText(int tries) {
    return std::to_string(tries) + (tries == 1 ? " try" : " tries");
}

}  // namespace

std::size_t TextColumns(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the top bits 10 and are left out, so each character counts
        // once: "é" is two bytes and one column.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string CutToWidth(const std::string& text, std::size_t width, std::string_view marker) {
    if (TextColumns(text) <= width) return text;
    const std::size_t markerColumns = TextColumns(marker);
    // A marker wider than the whole width is dropped, which also keeps the subtraction below from
    // passing under zero.
    if (width < markerColumns) marker = {};
    const std::size_t keep = width - TextColumns(marker);
    // The byte where the character after the first `keep` begins.
    std::size_t cut = 0;
    // Continuation bytes are passed over before the column test, so the cut always falls where a
    // character begins. "Bluetooth" at width 5 with the one-column marker keeps 4 characters and
    // becomes "Blue…".
    for (std::size_t columns = 0; cut < text.size(); ++cut) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;
        if (columns == keep) break;
        ++columns;
    }
    return text.substr(0, cut) + std::string(marker);
}

std::string ComName(int port) {
    return "COM" + std::to_string(port);
}

std::vector<std::string> LiveTable(const std::vector<RadioRow>& rows, StationStop stop,
                                   std::size_t width) {
    // The name and version columns start at the length of their headings and grow to the longest
    // entry.
    std::size_t nameWidth = 4;
    std::size_t versionWidth = 7;
    for (const RadioRow& row : rows) {
        nameWidth = std::max(nameWidth, TextColumns(row.name));
        versionWidth = std::max(versionWidth, TextColumns(row.versionBefore));
    }
    // 11 holds "interrupted", the longest outcome word, and 4 holds "100%".
    std::vector<std::size_t> widths = {6, nameWidth, versionWidth, 11, 3, 4, 10, 5};
    if (width > 0) {
        // The names give way, so that a running radio's line fits.
        std::size_t others = 0;
        // Two blanks are counted for each of the eight columns, the last one included. With a
        // version column of 7 the others take 62, so a width of 79 leaves 17 for the names.
        for (std::size_t i = 0; i < widths.size(); ++i) others += (i == 1 ? 0 : widths[i]) + 2;
        const std::size_t room = width > others ? width - others : 0;
        // The floor wins over the room, so on a narrow terminal a row can come out wider than
        // `width`; the runner cuts each line again before drawing it.
        widths[1] = std::max(kNameColumnMin, std::min(nameWidth, room));
    }
    nameWidth = widths[1];
    // An ended radio's result follows its try.
    const std::size_t resultLead = LeadColumns(widths, 5);
    // At least 1, so a result without room still shows the cut marker. With names at 17 and
    // versions at 7 the lead is 54, and a width of 79 leaves 25.
    const std::size_t resultRoom = width > resultLead ? width - resultLead : 1;
    std::vector<std::string> lines = {
        Columns({"PORT", "NAME", "VERSION", "PHASE", "TRY", "DONE", "RATE", "LEFT"}, widths)};
    int running = 0;
    int completed = 0;
    int failed = 0;
    int interrupted = 0;
    for (const RadioRow& row : rows) {
        std::vector<std::string> cells = {ComName(row.port), Cut(row.name, nameWidth),
                                          row.versionBefore};
        if (row.running()) {
            ++running;
            cells.push_back(std::string(PhaseName(row.phase)));
            cells.push_back(std::to_string(row.tries));
            // The bar's figures count from the erase on: before it, the bar
            // shows the version request, not the update.
            if (row.phase >= Phase::Erase) {
                // "5%" becomes "  5%". The size is compared before subtracting because it is
                // unsigned.
                std::string done = std::to_string(row.percent) + "%";
                // Right-aligned: a column of percentages reads better so.
                done.insert(0, done.size() < 4 ? 4 - done.size() : 0, ' ');
                cells.push_back(done);
                cells.push_back(RateText(row.bytesPerSecond));
                cells.push_back(row.timeLeft ? DurationText(*row.timeLeft) : "");
            }
        } else {
            completed += row.outcome == Outcome::Completed;
            failed += row.outcome == Outcome::Failed;
            interrupted += row.outcome == Outcome::Interrupted;
            cells.push_back(OutcomeWord(row.outcome));
            cells.push_back(std::to_string(row.tries));
            // The result takes the place of the DONE cell. Columns does not cut it, so it runs on
            // across RATE and LEFT, which an ended row leaves out.
            cells.push_back(width > 0 ? Cut(row.result, resultRoom) : row.result);
        }
        lines.push_back(Columns(cells, widths));
    }
    std::string totals = std::to_string(rows.size()) +
                         (rows.size() == 1 ? " radio: " : " radios: ") + std::to_string(running) +
                         " running, " + std::to_string(completed) + " complete, " +
                         std::to_string(failed) + " failed";
    if (interrupted > 0) totals += ", " + std::to_string(interrupted) + " interrupted";
    totals += ".";
    lines.push_back(totals);
    if (stop == StationStop::NoNewTry) lines.emplace_back(kStoppingNotice);
    if (stop == StationStop::EndEvery) lines.emplace_back(kEndingNotice);
    return lines;
}

std::string EventLine(const RadioRow& row, const StationEvent& event, int shownPercent) {
    const std::string com = ComName(row.port) + " ";
    // Fields are read without a size check, so the event must carry those of its kind: three for a
    // resend, two for a box, one for the kinds that read only f[0].
    const std::vector<std::string>& f = event.fields;
    switch (event.kind) {
        case EventKind::Image:
            return com + "image CRC-32 " + f[0];
        case EventKind::Version:
            return com + "version " + f[0];
        case EventKind::Phase:
            return com + "phase " + f[0];
        case EventKind::Progress: {
            // The figures come from the row, so the event must have been applied to it before this
            // call. A new rate at the same percentage gives no line; the runner passes -1 for a
            // new try, so that even 0% is shown.
            if (row.percent == shownPercent) return {};
            std::string line = com + "progress " + std::to_string(row.percent) + "%";
            if (row.bytesPerSecond > 0) line += "  " + RateText(row.bytesPerSecond);
            if (row.timeLeft) line += "  " + DurationText(*row.timeLeft) + " left";
            return line;
        }
        case EventKind::Resend:
            return com + "resend " + f[0] + " send " + f[1] + " of " + f[2];
        case EventKind::Status:
            return f[0].empty() ? std::string() : com + "status " + f[0];
        case EventKind::Note:
            return com + "note " + f[0];
        case EventKind::Box:
            return com + (f[0] == "none" ? std::string("box") : f[0]) + " " + f[1];
    }
    return {};
}

std::string TryLine(const RadioRow& row, int retries) {
    // The first try is not a retry: with 2 retries the lines run from "try 1 of 3" to "try 3 of
    // 3".
    return ComName(row.port) + " try " + std::to_string(row.tries) + " of " +
           std::to_string(retries + 1);
}

std::string ResultLine(const RadioRow& row) {
    return ComName(row.port) + " result " + row.result + " (" + DurationText(TimeTaken(row)) +
           ", " + TriesText(row.tries) + ")";
}

std::string SummaryText(const std::vector<RadioRow>& rows, std::size_t width) {
    std::size_t logWidth = 3;
    for (const RadioRow& row : rows) logWidth = std::max(logWidth, TextColumns(row.logFile));
    // RESULT has no width of its own, so it is the last cell and stays unpadded.
    const std::vector<std::size_t> widths = {6, 7, 5, logWidth};
    const std::size_t resultLead = LeadColumns(widths, widths.size());
    // A log name of 22 columns makes the lead 48, so a width of 79 leaves 31 for the result.
    const std::size_t resultRoom =
        std::max(kSummaryResultMin, width > resultLead ? width - resultLead : 0);
    std::string text = Columns({"PORT", "TIME", "TRIES", "LOG", "RESULT"}, widths) + "\n";
    int completed = 0;
    std::vector<std::string> rewrite;
    std::string wholeResults;
    for (const RadioRow& row : rows) {
        completed += row.completed();
        if (row.mustBeWrittenAgain()) rewrite.push_back(ComName(row.port));
        std::string result = row.result;
        // A result that is cut in its row is repeated whole below the count, under its port's
        // name, so the reason for a failure is not lost.
        if (width > 0 && TextColumns(result) > resultRoom) {
            result = Cut(result, resultRoom);
            wholeResults += Wrapped(ComName(row.port) + ": ", row.result, width);
        }
        text += Columns({ComName(row.port), DurationText(TimeTaken(row)), std::to_string(row.tries),
                         row.logFile.empty() ? "-" : row.logFile, result},
                        widths) +
                "\n";
    }
    std::string count = std::to_string(completed) + " of " + std::to_string(rows.size()) +
                        (rows.size() == 1 ? " radio" : " radios") + " updated.";
    if (!rewrite.empty()) {
        std::string list;
        for (const std::string& com : rewrite) list += (list.empty() ? "" : ", ") + com;
        count += " Must be written again before use: " + list + ".";
    }
    // The count follows the table directly, and the whole results come last.
    return text + (width > 0 ? Wrapped("", count, width) : count + "\n") + wholeResults;
}

}  // namespace pellion
