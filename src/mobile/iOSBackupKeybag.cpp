/*
 * Reads an encrypted backup's keybag from its tag-length-value bytes into salts, round counts and
 * a list of class keys. Records are consumed front to back. The first UUID record belongs to the
 * keybag itself, and each later one starts a new class key, which is pushed once the next UUID or
 * the end of the bytes closes it. Unknown tags are skipped, and a cut-short record or an
 * unfinished class key refuses the whole keybag.
 */
#include "mobile/iOSBackupKeybag.hpp"

namespace corvane {
namespace {

// Example: the bytes 00 00 27 10 give 10000.
std::uint32_t bigEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const char c : bytes.substr(0, 4)) value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

}  // namespace

std::optional<iOSBackupKeybag> iOSBackupKeybag::parse(std::string_view bytes) {
    iOSBackupKeybag keybag;
    bool seenUUID = false;
    std::optional<ClassKey> current;
    bool currentHasClass = false;
    // Pushes the open class key only when it has a class number and a 40-byte wrapped key; with
    // nothing open it succeeds at once.
    const auto close = [&] {
        if (!current) return true;
        if (!currentHasClass || current->wrappedKey.size() != 40) return false;
        keybag.classKeys.push_back(std::move(*current));
        current.reset();
        return true;
    };
    while (!bytes.empty()) {
        if (bytes.size() < 8) return std::nullopt;
        const std::string_view tag = bytes.substr(0, 4);
        const std::uint32_t length = bigEndian32(bytes.substr(4, 4));
        // size() is at least 8 here, so the subtraction cannot wrap; a length running past the end
        // refuses the keybag.
        if (length > bytes.size() - 8) return std::nullopt;
        const std::string_view value = bytes.substr(8, length);
        bytes.remove_prefix(8 + std::size_t{length});
        // Numeric tags are only taken at exactly four bytes; a numeric tag of another size is
        // skipped like an unknown tag.
        const bool number = value.size() == 4;
        if (tag == "UUID") {
            // The first UUID names the keybag; every later one opens a class's records.
            if (seenUUID) {
                if (!close()) return std::nullopt;
                current = ClassKey{};
                currentHasClass = false;
            }
            seenUUID = true;
        } else if (current && tag == "CLAS" && number) {
            current->protectionClass = bigEndian32(value);
            currentHasClass = true;
        } else if (current && tag == "WRAP" && number) {
            current->wrap = bigEndian32(value);
        } else if (current && tag == "WPKY") {
            current->wrappedKey = std::string(value);
        } else if (tag == "SALT") {
            keybag.salt = std::string(value);
        } else if (tag == "ITER" && number) {
            keybag.iterations = bigEndian32(value);
        } else if (tag == "DPSL") {
            keybag.passwordSalt = std::string(value);
        } else if (tag == "DPIC" && number) {
            keybag.passwordIterations = bigEndian32(value);
        }
    }
    if (!close()) return std::nullopt;
    if (keybag.salt.empty() || keybag.iterations == 0 || keybag.classKeys.empty()) return std::nullopt;
    if (!keybag.passwordSalt.empty() && keybag.passwordIterations == 0) return std::nullopt;
    return keybag;
}

}  // namespace corvane
