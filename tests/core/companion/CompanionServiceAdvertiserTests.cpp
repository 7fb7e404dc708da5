/*
 * Checks the Bonjour service type, the instance-name prefix and the TXT record entries the
 * advertiser builds. A host name with non-ASCII letters and an apostrophe must pass through
 * unchanged, and the auth and display flags must become 1 or 0.
 */
#include <gtest/gtest.h>

#include "core/companion/CompanionServiceAdvertiser.hpp"
#include "core/companion/LinkCompanionServer.hpp"

namespace corvane {
namespace {

TEST(CompanionServiceAdvertiser, AnnouncesTheHostWithItsSettings) {
    EXPECT_EQ(LinkCompanionServer::bonjourServiceType, "_corvane._tcp");
    EXPECT_EQ(CompanionServiceAdvertiser::instanceName("ayse-desk"), "Corvane-ayse-desk");
    EXPECT_EQ(CompanionServiceAdvertiser::txtRecord("ayse-desk", true, false),
              (std::vector<std::string>{"name=ayse-desk", "platform=Linux", "auth=1", "display=0", "v=1"}));
    EXPECT_EQ(CompanionServiceAdvertiser::txtRecord("Ayşe's Desk", false, true),
              (std::vector<std::string>{"name=Ayşe's Desk", "platform=Linux", "auth=0", "display=1", "v=1"}));
}

}  // namespace
}  // namespace corvane
