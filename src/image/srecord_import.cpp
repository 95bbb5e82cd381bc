/*
 * Turns an S-record file into a firmware image and puts the result, or an empty store after a
 * refusal, into use. ImportSRecords has ImportFirmwareFile allocate a store, and
 * ImportSRecordsInto fills it line by line: key first, then records, then end marker and filler. A
 * status and a reason travel back up and become the texts for the log, the message box and
 * ImageImportRefusal. The installed store and the last refusal are process-wide state, and
 * installing a store clears the refusal, so a new refusal has to be recorded afterwards.
 */
#include "image/srecord_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include "image/address_coverage.h"
#include "image/image_builder.h"
#include "image/line_reader.h"
#include "image/regular_file.h"
#include "image/srecord_line.h"
#include "log/log_print.h"
#include "log/message_box.h"

namespace pellion {
namespace {

// Fields not passed keep their defaults; the callers for AddressGivenTwice, ReadFailed and ENOMEM
// add the address, earlier line or errno themselves.
ImportResult Outcome(ImportStatus status, RejectReason reason = RejectReason::None,
                     std::size_t line = 0) {
    ImportResult result;
    result.status = status;
    result.reason = reason;
    result.line = line;
    return result;
}

// The import loop handles NotData before it asks for a reason, so None never goes into a Rejected
// result there.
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

std::string SystemText(int error) {
    return std::generic_category().message(error);
}

std::string Hex6(std::uint32_t value) {
    char text[16];
    // Six digits are a minimum, not a limit: 0x1234 gives "001234", while 0x1000000 gives seven
    // digits. The buffer has room for the eight digits of any 32-bit value.
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
    return text;
}

// The reason of a Rejected result, after "Mot file error in line N: ".
std::string RejectedText(const ImportResult& result) {
    switch (result.reason) {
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
            return "the file could not be read to its end (" + SystemText(result.systemError) + ")";
        case RejectReason::AddressGivenTwice:
            return "its record gives flash address " + Hex6(result.address) + ", which " +
                   (result.earlierLine > 0 ? "line " + std::to_string(result.earlierLine)
                                           : std::string("an earlier line")) +
                   " gave already";
        default:
            break;
    }
    return "the file cannot be used";
}

void FillEmpty(ImageStoreSpan store) {
    std::fill(store.begin(), store.end(), kEmptyByte);
}

// What the lines of a file that gave no image were, for the reason.
struct LinesSeen {
    bool s3Record = false;
    bool shortRecord = false;
    bool otherRecord = false;

    bool anyRecord() const { return s3Record || shortRecord || otherRecord; }
    // Flags are only ever set, so one matching line anywhere in the file is enough. s3Record is
    // set by the import loop instead, once a record has parsed as Ok.
    void note(OtherLine kind) {
        shortRecord = shortRecord || kind == OtherLine::ShortRecord;
        otherRecord = otherRecord || kind == OtherLine::OtherRecord;
    }
    // The order is a ranking: a file with both S1 records and an undamaged S3 record outside the
    // range reports OutsideFlashRange, not ShortRecordsOnly.
    RejectReason whyNoImage(std::size_t lines) const {
        if (s3Record) return RejectReason::OutsideFlashRange;
        if (shortRecord) return RejectReason::ShortRecordsOnly;
        if (otherRecord) return RejectReason::NoDataRecord;
        return lines == 0 ? RejectReason::EmptyFile : RejectReason::NotSRecordFile;
    }
};

// The first line before `before` whose record inside the flash range gives
// `address`; 0 when the file cannot be read again. Only a refused file is
// read a second time, so the import itself keeps no line per address.
std::size_t EarlierLineGiving(std::FILE* file, std::uint32_t address, std::size_t before,
                              std::uint32_t flashStart, std::uint32_t flashEnd) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return 0;
    LineReader reader(file);
    S3Record record;
    for (std::size_t number = 1; number < before; ++number) {
        const auto line = reader.next();
        if (!line) break;
        // The import has already accepted or skipped these lines, so the same skips are repeated
        // here; the line number still counts them.
        if (line->truncated || ParseS3Record(line->text, record) != RecordStatus::Ok) continue;
        if (record.address < flashStart || record.address >= flashEnd) continue;
        // The first test keeps the unsigned subtraction from wrapping. A record at 0x1000 with 16
        // bytes matches 0x100F (difference 15) but not 0x1010 (difference 16).
        if (address >= record.address && address - record.address < record.size) return number;
    }
    return 0;
}

// The store in use when it is one an import made. Never destroyed: a worker
// may still read it while the process exits.
std::unique_ptr<StoreBuffer>& InstalledStore() {
    static auto* const holder = new std::unique_ptr<StoreBuffer>();
    return *holder;
}

std::string& LastImportRefusal() {
    static std::string refusal;
    return refusal;
}

// What a refused /f leaves: an empty store, not the image the copy carries.
// Without memory for a store of its own, the built-in one is emptied.
void InstallEmptyStore() {
    try {
        InstallImageStore(std::make_unique<StoreBuffer>());
    } catch (const std::bad_alloc&) {
        // An imported store held by InstalledStore stays allocated here, though it is no longer
        // the one in use.
        FillEmpty(BuiltInImageStore());
        UseImageStore(BuiltInImageStore());
        // This path does not go through InstallImageStore, so it has to clear the old refusal
        // itself.
        LastImportRefusal().clear();
    }
}

// Only the Rejected text leaves out the file's name. An empty file gives "fw.mot is empty. No
// firmware image was loaded."
std::string BoxText(const FirmwareImport& import) {
    switch (import.result.status) {
        case ImportStatus::OpenFailed:
            return std::string(kMotFileOpenError) + "\n" + import.refusal;
        case ImportStatus::Rejected:
            return ImportErrorText(import.result);
        case ImportStatus::NoRecords:
        case ImportStatus::Loaded:
            break;
    }
    return import.refusal + ". " + std::string(kNoImageLoaded);
}

}  // namespace

ImportResult ImportSRecordsInto(ImageStoreSpan store, std::string_view path,
                                std::uint32_t flashStart, std::uint32_t flashEnd,
                                RandomFiller& random) {
    // Done before the file is opened, so that a failed open can return directly and still leave
    // the store empty.
    FillEmpty(store);

    ImportResult failure;
    const FileHandle file = OpenRegularFile(std::string(path), failure);
    if (!file) return failure;

    // The key is drawn before the filler from the same generator. With a fixed seed, changing this
    // order would change the bytes of the image.
    random.fill(store.first<kScrambleKeySize>());

    ImageBuilder builder(store);
    AddressCoverage given;
    LineReader reader(file.get());
    S3Record record;
    LinesSeen seen;
    std::size_t lineNumber = 0;
    // From here on the store holds the key and perhaps some records, so each failing return has to
    // go through this lambda to wipe them.
    const auto refuse = [&](ImportResult result) {
        FillEmpty(store);
        return result;
    };
    const auto reject = [&](RejectReason reason, std::size_t line) {
        return refuse(Outcome(ImportStatus::Rejected, reason, line));
    };

    // The loop ends both at the end of the file and on a read error; reader.failed() tells them
    // apart below.
    while (const auto line = reader.next()) {
        ++lineNumber;
        if (line->truncated) {
            // Binary bytes, most likely, when nothing before looked like a record.
            if (!seen.anyRecord())
                return refuse(Outcome(ImportStatus::NoRecords, RejectReason::NotSRecordFile));
            // With an S1 record before it, a 2,000-character line is rejected by its number;
            // without any record before it, the file counts as no S-record file.
            return reject(RejectReason::LineTooLong, lineNumber);
        }
        const RecordStatus status = ParseS3Record(line->text, record);
        if (status == RecordStatus::NotData) {
            seen.note(ClassifyOtherLine(line->text));
            continue;
        }
        // This comes before the range test, so a damaged S3 record refuses the file even when its
        // address lies outside the flash range.
        if (status != RecordStatus::Ok) return reject(ReasonFor(status), lineNumber);
        seen.s3Record = true;
        // Only the start address decides. With flashEnd 0x1000, a record at 0xFF8 with 16 bytes is
        // kept whole, and one at 0x1000 is skipped. Skipped records never reach the coverage, so
        // repeated addresses among them do not refuse the file.
        if (record.address < flashStart || record.address >= flashEnd) continue;
        // One past the last byte: 16 bytes at 0x1000 end at 0x1010, so a following record may
        // start there without counting as an overlap.
        const auto end = record.address + static_cast<std::uint32_t>(record.size);
        std::uint32_t twice = 0;
        // Coverage is checked before the bytes are stored, so a record that both repeats an
        // address and would overflow the store is reported as a repeat.
        if (!given.add(record.address, end, twice)) {
            ImportResult result =
                Outcome(ImportStatus::Rejected, RejectReason::AddressGivenTwice, lineNumber);
            result.address = twice;
            // The search moves the position of the file that reader also uses, so reading cannot
            // go on afterwards; the import ends here.
            result.earlierLine =
                EarlierLineGiving(file.get(), twice, lineNumber, flashStart, flashEnd);
            return refuse(result);
        }
        if (!builder.addRecord(record.addressText, record.address, record.data())) {
            return reject(RejectReason::ImageTooLarge, lineNumber);
        }
    }
    // Has to precede the empty check and finish(): otherwise a file cut short by a read error
    // could pass as loaded, or as empty.
    if (reader.failed()) {
        ImportResult result =
            Outcome(ImportStatus::Rejected, RejectReason::ReadFailed, lineNumber + 1);
        result.systemError = reader.error();
        return refuse(result);
    }

    if (builder.empty())
        return refuse(Outcome(ImportStatus::NoRecords, seen.whyNoImage(lineNumber)));
    const std::size_t endMarker = builder.finish();
    // Filler starts right behind the end marker. If the marker ends the store, the span is empty
    // and nothing is drawn.
    random.fill(store.subspan(endMarker + kEndMarkerSize));
    return Outcome(ImportStatus::Loaded);
}

std::string ImportErrorText(const ImportResult& result) {
    return "Mot file error in line " + std::to_string(result.line) + ": " + RejectedText(result) +
           ". " + std::string(kNoImageLoaded);
}

// The status picks the wording first; only NoRecords goes on to the second switch. The texts have
// no closing full stop, since the box and the log add their own.
std::string ImportRefusalText(std::string_view path, const ImportResult& result,
                              std::uint32_t flashStart, std::uint32_t flashEnd) {
    const std::string name(path);
    switch (result.status) {
        case ImportStatus::Loaded:
            return {};
        case ImportStatus::OpenFailed:
            if (result.reason == RejectReason::NotRegularFile)
                return name + " is " + std::string(result.fileKind) + ", not a regular file";
            return name + ": " + SystemText(result.systemError);
        case ImportStatus::Rejected:
            return name + ": Mot file error in line " + std::to_string(result.line) + ": " +
                   RejectedText(result);
        case ImportStatus::NoRecords:
            break;
    }
    switch (result.reason) {
        case RejectReason::EmptyFile:
            return name + " is empty";
        case RejectReason::ShortRecordsOnly:
            return name +
                   " holds S1/S2 records only: this radio needs S3 records (32-bit addresses)";
        case RejectReason::NoDataRecord:
            return name + " holds no data record";
        case RejectReason::OutsideFlashRange:
            return name + ": no record lies inside the flash range " + Hex6(flashStart) + "\u2013" +
                   Hex6(flashEnd);
        default:
            break;
    }
    return name + " is not an S-record file";
}

// Running out of memory, for the store or during the import, is reported as OpenFailed with
// ENOMEM. On any refusal the store is released, so callers can test the store pointer alone.
FirmwareImport ImportFirmwareFile(std::string_view path, std::uint32_t flashStart,
                                  std::uint32_t flashEnd) {
    FirmwareImport import;
    try {
        import.store = std::make_unique<StoreBuffer>();
        // Freshly seeded for each import, so importing the same file twice does not repeat the key
        // by design of a fixed seed.
        RandomFiller random;
        import.result =
            ImportSRecordsInto(import.store->span(), path, flashStart, flashEnd, random);
    } catch (const std::bad_alloc&) {
        import.result = Outcome(ImportStatus::OpenFailed, RejectReason::SystemError);
        import.result.systemError = ENOMEM;
    }
    if (import.result.status != ImportStatus::Loaded) {
        import.store.reset();
        import.refusal = ImportRefusalText(path, import.result, flashStart, flashEnd);
    }
    return import;
}

void InstallImageStore(std::unique_ptr<StoreBuffer> store) {
    // `store` must not be null. The swap below exchanges the owning pointers, not the buffers, so
    // this span stays valid; the old buffer is freed when the parameter goes out of scope.
    UseImageStore(store->span());
    // The previous store goes only once the new one is in use.
    std::swap(InstalledStore(), store);
    LastImportRefusal().clear();
}

int ImportSRecords(std::string_view path) {
    FirmwareImport import = ImportFirmwareFile(path, FlashStartValue, ConfigBlock.FlashEndValue);
    if (import.store) {
        InstallImageStore(std::move(import.store));
        return 1;
    }
    // Whatever the outcome, the update writes what this import left: here an
    // empty store, which it refuses.
    InstallEmptyStore();
    // Must follow InstallEmptyStore, which clears the text on both of its paths.
    LastImportRefusal() = import.refusal;
    // %s needs a terminating zero, which a string_view does not promise; data() works here because
    // the constant views a whole string literal.
    LogPrint("ImportSRecords %s. %s\n", import.refusal.c_str(), kNoImageLoaded.data());
    ShowMessageBox(BoxText(import), import.result.status == ImportStatus::OpenFailed
                                        ? BoxIcon::None
                                        : BoxIcon::Error);
    return 0;
}

// The reference is to the shared string, so its text changes with the next import or install; copy
// it to keep it.
const std::string& ImageImportRefusal() {
    return LastImportRefusal();
}

}  // namespace pellion
