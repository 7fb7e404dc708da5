// Tool output (adb, idevicebackup2, also as drawn for a terminal) read for
// progress: any bytes, in reads of any size, must never crash the reader, keep
// its tail unbounded, report a percentage outside 0..100, or leave an escape
// character in what it keeps of the output.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/process/QuorProgressText.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using corvane::QuorProgressText;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto check = [](std::optional<int> percent) {
        if (percent && (*percent < 0 || *percent > 100)) std::abort();
    };
    check(QuorProgressText::percentIn(text));
    const std::string kept = QuorProgressText::withoutProgressLines(text);
    if (kept.find('\x1b') != std::string::npos || kept.size() > text.size()) std::abort();
    const std::string shown = QuorProgressText::withoutEscapeSequences(text);
    if (shown.find('\x1b') != std::string::npos || shown.size() > text.size()) std::abort();

    QuorProgressText reader;
    std::size_t offset = 0, step = 1;
    while (offset < text.size()) {
        const auto piece = text.substr(offset, step);
        check(reader.feed(piece));
        offset += piece.size();
        step = step % 13 + 1;
    }
    QuorProgressText::Figures figures;
    figures.percent = size % 101;
    figures.bytes = static_cast<std::int64_t>(size) * 1'000'003;
    figures.bytesPerSecond = static_cast<double>(size) * 1e7;
    figures.secondsLeft = static_cast<double>(size) * 977;
    (void)QuorProgressText::line(figures);
    return 0;
}
