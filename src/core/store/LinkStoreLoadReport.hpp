#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "kit/localization/LocalizedError.hpp"

namespace corvane {

// What a load of one store file could not use, and where the old file went,
// for the front ends to tell the user.
class LinkStoreLoadReport : public LocalizedError {
public:
    enum class Problem {
        unreadable,      // not JSON of the expected shape, or a read error
        notRegularFile,  // a folder, FIFO, device or socket
        tooLarge,        // over the store's size limit
        recordsSkipped,  // some records of a list could not be read; the others were kept
    };

    LinkStoreLoadReport(std::string fileName, Problem problem, std::optional<std::filesystem::path> keptAs,
                        std::size_t keptRecords = 0, std::size_t skippedRecords = 0)
        : fileName_(std::move(fileName)),
          problem_(problem),
          keptAs_(std::move(keptAs)),
          keptRecords_(keptRecords),
          skippedRecords_(skippedRecords) {}

    const std::string& fileName() const { return fileName_; }
    Problem problem() const { return problem_; }
    // The old file's new name; nothing when it could not be moved aside.
    const std::optional<std::filesystem::path>& keptAs() const { return keptAs_; }
    std::size_t keptRecords() const { return keptRecords_; }
    std::size_t skippedRecords() const { return skippedRecords_; }

    // "Settings could not be read and were reset; the old file is kept as …".
    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

private:
    std::string fileName_;
    Problem problem_;
    std::optional<std::filesystem::path> keptAs_;
    std::size_t keptRecords_;
    std::size_t skippedRecords_;
};

}  // namespace corvane
