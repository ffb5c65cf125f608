// The switcher's side on its event loop: one timer set to the earliest wake-up the network switcher and the
// animation want, and the UDP socket to the switcher. Their logic takes the time and the datagrams from
// here and hands datagrams back; it touches no socket and no timer itself.
#pragma once

#include "asio.hpp"
#include "protocol/transport.hpp"
#include "switcher/clock.hpp"
#include "switcher/ticking.hpp"

#include <array>
#include <boost/asio/ip/udp.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbitcast::switcher {

class SwitcherDriver {
public:
    SwitcherDriver(boost::asio::io_context& io, const Clock& clock);
    SwitcherDriver(const SwitcherDriver&) = delete;
    SwitcherDriver& operator=(const SwitcherDriver&) = delete;

    /// Ticked in the order added.
    void add(Ticking& ticking);
    void remove(Ticking& ticking);

    /// Sets the timer to the earliest wake-up wanted; after every event handled on the switcher's thread.
    void rearm();
    /// Resets everything ticked, after an error escaped a handler.
    void reset(const std::string& what);

    struct LinkHooks {
        /// The socket is connected: the session may start.
        std::function<void(Clock::TimePoint)> ready;
        std::function<void(ByteView, Clock::TimePoint)> received;
    };
    /// Resolves `host` (again every two seconds until it resolves) and connects a UDP socket to it, which
    /// hears only that host; any earlier link is closed.
    void openLink(const std::string& host, std::uint16_t port, LinkHooks hooks);
    void closeLink();
    /// Sends one datagram on the link; nothing before it is connected.
    void send(const Bytes& datagram);

private:
    void wake();
    void resolve();
    void retryResolve();
    void receive();

    const Clock& clock_;
    std::vector<Ticking*> ticking_;
    boost::asio::steady_timer timer_;
    std::optional<Clock::TimePoint> armedFor_;
    std::string host_;
    std::uint16_t port_ = 0;
    LinkHooks hooks_;
    boost::asio::ip::udp::socket socket_;
    boost::asio::ip::udp::resolver resolver_;
    boost::asio::steady_timer resolveTimer_;
    bool connected_ = false;
    std::uint64_t link_ = 0; // handlers of an earlier link are dropped
    std::array<std::uint8_t, 65536> buffer_{};
};

} // namespace orbitcast::switcher
