#pragma once

#include <filesystem>
#include <string_view>

namespace corvane {

// A file the user asked to have written (a transcript), filled piece by piece
// so that a long one never sits whole in memory. The bytes go to a temporary
// file beside the target, renamed over it by commit(); until then the target
// is untouched, and a file never committed is removed. Its mode is 0666 minus
// the umask like the user's other files, also when it replaces a file of
// another mode. Every failure throws std::filesystem::filesystem_error.
class MobileExportFile {
public:
    // Makes the target's folder and the temporary file.
    explicit MobileExportFile(std::filesystem::path target);
    ~MobileExportFile();
    MobileExportFile(const MobileExportFile&) = delete;
    MobileExportFile& operator=(const MobileExportFile&) = delete;

    void write(std::string_view bytes);
    // Flushes the bytes to disk and puts the file in the target's place.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

}  // namespace corvane
