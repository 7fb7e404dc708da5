// Version parsing over arbitrary text: whatever parses prints back to an
// equal version, and the release policy never accepts a downgrade.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/app/QuorSemVer.hpp"
#include "kit/app/QuorSemVerError.hpp"

// The text before the first '|' is the starting version, or the whole input when there is no '|'.
// Any version that parses must print a description that parses back to an equal version, whether
// or not a target follows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('|');
    const auto from = corvane::QuorSemVer::parsing(input.substr(0, split));
    if (from && corvane::QuorSemVer::parsing(from->description()) != from) std::abort();
    if (split == std::string_view::npos || !from) return 0;
    const auto to = corvane::QuorSemVer::parsing(input.substr(split + 1));
    if (!to) return 0;
    // Each bump kind is tried against the same pair. A QuorSemVerError thrown by
    // validateTransition means the policy refused the transition, and it is skipped. If
    // validateTransition returns, the target must not be below the start and must equal the start
    // bumped by that kind.
    for (auto kind : {corvane::QuorVersionBumpKind::build, corvane::QuorVersionBumpKind::patch,
                      corvane::QuorVersionBumpKind::minor, corvane::QuorVersionBumpKind::major}) {
        try {
            corvane::QuorSemVer::validateTransition(*from, *to, kind);
            if (*to < *from || *to != from->bumped(kind)) std::abort();
        } catch (const corvane::QuorSemVerError&) {
        }
    }
    return 0;
}
