#pragma once

// Checks the shape of a property list before libplist reads it. libplist's
// readers recurse once per nesting level and expand shared binary objects
// into copies, so a crafted Info.plist can exhaust the stack or run for
// minutes. The check walks the bytes without recursion and bounds both the
// nesting depth and the number of nodes the parsed tree would hold.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

class iOSBackupPlistGuard {
public:
    // Deeper than any property list a phone writes, shallow enough for libplist's recursion.
    static constexpr std::size_t maximumDepth = 256;
    // Nodes of the parsed tree (shared binary objects count once per use).
    static constexpr std::uint64_t maximumNodes = 500'000;

    // True when the bytes are a binary ("bplist00") or XML property list whose
    // tree stays within both limits. Binary lists with a cycle, an object
    // reference out of range or a malformed trailer are refused too; XML is
    // checked for its element nesting only (libplist judges the rest).
    static bool accepts(std::string_view bytes);

    static bool acceptsBinary(std::string_view bytes);
    static bool acceptsXML(std::string_view bytes);
};

}  // namespace corvane
