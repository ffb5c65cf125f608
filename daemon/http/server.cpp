/*
 * Keeps one accept loop running: each accepted socket becomes a session, and the handler then
 * accepts again. After a failed accept the loop goes on through retryTimer_, or at once if a
 * connection could be closed.
 */
#include "http/server.hpp"

#include "http/session.hpp"

namespace orbitcast {

using boost::asio::ip::tcp;

HttpServer::HttpServer(boost::asio::io_context& io, tcp::acceptor acceptor, HttpHandler& handler,
                       std::chrono::milliseconds requestTimeout, ConnectionLimits limits)
    : io_(io), acceptor_(std::move(acceptor)), retryTimer_(io), handler_(handler),
      requestTimeout_(requestTimeout), connections_(std::make_shared<ConnectionTable>(limits)) {}

void HttpServer::start() {
    accept();
}

void HttpServer::accept() {
    acceptor_.async_accept(io_, [this](boost::system::error_code error, tcp::socket socket) {
        // The error is tested first, so an aborted accept returns without touching a member.
        if (error == boost::asio::error::operation_aborted || !acceptor_.is_open()) {
            return;
        }
        const bool outOfDescriptors = error == boost::asio::error::no_descriptors ||
                                      error == boost::system::errc::too_many_files_open_in_system;
        // A true closeOne() skips the wait; otherwise the error falls through to the timer below.
        if (outOfDescriptors && connections_->closeOne()) {
            return accept();
        }
        if (error) {
            // Out of descriptors with no connection to give up, for example: try again shortly, not in a
            // spin.
            retryTimer_.expires_after(std::chrono::milliseconds(100));
            retryTimer_.async_wait([this](boost::system::error_code timerError) {
                if (!timerError) {
                    accept();
                }
            });
            return;
        }
        // Must precede startHttpSession, which adds the newcomer to the table: room is made among
        // the older connections only.
        connections_->makeRoom();
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        startHttpSession(std::move(socket), handler_, requestTimeout_, connections_);
        accept();
    });
}

} // namespace orbitcast
