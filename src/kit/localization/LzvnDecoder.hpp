#pragma once

// LZVN, the byte-oriented codec of "bvxn" blocks inside an LZFSE stream.

#include <cstddef>
#include <cstdint>

namespace corvane::lzvn {

// Decodes one LZVN payload [src, srcEnd) into [out + outPos, out + outEnd).
// Matches may reach back to `out` itself (earlier blocks of the stream). The
// payload must finish with its end-of-stream opcode exactly when the output
// range is full. `out` must have at least 16 writable bytes after `outEnd`:
// short copies move whole words.
bool decodeBlock(const std::uint8_t* src, const std::uint8_t* srcEnd, std::uint8_t* out, std::size_t outPos,
                 std::size_t outEnd);

}  // namespace corvane::lzvn
