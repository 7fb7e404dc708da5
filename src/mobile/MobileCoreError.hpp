#pragma once

#include <string>

#include "kit/localization/LocalizedError.hpp"

namespace corvane {

// The one error of the mobile core. Texts the core writes itself come in
// English and Turkish; a tool's own output is shown as it is in both.
class MobileCoreError : public LocalizedError {
public:
    enum class Kind { toolMissing, commandFailed, databaseMissing, exportFailed, backupEncrypted, wrongPassword, backupDamaged };

    // tool + " not found. " + hint.
    static MobileCoreError toolMissing(std::string tool, std::string hint, std::string turkishHint = {});
    // The message itself (a tool's output, or a text of the core with its Turkish form).
    static MobileCoreError commandFailed(std::string message, std::string turkishMessage = {});
    static MobileCoreError databaseMissing(std::string name);
    // "Export failed: " + message.
    static MobileCoreError exportFailed(std::string message, std::string turkishMessage = {});
    static MobileCoreError backupEncrypted();
    // "The backup password is not correct."
    static MobileCoreError wrongPassword();
    // A part of the backup (its keybag, a database) that cannot be read as what it should be.
    static MobileCoreError backupDamaged(std::string part);

    Kind kind() const { return kind_; }
    // The tool name, message, database name or damaged part (English); empty for backupEncrypted and wrongPassword.
    const std::string& payload() const { return payload_; }
    // The install hint of toolMissing; empty otherwise.
    const std::string& hint() const { return hint_; }

    std::string errorDescription(QuorLanguage language) const override;
    using LocalizedError::errorDescription;

    friend bool operator==(const MobileCoreError& a, const MobileCoreError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_ && a.turkishPayload_ == b.turkishPayload_ &&
               a.hint_ == b.hint_ && a.turkishHint_ == b.turkishHint_;
    }

private:
    MobileCoreError(Kind kind, std::string payload, std::string turkishPayload, std::string hint = {},
                    std::string turkishHint = {})
        : kind_(kind),
          payload_(std::move(payload)),
          turkishPayload_(std::move(turkishPayload)),
          hint_(std::move(hint)),
          turkishHint_(std::move(turkishHint)) {}

    Kind kind_;
    std::string payload_;
    std::string turkishPayload_;  // empty: the English payload in Turkish too
    std::string hint_;
    std::string turkishHint_;
};

}  // namespace corvane
