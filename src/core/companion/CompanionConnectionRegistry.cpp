/*
 * Tracks the server's live connections and admits newcomers against per-address, per-network and
 * total limits. admit checks the counts under the mutex, may pick and claim a victim to displace,
 * then builds the connection and counts it. members_ holds weak pointers keyed by address, so the
 * registry never keeps a connection alive. remove, called from a member's destructor, undoes the
 * counts. closeOverdue walks a snapshot taken under the lock and closes members past their
 * deadline outside it.
 */
#include "core/companion/CompanionConnectionRegistry.hpp"

namespace corvane {
namespace {

void release(std::unordered_map<std::string, std::size_t>& counts, const std::string& key) {
    // Erasing at zero keeps the maps free of peers that left; a key that is not counted is
    // ignored.
    if (const auto found = counts.find(key); found != counts.end() && --found->second == 0) counts.erase(found);
}

}  // namespace

CompanionConnectionRegistry::CompanionConnectionRegistry(Limits limits) : limits_(limits) {}

std::size_t CompanionConnectionRegistry::countOf(const std::unordered_map<std::string, std::size_t>& counts,
                                                 const std::string& key) const {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

std::shared_ptr<CompanionConnectionRegistry::Member> CompanionConnectionRegistry::admit(
    const std::string& addressKey, const std::string& networkKey, const std::function<std::shared_ptr<Member>()>& make) {
    // Declared before the lock, so that they are released after it.
    std::vector<std::shared_ptr<Member>> inspected;
    std::shared_ptr<Member> displaced;
    std::shared_ptr<Member> member;
    {
        std::lock_guard lock(mutex_);
        // The per-address limit is strict: a newcomer over it is refused, never let in by
        // displacing another.
        if (countOf(addressCounts_, addressKey) >= limits_.maxConnectionsPerAddress) return nullptr;
        const bool networkFull = countOf(networkCounts_, networkKey) >= limits_.maxConnectionsPerNetwork;
        // With the network full, the victim must come from the same network, so displacing it
        // frees room on both the network and the total count.
        if (networkFull || members_.size() >= limits_.maxConnections) {
            // One displaced from the newcomer's network makes room on both counts.
            displaced = claimVictim(networkFull ? &networkKey : nullptr, inspected);
            if (!displaced) return nullptr;
        }
        // Counts go up before make runs, and make runs under the lock, so it must not call back
        // into the registry.
        ++addressCounts_[addressKey];
        ++networkCounts_[networkKey];
        member = make();
        // Only a weak pointer is kept, so the connection's lifetime stays with its handlers.
        members_.emplace(member.get(), member);
    }
    // Closed after the lock is released, since a member's end takes the lock again.
    if (displaced) displaced->close();
    return member;
}

std::shared_ptr<CompanionConnectionRegistry::Member> CompanionConnectionRegistry::claimVictim(
    const std::string* network, std::vector<std::shared_ptr<Member>>& inspected) {
    // Cheap ones first, oldest first; then, oldest first, the connections of
    // addresses over their fair share, whatever they are doing. Established
    // connections of addresses within their share are never displaced.
    while (true) {
        std::shared_ptr<Member> victim;
        bool victimIsCheap = false;
        for (const auto& [_, weak] : members_) {
            auto candidate = weak.lock();
            if (!candidate) continue;
            inspected.push_back(candidate);
            if (candidate->isClosed() || candidate->isClaimedForEviction()) continue;
            if (network && candidate->networkKey() != *network) continue;
            const bool cheap = candidate->isCheapToEvict();
            // A busy connection is a victim only when its address holds more than the fair share:
            // with a share of 4, an address with 5 open qualifies.
            if (!cheap && countOf(addressCounts_, candidate->addressKey()) <= limits_.fairShareOfConnections) continue;
            // Cheap beats busy; between equals the earlier accept wins.
            const bool better = !victim || (cheap && !victimIsCheap) ||
                                (cheap == victimIsCheap && candidate->acceptedAt() < victim->acceptedAt());
            if (better) {
                victim = std::move(candidate);
                victimIsCheap = cheap;
            }
        }
        if (!victim) return nullptr;
        // A lost claim repeats the scan, which now skips the claimed member.
        if (victim->claimForEviction()) return victim;
    }
}

void CompanionConnectionRegistry::remove(const Member* member) {
    std::lock_guard lock(mutex_);
    members_.erase(member);
    // The counts are released under the member's own keys, so those keys must stay as they were at
    // admission.
    release(addressCounts_, member->addressKey());
    release(networkCounts_, member->networkKey());
}

std::vector<std::shared_ptr<CompanionConnectionRegistry::Member>> CompanionConnectionRegistry::members() const {
    std::vector<std::shared_ptr<Member>> alive;
    std::lock_guard lock(mutex_);
    alive.reserve(members_.size());
    for (const auto& [_, weak] : members_) {
        if (auto member = weak.lock()) alive.push_back(std::move(member));
    }
    return alive;
}

void CompanionConnectionRegistry::closeOverdue(Clock::time_point now) {
    // The snapshot is taken and the lock released before the close calls, so a close that leads to
    // remove cannot deadlock.
    for (const auto& member : members()) {
        if (member->isOverdue(now)) member->close();
    }
}

bool CompanionConnectionRegistry::empty() const {
    std::lock_guard lock(mutex_);
    return members_.empty();
}

}  // namespace corvane
