/*
 * Tracks open connections by id and closes some of them when their number or their unsent answer
 * bytes pass a limit. Each start of a phase and each progress of a reader stamps the connection
 * with a rising counter, and the lowest stamp marks the one that has waited longest. The total of
 * unsent bytes equals the sum over the connections only while each path that changes one changes
 * the other too.
 */
#include "http/connection_table.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace orbitcast {

namespace {

// The order in which connections are given up to make room: the finished and the idle cost a client nothing,
// a request being handled is the work the daemon owes.
int sacrificeRank(ConnectionPhase phase) {
    switch (phase) {
    case ConnectionPhase::Closing:
        return 0;
    case ConnectionPhase::Idle:
        return 1;
    case ConnectionPhase::Reading:
        return 2;
    case ConnectionPhase::Writing:
        return 3;
    case ConnectionPhase::Handling:
        break;
    }
    return 4;
}

} // namespace

ConnectionTable::Id ConnectionTable::add(std::function<void()> close) {
    // Ids start at 1, which leaves 0 free to mean "none found" in startAnswer.
    const Id id = nextId_++;
    connections_.emplace(
        id, Connection{
                .phase = ConnectionPhase::Idle, .since = ++clock_, .unsent = 0, .close = std::move(close)});
    return id;
}

void ConnectionTable::remove(Id id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    unsent_ -= found->second.unsent;
    connections_.erase(found);
}

void ConnectionTable::setPhase(Id id, ConnectionPhase phase) {
    const auto found = connections_.find(id);
    // Setting the phase a connection already has keeps its stamp, so repeated calls do not make an
    // idle connection look recent.
    if (found == connections_.end() || found->second.phase == phase) {
        return;
    }
    Connection& connection = found->second;
    connection.phase = phase;
    connection.since = ++clock_;
    unsent_ -= connection.unsent;
    connection.unsent = 0;
}

void ConnectionTable::startAnswer(Id id, std::uint64_t bytes) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    // Has to come before the bytes are recorded, because a change of phase clears them.
    setPhase(id, ConnectionPhase::Writing);
    found->second.unsent = bytes;
    unsent_ += bytes;
    // With a limit of 100, answers of 30, 40 and a new 40 make 110; closing one of 40 leaves 70
    // and ends the loop. The search starts afresh each round because close() erases from the map.
    while (unsent_ > limits_.maxUnsentBytes) {
        Id slowest = 0;
        std::uint64_t waitedSince = std::numeric_limits<std::uint64_t>::max();
        for (const auto& [other, connection] : connections_) {
            if (other != id && connection.unsent > 0 && connection.since < waitedSince) {
                slowest = other;
                waitedSince = connection.since;
            }
        }
        if (slowest == 0) {
            return; // this answer alone is over the limit: it is still sent
        }
        close(slowest);
    }
}

void ConnectionTable::sent(Id id, std::uint64_t bytes) {
    const auto found = connections_.find(id);
    if (found == connections_.end() || bytes == 0) {
        return;
    }
    Connection& connection = found->second;
    // Capped at what is outstanding, so neither unsigned count can wrap below zero.
    const std::uint64_t taken = std::min(bytes, connection.unsent);
    connection.unsent -= taken;
    unsent_ -= taken;
    connection.since = ++clock_;
}

bool ConnectionTable::makeRoom() {
    // With a limit of 6 and 6 open, one is closed and 5 remain. A limit of 0 closes them all and
    // then returns false.
    while (connections_.size() >= limits_.maxConnections) {
        if (!closeOne()) {
            return false;
        }
    }
    return true;
}

bool ConnectionTable::closeOne() {
    const auto cheapest =
        std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
            const int rankA = sacrificeRank(a.second.phase);
            const int rankB = sacrificeRank(b.second.phase);
            return rankA != rankB ? rankA < rankB : a.second.since < b.second.since;
        });
    if (cheapest == connections_.end()) {
        return false;
    }
    // The id is passed by value, so it outlives the map entry that close() erases.
    close(cheapest->first);
    return true;
}

void ConnectionTable::close(Id id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    // Taken out first: closing calls back into remove(), which would destroy the function while it runs.
    std::function<void()> closeConnection = std::move(found->second.close);
    remove(id);
    // Calling an empty std::function would throw.
    if (closeConnection) {
        closeConnection();
    }
}

} // namespace orbitcast
