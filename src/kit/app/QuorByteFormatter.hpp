#pragma once

#include <cstdint>
#include <string>

namespace corvane::QuorByteFormatter {

// Decimal units, whatever the process locale: "999 B", "1.5 KB", "12.3 MB",
// "2.50 GB", "1.20 TB"; negative counts count as 0.
std::string format(std::int64_t bytes);

}  // namespace corvane::QuorByteFormatter
