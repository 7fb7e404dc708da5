#pragma once

// The settings' members by their JSON names, as the command line shows and
// edits them: values as text, the display settings as "displayConfig.<name>".

#include <string>
#include <string_view>
#include <vector>

#include "core/models/LinkSettings.hpp"
#include "kit/localization/LocalizedError.hpp"

namespace corvane {

class LinkSettingsFieldError : public LocalizedError {
public:
    enum class Kind { unknownKey, invalidValue };

    static LinkSettingsFieldError unknownKey(std::string key);
    // `expectedEN` / `expectedTR` say what the member takes.
    static LinkSettingsFieldError invalidValue(std::string key, std::string expectedEN, std::string expectedTR);

    Kind kind() const { return kind_; }
    const std::string& key() const { return key_; }
    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

private:
    LinkSettingsFieldError(Kind kind, std::string key, std::string expectedEN, std::string expectedTR)
        : kind_(kind), key_(std::move(key)), expectedEN_(std::move(expectedEN)), expectedTR_(std::move(expectedTR)) {}
    Kind kind_;
    std::string key_, expectedEN_, expectedTR_;
};

namespace LinkSettingsFields {

struct Field {
    std::string key;
    std::string value;
    bool isSecret = false;  // the pairing PIN and the session token
};

// Every member in the record's order.
std::vector<Field> describe(const LinkSettings& settings);
std::vector<std::string> keys();
// Sets one member from text: flags "true" or "false", the port 1 to 65535, a
// six-digit PIN, a token of 8 to 128 URL-safe characters, an absolute
// download folder, a preset's raw value, a display number or "none", 15, 30
// or 60 frames per second, a quality from 0.35 to 0.95, a width from 640 to
// 2560. Throws LinkSettingsFieldError and leaves `settings` unchanged.
void set(LinkSettings& settings, std::string_view key, std::string_view value);

}  // namespace LinkSettingsFields
}  // namespace corvane
