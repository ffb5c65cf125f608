#include "http/peer_owner.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace orbitcast {

namespace {

using boost::asio::ip::tcp;

// An endpoint as the kernel's tables print it: the address's 32-bit words in the machine's byte order, in
// hex, then the port. IPv4 addresses appear as such in the IPv4 table and IPv4-mapped in the IPv6 one.
std::string tableForm(const tcp::endpoint& endpoint, bool ipv6Table) {
    std::array<unsigned char, 16> bytes{};
    std::size_t length = 16;
    const auto address = endpoint.address();
    if (address.is_v4() && !ipv6Table) {
        const auto v4 = address.to_v4().to_bytes();
        std::memcpy(bytes.data(), v4.data(), v4.size());
        length = 4;
    } else {
        const auto v6 = address.is_v4()
                            ? boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, address.to_v4())
                            : address.to_v6();
        const auto raw = v6.to_bytes();
        std::memcpy(bytes.data(), raw.data(), raw.size());
    }
    std::string text;
    for (std::size_t word = 0; word < length; word += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + word, 4);
        std::array<char, 9> hex{};
        std::snprintf(hex.data(), hex.size(), "%08X", static_cast<unsigned>(value));
        text += hex.data();
    }
    std::array<char, 6> port{};
    std::snprintf(port.data(), port.size(), "%04X", static_cast<unsigned>(endpoint.port()));
    return text + ":" + port.data();
}

// The owner of the established socket from `from` to `to` in one table, read with plain stdio: this runs for
// every connection.
std::optional<unsigned> ownerIn(const std::filesystem::path& table, const std::string& from,
                                const std::string& to) {
    std::FILE* file = std::fopen(table.c_str(), "re");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::optional<unsigned> owner;
    std::array<char, 512> line{};
    const bool headed = std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr;
    std::array<char, 64> local{};
    std::array<char, 64> remote{};
    while (headed && std::fgets(line.data(), static_cast<int>(line.size()), file) != nullptr) {
        unsigned state = 0;
        unsigned uid = 0;
        unsigned long inode = 0;
        // slot local remote state tx:rx timer:when retransmits uid timeout inode
        if (std::sscanf(line.data(), " %*s %63s %63s %x %*s %*s %*s %u %*s %lu", local.data(), remote.data(),
                        &state, &uid, &inode) != 5) {
            continue;
        }
        // Open, or half closed after sending its request; a socket its program has let go of (inode 0)
        // is listed as root's.
        constexpr unsigned kEstablished = 0x01;
        constexpr unsigned kFinWait1 = 0x04;
        constexpr unsigned kFinWait2 = 0x05;
        const bool held = (state == kEstablished || state == kFinWait1 || state == kFinWait2) && inode != 0;
        if (held && from == local.data() && to == remote.data()) {
            owner = uid;
            break;
        }
    }
    std::fclose(file);
    return owner;
}

} // namespace

std::optional<unsigned> loopbackPeerOwner(const tcp::endpoint& local, const tcp::endpoint& peer,
                                          const std::filesystem::path& ipv4Table,
                                          const std::filesystem::path& ipv6Table) {
    // The peer's own socket: its address is its local end, this daemon's is its remote end.
    if (peer.address().is_v4()) {
        if (auto owner = ownerIn(ipv4Table, tableForm(peer, false), tableForm(local, false))) {
            return owner;
        }
    }
    return ownerIn(ipv6Table, tableForm(peer, true), tableForm(local, true));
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
    return loopbackPeerOwner(local, peer, "/proc/net/tcp", "/proc/net/tcp6");
}

} // namespace orbitcast
