#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orbitcast::testing_support {

/// A fresh directory under the system's temporary folder, removed with everything in it at the end of the
/// test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbitcast-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace orbitcast::testing_support
