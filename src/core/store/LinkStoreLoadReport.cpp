/*
 * Turns a load report into one sentence for the user, giving quorText the English and Turkish
 * wording of each part. The sentence is built in three steps: what happened to the file, an
 * optional reason in parentheses, then where the old file went, closed with a full stop.
 */
#include "core/store/LinkStoreLoadReport.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {

std::string LinkStoreLoadReport::errorDescription(QuorLanguage language) const {
    std::string text;
    if (problem_ == Problem::recordsSkipped) {
        const std::string skipped = std::to_string(skippedRecords_);
        const std::string total = std::to_string(skippedRecords_ + keptRecords_);
        text = quorText(skipped + " of " + total + " records in " + fileName_ + " could not be read and were left out",
                        fileName_ + " içindeki " + total + " kaydın " + skipped + " tanesi okunamadı ve dışarıda bırakıldı",
                        language);
    } else if (fileName_ == "settings.json") {
        text = quorText("Settings could not be read and were reset", "Ayarlar okunamadı ve sıfırlandı", language);
    } else {
        text = quorText(fileName_ + " could not be read and was started anew",
                        fileName_ + " okunamadı ve yeniden başlatıldı", language);
    }
    if (problem_ == Problem::notRegularFile) {
        text += " (" + quorText("not a regular file", "normal bir dosya değil", language) + ")";
    } else if (problem_ == Problem::tooLarge) {
        // The "4 MiB" text mirrors LinkStore::maxFileBytes (4 << 20) and must change with it.
        text += " (" + quorText("larger than 4 MiB", "4 MiB'tan büyük", language) + ")";
    }
    if (keptAs_) {
        const std::string path = keptAs_->string();
        text += "; " + quorText("the old file is kept as " + path, "eski dosya " + path + " olarak saklandı", language);
    } else {
        text += "; " + quorText("the old file could not be moved aside", "eski dosya kenara taşınamadı", language);
    }
    return text + ".";
}

}  // namespace corvane
