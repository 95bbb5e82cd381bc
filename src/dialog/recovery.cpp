/*
 * Composes the texts for a radio whose version cannot be read, choosing the wording by whether a
 * model code is set and what reply came.
 */
#include "dialog/recovery.h"

#include "block/printable_text.h"
#include "protocol/model_reply.h"

namespace pellion {

std::string RecoverRefusal() {
    if (!ModelCodeUnset()) return {};
    return "--recover needs a model code, and this copy carries none: give it with "
           "--model-code=<code> (or /e<code>). Without it the write would confirm the radio "
           "with the name the radio itself reports, which proves nothing.";
}

std::string UnreadableVersionText(bool replied, std::string_view versionText) {
    const std::string head = "The radio's version could not be read: ";
    // Tested before the text, so that silence is not reported as an empty answer.
    if (!replied) return head + "no version reply came.";
    if (versionText.empty()) return head + "it answered an empty version.";
    return head + "it answered \"" + PrintableText(versionText) + "\".";
}

}  // namespace pellion
