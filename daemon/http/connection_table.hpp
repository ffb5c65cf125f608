// The daemon's open connections and the limits on them: how many it holds, and how many bytes of answers
// wait for their readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace orbitcast {

enum class ConnectionPhase {
    Idle,     // waiting for a request, not one byte of it received
    Reading,  // a request is arriving
    Handling, // the request is with its handler (the API: connecting to a switcher may take seconds)
    Writing,  // the answer is being sent
    Closing,  // answered; waiting briefly for the client to close
};

struct ConnectionLimits {
    std::size_t maxConnections = 1024;
    // Answers that their readers do not take hold the daemon's memory; past this, the slowest are closed.
    std::uint64_t maxUnsentBytes = std::uint64_t{256} * 1024 * 1024;
};

/// Keeps the connections within their limits by closing those that cost the most for the least use: for a
/// new connection, those done or idle longest first; for memory, the answers whose readers have waited
/// longest since they last took any bytes.
class ConnectionTable {
public:
    using Id = std::uint64_t;

    explicit ConnectionTable(ConnectionLimits limits) : limits_(limits) {}

    /// A new connection; `close` closes it (and is called at most once, by the table).
    Id add(std::function<void()> close);
    /// Forgets a closed connection; unknown ids are ignored.
    void remove(Id id);
    void setPhase(Id id, ConnectionPhase phase);
    /// An answer of `bytes` starts on `id`; while the unsent bytes of all answers are over the limit, the
    /// other connections whose readers waited longest are closed.
    void startAnswer(Id id, std::uint64_t bytes);
    /// `bytes` more of the answer on `id` were taken by its reader.
    void sent(Id id, std::uint64_t bytes);
    /// Closes connections until one more fits under the connection limit; true when one does.
    bool makeRoom();
    /// Closes the one connection that is cheapest to lose; false when there is none.
    bool closeOne();

    std::size_t size() const { return connections_.size(); }
    std::uint64_t unsentBytes() const { return unsent_; }
    const ConnectionLimits& limits() const { return limits_; }

private:
    struct Connection {
        ConnectionPhase phase = ConnectionPhase::Idle;
        std::uint64_t since = 0; // when the phase began or, while writing, the reader last took bytes
        std::uint64_t unsent = 0;
        std::function<void()> close;
    };

    void close(Id id);

    ConnectionLimits limits_;
    std::map<Id, Connection> connections_;
    Id nextId_ = 1;
    std::uint64_t clock_ = 0; // orders events; only their order matters
    std::uint64_t unsent_ = 0;
};

} // namespace orbitcast
