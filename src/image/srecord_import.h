// Fills an image store from the S3 records of a Motorola S-record file (the
// command-line option /f, the packaging tool). Records outside FlashRange and
// lines that are no S3 records are skipped. A file is refused as a whole, with
// nothing of it left in the store, when it is no regular file or cannot be
// read, when it holds a damaged S3 record or a line over 1,024 characters
// anywhere, when two of its records give the same flash address, when its
// image does not fit into the store, and when it gives no image at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "image/image_store.h"
#include "image/random_filler.h"
#include "image/store_buffer.h"

namespace pellion {

inline constexpr std::string_view kMotFileOpenError = "Mot file open error";
inline constexpr std::string_view kNoImageLoaded = "No firmware image was loaded.";

enum class ImportStatus {
    Loaded,      // at least one record accepted; the chain is in the store
    NoRecords,   // read, but it gives no image (the reason says why): the store is empty
    OpenFailed,  // cannot be opened, or no regular file: the store is empty
    Rejected,    // a damaged, overlapping or oversized file: the store is empty
};

enum class RejectReason {
    None,
    // Rejected, at a line
    NonHexCharacter,
    CountTooSmall,
    RunsPastLine,
    LineTooLong,
    TextAfterRecord,
    ChecksumMismatch,
    ImageTooLarge,
    ReadFailed,         // systemError says why
    AddressGivenTwice,  // earlierLine gave `address` already
    // NoRecords
    EmptyFile,
    NotSRecordFile,
    ShortRecordsOnly,  // S1/S2 records, no S3 record
    NoDataRecord,      // S-records, but none with data
    OutsideFlashRange,
    // OpenFailed
    SystemError,     // systemError says why
    NotRegularFile,  // fileKind says what it is
};

struct ImportResult {
    ImportStatus status = ImportStatus::Loaded;
    RejectReason reason = RejectReason::None;
    std::size_t line = 0;         // 1-based line of the refused record, for Rejected
    std::size_t earlierLine = 0;  // for AddressGivenTwice: the line that gave it first
    std::uint32_t address = 0;    // for AddressGivenTwice: the first address given twice
    int systemError = 0;          // errno, for SystemError and ReadFailed
    std::string_view fileKind;    // for NotRegularFile: "a directory", "a named pipe", ...
};

// The import on any store: keeps the records whose 24-bit address a has
// flashStart <= a < flashEnd, and draws the key and the filler from `random`.
// The store is 0xFF throughout unless the result is Loaded. The file is
// opened without blocking and must be a regular file, so that a named pipe
// or a device is refused at once instead of waiting or reading forever.
// Reads through one fixed buffer; what it allocates grows only with the
// number of separate address ranges the records give.
ImportResult ImportSRecordsInto(ImageStoreSpan store, std::string_view path,
                                std::uint32_t flashStart, std::uint32_t flashEnd,
                                RandomFiller& random);

// The text of the error box for a Rejected result; it names the line.
std::string ImportErrorText(const ImportResult& result);

// Why the file at `path` gives no image, as the user reads it: the file's
// name, then the reason (the system's own words where it has them).
std::string ImportRefusalText(std::string_view path, const ImportResult& result,
                              std::uint32_t flashStart, std::uint32_t flashEnd);

// An image imported into a store of its own, or why there is none.
struct FirmwareImport {
    std::unique_ptr<StoreBuffer> store;  // the image; empty when refused
    std::string refusal;                 // ImportRefusalText; empty when loaded
    ImportResult result;
};

// Imports `path` into a fresh store. The store in use is not touched, so a
// refused file leaves the image there as it was.
FirmwareImport ImportFirmwareFile(std::string_view path, std::uint32_t flashStart,
                                  std::uint32_t flashEnd);

// Makes `store` the one updates write (TheImageStore) and keeps it until the
// process ends, since a worker may still read it while the process exits.
// The imported store it replaces is released: call it only while no write
// runs (the write procedure is the one reader of the store off the
// user-interface thread). An earlier refusal (ImageImportRefusal) no longer
// applies.
void InstallImageStore(std::unique_ptr<StoreBuffer> store);

// The import into the process-wide store with the FlashRange in force now
// (/f). A refused file leaves the store empty, shows "Mot file open error"
// with the file's name and the reason when the file cannot be opened, and an
// error box naming the reason otherwise; the reason is logged and kept for
// ImageImportRefusal. 1 when an image was loaded, else 0.
int ImportSRecords(std::string_view path);

// Why the last ImportSRecords left the store empty, naming the file; empty
// when it loaded an image or none was made.
const std::string& ImageImportRefusal();

}  // namespace pellion
