// Feeds arbitrary bodies to what the live sync routes do with a phone's post:
// the clipboard and notification parsers, and the one-time-code extractor that
// every accepted notification goes through.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "core/companion/clipboard/CompanionClipboardPost.hpp"
#include "core/companion/notifications/CompanionNotificationPost.hpp"
#include "core/models/OTPExtractor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)CompanionClipboardPost::parse(body, "Fuzzer");
    const auto notification = CompanionNotificationPost::parse(body, "Fuzzer");
    if (const auto* post = std::get_if<CompanionNotificationPost>(&notification)) {
        (void)OTPExtractor::extract(post->title + " " + post->body);
    }
    (void)OTPExtractor::extract(body);
    return 0;
}
