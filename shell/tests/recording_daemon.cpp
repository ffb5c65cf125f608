// Stands in for orbitcast-daemon in the desktop tests. Records in $ORBITCAST_TEST_RECORD_DIR what the
// application gave it (its two paths and whether its input is at its end), writes far more to both output
// streams than a pipe holds, notes that it got through, and then stays alive (at most two minutes) to show
// that it outlives the application.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void writeRecord(const std::string& directory, const std::string& name, const std::string& text) {
    const std::string path = directory + "/" + name;
    {
        std::ofstream out(path + ".part");
        out << text;
    }
    std::rename((path + ".part").c_str(), path.c_str());
}

std::string inputState() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 5000) <= 0) {
        return "open";
    }
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    return got == 0 ? "end of input" : got > 0 ? "data" : "read error";
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    const char* directory = std::getenv("ORBITCAST_TEST_RECORD_DIR");
    if (directory == nullptr) {
        return 2;
    }
    const std::string recordDir = directory;

    writeRecord(recordDir, "daemon-started",
                "pid=" + std::to_string(getpid()) + "\nORBITCAST_DATA_DIR=" + variable("ORBITCAST_DATA_DIR") +
                    "\nORBITCAST_SETTINGS_PATH=" + variable("ORBITCAST_SETTINGS_PATH") +
                    "\nstdin=" + inputState() + "\n");

    const std::string chunk(std::size_t{64} * 1024, 'x');
    for (int i = 0; i < 128; ++i) { // 8 MiB to each stream
        if (write(STDOUT_FILENO, chunk.data(), chunk.size()) < 0 ||
            write(STDERR_FILENO, chunk.data(), chunk.size()) < 0) {
            break;
        }
    }
    writeRecord(recordDir, "daemon-wrote-output", "done\n");

    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
}
