// HTTP/1.1 over TCP with Boost.Beast: reads requests under time and size limits and hands them to the API.
#pragma once

#include "api.hpp"
#include "asio.hpp"

#include <chrono>

namespace orbitcast {

class HttpServer {
public:
    /// `requestTimeout` bounds the reading of one request and the writing of its answer; a connection that
    /// stalls longer is closed, and never holds up others.
    HttpServer(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor, Api& api,
               std::chrono::milliseconds requestTimeout);

    void start();
    void stop();

private:
    void accept();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    Api& api_;
    std::chrono::milliseconds requestTimeout_;
};

} // namespace orbitcast
