#include "refused_file.h"

namespace pellion::test {

// Named pipes and device nodes are no files of a folder here, and the tests
// run as one user whose own files it can always read.
std::vector<RefusedFile> PlatformRefusedFiles() {
    return {};
}

const char* WhyNoOtherUser() {
    return "no second user to run as";
}

std::optional<std::string> RunAsAnotherUser(const std::function<std::string()>&) {
    return std::nullopt;
}

}  // namespace pellion::test
