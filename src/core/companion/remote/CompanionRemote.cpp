/*
 * Parses a POST to "/api/v1/remote" into an action and a sender. With no performer installed it
 * answers at once; otherwise a two-thread pool performs the action and sends the answer. A count
 * of actions in flight, guarded by mutex_ and signalled through done_, lets waitUntilIdle wait for
 * zero.
 */
#include "core/companion/remote/CompanionRemote.hpp"

#include <asio/post.hpp>
#include <nlohmann/json.hpp>

#include "core/companion/CompanionRouteTable.hpp"
#include "core/companion/remote/CompanionRemotePost.hpp"

namespace corvane {

CompanionRemote::CompanionRemote(Reports reports) : reports_(std::move(reports)) {}

// Joining comes first because queued tasks capture this and still use mutex_, running_ and done_.
CompanionRemote::~CompanionRemote() { join(); }

void CompanionRemote::join() { blockingWork_.join(); }

void CompanionRemote::registerRoutes(CompanionRouteTable& routes) {
    routes.addWithBody(CompanionRoute::Kind::postRemote, bodyCap,
                       [this](CompanionExchange exchange, std::string body) { receive(exchange, body); });
}

void CompanionRemote::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
}

void CompanionRemote::receive(const CompanionExchange& exchange, std::string_view body) {
    // When the body has no text "sender", the client device name from the request becomes the
    // sender.
    const auto post = CompanionRemotePost::parse(body, exchange.request.clientDeviceName());
    if (!post) {
        exchange.answerError("400 Bad Request", "Unsupported remote action");
        return;
    }
    const std::string raw(post->action.rawValue());
    auto perform = reports_.performer();
    if (!perform) {
        exchange.answerJSON("200 OK", {{"status", "ok"}, {"action", raw}, {"detail", "Handled " + raw}});
        return;
    }
    // The action may take a while (a volume change runs a tool): it runs off
    // the loop, which meanwhile serves its other connections.
    {
        // The action is counted before it is posted, so waitUntilIdle cannot see zero while the
        // task is queued but not yet started.
        std::lock_guard lock(mutex_);
        ++running_;
    }
    // The exchange and the parsed post are captured by value, because the answer is sent after
    // receive has returned.
    asio::post(blockingWork_, [this, exchange, post = *post, raw, perform = std::move(perform)] {
        const auto result = perform(post.action, post.sender);
        exchange.answerJSON(result.success ? "200 OK" : "500 Internal Server Error",
                            {{"status", result.success ? "ok" : "error"}, {"action", raw}, {"detail", result.detail}});
        std::lock_guard lock(mutex_);
        if (--running_ == 0) done_.notify_all();
    });
}

}  // namespace corvane
