#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/companion/CompanionHTTPRequest.hpp"
#include "core/companion/CompanionRoute.hpp"
#include "kit/foundation/Uuid.hpp"

namespace corvane {

class CompanionConnection;

// The connections that stay open to receive a stream of one kind (the event
// streams, the display viewers): at most `maxClients` of them, one of them
// displaced by a newcomer. A client leaves when its stream ends.
// Thread-safe. Connections leave the hub's lock before they are closed or
// released, so a connection's last owner is never inside it.
class CompanionStreamHub {
public:
    using Connection = std::shared_ptr<CompanionConnection>;
    using Bytes = std::shared_ptr<const std::string>;

    struct Limits {
        std::size_t maxClients;
        // Bytes that may wait for one client; a client over it is closed.
        std::size_t queueLimit;
        // Paced clients have at most one piece in flight: bytes sent while they are still
        // receiving an earlier piece skip them, so slow clients get less instead of
        // making the server queue for them. They start busy until their head has gone out.
        bool paced;
    };

    explicit CompanionStreamHub(Limits limits);
    CompanionStreamHub(const CompanionStreamHub&) = delete;
    CompanionStreamHub& operator=(const CompanionStreamHub&) = delete;

    struct Added {
        Uuid id;
        // The client displaced to make room, for the caller to close once it holds no lock.
        Connection displaced;
    };
    // Registers the connection that `request` opened. Call `open` next, on the connection's loop.
    Added add(Connection connection, CompanionHTTPRequest request, CompanionRoute route);
    // Turns the registered connection into a stream that starts with `head`; whatever is
    // sent to the hub from then on lands behind it.
    void open(const Connection& connection, const Uuid& id, std::string head);

    // Queues `bytes` on every client (paced: on every client not still receiving).
    void send(const Bytes& bytes);
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // Removes every client and returns their connections for the caller to close.
    std::vector<Connection> takeAll();
    // Removes the clients whose opening request no longer passes `stillAllowed` and
    // returns their connections for the caller to close.
    std::vector<Connection> takeRefused(
        const std::function<bool(const CompanionHTTPRequest&, const CompanionRoute&)>& stillAllowed);

private:
    struct Client {
        Connection connection;
        bool isSending = false;
        CompanionHTTPRequest request;
        CompanionRoute route;
    };

    void remove(const Uuid& id);
    void markReady(const Uuid& id);

    const Limits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<Uuid, Client> clients_;
};

// Closes each connection (outside any lock of the caller).
void closeConnections(const std::vector<std::shared_ptr<CompanionConnection>>& connections);

}  // namespace corvane
