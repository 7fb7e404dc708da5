/*
 * Draws a single self-overwriting progress line on a terminal's standard error, from percentages
 * that QuorProgressText parses out of a tool's raw output. runWithProgress builds a cancellation
 * token, an InterruptCanceller that fires it on Ctrl-C, and a ProgressLine, and then hands the
 * line's handler and the token to the work. Because they are built in that order, the line is
 * cleared when it is destroyed, before the canceller's watcher is joined. Only a QuorProcessError
 * after an interrupt becomes status 130; any other failure propagates.
 */
#include "cli/ProgressLine.hpp"

#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/CommandSupport.hpp"
#include "cli/InterruptCanceller.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane::cli {
namespace {

// Redraws at most this often; a fast tool would otherwise flood the terminal.
constexpr std::chrono::milliseconds kRedrawInterval{100};

// Loops over partial writes until all of the text is out. It gives up silently on an error or a
// zero-byte write, because progress is not worth failing over.
void writeError(std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

ProgressLine::ProgressLine(std::optional<std::int64_t> totalBytes)
    : enabled_(isTerminal(STDERR_FILENO)), totalBytes_(totalBytes) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::feed(std::string_view chunk) {
    if (!enabled_) return;
    // The lock serializes the parser and the draw state between output threads and finish().
    std::lock_guard guard(lock_);
    if (const auto percent = parser_.feed(chunk)) draw(*percent);
}

std::function<void(std::string_view)> ProgressLine::handler() {
    // No handler when nothing is drawn: the tool then writes to a pipe as usual.
    if (!enabled_) return {};
    return [this](std::string_view chunk) { feed(chunk); };
}

void ProgressLine::draw(int percent) {
    const auto now = std::chrono::steady_clock::now();
    // Redraws are throttled, but 100 percent is always drawn. With the first draw at 0 ms, a chunk
    // at 40 ms is skipped and one at 120 ms is drawn.
    if (lastDraw_ && now - *lastDraw_ < kRedrawInterval && percent < 100) return;
    lastDraw_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const auto figures = QuorProgressText::figuresAt(percent, totalBytes_, elapsed);
    // "\r" returns to column 0 and "\x1b[K" erases the rest of the row, so a shorter line leaves
    // no stale characters.
    writeError("\r" + QuorProgressText::line(figures) + "\x1b[K");
    drawn_ = true;
}

void ProgressLine::finish() {
    std::lock_guard guard(lock_);
    // Only a line that was actually drawn is erased. A run on a pipe therefore writes nothing to
    // standard error here.
    if (drawn_) writeError("\r\x1b[K");
    drawn_ = false;
}

int runWithProgress(std::optional<std::int64_t> totalBytes, const std::string& stopped,
                    const std::function<void(const std::function<void(std::string_view)>&,
                                             std::shared_ptr<QuorProcessCancellation>)>& work) {
    auto token = std::make_shared<QuorProcessCancellation>();
    InterruptCanceller canceller(token);
    ProgressLine progress(totalBytes);
    try {
        work(progress.handler(), token);
    } catch (const QuorProcessError&) {
        progress.finish();
        if (!canceller.interrupted()) throw;
        std::cerr << stopped << "\n";
        return kExitInterrupted;
    }
    return 0;
}

std::string stoppedText() { return quorText("corvane: stopped", "corvane: durduruldu"); }

std::optional<std::int64_t> fileSizeOf(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // Any error, such as a missing file or a directory, gives nullopt rather than throwing.
    return ec ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(size));
}

}  // namespace corvane::cli
