// The parts of Boost.Asio the daemon uses.
#pragma once

// clang-format off
#include <utility> // first: Boost 1.74's Asio uses std::exchange without including <utility>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
// clang-format on
