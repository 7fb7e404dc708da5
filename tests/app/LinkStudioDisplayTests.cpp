// The wireless display through the view model, on a private Xvfb.
#include <gtest/gtest.h>

#include "StudioTestSupport.hpp"
#include "core/companion/CompanionTestClient.hpp"
#include "support/XvfbServer.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::StudioWorld;
using testing::waitUntil;

TEST(LinkStudioDisplay, StartsServesFramesAndStops) {
    testing::XvfbServer xvfb(640, 480);
    ASSERT_TRUE(xvfb.running()) << xvfb.failure();
    // Points DISPLAY at the private Xvfb for the length of the test, and the studio captures from
    // it.
    testing::ScopedDisplayVariable display(xvfb.name().c_str());
    StudioWorld world;
    // The server is left off, so the test can check that startWirelessDisplay starts it.
    world.settings.autoStartServer = false;
    auto& model = world.start();

    ASSERT_TRUE(waitUntil([&] { return !model.availableDisplays().empty(); }));
    // The first display found is selected in the live settings but is not written to the store.
    EXPECT_EQ(model.settings().displayConfig.selectedDisplayID, model.availableDisplays()[0].id);
    EXPECT_FALSE(world.store().loadSettings().displayConfig.selectedDisplayID.has_value());  // memory only

    model.startWirelessDisplay();  // starts the server silently first
    EXPECT_TRUE(model.isServerRunning());
    ASSERT_TRUE(waitUntil([&] { return model.isDisplayStreaming(); }));
    EXPECT_EQ(model.toastMessage(), "Wireless Display Live \u2014 open /display on your iPad or phone!");
    // Polled until the snapshot route, called with the PIN header, answers 200.
    ASSERT_TRUE(waitUntil([&] {
        return testing::get(model.activeServerPort(), "/api/v1/display/snapshot.jpg", world.pinHeader()).status ==
               "200 OK";
    }));

    // A URL asking to start again changes nothing; stopping resets the figures.
    model.handleURLCommand(LinkURLCommand::displayStart());
    // The displayStart before this one changes nothing while the stream is live, so only this stop
    // shows in the state.
    model.handleURLCommand(LinkURLCommand::displayStop());
    ASSERT_TRUE(waitUntil([&] { return !model.isDisplayStreaming(); }));
    // Stopping resets the stream figures to a default-constructed value.
    EXPECT_EQ(model.displayStats(), WirelessDisplayStreamStats{});
    EXPECT_EQ(model.toastMessage(), "Wireless Display stopped");
    // The route stays reachable while the server runs, but without a stream it answers 503.
    EXPECT_EQ(testing::get(model.activeServerPort(), "/api/v1/display/snapshot.jpg", world.pinHeader()).status,
              "503 Service Unavailable");
}

// A web page's corvane://display/start shares nothing until the person allows it.
TEST(LinkStudioDisplay, ALinkStartsTheStreamOnlyOnceAllowed) {
    testing::XvfbServer xvfb(320, 240);
    ASSERT_TRUE(xvfb.running()) << xvfb.failure();
    testing::ScopedDisplayVariable display(xvfb.name().c_str());
    StudioWorld world;
    world.settings.autoStartServer = false;
    std::function<void(bool)> answer;
    std::string question;
    // The hook does not answer. It keeps the command's description and the reply callback, so the
    // test decides when consent is given.
    world.environment.confirmURLCommand = [&](const LinkURLCommand& command, QuorLanguage,
                                              std::function<void(bool)> reply) {
        question = command.description();
        answer = std::move(reply);
    };
    auto& model = world.start();
    ASSERT_TRUE(waitUntil([&] { return !model.availableDisplays().empty(); }));

    model.handleURLCommand(*LinkURLCommand::parse("corvane://display/start"));
    EXPECT_EQ(question, "displayStart");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(model.isServerRunning());
    // Before the answer nothing listens on the configured port, so the request gets no status at
    // all.
    EXPECT_EQ(testing::get(world.settings.serverPort, "/api/v1/display/snapshot.jpg", world.pinHeader()).status, "");
    // Calling the kept reply with true starts the server at once, as the next line checks. The
    // stream follows afterwards, so it is waited for.
    answer(true);
    EXPECT_TRUE(model.isServerRunning());
    ASSERT_TRUE(waitUntil([&] { return model.isDisplayStreaming(); }));

    // A toggle that would stop the stream asks nothing.
    answer = nullptr;
    // `answer` was cleared first, so any new confirmation request would show up here; a toggle
    // that stops the stream must leave it empty.
    model.handleURLCommand(LinkURLCommand::displayToggle());
    EXPECT_FALSE(answer);
    ASSERT_TRUE(waitUntil([&] { return !model.isDisplayStreaming(); }));
}

TEST(LinkStudioDisplay, StoppingTheServerStopsTheDisplayFirst) {
    testing::XvfbServer xvfb(320, 240);
    ASSERT_TRUE(xvfb.running()) << xvfb.failure();
    testing::ScopedDisplayVariable display(xvfb.name().c_str());
    StudioWorld world;
    auto& model = world.start();
    model.toggleWirelessDisplay();
    ASSERT_TRUE(waitUntil([&] { return model.isDisplayStreaming(); }));
    // Stopping the server ends the stream too, so no explicit display stop is needed.
    model.stopCompanionServer();
    EXPECT_FALSE(model.isServerRunning());
    ASSERT_TRUE(waitUntil([&] { return !model.isDisplayStreaming(); }));
}

TEST(LinkStudioDisplay, WithoutADisplayTheErrorIsShown) {
    // With DISPLAY unset there is no screen to capture. Starting the display fails with an error
    // toast, and no recording permission is reported.
    testing::ScopedDisplayVariable display(nullptr);
    StudioWorld world;
    auto& model = world.start();
    model.startWirelessDisplay();
    ASSERT_TRUE(waitUntil([&] { return model.toastIsError(); }));
    EXPECT_FALSE(model.isDisplayStreaming());
    EXPECT_FALSE(model.hasScreenRecordingPermission());
}

}  // namespace
}  // namespace corvane
