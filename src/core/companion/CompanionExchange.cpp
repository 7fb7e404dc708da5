/*
 * Sends the answers of one request and reads its body. The answerRaw, answerJSON and answerError
 * methods frame bytes through CompanionHTTPResponse and end in answer, which cuts HEAD answers
 * down to their head and hands them to the connection's sendAndClose. readBody either hands over
 * bytes that arrived with the head, or asks the connection for the rest, first sending "100
 * Continue" when the client waits for it.
 */
#include "core/companion/CompanionExchange.hpp"

#include <algorithm>

#include "core/companion/CompanionConnection.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane {

void CompanionExchange::answer(std::string framed) const {
    // HEAD gets the head GET would get, Content-Length included, and no body.
    if (request.method == "HEAD") {
        // The "+ 4" keeps the blank line that ends the head; framed bytes without "\r\n\r\n" go
        // out unchanged.
        if (const auto end = framed.find("\r\n\r\n"); end != std::string::npos) framed.resize(end + 4);
    }
    connection->sendAndClose(std::move(framed));
}

void CompanionExchange::answerRaw(std::string_view status, std::string_view contentType, std::string_view body,
                                  const HeaderFields& extraHeaders) const {
    answer(CompanionHTTPResponse::frame(status, contentType, body, extraHeaders));
}

void CompanionExchange::answerJSON(std::string_view status, const nlohmann::json& body,
                                   const HeaderFields& extraHeaders) const {
    answer(CompanionHTTPResponse::frameJSON(status, body, extraHeaders));
}

void CompanionExchange::answerError(std::string_view status, std::string_view message,
                                    const HeaderFields& extraHeaders) const {
    answer(CompanionHTTPResponse::frameError(status, message, extraHeaders));
}

void CompanionExchange::readBody(CompanionExchange exchange, std::size_t cap,
                                 std::function<void(CompanionExchange, std::string body)> handler) {
    // The body read is the smaller of the declared Content-Length and cap; e.g. a length of 5000
    // with cap 1024 reads 1024 bytes.
    const auto length = std::min(static_cast<std::uint64_t>(exchange.request.contentLength), std::uint64_t{cap});
    const auto expected = static_cast<std::size_t>(length);
    // When the head already brought enough, bytes beyond `expected` are dropped and the handler
    // runs at once.
    if (exchange.initialBody.size() >= expected) {
        std::string body = exchange.initialBody.substr(0, expected);
        handler(std::move(exchange), std::move(body));
        return;
    }
    // The connection is copied out before `exchange` is moved into the lambda below.
    const auto connection = exchange.connection;
    // Taken before initialBody is moved out, since expectsContinuation tests that initialBody is
    // empty.
    const bool expectsContinue = exchange.expectsContinuation();
    // The partial body goes to the connection, which completes it up to `expected` bytes.
    std::string accumulated = std::move(exchange.initialBody);
    auto read = [connection, expected, accumulated = std::move(accumulated), exchange = std::move(exchange),
                 handler = std::move(handler)]() mutable {
        connection->readBody(expected, std::move(accumulated),
                             [exchange = std::move(exchange), handler = std::move(handler)](std::string body) mutable {
            handler(std::move(exchange), std::move(body));
        });
    };
    if (expectsContinue) {
        // The read starts only after the "100 Continue" piece has been sent, as its completion
        // callback.
        connection->sendPiece(continueAnswer(), std::move(read));
    } else {
        read();
    }
}

bool CompanionExchange::expectsContinuation() const {
    // A client that asked to wait must be told to send; one that sent already needs no reply.
    const auto* expect = request.header("expect");
    return expect && text::equalsIgnoringAsciiCase(*expect, "100-continue") && initialBody.empty() &&
           request.contentLength > 0;
}

std::shared_ptr<const std::string> CompanionExchange::continueAnswer() {
    // Built once and shared, so every sendPiece call gets the same buffer.
    static const auto bytes = std::make_shared<const std::string>("HTTP/1.1 100 Continue\r\n\r\n");
    return bytes;
}

}  // namespace corvane
