// Who is at the other end of a loopback connection: the daemon answers only its own user.
#pragma once

#include "asio.hpp"

#include <optional>

namespace orbitcast {

/// The user id that owns the socket at the other end of `socket`, a connection on this machine, as the
/// kernel's socket diagnostics report it. None when the kernel cannot be asked or holds no such socket open
/// (the peer is gone, or is not on this machine).
std::optional<unsigned> loopbackPeerOwner(const boost::asio::ip::tcp::socket& socket);

/// The same, for the connection between `local` (this end) and `peer`.
std::optional<unsigned> loopbackPeerOwner(const boost::asio::ip::tcp::endpoint& local,
                                          const boost::asio::ip::tcp::endpoint& peer);

} // namespace orbitcast
