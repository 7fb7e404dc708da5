#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::testing {

// A fresh directory removed with its contents at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

    // Writes a file (creating folders) with the given permission bits.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& contents,
                                std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        std::filesystem::permissions(file, perms);
        return file;
    }

private:
    std::filesystem::path path_;
};

// Writes a file at an absolute path, creating its folders.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace corvane::testing
