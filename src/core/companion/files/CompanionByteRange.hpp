#pragma once

#include <cstdint>
#include <string_view>

namespace corvane {

// The part of a download one request asks for with a single "Range: bytes=…"
// field, so that a phone that lost its connection resumes where it stopped.
struct CompanionByteRange {
    enum class Kind {
        whole,          // no usable single range: the whole file, 200
        part,           // `length` bytes from `first`, 206
        unsatisfiable,  // a well-formed range outside the file, 416
    };
    Kind kind = Kind::whole;
    std::uint64_t first = 0;
    std::uint64_t length = 0;

    // What `rangeField` asks of a file of `size` bytes. Malformed fields and
    // lists of several ranges get the whole file, as if the field were absent.
    static CompanionByteRange select(std::string_view rangeField, std::uint64_t size);

    friend bool operator==(const CompanionByteRange&, const CompanionByteRange&) = default;
};

}  // namespace corvane
