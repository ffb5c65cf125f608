// Who is at the other end of a loopback connection: the daemon answers only its own user.
#pragma once

#include "asio.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orbitcast {

/// The user id that owns the socket at the other end of `socket`, a connection on this machine, from the
/// kernel's tables of TCP sockets (`tables`: /proc/net/tcp and /proc/net/tcp6). None when the tables cannot
/// be read or hold no such socket (the peer is gone, or is not on this machine).
std::optional<unsigned> loopbackPeerOwner(const boost::asio::ip::tcp::socket& socket);

/// The same, for the connection between `local` (this end) and `peer`, read from the given tables.
std::optional<unsigned> loopbackPeerOwner(const boost::asio::ip::tcp::endpoint& local,
                                          const boost::asio::ip::tcp::endpoint& peer,
                                          const std::filesystem::path& ipv4Table,
                                          const std::filesystem::path& ipv6Table);

} // namespace orbitcast
