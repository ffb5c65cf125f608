#include "http/peer_owner.hpp"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace orbitcast {
namespace {

using boost::asio::ip::tcp;

// A connection on loopback, accepted: the test is the user at both ends.
struct Connection {
    boost::asio::io_context io;
    tcp::socket client{io};
    tcp::socket accepted{io};

    explicit Connection(const std::string& clientAddress) {
        tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        const auto server = acceptor.local_endpoint();
        const auto address = boost::asio::ip::make_address(clientAddress);
        client.open(address.is_v4() ? tcp::v4() : tcp::v6());
        // A dual-stack socket reaches the IPv4 listener through the IPv4-mapped address.
        client.connect(address.is_v4()
                           ? server
                           : tcp::endpoint(boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped,
                                                                            server.address().to_v4()),
                                           server.port()));
        acceptor.accept(accepted);
    }
};

TEST(PeerOwner, TheUserOfAConnectingSocketIsFound) {
    // The second client is a dual-stack IPv6 socket.
    for (const std::string address : {"127.0.0.1", "::"}) {
        Connection connection(address);
        EXPECT_EQ(loopbackPeerOwner(connection.accepted), ::geteuid()) << address;
    }
}

TEST(PeerOwner, NoUserWhenThePeerIsGoneOrIsNoSuchSocket) {
    Connection connection("127.0.0.1");
    const auto local = connection.accepted.local_endpoint();
    const auto peer = connection.accepted.remote_endpoint();
    // A port on which no connection came.
    EXPECT_EQ(loopbackPeerOwner(local, tcp::endpoint(peer.address(), local.port())), std::nullopt);
    connection.client.close();
    EXPECT_EQ(loopbackPeerOwner(local, peer), std::nullopt);
}

} // namespace
} // namespace orbitcast
