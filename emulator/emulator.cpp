/*
 * Runs the switcher's end of the connection as a state machine over a list of clients. A datagram
 * enters through receive(), which deals with hellos and the ack that completes a handshake, and
 * passes later packets to handleConnected(). Reliable packets leave through sendReliable(), which
 * keeps a copy until the client acks it. What depends on time alone happens in tick(), so the
 * caller has to go on calling it. The clients share one switcher state, but each has its own
 * session and packet ids.
 */
#include "emulator.hpp"

#include <algorithm>

namespace orbitcast::emulator {

namespace sw = switcher;

namespace {

constexpr std::uint16_t kNewSessionBit = 0x8000;

sw::Bytes hello(std::uint16_t session, sw::HelloOpcode opcode, std::uint16_t assigned = 0) {
    const auto payload = sw::helloPayload({.opcode = opcode, .assignedSession = assigned});
    return sw::writePacket({.flags = sw::flag::kHello, .sessionId = session}, payload);
}

sw::Bytes ack(std::uint16_t session, std::uint16_t id) {
    return sw::writePacket({.flags = sw::flag::kAck, .sessionId = session, .ackedId = id});
}

std::uint16_t nextPacketId(std::uint16_t id) {
    return static_cast<std::uint16_t>((id + 1) % sw::kPacketIdModulo);
}

// True when `id` is at or before `acked` in the 15-bit circle (within half of it).
bool isAcked(std::uint16_t id, std::uint16_t acked) {
    // Adding the modulo keeps the difference from going negative. With acked 0 and id 32767 the
    // distance is 1, so the packet counts as acked; with acked 2 and id 3 it is 32767, so it does
    // not.
    const auto distance = (acked - id + sw::kPacketIdModulo) % sw::kPacketIdModulo;
    return distance < sw::kPacketIdModulo / 2;
}

sw::Bytes asRetransmission(sw::Bytes bytes) {
    // The flags sit in the top five bits of the first byte, hence the shift. The parameter is a
    // copy, so the stored packet keeps its original flags.
    bytes[0] = static_cast<std::uint8_t>(bytes[0] | (sw::flag::kRetransmission << 3));
    return bytes;
}

} // namespace

Emulator::Emulator(SwitcherState state, EmulatorOptions options)
    : state_(std::move(state)), options_(options) {}

Emulator::Client* Emulator::find(ClientAddress address) {
    const auto found = std::ranges::find(clients_, address, &Client::address);
    return found == clients_.end() ? nullptr : &*found;
}

Received Emulator::receive(ClientAddress from, sw::ByteView datagram, TimePoint now) {
    Received result;
    const auto packet = sw::readPacket(datagram);
    if (!packet) {
        return result;
    }
    const auto& header = packet->header;
    Client* client = find(from);
    if ((header.flags & sw::flag::kHello) != 0) {
        const auto message = sw::readHello(packet->payload);
        if (!message) {
            return result;
        }
        if (message->opcode == sw::HelloOpcode::Open) {
            // A client that opens again has started over: its old session ends here.
            std::erase_if(clients_, [&](const Client& c) { return c.address == from; });
            // The erase has to come first, so that the client's own old slot is free again. It
            // also invalidates `client`, which must not be used on this path.
            open(from, header.sessionId, now, result.replies);
        } else if (message->opcode == sw::HelloOpcode::Close && client != nullptr) {
            result.replies.push_back({from, hello(header.sessionId, sw::HelloOpcode::Closed)});
            // Reads the session through `client`, so it must come before the erase.
            notes_.push_back({from, ClientEvent::Closed, client->session});
            std::erase_if(clients_, [&](const Client& c) { return c.address == from; });
        }
        return result;
    }
    if (client == nullptr) {
        return result;
    }
    if (!client->connected) {
        if ((header.flags & sw::flag::kAck) == 0) {
            return result;
        }
        client->connected = true;
        notes_.push_back({from, ClientEvent::Connected, client->session});
        client->lastAck = now;
        // A new client's nextId is 1, so the dump takes the ids from 1 upwards in payload order.
        for (const auto& payload : stateDumpPayloads(state_)) {
            sendReliable(*client, payload, now, result.replies);
        }
        return result;
    }
    handleConnected(*client, *packet, datagram.size(), now, result);
    return result;
}

void Emulator::open(ClientAddress from, std::uint16_t helloSession, TimePoint now,
                    std::vector<Datagram>& out) {
    // Clients that have not acked their hello yet take up a slot too.
    if (clients_.size() >= options_.slots) {
        out.push_back({from, hello(helloSession, sw::HelloOpcode::Rejected)});
        notes_.push_back({from, ClientEvent::Rejected});
        return;
    }
    const std::uint16_t assigned = nextSession_;
    nextSession_ = static_cast<std::uint16_t>((nextSession_ + 1) % kNewSessionBit);
    Client client;
    client.address = from;
    client.helloSession = helloSession;
    // The hello carries the number without the top bit, while the session has it set: assigned
    // 0x0b06 gives session 0x8b06.
    client.session = static_cast<std::uint16_t>(kNewSessionBit | assigned);
    client.helloSends = 1;
    client.lastHello = now;
    client.lastAck = now;
    client.lastSent = now;
    clients_.push_back(std::move(client));
    out.push_back({from, hello(helloSession, sw::HelloOpcode::Accepted, assigned)});
}

void Emulator::handleConnected(Client& client, const sw::Packet& packet, std::size_t /*size*/, TimePoint now,
                               Received& result) {
    const auto& header = packet.header;
    auto& out = result.replies;
    if ((header.flags & sw::flag::kAck) != 0) {
        client.lastAck = now;
        // Acks are cumulative. They are handled before the retransmit request below, so packets
        // acked by the same datagram are not sent again.
        std::erase_if(client.unacked, [&](const Unacked& p) { return isAcked(p.id, header.ackedId); });
    }
    if ((header.flags & sw::flag::kRetransmitRequest) != 0) {
        // The deque is in sending order, so everything from the match to the end is later. An id
        // that is no longer held matches nothing, and nothing is sent.
        const auto from = std::ranges::find(client.unacked, header.retransmitFromId, &Unacked::id);
        for (auto it = from; it != client.unacked.end(); ++it) {
            it->sentAt = now;
            out.push_back({client.address, asRetransmission(it->bytes)});
        }
    }
    if ((header.flags & sw::flag::kReliable) != 0) {
        // In order only: a duplicate or a packet after a gap is answered with the last in-order id.
        if (header.packetId == nextPacketId(client.lastReceivedId)) {
            client.lastReceivedId = header.packetId;
            out.push_back({client.address, ack(client.session, client.lastReceivedId)});
            auto applied = applyChanges(state_, packet.payload);
            result.changes = std::move(applied.changes);
            // A switcher tells every client of a change, whoever made it.
            for (const auto& payload :
                 applied.echoes.empty() ? std::vector<sw::Bytes>{} : packCommands(applied.echoes)) {
                for (Client& each : clients_) {
                    if (each.connected) {
                        sendReliable(each, payload, now, out);
                    }
                }
            }
        } else {
            out.push_back({client.address, ack(client.session, client.lastReceivedId)});
        }
    }
}

void Emulator::sendReliable(Client& client, sw::ByteView payload, TimePoint now, std::vector<Datagram>& out) {
    auto bytes = sw::writePacket(
        {.flags = sw::flag::kReliable, .sessionId = client.session, .packetId = client.nextId}, payload);
    // Stores a copy under the id just written, so this must come before nextId advances and before
    // bytes is moved into the reply.
    client.unacked.push_back({client.nextId, bytes, now});
    client.nextId = nextPacketId(client.nextId);
    client.lastSent = now;
    out.push_back({client.address, std::move(bytes)});
}

std::vector<Datagram> Emulator::tick(TimePoint now) {
    std::vector<Datagram> out;
    std::erase_if(clients_, [&](const Client& c) {
        // With the default options and punctual ticks, hellos go out from 0 to 900 ms, ten in all,
        // and the slot is freed at 1000 ms. A connected client goes 4 s after its last ack.
        const bool gone = c.connected ? now - c.lastAck >= options_.dropAfter
                                      : c.helloSends >= options_.helloSends &&
                                            now - c.lastHello >= options_.helloResendAfter;
        if (gone) {
            notes_.push_back({c.address, ClientEvent::TimedOut, c.session});
        }
        return gone;
    });
    for (auto& client : clients_) {
        if (!client.connected) {
            if (now - client.lastHello >= options_.helloResendAfter) {
                ++client.helloSends;
                client.lastHello = now;
                out.push_back(
                    {client.address, hello(client.helloSession, sw::HelloOpcode::Accepted,
                                           static_cast<std::uint16_t>(client.session & ~kNewSessionBit))});
            }
            continue;
        }
        for (auto& packet : client.unacked) {
            if (now - packet.sentAt >= options_.resendAfter) {
                packet.sentAt = now;
                client.lastSent = now;
                out.push_back({client.address, asRetransmission(packet.bytes)});
            }
        }
        // Resends move lastSent too, so they put off the keep-alive. It is an empty reliable
        // packet and so calls for an ack, which is what keeps a quiet client from being dropped.
        if (now - client.lastSent >= options_.keepAliveAfter) {
            sendReliable(client, {}, now, out);
        }
    }
    return out;
}

} // namespace orbitcast::emulator
