// corvane:// URLs from anywhere: parsing never crashes, and a command that
// comes out carries only valid UTF-8 whose only control characters are tab and line breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/models/LinkURLCommand.hpp"
#include "kit/foundation/Utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto command = corvane::LinkURLCommand::parse(input);
    if (!command) return 0;
    for (const auto* argument : {&command->tab(), &command->serial()}) {
        if (!*argument) continue;
        if (!corvane::utf8::isValid(**argument)) std::abort();
        for (const unsigned char c : **argument)
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) std::abort();
    }
    if (command->description().empty()) std::abort();
    return 0;
}
