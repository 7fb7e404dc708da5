/*
 * Drives the companion server's notification endpoint over real sockets through the
 * CompanionServerTest fixture. A POST is parsed, answered and recorded, then served back by a GET
 * that carries the PIN header. The tests cover the answer's id and otp members, the refusals with
 * their exact error messages, and the cap of fifty kept newest first. They also cover the list the
 * desktop hands over with setRecentNotifications.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/companion/CompanionLiveSyncSupport.hpp"
#include "core/companion/CompanionServerFixture.hpp"
#include "core/companion/CompanionEventStream.hpp"
#include "core/models/OTPExtractor.hpp"
#include "kit/foundation/IsoDate.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// ---- notifications ---------------------------------------------------------------------

TEST_F(CompanionServerTest, NotificationWithACodeIsAnsweredWithItAndListedFirst) {
    startServer();
    // No app is posted, so appName falls back to "Phone". The Android User-Agent header goes with
    // the post, and the expected sender is "Android Phone".
    const auto answer = post(port_, "/api/v1/notifications", R"({"title":"Bank","body":"Your code is 482913"})",
                             "User-Agent: Mozilla/5.0 (Linux; Android 14)\r\n");
    EXPECT_EQ(answer.status, "200 OK");
    const auto json = jsonBody(answer);
    EXPECT_EQ(json["status"], "ok");
    EXPECT_EQ(json["otp"], "482913");
    const auto received = notifications();
    ASSERT_EQ(received.size(), 1u);
    // The answer's id is the recorded notification's Uuid in string form.
    EXPECT_EQ(json["id"], received[0].id.string());
    EXPECT_EQ(received[0].appName, "Phone");
    EXPECT_EQ(received[0].title, "Bank");
    EXPECT_EQ(received[0].senderDevice, "Android Phone");
    EXPECT_EQ(received[0].extractedOTP, std::optional<std::string>("482913"));
    EXPECT_FALSE(received[0].isRead);

    const auto list = jsonBody(get(port_, "/api/v1/notifications", kPINHeader));
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    // GET serves each entry exactly as toJSON renders it.
    EXPECT_EQ(list[0], received[0].toJSON());
}

TEST_F(CompanionServerTest, NotificationWithoutCodeHasNoOtpMember) {
    startServer();
    const auto json = jsonBody(post(port_, "/api/v1/notifications", R"({"app":"Mail","body":"Lunch at noon?"})"));
    EXPECT_EQ(json["status"], "ok");
    EXPECT_FALSE(json.contains("otp"));
    ASSERT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].title, "Mail");
}

TEST_F(CompanionServerTest, NotificationPostsThatAreRefused) {
    startServer();
    // This body is 512 KiB of 'a' plus its JSON wrapper, past the size cap. It gets the same
    // message as malformed JSON, not a separate one.
    const std::string pastTheCap = R"({"body":")" + std::string(512 * 1024, 'a') + R"("})";
    const std::pair<std::string, const char*> cases[] = {
        {"[1,2]", "Invalid JSON notification payload"},
        {"", "Invalid JSON notification payload"},
        {"{\"body\":\"bad \xC3 byte\"}", "Invalid JSON notification payload"},
        {pastTheCap, "Invalid JSON notification payload"},
        {R"({"body":"   "})", "Notification body is required"},
        {R"({"title":"Bank"})", "Notification body is required"},
    };
    for (const auto& [body, message] : cases) {
        const auto answer = post(port_, "/api/v1/notifications", body);
        EXPECT_EQ(answer.status, "400 Bad Request") << body.substr(0, 40);
        EXPECT_EQ(jsonBody(answer), (nlohmann::json{{"error", message}})) << body.substr(0, 40);
    }
    // No refused post may leave a record behind.
    EXPECT_TRUE(notifications().empty());
}

TEST_F(CompanionServerTest, LatestFiftyNotificationsAreKeptNewestFirst) {
    startServer();
    // Notes 0..59 are posted in order. With fifty kept, notes 0..9 are dropped, so the list runs
    // from "note 59" down to "note 10".
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(post(port_, "/api/v1/notifications", R"({"body":"note )" + std::to_string(i) + R"("})").status,
                  "200 OK");
    }
    const auto list = jsonBody(get(port_, "/api/v1/notifications", kPINHeader));
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list.front()["body"], "note 59");
    EXPECT_EQ(list.back()["body"], "note 10");
    // The status endpoint's count matches the capped list.
    EXPECT_EQ(jsonBody(get(port_, "/api/v1/status", kPINHeader))["notificationCount"], 50);
}

TEST_F(CompanionServerTest, RecentNotificationsFromTheDesktopKeepTheirFirstFifty) {
    startServer();
    std::vector<MirroredNotification> list;
    // Every entry shares one whole-second time, so the served order can only come from the vector
    // itself.
    const auto when = isodate::wholeSeconds(std::chrono::system_clock::now());
    for (int i = 0; i < 55; ++i) {
        list.emplace_back(Uuid::random(), "App", "Title " + std::to_string(i), "Body", "Pixel", when);
    }
    // The desktop's list is served in its given order and cut to its first fifty, titles 0..49,
    // not the tail.
    server_->setRecentNotifications(list);
    const auto served = jsonBody(get(port_, "/api/v1/notifications", kPINHeader));
    ASSERT_EQ(served.size(), 50u);
    EXPECT_EQ(served.front()["title"], "Title 0");
    EXPECT_EQ(served.back()["title"], "Title 49");
}

}  // namespace
}  // namespace corvane::testing
