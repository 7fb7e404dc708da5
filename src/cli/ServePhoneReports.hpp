#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/companion/phones/PhoneEventListener.hpp"

namespace corvane::cli {

// `corvane serve`'s side of the phone events: each phone that arrives and
// each thing a phone sends becomes one event for the printer ("peer",
// "clipboard", "notification", "upload"), its record as the phone sent it.
class ServePhoneReports : public PhoneEventListener {
public:
    using Print = std::function<void(std::string_view event, nlohmann::json record)>;

    explicit ServePhoneReports(Print print) : print_(std::move(print)) {}

    void phoneArrived(const CompanionPeer& peer) override;
    void clipboardReceived(const ClipboardSyncEntry& entry) override;
    void notificationReceived(const MirroredNotification& notification) override;
    void fileReceived(const LinkFileTransferRecord& record) override;

private:
    Print print_;
};

}  // namespace corvane::cli
