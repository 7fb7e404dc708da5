#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/companion/CompanionHTTPRequest.hpp"
#include "core/companion/CompanionHTTPResponse.hpp"
#include "core/companion/CompanionRoute.hpp"

namespace corvane {

class CompanionConnection;

// One request on its way through the handlers, with the settings it is
// served with (read once) and the ways to answer it. Copies share the connection.
struct CompanionExchange {
    using HeaderFields = std::vector<CompanionHTTPResponse::HeaderField>;

    struct Settings {
        std::string hostName;
        bool requireAuth = true;
        std::string pairingPIN;
        std::string sessionToken;
        std::uint16_t activePort = 0;
    };

    CompanionHTTPRequest request;
    CompanionRoute route;
    Settings settings;
    std::shared_ptr<CompanionConnection> connection;
    std::string initialBody;  // bytes that arrived after the head

    // Every complete answer goes out here; HEAD requests get its head alone.
    void answer(std::string framed) const;
    void answerRaw(std::string_view status, std::string_view contentType, std::string_view body,
                   const HeaderFields& extraHeaders = {}) const;
    void answerJSON(std::string_view status, const nlohmann::json& body, const HeaderFields& extraHeaders = {}) const;
    void answerError(std::string_view status, std::string_view message, const HeaderFields& extraHeaders = {}) const;

    // Reads the body (at most `cap` bytes of it; the client is told to send first when it
    // waits for that) and hands it to `handler` on the connection's loop.
    static void readBody(CompanionExchange exchange, std::size_t cap,
                         std::function<void(CompanionExchange, std::string body)> handler);
    // Whether the client waits for "100 Continue" before it sends the body.
    bool expectsContinuation() const;
    static std::shared_ptr<const std::string> continueAnswer();
};

}  // namespace corvane
