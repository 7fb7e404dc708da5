/*
 * Checks how CompanionConnectionRegistry admits connections and which one it closes when a limit
 * is reached, using FakeMember connections that unregister themselves when destroyed. The admit
 * helper hands the registry a factory; the registry calls it only when it lets the newcomer in, so
 * a refused newcomer comes back as null. FakeMember can run a one-time hook the first time the
 * registry queries it. This lets a test drop the last outside owner in the middle of a scan and
 * check that the resulting destruction, which takes the registry's lock through remove, happens
 * after the registry has released that lock.
 */
#include "core/companion/CompanionConnectionRegistry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using Clock = CompanionConnectionRegistry::Clock;
using Member = CompanionConnectionRegistry::Member;

// A connection as the registry sees it. `onLookedAt` runs whenever the registry
// asks it anything, so a test can let go of it at exactly that moment.
class FakeMember : public Member {
public:
    // Keeps a reference to the registry, which must therefore outlive the member, since the
    // destructor calls back into it.
    FakeMember(CompanionConnectionRegistry& registry, std::string address, std::string network, Clock::time_point accepted,
               bool cheap)
        : registry_(registry), address_(std::move(address)), network_(std::move(network)), accepted_(accepted),
          cheap_(cheap) {}
    // Unregistering takes the registry's lock, so a member destroyed while the registry holds that
    // lock would block forever.
    ~FakeMember() override { registry_.remove(this); }

    const std::string& addressKey() const override { return address_; }
    const std::string& networkKey() const override { return network_; }
    // The comma operator runs the hook first and then returns the value; the other queries do the
    // same.
    Clock::time_point acceptedAt() const override { return lookedAt(), accepted_; }
    bool isCheapToEvict() const override { return lookedAt(), cheap_; }
    // Only the first claim succeeds: exchange returns the earlier false once and true after that.
    bool claimForEviction() override { return lookedAt(), !std::exchange(claimed_, true); }
    bool isClaimedForEviction() const override { return lookedAt(), claimed_; }
    bool isClosed() const override { return lookedAt(), closed_; }
    // A member counts as overdue once now reaches its accepted time, so a scan at t0 plus an hour
    // covers one accepted at t0.
    bool isOverdue(Clock::time_point now) const override { return lookedAt(), now >= accepted_; }
    void close() override { closed_ = true; }

    // Mutable, so const queries can clear it after firing.
    mutable std::function<void()> onLookedAt;

private:
    void lookedAt() const {
        // Cleared before it is called, so the hook runs at most once, even if it causes further
        // queries on this member.
        if (onLookedAt) std::exchange(onLookedAt, nullptr)();
    }

    CompanionConnectionRegistry& registry_;
    std::string address_;
    std::string network_;
    Clock::time_point accepted_;
    bool cheap_;
    bool claimed_ = false;
    bool closed_ = false;
};

std::shared_ptr<FakeMember> admit(CompanionConnectionRegistry& registry, const std::string& address,
                                  Clock::time_point accepted, bool cheap, const std::string& network = "10.0.0.0/24") {
    std::shared_ptr<FakeMember> made;
    registry.admit(address, network, [&] {
        made = std::make_shared<FakeMember>(registry, address, network, accepted, cheap);
        return made;
    });
    return made;
}

const Clock::time_point t0{};

// A connection whose last other owner lets go while the registry looks at it
// ends (and unregisters, taking the registry's lock) only after the lock is
// released; before, these hung until the test's time limit.
TEST(CompanionConnectionRegistry, AConnectionReleasedWhileLookedAtEndsOutsideTheLock) {
    // The first limit is 1, so with one connection open, a second admission is over the limit.
    const CompanionConnectionRegistry::Limits limits{1, 4, 4, 4};
    // Both scans query the open member: closeOverdue checks whether it is overdue, and the refused
    // admission looks for someone to displace.
    for (const auto& scan : std::vector<std::function<void(CompanionConnectionRegistry&)>>{
             [](CompanionConnectionRegistry& registry) { registry.closeOverdue(t0 + std::chrono::hours(1)); },
             [](CompanionConnectionRegistry& registry) {
                 // Over the limit with nobody to displace: the newcomer is refused.
                 EXPECT_EQ(admit(registry, "10.0.0.9", t0, false), nullptr);
             },
         }) {
        CompanionConnectionRegistry registry(limits);
        auto owner = admit(registry, "10.0.0.1", t0, false);
        ASSERT_NE(owner, nullptr);
        // The hook drops the test's own reference at the moment the registry queries the member.
        owner->onLookedAt = [&owner] { owner.reset(); };
        scan(registry);
        // The hook did run, the member was destroyed, and it removed itself from the registry
        // without deadlocking.
        EXPECT_EQ(owner, nullptr);
        EXPECT_TRUE(registry.empty());
    }
}

TEST(CompanionConnectionRegistry, NewcomersOverALimitDisplaceTheRightConnection) {
    struct Case {
        const char* name;
        CompanionConnectionRegistry::Limits limits;
        // Address, age order and cheapness of those already open.
        std::vector<std::tuple<std::string, int, bool>> open;
        std::string newcomer;
        int displaced;  // index into `open`; -1: none, -2: the newcomer is refused
    };
    const Case cases[] = {
        {"room left", {3, 4, 4, 1}, {{"10.0.0.1", 0, false}, {"10.0.0.2", 1, false}}, "10.0.0.3", -1},
        {"cheap before old", {2, 4, 4, 1}, {{"10.0.0.1", 0, false}, {"10.0.0.2", 1, true}}, "10.0.0.3", 1},
        {"oldest cheap", {2, 4, 4, 1}, {{"10.0.0.1", 1, true}, {"10.0.0.2", 0, true}}, "10.0.0.3", 1},
        {"busy within its share stays", {2, 4, 4, 2}, {{"10.0.0.1", 0, false}, {"10.0.0.1", 1, false}}, "10.0.0.3", -2},
        {"busy over its share goes", {2, 4, 4, 1}, {{"10.0.0.1", 0, false}, {"10.0.0.1", 1, false}}, "10.0.0.3", 0},
        {"address full", {8, 2, 8, 1}, {{"10.0.0.1", 0, true}, {"10.0.0.1", 1, true}}, "10.0.0.1", -2},
        {"network full", {8, 8, 2, 1}, {{"10.0.0.1", 0, false}, {"10.0.0.2", 1, true}}, "10.0.0.3", 1},
    };
    for (const auto& c : cases) {
        CompanionConnectionRegistry registry(c.limits);
        std::vector<std::shared_ptr<FakeMember>> open;
        for (const auto& [address, age, cheap] : c.open) {
            // Ages are seconds after t0, and the newcomer comes at nine seconds, so it is always
            // the newest.
            open.push_back(admit(registry, address, t0 + std::chrono::seconds(age), cheap));
            ASSERT_NE(open.back(), nullptr) << c.name;
        }
        const auto newcomer = admit(registry, c.newcomer, t0 + std::chrono::seconds(9), false);
        // The newcomer comes back null exactly when the case expects it to be refused.
        EXPECT_EQ(newcomer == nullptr, c.displaced == -2) << c.name;
        for (std::size_t i = 0; i < open.size(); ++i) {
            // Only the connection at the displaced index may be closed; all others must stay open.
            EXPECT_EQ(open[i]->isClosed(), static_cast<int>(i) == c.displaced) << c.name << " #" << i;
        }
    }
}

}  // namespace
}  // namespace corvane
