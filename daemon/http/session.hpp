// One HTTP/1.1 connection with Boost.Beast: reads its requests under time and size limits, hands them to the
// handler (the API) and writes the answers.
#pragma once

#include "asio.hpp"
#include "http/connection_table.hpp"
#include "http/exchange.hpp"

#include <chrono>
#include <memory>

namespace orbitcast {

/// Serves one accepted connection, registered in `connections` for as long as it is open. `timeout` bounds
/// the reading of one request and the writing of its answer.
void startHttpSession(boost::asio::ip::tcp::socket socket, HttpHandler& handler,
                      std::chrono::milliseconds timeout, std::shared_ptr<ConnectionTable> connections);

} // namespace orbitcast
