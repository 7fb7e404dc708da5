/*
 * Publishes the companion service over DNS-SD through Avahi. start loads the client library at run
 * time, creates a threaded event loop and a client, then starts the loop's thread. Whenever the
 * client reaches the running state, publish fills one reusable entry group with the service and
 * its TXT record; name collisions choose an alternative name and try again. Callbacks run on the
 * loop thread, or already inside avahi_client_new, and reach the advertiser through their
 * user-data pointer.
 */
#include "core/companion/CompanionServiceAdvertiser.hpp"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <dlfcn.h>

#include <optional>
#include <type_traits>

namespace corvane {
namespace {

constexpr const char* kDomain = "local";

// The Avahi client library, opened on first use: it pulls in D-Bus, which a
// server that does not advertise never needs, and without it the server
// still serves.
struct AvahiClientLibrary {
    decltype(&avahi_client_new) clientNew = nullptr;
    decltype(&avahi_client_free) clientFree = nullptr;
    decltype(&avahi_client_errno) clientErrno = nullptr;
    decltype(&avahi_entry_group_new) groupNew = nullptr;
    decltype(&avahi_entry_group_get_client) groupClient = nullptr;
    decltype(&avahi_entry_group_reset) groupReset = nullptr;
    decltype(&avahi_entry_group_add_service_strlst) groupAddService = nullptr;
    decltype(&avahi_entry_group_commit) groupCommit = nullptr;

    // Nothing when the library or one of its functions is missing.
    static const AvahiClientLibrary* get() {
        // A function-local static is initialized once, so the library is opened at most once per
        // process and a failed load is not retried.
        static const std::optional<AvahiClientLibrary> library = load();
        return library ? &*library : nullptr;
    }

private:
    static std::optional<AvahiClientLibrary> load() {
        // RTLD_NOW resolves every symbol while loading, so an unusable library fails here instead
        // of at a later call.
        void* handle = ::dlopen("libavahi-client.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return std::nullopt;
        AvahiClientLibrary library;
        bool complete = true;
        // Each binding casts dlsym's result to the member's exact pointer type; one missing symbol
        // makes the whole library count as absent.
        const auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            complete = complete && function;
        };
        bind(library.clientNew, "avahi_client_new");
        bind(library.clientFree, "avahi_client_free");
        bind(library.clientErrno, "avahi_client_errno");
        bind(library.groupNew, "avahi_entry_group_new");
        bind(library.groupClient, "avahi_entry_group_get_client");
        bind(library.groupReset, "avahi_entry_group_reset");
        bind(library.groupAddService, "avahi_entry_group_add_service_strlst");
        bind(library.groupCommit, "avahi_entry_group_commit");
        // The library stays loaded for the rest of the process.
        if (!complete) return std::nullopt;
        return library;
    }
};

}  // namespace

std::string CompanionServiceAdvertiser::instanceName(std::string_view hostName) {
    return "Corvane-" + std::string(hostName);
}

std::vector<std::string> CompanionServiceAdvertiser::txtRecord(std::string_view hostName, bool requireAuth,
                                                               bool displayStreaming) {
    return {"name=" + std::string(hostName), "platform=Linux", std::string("auth=") + (requireAuth ? "1" : "0"),
            std::string("display=") + (displayStreaming ? "1" : "0"), "v=1"};
}

CompanionServiceAdvertiser::CompanionServiceAdvertiser(Announcement announcement, Logger warn)
    : announcement_(std::move(announcement)), warn_(std::move(warn)) {}

std::unique_ptr<CompanionServiceAdvertiser> CompanionServiceAdvertiser::start(Announcement announcement, Logger warn) {
    const auto* avahi = AvahiClientLibrary::get();
    if (!avahi) {
        warn("DNS-SD advertisement unavailable: the Avahi client library (libavahi-client3) is not installed");
        return nullptr;
    }
    // The constructor is private, hence new. From here the unique_ptr owns the object, so each
    // early return runs the destructor, which frees whatever poll or client was already created.
    std::unique_ptr<CompanionServiceAdvertiser> self(new CompanionServiceAdvertiser(std::move(announcement), std::move(warn)));
    self->poll_ = avahi_threaded_poll_new();
    if (!self->poll_) {
        self->warn_("DNS-SD advertisement unavailable: could not create the Avahi event loop");
        return nullptr;
    }
    int error = 0;
    // The callback may already run inside avahi_client_new, before the poll thread exists.
    self->client_ = avahi->clientNew(avahi_threaded_poll_get(self->poll_), AvahiClientFlags(0),
                                     [](AvahiClient* c, AvahiClientState state, void* data) { clientChanged(c, state, data); },
                                     self.get(), &error);
    if (!self->client_) {
        self->warn_(std::string("DNS-SD advertisement unavailable (is avahi-daemon running?): ") + avahi_strerror(error));
        return nullptr;
    }
    // The loop thread starts only after the client exists; from then on callbacks run on that
    // thread.
    if (avahi_threaded_poll_start(self->poll_) < 0) {
        self->warn_("DNS-SD advertisement unavailable: could not start the Avahi event loop");
        return nullptr;
    }
    return self;
}

CompanionServiceAdvertiser::~CompanionServiceAdvertiser() {
    // Stopping the loop thread before freeing the client keeps callbacks from touching the object
    // while it is torn down.
    if (poll_) avahi_threaded_poll_stop(poll_);
    if (client_) AvahiClientLibrary::get()->clientFree(client_);  // frees the entry group too
    if (poll_) avahi_threaded_poll_free(poll_);
}

void CompanionServiceAdvertiser::clientChanged(AvahiClient* client, int state, void* data) {
    auto* self = static_cast<CompanionServiceAdvertiser*>(data);
    const auto* avahi = AvahiClientLibrary::get();
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        // The running state comes at start and again after a host-name change, so publish adds the
        // service anew each time.
        self->publish(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name changes: withdraw until the daemon runs again.
        if (self->group_) avahi->groupReset(self->group_);
        break;
    case AVAHI_CLIENT_FAILURE:
        self->warn_(std::string("DNS-SD advertisement stopped: ") + avahi_strerror(avahi->clientErrno(client)));
        break;
    default:
        break;
    }
}

void CompanionServiceAdvertiser::groupChanged(AvahiEntryGroup* group, int state, void* data) {
    auto* self = static_cast<CompanionServiceAdvertiser*>(data);
    const auto* avahi = AvahiClientLibrary::get();
    switch (state) {
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another service holds the name: take an alternative and publish again on the group's own
        // client, which resets the group first.
        self->rename();
        self->publish(avahi->groupClient(group));
        break;
    case AVAHI_ENTRY_GROUP_FAILURE:
        self->warn_(std::string("DNS-SD advertisement failed: ") +
                    avahi_strerror(avahi->clientErrno(avahi->groupClient(group))));
        break;
    default:
        break;
    }
}

void CompanionServiceAdvertiser::rename() {
    // Avahi returns a newly allocated alternative name; it is copied into the announcement before
    // avahi_free releases it.
    char* alternative = avahi_alternative_service_name(announcement_.instanceName.c_str());
    announcement_.instanceName = alternative;
    avahi_free(alternative);
}

void CompanionServiceAdvertiser::publish(AvahiClient* client) {
    const auto* avahi = AvahiClientLibrary::get();
    // The group is created once and reused; later publishes only reset it.
    if (!group_) {
        group_ = avahi->groupNew(client, [](AvahiEntryGroup* g, AvahiEntryGroupState state, void* data) {
            groupChanged(g, state, data);
        }, this);
        if (!group_) {
            warn_(std::string("DNS-SD advertisement failed: ") + avahi_strerror(avahi->clientErrno(client)));
            return;
        }
    }
    // Resetting removes earlier entries, so a republish never lists the service twice.
    avahi->groupReset(group_);

    AvahiStringList* txt = nullptr;
    // Each add puts its string at the front of the list, so walking the record backwards keeps its
    // order.
    for (auto it = announcement_.txtRecord.rbegin(); it != announcement_.txtRecord.rend(); ++it) {
        txt = avahi_string_list_add(txt, it->c_str());
    }
    // At most 16 attempts are made; each local name collision renames and tries again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int result = avahi->groupAddService(
            group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), announcement_.instanceName.c_str(),
            announcement_.serviceType.c_str(), kDomain, nullptr, announcement_.port, txt);
        if (result == AVAHI_ERR_COLLISION) {
            rename();
            continue;
        }
        // The group is committed only when adding succeeded; result then holds whichever error
        // came first, for the warning.
        if (result < 0 || (result = avahi->groupCommit(group_)) < 0) {
            warn_(std::string("DNS-SD advertisement failed: ") + avahi_strerror(result));
        }
        break;
    }
    // The TXT list is built anew on each publish and freed once the attempts end.
    avahi_string_list_free(txt);
}

}  // namespace corvane
