#include "single_instance.hpp"
#include "testing/temp_dir.hpp"

#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orbitcast {
namespace {

using namespace std::chrono_literals;

PrimaryInstance claimFirst(const std::filesystem::path& dir) {
    auto claimed = claimInstance(dir);
    if (!claimed) {
        throw std::runtime_error(claimed.error().message);
    }
    if (!std::holds_alternative<PrimaryInstance>(*claimed)) {
        throw std::runtime_error("another instance answered");
    }
    return std::get<PrimaryInstance>(std::move(*claimed));
}

TEST(ClaimInstance, ALaterStartAsksTheFirstToRaiseItsWindow) {
    const testing_support::TempDir dir;
    const PrimaryInstance first = claimFirst(dir.path());
    struct stat socketStatus {};
    ASSERT_EQ(stat((dir.path() / "instance.socket").c_str(), &socketStatus), 0);
    EXPECT_EQ(socketStatus.st_mode & 0777, 0600u) << "another user could ask";

    auto second = std::async(std::launch::async, [&] { return claimInstance(dir.path()); });
    pollfd waiting{.fd = first.listenFd(), .events = POLLIN, .revents = 0};
    ASSERT_EQ(poll(&waiting, 1, 5000), 1) << "the request did not arrive";
    EXPECT_TRUE(first.answerRequest());
    const auto answered = second.get();
    ASSERT_TRUE(answered) << answered.error().message;
    EXPECT_TRUE(std::holds_alternative<RaisedOther>(*answered));
}

TEST(ClaimInstance, SaysSoWhenTheFirstDoesNotAnswer) {
    const testing_support::TempDir dir;
    const PrimaryInstance first = claimFirst(dir.path());
    const auto started = std::chrono::steady_clock::now();
    const auto second = claimInstance(dir.path(), 300ms);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().anotherRuns);
    EXPECT_EQ(second.error().message, "Orbitcast is already running with the data directory " +
                                          dir.path().string() +
                                          ", but it did not raise its window: it did not answer");
}

TEST(ClaimInstance, TheFirstToStartAfterAnInstanceEndedIsTheFirst) {
    const testing_support::TempDir dir;
    { const PrimaryInstance ended = claimFirst(dir.path()); }
    EXPECT_NO_THROW(claimFirst(dir.path())) << "after a clean end";
    // A crash leaves the socket file but not the lock.
    std::filesystem::remove(dir.path() / "instance.socket");
    std::ofstream(dir.path() / "instance.socket") << "left over";
    EXPECT_NO_THROW(claimFirst(dir.path())) << "after a crash";
}

TEST(PrimaryInstance, PassesOverAConnectionThatAsksNothing) {
    const testing_support::TempDir dir;
    const PrimaryInstance first = claimFirst(dir.path());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (dir.path() / "instance.socket").c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(write(fd, "hello\n", 6), 6);
    pollfd waiting{.fd = first.listenFd(), .events = POLLIN, .revents = 0};
    ASSERT_EQ(poll(&waiting, 1, 5000), 1);
    EXPECT_FALSE(first.answerRequest());
    close(fd);
}

} // namespace
} // namespace orbitcast
