#pragma once

#include <cstdint>
#include <string>

namespace corvane {

// One entry of a phone folder or backup listing; its identity is `remotePath`.
struct MobileFileEntry {
    std::string id;  // always equal to remotePath
    std::string name;
    std::string remotePath;
    bool isDirectory = false;
    std::int64_t sizeBytes = 0;
    // The listing's date and time for phone folders; the file's path inside the backup for backup files.
    std::string modifiedText;

    MobileFileEntry(std::string name_, std::string remotePath_, bool isDirectory_, std::int64_t sizeBytes_,
                    std::string modifiedText_)
        : id(remotePath_),
          name(std::move(name_)),
          remotePath(std::move(remotePath_)),
          isDirectory(isDirectory_),
          sizeBytes(sizeBytes_),
          modifiedText(std::move(modifiedText_)) {}

    friend bool operator==(const MobileFileEntry&, const MobileFileEntry&) = default;
};

}  // namespace corvane
