#include "FilePaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace quarlow {

namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one name before it gives up with ELOOP.
constexpr int MaxLinks = 40;

// The file `path` leads to, when it exists.
std::optional<struct stat> statOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

// Where a file not made yet would be: the name made absolute, with the links of the part that
// exists resolved.
fs::path placeOf(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return fs::path(path).lexically_normal();
    const fs::path place = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : place;
}

}  // namespace

std::string writeTarget(const std::string& path) {
    std::string name = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (stat(name.c_str(), &info) == 0) {
            // The kernel found the file; its real name is what a rename must replace. A
            // device or pipe may have none (/dev/stdout on a pipe): it keeps the name given.
            std::error_code error;
            const fs::path real = fs::canonical(name, error);
            return error ? name : real.string();
        }
        if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
        if (links == MaxLinks) {
            throw std::runtime_error("cannot write '" + path + "': " + std::strerror(ELOOP));
        }
        // A dangling link: the file it names is the one to create.
        std::string target(4096, '\0');
        const ssize_t length = readlink(name.c_str(), target.data(), target.size());
        if (length < 0) return name;  // gone meanwhile: the name is as good as it gets
        target.resize(static_cast<std::size_t>(length));
        name = fs::path(target).is_absolute() ? target
                                              : (fs::path(name).parent_path() / target).string();
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    const std::string targetA = writeTarget(a);
    const std::string targetB = writeTarget(b);
    const std::optional<struct stat> fileA = statOf(targetA);
    const std::optional<struct stat> fileB = statOf(targetB);
    if (fileA && fileB) {
        return S_ISREG(fileA->st_mode) && fileA->st_dev == fileB->st_dev &&
               fileA->st_ino == fileB->st_ino;
    }
    return !fileA && !fileB && placeOf(targetA) == placeOf(targetB);
}

bool isFileOf(int fd, const std::string& path) {
    struct stat open {};
    const std::optional<struct stat> file = statOf(writeTarget(path));
    return fstat(fd, &open) == 0 && file && S_ISREG(open.st_mode) && open.st_dev == file->st_dev &&
           open.st_ino == file->st_ino;
}

bool isDirectory(const std::string& path) {
    const std::optional<struct stat> file = statOf(path);
    return file && S_ISDIR(file->st_mode);
}

std::ifstream openForReading(const std::string& path, std::ios::openmode mode) {
    if (isDirectory(path)) {
        throw std::runtime_error("cannot read '" + path + "': " + std::strerror(EISDIR));
    }
    std::ifstream in(path, mode);
    if (!in) throw std::runtime_error("cannot read '" + path + "': " + std::strerror(errno));
    return in;
}

}  // namespace quarlow
