#include "app/open_file_limit.hpp"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace orbitcast {
namespace {

TEST(OpenFileLimit, ConnectionsLeaveDescriptorsForEverythingElse) {
    const std::vector<std::pair<std::uint64_t, std::size_t>> cases = {
        {1024, 960},                    // 1024 - 64 kept back
        {256, 192},  {128, 64},         // half of a small limit
        {1, 1},      {1'048'576, 1024}, // never more than 1,024
    };
    for (const auto& [limit, connections] : cases) {
        EXPECT_EQ(connectionLimitFor(limit), connections) << limit;
    }
}

} // namespace
} // namespace orbitcast
