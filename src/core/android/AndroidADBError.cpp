/*
 * Creates AndroidADBError values through one named factory per kind and renders them in English or
 * Turkish. Each value keeps a kind and one payload string. The payload is the missing binary's
 * name, the command's message, or the rejected address, path or tag. The two kinds with no detail
 * keep it empty.
 */
#include "core/android/AndroidADBError.hpp"

#include "kit/localization/QuorText.hpp"

namespace corvane {

// Each factory moves its string into the payload, and the description text repeats it.
AndroidADBError AndroidADBError::binaryNotFound(std::string name) { return {Kind::binaryNotFound, std::move(name)}; }
AndroidADBError AndroidADBError::commandFailed(std::string message) { return {Kind::commandFailed, std::move(message)}; }
AndroidADBError AndroidADBError::invalidAddress(std::string address) { return {Kind::invalidAddress, std::move(address)}; }
// This kind and the empty screenshot kind carry no payload, and their texts do not use one.
AndroidADBError AndroidADBError::wifiIPNotFound() { return {Kind::wifiIPNotFound, {}}; }
AndroidADBError AndroidADBError::emptyScreenshotData() { return {Kind::emptyScreenshotData, {}}; }
AndroidADBError AndroidADBError::invalidDevicePath(std::string path) { return {Kind::invalidDevicePath, std::move(path)}; }
AndroidADBError AndroidADBError::invalidLogTag(std::string tag) { return {Kind::invalidLogTag, std::move(tag)}; }

std::string AndroidADBError::errorDescription(QuorLanguage language) const {
    switch (kind_) {
        case Kind::binaryNotFound:
            // The payload is the binary's name. The install hint in the text is fixed.
            return quorText("'" + payload_ +
                                "' was not found. Install it with your package manager, for example: sudo apt install "
                                "adb scrcpy",
                            "'" + payload_ +
                                "' bulunamadı. Paket yöneticinizle kurun, örneğin: sudo apt install adb scrcpy",
                            language);
        case Kind::commandFailed:
            // The command's message is returned unchanged in both languages.
            return payload_;
        case Kind::invalidAddress:
            return quorText("Invalid IP:Port address '" + payload_ + "'. Example: 192.168.1.42:5555",
                            "Geçersiz IP:Port adresi '" + payload_ + "'. Örnek: 192.168.1.42:5555", language);
        case Kind::wifiIPNotFound:
            return quorText(
                "Could not detect the device's Wi-Fi IP address. Ensure phone and PC are on the same Wi-Fi.",
                "Cihazın Wi-Fi IP adresi tespit edilemedi. Telefon ve PC'nin aynı Wi-Fi ağında olduğundan emin olun.",
                language);
        case Kind::emptyScreenshotData:
            return quorText("Device returned an empty screenshot. Unlock the phone screen and try again.",
                            "Cihaz boş ekran görüntüsü döndürdü. Telefon kilidini açıp tekrar deneyin.", language);
        case Kind::invalidDevicePath:
            // The path appears twice: once as rejected and once at the end of the suggested full
            // path.
            return quorText("The phone path '" + payload_ +
                                "' begins with \"-\", which adb would take as an option. Give the full path, for "
                                "example /sdcard/Download/" + payload_,
                            "'" + payload_ +
                                "' telefon yolu \"-\" ile başlıyor; adb bunu bir seçenek sanır. Tam yolu verin, "
                                "örneğin /sdcard/Download/" + payload_,
                            language);
        case Kind::invalidLogTag:
            return quorText("The log tag '" + payload_ + "' begins with \"-\", which adb would take as an option.",
                            "'" + payload_ + "' günlük etiketi \"-\" ile başlıyor; adb bunu bir seçenek sanır.",
                            language);
    }
    // Reached only when kind_ matches none of the cases. The payload is then the whole text.
    return payload_;
}

}  // namespace corvane
