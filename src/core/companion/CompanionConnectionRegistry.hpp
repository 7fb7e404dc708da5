#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// The open connections of the server and the limits a newcomer must fit in:
// per address, per network and in all. At the limit a newcomer displaces the
// oldest connection that is cheap to drop, else the oldest of an address over
// its fair share. Thread-safe. A connection looked at under the registry's
// lock is released only after it, since its end takes the lock again.
class CompanionConnectionRegistry {
public:
    using Clock = std::chrono::steady_clock;

    // What the registry asks of a connection it holds.
    class Member {
    public:
        virtual ~Member() = default;
        virtual const std::string& addressKey() const = 0;
        virtual const std::string& networkKey() const = 0;
        virtual Clock::time_point acceptedAt() const = 0;
        // Whether dropping it costs nobody anything (its head is incomplete, or it was answered and is idle).
        virtual bool isCheapToEvict() const = 0;
        // Claims it for eviction; false when another claim came first.
        virtual bool claimForEviction() = 0;
        virtual bool isClaimedForEviction() const = 0;
        virtual bool isClosed() const = 0;
        // Whether it has waited for its peer past its deadline.
        virtual bool isOverdue(Clock::time_point now) const = 0;
        virtual void close() = 0;
    };

    struct Limits {
        std::size_t maxConnections;
        std::size_t maxConnectionsPerAddress;
        std::size_t maxConnectionsPerNetwork;
        std::size_t fairShareOfConnections;
    };

    explicit CompanionConnectionRegistry(Limits limits);
    CompanionConnectionRegistry(const CompanionConnectionRegistry&) = delete;
    CompanionConnectionRegistry& operator=(const CompanionConnectionRegistry&) = delete;

    // Takes in the connection `make` builds for a peer of `addressKey` in `networkKey`, or
    // refuses it (null, `make` not called). A connection displaced to make room is closed.
    std::shared_ptr<Member> admit(const std::string& addressKey, const std::string& networkKey,
                                  const std::function<std::shared_ptr<Member>()>& make);
    // Called by a member as it ends (from its destructor).
    void remove(const Member* member);
    // Every member still alive.
    std::vector<std::shared_ptr<Member>> members() const;
    // Closes the members whose deadline has passed.
    void closeOverdue(Clock::time_point now);
    bool empty() const;

private:
    // The member to drop for a newcomer, within `network` when given; null when none may be.
    std::shared_ptr<Member> claimVictim(const std::string* network, std::vector<std::shared_ptr<Member>>& inspected);
    std::size_t countOf(const std::unordered_map<std::string, std::size_t>& counts, const std::string& key) const;

    const Limits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<const Member*, std::weak_ptr<Member>> members_;
    std::unordered_map<std::string, std::size_t> addressCounts_;  // open connections per address key
    std::unordered_map<std::string, std::size_t> networkCounts_;  // open connections per network key
};

}  // namespace corvane
