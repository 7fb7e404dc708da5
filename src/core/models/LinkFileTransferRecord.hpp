/*
 * Declares the transfer-history record as a struct whose constructor takes every field, with
 * defaulted equality and a std::hash that combines all nine fields through hashValues, so equal
 * records hash alike. The JSON form is written by toJSON and read by fromJSON in the matching
 * source.
 */
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "core/models/HashCombine.hpp"
#include "core/models/TransferDirection.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {

// One file that moved, in either direction, as kept in the transfer history. Its identity is `id`.
struct LinkFileTransferRecord {
    Uuid id;
    std::string fileName;
    std::string localPath;
    std::int64_t sizeBytes = 0;
    std::string senderOrTarget;
    TransferDirection direction;
    // Absent when no hash is known; toJSON then omits the key.
    std::optional<std::string> sha256Hex;
    bool verifiedMatch = false;  // the received contents matched the hash the sender declared
    TimePoint timestamp;

    LinkFileTransferRecord(Uuid id, std::string fileName, std::string localPath, std::int64_t sizeBytes,
                           std::string senderOrTarget, TransferDirection direction,
                           std::optional<std::string> sha256Hex, bool verifiedMatch, TimePoint timestamp);

    nlohmann::json toJSON() const;
    static std::optional<LinkFileTransferRecord> fromJSON(const nlohmann::json& value);

    friend bool operator==(const LinkFileTransferRecord&, const LinkFileTransferRecord&) = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::LinkFileTransferRecord> {
    // A field added to the struct joins the defaulted == automatically but has to be added to this
    // list by hand.
    std::size_t operator()(const corvane::LinkFileTransferRecord& t) const noexcept {
        return corvane::hashValues(t.id, t.fileName, t.localPath, t.sizeBytes, t.senderOrTarget, t.direction,
                                   t.sha256Hex, t.verifiedMatch, t.timestamp);
    }
};
