/*
 * Cuts the bytes buffered in pending_ after the last line break, hands the complete part on as
 * repaired, trimmed, non-empty lines, and keeps the rest for the next chunk. finish flushes that
 * remainder at the end of the stream. A tail longer than the limit is flushed early, cut only
 * between whole UTF-8 characters.
 */
#include "core/android/AndroidLogLineAssembler.hpp"

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"

namespace corvane {
namespace {

void appendLines(std::string_view bytes, std::vector<std::string>& lines) {
    // Repairing before splitting means a bad byte never hides a line break or leaves invalid UTF-8
    // in a line.
    const std::string decoded = utf8::repair(bytes);
    for (const auto piece : text::splitLines(decoded)) {
        std::string line = text::trim(piece);
        if (!line.empty()) lines.push_back(std::move(line));
    }
}

}  // namespace

std::vector<std::string> AndroidLogLineAssembler::feed(std::string_view chunk) {
    pending_.append(chunk);
    std::vector<std::string> lines;
    // Everything up to and including the last '\r' or '\n' is complete. With pending "a\nb",
    // complete is 2, "a" is emitted and "b" is kept.
    std::size_t complete = pending_.find_last_of("\r\n");
    complete = complete == std::string::npos ? 0 : complete + 1;
    // The tail after the last break is over the limit, so the buffer is flushed up to its last
    // whole character. If no whole-character prefix exists, everything is flushed so the tail
    // still cannot grow.
    if (pending_.size() - complete > tailLimit_) {
        // An endless line: hand it on in pieces, never cutting a UTF-8 character.
        complete = utf8::completePrefixLength(pending_);
        if (complete == 0) complete = pending_.size();
    }
    if (complete > 0) {
        appendLines(std::string_view(pending_).substr(0, complete), lines);
        // Only the flushed prefix is removed; the unfinished tail stays for the next feed.
        pending_.erase(0, complete);
    }
    return lines;
}

std::vector<std::string> AndroidLogLineAssembler::finish() {
    std::vector<std::string> lines;
    // The remainder is emitted even without a final line break. Calls after this return nothing
    // until new data is fed.
    appendLines(pending_, lines);
    pending_.clear();
    return lines;
}

}  // namespace corvane
