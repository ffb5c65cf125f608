#include "http/peer_owner.hpp"

#include <array>
#include <cstring>
#include <unistd.h>

#ifdef __linux__
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace orbitcast {

namespace {

using boost::asio::ip::tcp;

#ifdef __linux__

// The address in the form the request names it: IPv4 as such, or IPv4-mapped for an IPv6 socket.
void putAddress(const boost::asio::ip::address& address, int family, __be32 (&into)[4]) {
    if (family == AF_INET) {
        const auto bytes = address.to_v4().to_bytes();
        std::memcpy(into, bytes.data(), bytes.size());
        return;
    }
    const auto v6 = address.is_v4()
                        ? boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, address.to_v4())
                        : address.to_v6();
    const auto bytes = v6.to_bytes();
    std::memcpy(into, bytes.data(), bytes.size());
}

// Asks the kernel for the one socket whose own end is `from` and whose other end is `to`: a lookup by the
// connection's addresses and ports, which costs microseconds where reading /proc/net/tcp costs milliseconds.
std::optional<unsigned> ownerOf(int family, const tcp::endpoint& from, const tcp::endpoint& to) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return std::nullopt;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<__u8>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = htons(from.port());
    message.request.id.idiag_dport = htons(to.port());
    putAddress(from.address(), family, message.request.id.idiag_src);
    putAddress(to.address(), family, message.request.id.idiag_dst);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    std::optional<unsigned> owner;
    alignas(nlmsghdr) std::array<char, 8192> answer{};
    if (::send(fd, &message, sizeof message, 0) == static_cast<ssize_t>(sizeof message)) {
        const ssize_t got = ::recv(fd, answer.data(), answer.size(), 0);
        const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
        if (got > 0 && NLMSG_OK(header, static_cast<unsigned>(got)) &&
            header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            // Open, or half closed after sending its request; a socket its program has let go of (no
            // inode) is reported as root's.
            const bool held = (found->idiag_state == TCP_ESTABLISHED || found->idiag_state == TCP_FIN_WAIT1 ||
                               found->idiag_state == TCP_FIN_WAIT2) &&
                              found->idiag_inode != 0;
            if (held) {
                owner = found->idiag_uid;
            }
        }
    }
    ::close(fd);
    return owner;
}

#endif

} // namespace

std::optional<unsigned> loopbackPeerOwner(const tcp::endpoint& local, const tcp::endpoint& peer) {
#ifdef __linux__
    // The peer's own socket: its address is its own end, this daemon's is its other end. A dual-stack socket
    // connected to an IPv4 address is found by its IPv4 addresses too.
    if (peer.address().is_v4()) {
        return ownerOf(AF_INET, peer, local);
    }
    return ownerOf(AF_INET6, peer, local);
#else
    (void)local;
    (void)peer;
    return std::nullopt;
#endif
}

std::optional<unsigned> loopbackPeerOwner(const tcp::socket& socket) {
    boost::system::error_code error;
    const auto local = socket.local_endpoint(error);
    if (error) {
        return std::nullopt;
    }
    const auto peer = socket.remote_endpoint(error);
    if (error) {
        return std::nullopt;
    }
    return loopbackPeerOwner(local, peer);
}

} // namespace orbitcast
