// ScratchDir: a fresh directory under the system's temporary directory for one test (or one
// suite of tests), made by mkdtemp and removed with everything in it when the object goes, so
// that two runs on one machine never share a file. Owned by the test; not shared between
// threads. Tests only.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quarlow::testing {

class ScratchDir {
public:
    // Makes the directory, named `prefix` and six random characters. Throws
    // std::system_error when it cannot be made.
    explicit ScratchDir(const std::string& prefix = "quarlow_test") {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string();
        pattern += "_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The path of `name` in the directory, as a string; file("") is the directory with a
    // trailing slash.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::filesystem::path path_;
};

}  // namespace quarlow::testing
