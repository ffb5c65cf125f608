// HTTP/1.1 over TCP: accepts connections within the daemon's limits and serves each in a session.
#pragma once

#include "asio.hpp"
#include "http/connection_table.hpp"
#include "http/exchange.hpp"

#include <chrono>
#include <memory>

namespace orbitcast {

class HttpServer {
public:
    /// `requestTimeout` bounds the reading of one request and the writing of its answer; a connection that
    /// stalls longer is closed, and never holds up others. `limits` bound the open connections and the bytes
    /// of answers waiting for their readers; a new connection is always taken, others are closed for it.
    HttpServer(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor, HttpHandler& handler,
               std::chrono::milliseconds requestTimeout, ConnectionLimits limits);

    void start();

private:
    void accept();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    HttpHandler& handler_;
    std::chrono::milliseconds requestTimeout_;
    // Shared with the sessions, which may outlive the server while the event loop winds down.
    std::shared_ptr<ConnectionTable> connections_;
};

} // namespace orbitcast
