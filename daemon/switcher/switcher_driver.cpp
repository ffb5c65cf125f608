/*
 * Runs the timed and networked work of the switcher's side on one io_context: a single timer that
 * ticks the registered objects, and one UDP link. After ticks and link events, rearm() asks those
 * objects for their next wake-up and sets the timer to the earliest. A link goes from openLink()
 * through resolve() to a connected socket, after which receive() keeps itself going, one datagram
 * at a time. link_ counts the links, and a handler started under an earlier count does nothing.
 */
#include "switcher/switcher_driver.hpp"

#include "switcher/thread_check.hpp"

#include <algorithm>

namespace orbitcast::switcher {

namespace {

using boost::asio::ip::udp;

constexpr auto kResolveRetry = std::chrono::seconds(2);

} // namespace

SwitcherDriver::SwitcherDriver(boost::asio::io_context& io, const Clock& clock)
    : clock_(clock), timer_(io), socket_(io), resolver_(io), resolveTimer_(io) {}

void SwitcherDriver::add(Ticking& ticking) {
    ticking_.push_back(&ticking);
}

void SwitcherDriver::remove(Ticking& ticking) {
    std::erase(ticking_, &ticking);
}

void SwitcherDriver::rearm() {
    assertSwitcherThread();
    std::optional<Clock::TimePoint> earliest;
    for (const Ticking* ticking : ticking_) {
        if (const auto wake = ticking->nextWakeAt(); wake && (!earliest || *wake < *earliest)) {
            earliest = wake;
        }
    }
    // The timer already waits for this moment, so the pending wait stays as it is instead of being
    // cancelled and started again after each event.
    if (earliest == armedFor_) {
        return;
    }
    armedFor_ = earliest;
    if (!earliest) {
        timer_.cancel();
        return;
    }
    // Moving the expiry cancels the wait before it, whose handler then gets an error and does
    // nothing, so the old moment no longer wakes anyone.
    timer_.expires_at(*earliest);
    timer_.async_wait([this](const boost::system::error_code& error) {
        if (!error) {
            wake();
        }
    });
}

void SwitcherDriver::wake() {
    // The wait has been used up. Were armedFor_ kept, an object still wanting the same moment
    // would make rearm() return early, with no wait pending to wake it.
    armedFor_.reset();
    for (Ticking* ticking : ticking_) {
        ticking->tick(clock_.now());
    }
    rearm();
}

void SwitcherDriver::reset(const std::string& what) {
    armedFor_.reset();
    timer_.cancel();
    for (Ticking* ticking : ticking_) {
        ticking->reset(clock_.now(), what);
    }
    rearm();
}

void SwitcherDriver::openLink(const std::string& host, std::uint16_t port, LinkHooks hooks) {
    closeLink();
    host_ = host;
    port_ = port;
    hooks_ = std::move(hooks);
    boost::system::error_code error;
    socket_.open(udp::v4(), error);
    if (!error) {
        socket_.bind(udp::endpoint(udp::v4(), 0), error);
    }
    resolve();
}

void SwitcherDriver::closeLink() {
    // Cancelling can't recall a handler that has already completed and is queued without an error;
    // the new count makes it return.
    ++link_;
    connected_ = false;
    hooks_ = {};
    resolver_.cancel();
    resolveTimer_.cancel();
    boost::system::error_code ignored;
    socket_.close(ignored);
}

void SwitcherDriver::send(const Bytes& datagram) {
    assertSwitcherThread();
    if (connected_) {
        boost::system::error_code ignored;
        socket_.send(boost::asio::buffer(datagram), 0, ignored);
    }
}

void SwitcherDriver::resolve() {
    resolver_.async_resolve(udp::v4(), host_, std::to_string(port_),
                            [this, link = link_](const boost::system::error_code& error,
                                                 const udp::resolver::results_type& results) {
                                if (link != link_) {
                                    return;
                                }
                                if (error || results.empty()) {
                                    return retryResolve();
                                }
                                // A connected socket is delivered the switcher's datagrams only.
                                boost::system::error_code connectError;
                                socket_.connect(results.begin()->endpoint(), connectError);
                                if (connectError) {
                                    return retryResolve();
                                }
                                connected_ = true;
                                receive();
                                hooks_.ready(clock_.now());
                                rearm();
                            });
}

void SwitcherDriver::retryResolve() {
    resolveTimer_.expires_after(kResolveRetry);
    resolveTimer_.async_wait([this, link = link_](const boost::system::error_code& waited) {
        if (!waited && link == link_) {
            resolve();
        }
    });
}

void SwitcherDriver::receive() {
    socket_.async_receive(boost::asio::buffer(buffer_),
                          [this, link = link_](const boost::system::error_code& error, std::size_t size) {
                              if (link != link_ || error == boost::asio::error::operation_aborted) {
                                  return;
                              }
                              // An unreachable port shows as an error on the next read; the session's
                              // timeouts handle it.
                              if (!error) {
                                  hooks_.received(ByteView(buffer_.data(), size), clock_.now());
                              }
                              // The hook may itself have closed or replaced the link; a
                              // replacement starts its own receive() once connected, so this chain
                              // ends here.
                              if (link == link_) {
                                  rearm();
                                  // The next read starts only after the hook has returned, as it
                                  // reuses the buffer that the hook's ByteView points into.
                                  receive();
                              }
                          });
}

} // namespace orbitcast::switcher
