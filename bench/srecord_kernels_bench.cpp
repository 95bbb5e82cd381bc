// In-process kernels of the S-record import, for tuning: one record line
// checked and decoded, and the whole import of a 2 MiB image from a file
// (whose time without process start-up the whole-process benchmark hides).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/srecord_import.h"
#include "image/srecord_line.h"

namespace {

// Builds one S3 line without a line end, so a caller writing a file adds its own. dataBytes may be
// at most 250, since the count field has only two hex digits.
std::string RecordLine(std::uint32_t address, std::size_t dataBytes, std::mt19937& random) {
    // The count covers four address bytes, the data and the checksum byte: 16 data bytes give 21,
    // printed as 15, and 250 give 255, printed as FF.
    const auto count = static_cast<unsigned>(dataBytes + 5);
    unsigned sum =
        count + (address >> 24) + (address >> 16 & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF);
    char field[16];
    std::snprintf(field, sizeof field, "S3%02X%08X", count, address);
    std::string line = field;
    for (std::size_t i = 0; i < dataBytes; ++i) {
        const unsigned byte = random() & 0xFF;
        std::snprintf(field, sizeof field, "%02X", byte);
        line += field;
        sum += byte;
    }
    // The checksum is the complement of the sum's low byte: a sum of 0x125 ends the line with DA.
    std::snprintf(field, sizeof field, "%02X", ~sum & 0xFF);
    return line + field;
}

void ParseOneRecord(benchmark::State& state) {
    std::mt19937 random(1);
    const std::string line = RecordLine(0x1000, static_cast<std::size_t>(state.range(0)), random);
    pellion::S3Record record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pellion::ParseS3Record(line, record));
        benchmark::DoNotOptimize(record.bytes.data());
    }
    // The rate counts characters of text, not decoded bytes: a record of 16 data bytes is 46
    // characters.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(ParseOneRecord)->Arg(16)->Arg(32)->Arg(250);

void ImportTwoMegabytes(benchmark::State& state) {
    char path[] = "/tmp/pellion-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("mkstemp failed");
        return;
    }
    std::mt19937 random(2);
    std::string text;
    constexpr std::uint32_t kImageBytes = 2 * 1024 * 1024 - 1024;
    for (std::uint32_t address = 0; address < kImageBytes; address += 16)
        text += RecordLine(address, 16, random) + "\n";
    // A short write is only noted here and reported in the loop below, so the file is still closed
    // and unlinked.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);

    // Allocated once outside the timed loop; every iteration imports into the same buffer, which
    // must outlive the span.
    std::vector<std::uint8_t> bytes(pellion::kImageStoreSize);
    const pellion::ImageStoreSpan store(bytes.data(), bytes.size());
    pellion::RandomFiller filler(3);
    for (auto _ : state) {
        if (!written || pellion::ImportSRecordsInto(store, path, 0, 0xFFFFFF, filler).status !=
                            pellion::ImportStatus::Loaded) {
            state.SkipWithError("import failed");
            // Leaves the loop rather than the function, so that unlink still runs.
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    unlink(path);
}
BENCHMARK(ImportTwoMegabytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
