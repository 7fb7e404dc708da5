/*
 * Checks how CompanionByteRange::select turns a Range field and a file size into what gets served:
 * one part given by first offset and length, unsatisfiable, or the default-constructed whole file
 * for anything that is not a single byte range.
 */
#include <gtest/gtest.h>

#include "core/companion/files/CompanionByteRange.hpp"

namespace corvane {

// Lets gtest print a range in failure messages as the kind's integer value, then first+length.
void PrintTo(const CompanionByteRange& range, std::ostream* os) {
    *os << static_cast<int>(range.kind) << " " << range.first << "+" << range.length;
}

namespace {

using Kind = CompanionByteRange::Kind;

TEST(CompanionByteRange, SelectsOneRangeOfTheFile) {
    // Answer for malformed fields, several ranges or other units.
    const CompanionByteRange whole{};
    // Zero offset and length. Produced when the start is at or past the size (1000 of 1000), for
    // bytes=-0, and for any range of an empty file.
    const CompanionByteRange unsatisfiable{Kind::unsatisfiable, 0, 0};
    const struct {
        const char* field;
        std::uint64_t size;
        CompanionByteRange expected;
    } cases[] = {
        {"bytes=0-99", 1000, {Kind::part, 0, 100}},
        {"bytes=100-", 1000, {Kind::part, 100, 900}},
        {"BYTES = 5-5", 1000, whole},  // blanks before "=" are not the form
        {"Bytes=5-5", 1000, {Kind::part, 5, 1}},
        {" bytes= 10-19 ", 1000, {Kind::part, 10, 10}},
        {"bytes=-100", 1000, {Kind::part, 900, 100}},
        {"bytes=-5000", 1000, {Kind::part, 0, 1000}},
        {"bytes=990-5000", 1000, {Kind::part, 990, 10}},
        {"bytes=0-99999999999999999999999", 1000, {Kind::part, 0, 1000}},
        {"bytes=999-999", 1000, {Kind::part, 999, 1}},
        {"bytes=1000-", 1000, unsatisfiable},
        {"bytes=99999999999999999999999-", 1000, unsatisfiable},
        {"bytes=-0", 1000, unsatisfiable},
        {"bytes=0-", 0, unsatisfiable},
        {"bytes=-1", 0, unsatisfiable},
        // Not served: several ranges, other units, malformed or reversed ranges.
        {"bytes=0-1,5-6", 1000, whole},
        {"items=0-1", 1000, whole},
        {"bytes=", 1000, whole},
        {"bytes=-", 1000, whole},
        {"bytes=5", 1000, whole},
        {"bytes=9-5", 1000, whole},
        {"bytes=a-5", 1000, whole},
        {"bytes=5-a", 1000, whole},
        {"bytes=+5-6", 1000, whole},
        {"bytes=0x10-", 1000, whole},
        {"", 1000, whole},
    };
    // Each failure is labelled with its field. Worked: bytes=-100 on 1000 starts at 1000-100=900;
    // 990-5000 clamps to 990+10.
    for (const auto& c : cases) EXPECT_EQ(CompanionByteRange::select(c.field, c.size), c.expected) << c.field;
}

}  // namespace
}  // namespace corvane
