/*
 * Turns a transfer's progress fields into the short texts the devices tab shows, each chosen
 * through quorText in English or Turkish for the given language.
 */
#include "app/LinkTransferProgress.hpp"

#include "kit/localization/QuorText.hpp"
#include "kit/process/QuorProgressText.hpp"

namespace corvane {

std::string LinkTransferProgress::title(QuorLanguage language) const {
    // Pushes, transfers to the phone and any kind not named here end at the sending title below.
    switch (kind) {
    case TransferDirection::apkInstall:
        return quorText("Installing on the phone", "Telefona yükleniyor", language);
    case TransferDirection::adbPull:
    case TransferDirection::phoneToMac:
        return quorText("Copying to this PC", "Bu PC'ye kopyalanıyor", language);
    case TransferDirection::adbPush:
    case TransferDirection::macToPhone:
        break;
    }
    return quorText("Sending to the phone", "Telefona gönderiliyor", language);
}

std::string LinkTransferProgress::positionText(QuorLanguage language) const {
    // Zero or one file gives an empty text; position 2 of count 5 gives "2 of 5", or "2 / 5" in
    // the Turkish text.
    if (count <= 1) return {};
    const std::string at = std::to_string(position);
    const std::string of = std::to_string(count);
    return quorText(at + " of " + of, at + " / " + of, language);
}

std::string LinkTransferProgress::figuresText(QuorLanguage language) const {
    std::string text;
    // Shows done and total when both are known, otherwise the total alone. The speed is appended
    // after a middle dot, or stands alone when no size is known, and is cut to whole bytes before
    // formatting.
    if (bytes && totalBytes) {
        const std::string done = QuorProgressText::byteCount(*bytes);
        const std::string total = QuorProgressText::byteCount(*totalBytes);
        text = quorText(done + " of " + total, total + " içinden " + done, language);
    } else if (totalBytes) {
        text = QuorProgressText::byteCount(*totalBytes);
    }
    if (bytesPerSecond)
        text += (text.empty() ? "" : " \u00B7 ") + QuorProgressText::byteCount(static_cast<std::int64_t>(*bytesPerSecond)) + "/s";
    return text;
}

}  // namespace corvane
