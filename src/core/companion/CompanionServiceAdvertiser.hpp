#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

namespace corvane {

// Announces the companion server on the LAN over DNS-SD through the Avahi
// daemon, renaming itself when another service already has the name. Lives
// as long as the advertisement should.
class CompanionServiceAdvertiser {
public:
    using Logger = std::function<void(std::string_view message)>;

    struct Announcement {
        std::string instanceName;
        std::string serviceType;
        std::uint16_t port = 0;
        std::vector<std::string> txtRecord;  // "key=value"
    };

    // "Corvane-" followed by the host name.
    static std::string instanceName(std::string_view hostName);
    // Host name, the desktop's platform ("Linux"), whether credentials are needed,
    // whether the display streams, and the protocol version.
    static std::vector<std::string> txtRecord(std::string_view hostName, bool requireAuth, bool displayStreaming);

    // Starts advertising in the background. Nothing (after a warning through
    // `warn`) when no Avahi daemon can be reached; the server serves anyway.
    static std::unique_ptr<CompanionServiceAdvertiser> start(Announcement announcement, Logger warn);

    ~CompanionServiceAdvertiser();
    CompanionServiceAdvertiser(const CompanionServiceAdvertiser&) = delete;
    CompanionServiceAdvertiser& operator=(const CompanionServiceAdvertiser&) = delete;

private:
    CompanionServiceAdvertiser(Announcement announcement, Logger warn);

    static void clientChanged(AvahiClient* client, int state, void* self);
    static void groupChanged(AvahiEntryGroup* group, int state, void* self);
    void publish(AvahiClient* client);
    void rename();

    Announcement announcement_;
    Logger warn_;
    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
};

}  // namespace corvane
