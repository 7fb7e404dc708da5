#include "mobile/iOSBackupPath.hpp"

#include <algorithm>

namespace corvane {
namespace fs = std::filesystem;

std::optional<fs::path> iOSBackupPath::inside(const fs::path& folder, const fs::path& relative) {
    const fs::path file = folder / relative;
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    // Missing, or a link to nothing: opening it fails as for any missing file.
    if (ec) return file;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    // Compared component by component: "/a/bc" does not lie inside "/a/b".
    const auto mismatch = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (mismatch.first != root.end()) return std::nullopt;
    return file;
}

}  // namespace corvane
