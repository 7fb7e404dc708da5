/*
 * Builds the four kinds of process error, each holding one text field and one integer field, and
 * turns them into a message in the requested language. The text is the executable's name or the
 * standard error text, and the integer is the exit code or the time limit in milliseconds.
 */
#include "kit/foundation/Text.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/process/QuorProcessRunner.hpp"

namespace corvane {

QuorProcessError QuorProcessError::binaryNotFound(std::string name) { return {Kind::binaryNotFound, std::move(name), 0}; }

QuorProcessError QuorProcessError::nonZeroExit(std::int32_t code, std::string stderrText) {
    return {Kind::nonZeroExit, std::move(stderrText), code};
}

QuorProcessError QuorProcessError::cancelled() { return {Kind::cancelled, {}, 0}; }

QuorProcessError QuorProcessError::timedOut(std::chrono::milliseconds limit) {
    return {Kind::timedOut, {}, static_cast<std::int32_t>(limit.count())};
}

std::string QuorProcessError::errorDescription(QuorLanguage language) const {
    switch (kind_) {
        case Kind::binaryNotFound:
            return quorText("Required executable '" + text_ + "' was not found.", "Gerekli '" + text_ + "' aracı bulunamadı.",
                            language);
        case Kind::nonZeroExit: {
            // A standard error that is not blank after trimming is the message as it stands,
            // untranslated; only a blank one falls back to the exit code.
            std::string trimmed = text::trim(text_);
            if (!trimmed.empty()) return trimmed;
            return "Process exited with code " + std::to_string(code_) + ".";
        }
        case Kind::cancelled:
            return quorText("Operation cancelled.", "İşlem iptal edildi.", language);
        case Kind::timedOut: {
            // The limit was stored in milliseconds: 2000 becomes 2.0 seconds before formatting.
            const std::string seconds = text::formatShortest(static_cast<double>(code_) / 1000.0);
            return quorText("The tool did not finish within " + seconds + " seconds.",
                            "Araç " + seconds + " saniye içinde bitmedi.", language);
        }
    }
    return {};
}

}  // namespace corvane
