#include "app/views/LinkSettingsUIState.hpp"

#include "kit/foundation/Text.hpp"

namespace corvane {

std::optional<std::uint16_t> LinkSettingsUIState::requestedPort() const {
    const auto number = text::parseInt64(text::trim(portInput));
    // Ports below 1024 need privileges the application does not have.
    if (!number || *number < 1024 || *number > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

}  // namespace corvane
