#pragma once

// The progress that tools print while they work: adb's "[ 42%] /sdcard/x",
// idevicebackup2's "[====    ] 42% Finished", and the progress line Corvane
// draws from it. Pure functions over text; the tools' output is outside input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Reads progress out of output that arrives in chunks of any size; a line may
// end with "\r" (a redraw) or "\n". Output written for a terminal is read as it
// shows: its escape sequences ("\x1b[K", colours) count for nothing.
class QuorProgressText {
public:
    // The last percentage in the lines of `chunk` (and what came before it),
    // the line still being drawn included.
    std::optional<int> feed(std::string_view chunk);

    // The percentage a line shows ("NN%" with 0 <= NN <= 100, the last one), if any.
    static std::optional<int> percentIn(std::string_view line);
    // `output` without its progress lines, which are only for the eye while the
    // work runs, and without escape sequences and blank lines.
    static std::string withoutProgressLines(std::string_view output);
    // `line` without its escape sequences (ECMA-48: CSI, OSC and the other strings, two-byte ones).
    static std::string withoutEscapeSequences(std::string_view line);

    struct Figures {
        std::optional<int> percent;
        std::optional<std::int64_t> bytes;
        std::optional<std::int64_t> totalBytes;
        std::optional<double> bytesPerSecond;
        std::optional<double> secondsLeft;
    };
    // " 42%  861.2 MB of 2.0 GB  35.1 MB/s  1:02 left": what is known, in that order.
    static std::string line(const Figures& figures);
    // What a percentage tells after `elapsedSeconds` of work of `totalBytes` (when
    // known): bytes done, and once half a second has passed the rate and time left.
    static Figures figuresAt(int percent, std::optional<std::int64_t> totalBytes, double elapsedSeconds);
    // "12.3 MB": decimal units, one decimal below 1000 of a unit.
    static std::string byteCount(std::int64_t bytes);

private:
    std::string pending_;
};

}  // namespace corvane
