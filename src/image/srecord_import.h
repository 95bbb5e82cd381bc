// Fills the image store from the S3 records of a Motorola S-record file for
// the current run (the command-line option /f). Records outside FlashRange and
// lines that are not S3 records are skipped. A file with a damaged S3 record
// anywhere, or whose image does not fit into the store, is refused as a whole:
// nothing of it stays in the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/image_store.h"
#include "image/random_filler.h"

namespace pellion {

inline constexpr std::string_view kMotFileOpenError = "Mot file open error";

enum class ImportStatus {
    Loaded,      // at least one record accepted; the chain is in the store
    NoRecords,   // read, but no S3 record inside FlashRange: the store is empty
    OpenFailed,  // the file could not be opened: the store is empty
    Rejected,    // a damaged or oversized file: the store is empty
};

enum class RejectReason {
    None,
    NonHexCharacter,
    CountTooSmall,
    RunsPastLine,
    LineTooLong,
    TextAfterRecord,
    ChecksumMismatch,
    ImageTooLarge,
    ReadFailed,
};

struct ImportResult {
    ImportStatus status = ImportStatus::Loaded;
    RejectReason reason = RejectReason::None;
    std::size_t line = 0;  // 1-based line of the refused record, for Rejected
};

// The import on any store: keeps the records whose 24-bit address a has
// flashStart <= a < flashEnd, and draws the key and the filler from `random`.
// The store is 0xFF throughout unless the result is Loaded. Reads through one
// fixed buffer and allocates nothing that grows with the file.
ImportResult ImportSRecordsInto(ImageStoreSpan store, std::string_view path,
                                std::uint32_t flashStart, std::uint32_t flashEnd,
                                RandomFiller& random);

// The text of the error box for a Rejected result; it names the line.
std::string ImportErrorText(const ImportResult& result);

// The import into the process-wide store with the FlashRange in force now.
// Shows "Mot file open error" when the file cannot be opened, and an error box
// (also logged) for a refused file. 1 when the file was read, else 0.
int ImportSRecords(std::string_view path);

}  // namespace pellion
