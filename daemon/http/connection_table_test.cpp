#include "http/connection_table.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orbitcast {
namespace {

// A table whose connections record their closing by name instead of closing sockets.
struct Recorded {
    explicit Recorded(ConnectionLimits limits) : table(limits) {}

    ConnectionTable::Id add(const std::string& name) {
        return table.add([this, name] { closed.push_back(name); });
    }

    ConnectionTable table;
    std::vector<std::string> closed;
};

TEST(ConnectionTable, ANewConnectionTakesThePlaceOfTheLeastUsedOne) {
    Recorded connections({.maxConnections = 6, .maxUnsentBytes = 1000});
    const auto handling = connections.add("handling");
    const auto writing = connections.add("writing");
    const auto reading = connections.add("reading");
    const auto idleLong = connections.add("idle long");
    const auto answered = connections.add("answered");
    connections.table.setPhase(handling, ConnectionPhase::Handling);
    connections.table.startAnswer(writing, 10);
    connections.table.setPhase(reading, ConnectionPhase::Reading);
    connections.table.setPhase(answered, ConnectionPhase::Closing);
    // Idle again after an answer: idle for less time than the one that never sent a byte.
    const auto idleShort = connections.add("idle short");
    connections.table.setPhase(idleShort, ConnectionPhase::Reading);
    connections.table.setPhase(idleShort, ConnectionPhase::Idle);
    (void)idleLong;

    std::vector<std::string> expected;
    for (const std::string next : {"answered", "idle long", "idle short", "reading", "writing", "handling"}) {
        EXPECT_TRUE(connections.table.makeRoom());
        expected.push_back(next);
        EXPECT_EQ(connections.closed, expected);
        EXPECT_EQ(connections.table.size(), 5u);
        connections.table.setPhase(connections.add("new"), ConnectionPhase::Handling);
    }
}

TEST(ConnectionTable, UnsentAnswersOverTheLimitCloseTheReadersThatWaitedLongest) {
    Recorded connections({.maxConnections = 10, .maxUnsentBytes = 100});
    const auto first = connections.add("first");
    const auto second = connections.add("second");
    const auto third = connections.add("third");
    connections.table.startAnswer(first, 40);
    connections.table.startAnswer(second, 40);
    connections.table.sent(first, 10); // the first reader took bytes after the second answer began
    EXPECT_EQ(connections.table.unsentBytes(), 70u);
    EXPECT_TRUE(connections.closed.empty());

    connections.table.startAnswer(third, 40); // 110 bytes: one reader has to go
    EXPECT_EQ(connections.closed, (std::vector<std::string>{"second"}));
    EXPECT_EQ(connections.table.unsentBytes(), 70u); // 30 + 40

    // An answer over the limit on its own is still sent; all others give way to it.
    const auto large = connections.add("large");
    connections.table.startAnswer(large, 500);
    EXPECT_EQ(connections.closed, (std::vector<std::string>{"second", "first", "third"}));
    EXPECT_EQ(connections.table.unsentBytes(), 500u);

    connections.table.sent(large, 500);
    connections.table.remove(large);
    EXPECT_EQ(connections.table.unsentBytes(), 0u);
    EXPECT_EQ(connections.table.size(), 0u);
}

} // namespace
} // namespace orbitcast
