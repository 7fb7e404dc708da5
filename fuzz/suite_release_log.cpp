// Release logs from arbitrary bytes: every record read gives its texts in every
// language, and filtering by application never adds records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/app/QuorReleaseLogReader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto all = corvane::QuorReleaseLogReader::parse(input, std::nullopt);
    const auto corvane = corvane::QuorReleaseLogReader::parse(input, "corvane");
    if (corvane.size() > all.size()) std::abort();
    for (const auto& record : all) {
        (void)record.id();
        (void)record.shortDate();
        for (const auto language : corvane::QuorLanguage::allCases()) {
            (void)record.localizedSummary(language);
            (void)record.localizedDetails(language);
        }
    }
    return 0;
}
