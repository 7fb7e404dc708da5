/*
 * Tracks long-lived streaming clients under one mutex, keyed by a random id. add registers a
 * client, open starts its stream on the connection, and send hands the same bytes to each client.
 * remove, takeAll and takeRefused drop clients. Connections are gathered under the lock but
 * written to or closed outside it. In paced mode a client gets new bytes only after its previous
 * piece has drained.
 */
#include "core/companion/CompanionStreamHub.hpp"

#include <limits>

#include "core/companion/CompanionConnection.hpp"

namespace corvane {

CompanionStreamHub::CompanionStreamHub(Limits limits) : limits_(limits) {}

CompanionStreamHub::Added CompanionStreamHub::add(Connection connection, CompanionHTTPRequest request,
                                                  CompanionRoute route) {
    Added added{Uuid::random(), nullptr};
    std::lock_guard lock(mutex_);
    // At the limit the entry at the start of the map is displaced and returned, so the caller can
    // close it outside the lock.
    if (clients_.size() >= limits_.maxClients) {
        const auto first = clients_.begin();
        added.displaced = std::move(first->second.connection);
        clients_.erase(first);
    }
    clients_.emplace(added.id, Client{std::move(connection), limits_.paced, std::move(request), std::move(route)});
    return added;
}

void CompanionStreamHub::open(const Connection& connection, const Uuid& id, std::string head) {
    // A paced client's queue never holds more than one piece and needs no limit of its own.
    const std::size_t queueLimit = limits_.paced ? std::numeric_limits<std::size_t>::max() : limits_.queueLimit;
    std::function<void()> onDrained;
    // Draining clears isSending, so the next send reaches this client; a client still busy skips
    // pieces instead of queueing them.
    if (limits_.paced) onDrained = [this, id] { markReady(id); };
    // When the stream ends, the connection removes its client by id; onDrained stays empty unless
    // the hub is paced.
    connection->beginStream(std::move(head), queueLimit, [this, id] { remove(id); }, std::move(onDrained));
}

void CompanionStreamHub::send(const Bytes& bytes) {
    std::vector<Connection> receivers;
    {
        std::lock_guard lock(mutex_);
        receivers.reserve(clients_.size());
        for (auto& [_, client] : clients_) {
            if (limits_.paced) {
                if (client.isSending) continue;
                client.isSending = true;
            }
            // Connections are copied out so that writing happens after unlocking, and a failed
            // send that calls remove can take the same mutex.
            receivers.push_back(client.connection);
        }
    }
    // Every client gets the same bytes; a client whose send fails removes itself.
    for (const auto& receiver : receivers) receiver->sendStreamBytes(bytes);
}

std::size_t CompanionStreamHub::size() const {
    std::lock_guard lock(mutex_);
    return clients_.size();
}

std::vector<CompanionStreamHub::Connection> CompanionStreamHub::takeAll() {
    // The predicate always answers false, so every client is taken.
    return takeRefused([](const CompanionHTTPRequest&, const CompanionRoute&) { return false; });
}

std::vector<CompanionStreamHub::Connection> CompanionStreamHub::takeRefused(
    const std::function<bool(const CompanionHTTPRequest&, const CompanionRoute&)>& stillAllowed) {
    std::vector<Connection> taken;
    std::lock_guard lock(mutex_);
    std::erase_if(clients_, [&](auto& entry) {
        auto& client = entry.second;
        if (stillAllowed(client.request, client.route)) return false;
        // Taken connections are returned, not closed, so the caller closes them outside the lock,
        // for example with closeConnections.
        taken.push_back(std::move(client.connection));
        return true;
    });
    return taken;
}

void CompanionStreamHub::remove(const Uuid& id) {
    Connection removed;
    {
        std::lock_guard lock(mutex_);
        const auto it = clients_.find(id);
        // An id already removed or taken returns here, so a connection is not closed twice through
        // this path.
        if (it == clients_.end()) return;
        removed = std::move(it->second.connection);
        clients_.erase(it);
    }
    // The connection is closed only after the lock is released.
    removed->close();
}

void CompanionStreamHub::markReady(const Uuid& id) {
    std::lock_guard lock(mutex_);
    if (const auto it = clients_.find(id); it != clients_.end()) it->second.isSending = false;
}

void closeConnections(const std::vector<std::shared_ptr<CompanionConnection>>& connections) {
    for (const auto& connection : connections) connection->close();
}

}  // namespace corvane
