#include "image/srecord_import.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "image/image_builder.h"
#include "image/line_reader.h"
#include "image/srecord_line.h"
#include "image/store_buffer.h"
#include "log/log_print.h"
#include "log/message_box.h"

namespace pellion {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool IsDataRecordStart(std::string_view text) {
    return text.size() >= 2 && text[0] == 'S' && text[1] == '3';
}

RejectReason ReasonFor(RecordStatus status) {
    switch (status) {
        case RecordStatus::NonHexCharacter:
            return RejectReason::NonHexCharacter;
        case RecordStatus::CountTooSmall:
            return RejectReason::CountTooSmall;
        case RecordStatus::RunsPastLine:
            return RejectReason::RunsPastLine;
        case RecordStatus::TextAfterRecord:
            return RejectReason::TextAfterRecord;
        case RecordStatus::ChecksumMismatch:
            return RejectReason::ChecksumMismatch;
        case RecordStatus::NotData:
        case RecordStatus::Ok:
            break;
    }
    return RejectReason::None;
}

std::string_view ReasonText(RejectReason reason) {
    switch (reason) {
        case RejectReason::NonHexCharacter:
            return "the record holds a character that is not a hex digit";
        case RejectReason::CountTooSmall:
            return "the record's byte count is below 5";
        case RejectReason::RunsPastLine:
            return "the record is shorter than its byte count says";
        case RejectReason::LineTooLong:
            return "the line is longer than any S-record can be";
        case RejectReason::TextAfterRecord:
            return "characters follow the record's checksum";
        case RejectReason::ChecksumMismatch:
            return "the record's checksum is wrong";
        case RejectReason::ImageTooLarge:
            return "the firmware image does not fit into the 2097152-byte image store";
        case RejectReason::ReadFailed:
            return "the file could not be read to its end";
        case RejectReason::None:
            break;
    }
    return "the file cannot be used";
}

void FillEmpty(ImageStoreSpan store) {
    std::fill(store.begin(), store.end(), kEmptyByte);
}

// Where a run-time import goes: a store of its own, so that the program's
// built-in image is left as it is in memory (see store_buffer.h for why). It
// lives until the process ends, as a worker may still read it while the
// process exits. Without memory for it, the built-in store is overwritten.
ImageStoreSpan ImportTarget() {
    static StoreBuffer* const buffer = []() -> StoreBuffer* {
        try {
            return new StoreBuffer;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }();
    return buffer != nullptr ? buffer->span() : BuiltInImageStore();
}

}  // namespace

ImportResult ImportSRecordsInto(ImageStoreSpan store, std::string_view path,
                                std::uint32_t flashStart, std::uint32_t flashEnd,
                                RandomFiller& random) {
    FillEmpty(store);

    const std::string pathText(path);
    std::error_code error;
    if (std::filesystem::is_directory(pathText, error)) return {ImportStatus::OpenFailed};
    // Binary mode: a carriage return before the line feed is dropped as a
    // trailing blank, the same on every platform.
    const FileHandle file(std::fopen(pathText.c_str(), "rb"));
    if (!file) return {ImportStatus::OpenFailed};

    random.fill(store.first<kScrambleKeySize>());

    ImageBuilder builder(store);
    LineReader reader(file.get());
    S3Record record;
    std::size_t lineNumber = 0;
    const auto reject = [&](RejectReason reason, std::size_t line) {
        FillEmpty(store);
        return ImportResult{ImportStatus::Rejected, reason, line};
    };

    while (const auto line = reader.next()) {
        ++lineNumber;
        if (line->truncated) {
            if (IsDataRecordStart(line->text)) return reject(RejectReason::LineTooLong, lineNumber);
            continue;
        }
        const RecordStatus status = ParseS3Record(line->text, record);
        if (status == RecordStatus::NotData) continue;
        if (status != RecordStatus::Ok) return reject(ReasonFor(status), lineNumber);
        if (record.address < flashStart || record.address >= flashEnd) continue;
        if (!builder.addRecord(record.addressText, record.address, record.data())) {
            return reject(RejectReason::ImageTooLarge, lineNumber);
        }
    }
    if (reader.failed()) return reject(RejectReason::ReadFailed, lineNumber + 1);

    if (builder.empty()) {
        FillEmpty(store);
        return {ImportStatus::NoRecords};
    }
    const std::size_t endMarker = builder.finish();
    random.fill(store.subspan(endMarker + kEndMarkerSize));
    return {ImportStatus::Loaded};
}

std::string ImportErrorText(const ImportResult& result) {
    std::string text = "Mot file error in line " + std::to_string(result.line) + ": ";
    text += ReasonText(result.reason);
    text += ". No firmware image was loaded.";
    return text;
}

int ImportSRecords(std::string_view path) {
    RandomFiller random;
    // Whatever the outcome, the update writes what this import left: an
    // image, or an empty store that it refuses.
    const ImageStoreSpan store = ImportTarget();
    UseImageStore(store);
    const ImportResult result =
        ImportSRecordsInto(store, path, FlashStartValue, ConfigBlock.FlashEndValue, random);
    switch (result.status) {
        case ImportStatus::OpenFailed:
            ShowMessageBox(kMotFileOpenError, BoxIcon::None);
            return 0;
        case ImportStatus::Rejected: {
            const std::string text = ImportErrorText(result);
            LogPrint("ImportSRecords %s: %s\n", std::string(path).c_str(), text.c_str());
            ShowMessageBox(text, BoxIcon::Error);
            return 0;
        }
        case ImportStatus::Loaded:
        case ImportStatus::NoRecords:
            break;
    }
    return 1;
}

}  // namespace pellion
