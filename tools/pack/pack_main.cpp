// pellion-pack: makes a copy of the program for one model and release.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/copy_info.h"
#include "pack_job.h"
#include "pack_options.h"
#include "program_file.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

int Refuse(const std::string& text) {
    std::fprintf(stderr, "pellion-pack: %s; nothing was written\n", text.c_str());
    return kExitRefused;
}

// Works on a copy of the block and writes no file. The report is printed even when the image is
// not sound; only the exit status tells a script about it.
int Show(const std::string& input) {
    using namespace pellion;
    const ProgramFile file = ReadProgramFile(input);
    if (!file.error.empty()) return Refuse(file.error);
    const SectionLookup lookup = LocateConfigBlock(file.bytes);
    if (!lookup.found()) return Refuse(input + ": " + lookup.error);
    auto block = std::make_unique<ConfigBlockLayout>();
    std::memcpy(block.get(), file.bytes.data() + lookup.range.fileOffset, sizeof *block);
    const CopyInfo info = RenderCopyInfo(*block, CarriedFlashRange(*block).first);
    std::fputs(info.text.c_str(), stdout);
    return info.imageSound ? 0 : kExitRefused;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pellion;
    // The views borrow the argv strings, which last as long as main runs.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const PackOptions options = ParsePackOptions(arguments);
    // Help is tested before errors, so "--help=x" still prints the usage and returns 0. A bad
    // option placed before --help ends parsing first and gives a usage error instead.
    if (options.help) {
        std::fputs(PackUsageText().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "pellion-pack: %s\n", options.error.c_str());
        return kExitUsage;
    }
    if (options.show) return Show(options.input);

    // Not const, because PackProgram changes these bytes in place; the input file itself is only
    // read.
    ProgramFile file = ReadProgramFile(options.input);
    if (!file.error.empty()) return Refuse(file.error);
    const PackOutcome outcome = PackProgram(file.bytes, options.request);
    if (!outcome.error.empty()) {
        // Field and image errors name their option or file themselves.
        const bool aboutInput = outcome.error.starts_with("not a pellion program");
        return Refuse(aboutInput ? options.input + ": " + outcome.error : outcome.error);
    }
    // Reached only with fully packed bytes. The input path goes along with the output path, and
    // the new file is given the permissions read from the input.
    const std::string error = WriteNewProgramFile(options.output, options.input, file.bytes,
                                                  file.permissions, options.force);
    if (!error.empty()) return Refuse(error);

    if (!options.quiet) {
        std::printf("pellion-pack: wrote %s\n", options.output.c_str());
        // The report comes from the block PackProgram handed back, not from reading the output
        // again.
        std::fputs(RenderCopyInfo(*outcome.block, outcome.flashStart).text.c_str(), stdout);
    }
    return 0;
}
