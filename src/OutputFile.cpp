#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <streambuf>

#include "WriteAll.h"

namespace quarlow {

namespace {

std::runtime_error cannotWrite(const std::string& path, int error) {
    return std::runtime_error("cannot write '" + path + "': " + std::strerror(error));
}

// The permission bits a new file gets by default.
mode_t defaultMode() {
    const mode_t mask =
        umask(0);  // umask can only be read by setting it; the parent has one thread
    umask(mask);
    return 0666 & ~mask;
}

// What `path` names after every symbolic link, so that the rename replaces the file a link
// points to rather than the link; `path` itself when it cannot be resolved.
std::string resolved(const std::string& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? path : real.string();
}

}  // namespace

// A stream buffer over a file descriptor that keeps the reason of the first failed write, which
// std::ofstream does not tell.
class OutputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd) { setp(data_, data_ + sizeof data_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() override { closeFile(); }

    int fd() const { return fd_; }
    // The errno of the first write, sync or close that failed, 0 while none did.
    int error() const { return error_; }
    // Closes the descriptor, keeping close's failure unless one came before.
    void closeFile() {
        if (fd_ < 0) return;
        if (close(fd_) != 0 && error_ == 0) error_ = errno;
        fd_ = -1;
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    // Writes out the buffered bytes; false once any write has failed.
    bool drain() {
        if (error_ == 0)
            error_ = writeAll(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(data_, data_ + sizeof data_);
        return error_ == 0;
    }

    int fd_;
    int error_ = 0;
    char data_[1 << 16];
};

OutputFile::OutputFile(std::string path) : path_(std::move(path)), stream_(nullptr) {
    struct stat existing {};
    const bool exists = stat(path_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw cannotWrite(path_, EISDIR);
    int fd = -1;
    if (exists && !S_ISREG(existing.st_mode)) {
        fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } else {
        // A file the user made read-only stays refused, as when it was written in place.
        if (exists && access(path_.c_str(), W_OK) != 0) throw cannotWrite(path_, errno);
        target_ = exists ? resolved(path_) : path_;
        temporary_ = target_ + ".tmp-XXXXXX";
        fd = mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd >= 0) fchmod(fd, exists ? existing.st_mode & 0777 : defaultMode());
    }
    if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        throw cannotWrite(path_, error);
    }
    buffer_ = std::make_unique<Buffer>(fd);
    stream_.rdbuf(buffer_.get());
}

OutputFile::~OutputFile() {
    buffer_->closeFile();
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::commit() {
    stream_.flush();
    // The data reaches the disk before the name does, so a crash cannot leave a named file
    // with missing content.
    if (!temporary_.empty() && buffer_->error() == 0 && fsync(buffer_->fd()) != 0) {
        throw cannotWrite(path_, errno);
    }
    buffer_->closeFile();
    if (buffer_->error() != 0) throw cannotWrite(path_, buffer_->error());
    if (temporary_.empty()) return;
    if (rename(temporary_.c_str(), target_.c_str()) != 0) throw cannotWrite(path_, errno);
    temporary_.clear();
}

}  // namespace quarlow
