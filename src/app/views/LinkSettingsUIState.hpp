#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// What the settings tab keeps while it is shown: the port being typed.
struct LinkSettingsUIState {
    std::string portInput;

    // The port the field asks for: the trimmed text read as a decimal number from
    // 1024 to 65535; nothing for anything else.
    std::optional<std::uint16_t> requestedPort() const;
};

}  // namespace corvane
