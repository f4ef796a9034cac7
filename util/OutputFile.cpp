#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <streambuf>

#include "FilePaths.h"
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

// The temporary files of this process that are neither in place nor removed yet, for the
// handler of the signals that end a process, which removes them and then lets the signal end
// the process as it would have. The handler only reads the table: a slot is claimed by one
// writer (Free to Claimed), given its name and owner, then marked Live; its writer frees it
// once the file is renamed or removed. The owner's pid keeps a forked child, which inherits
// the table, from removing its parent's files.
constexpr int Slots = 16;  // far more outputs than any program keeps open at once
enum SlotState : int { Free, Claimed, Live };
struct TemporarySlot {
    std::atomic<int> state{Free};
    pid_t owner = 0;
    char name[PATH_MAX] = {};
};
TemporarySlot temporaries[Slots];
// Every signal whose default action ends the process and that can come from outside or from a
// write (SIGXFSZ: past the file size limit); SIGKILL cannot be caught, and the faults of the
// program itself (SIGSEGV, SIGBUS) leave it in no state to trust its own table.
const int EndingSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGQUIT, SIGABRT, SIGXFSZ};

// Async-signal-safe.
void unlinkOwnTemporaries() {
    const pid_t self = getpid();
    for (TemporarySlot& slot : temporaries) {
        if (slot.state.load() == Live && slot.owner == self) unlink(slot.name);
    }
}

extern "C" void removeTemporaries(int signal) {
    const int saved = errno;
    unlinkOwnTemporaries();
    // The default disposition ends the process once this handler returns and the signal,
    // pending again, is unblocked: the status says it was killed by `signal`.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    errno = saved;
}

// Installs removeTemporaries for every ending signal that still has its default
// disposition; one the program ignores or handles itself (the arena's stop on SIGINT) is left
// to the program, which then ends by returning, and the destructors remove the files.
void guardEndingSignals() {
    for (int signal : EndingSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removeTemporaries;
        sigemptyset(&action.sa_mask);
        for (int other : EndingSignals) sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
}

// Puts `name` in a free slot; -1 when none is free or the name does not fit, and the file is
// then only removed by its destructor.
int registerTemporary(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < Slots; ++i) {
        int expected = Free;
        if (!temporaries[i].state.compare_exchange_strong(expected, Claimed)) continue;
        std::memcpy(temporaries[i].name, name.c_str(), name.size() + 1);
        temporaries[i].owner = getpid();
        temporaries[i].state.store(Live);
        return i;
    }
    return -1;
}

void releaseTemporary(int slot) {
    if (slot >= 0) temporaries[slot].state.store(Free);
}

// Blocks the ending signals while it lives, so that none comes between the making of a
// temporary file and its entry in the table.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : EndingSignals) sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
    }
    ~EndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// Why no temporary file could be made beside `target`. The file may be writable while its
// directory takes no new file: a directory without write permission (EACCES), on a read-only
// file system (EROFS), or one like /proc that answers ENOENT, which would say the target is
// missing. Those name the directory as the obstacle.
std::string noTemporaryReason(const std::string& target, int error) {
    if (error != ENOENT && error != EACCES && error != EPERM && error != EROFS) {
        return std::strerror(error);
    }
    std::string directory = std::filesystem::path(target).parent_path().string();
    if (directory.empty()) directory = ".";
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::strerror(error);
    }
    std::string reason = "'" + directory + "' takes no new file";
    if (error != ENOENT) reason += std::string(" (") + std::strerror(error) + ")";
    return reason + ", and the file is written there under a temporary name first";
}

}  // namespace

void removeTemporaryFiles() { unlinkOwnTemporaries(); }

// A stream buffer over a file descriptor that keeps the reason of the first failed write, which
// std::ofstream does not tell.
class OutputFile::Buffer : public std::streambuf {
public:
    // Closes `fd` at the end when `owned`.
    Buffer(int fd, bool owned) : fd_(fd), owned_(owned) { setp(data_, data_ + sizeof data_); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() override { closeFile(); }

    int fd() const { return fd_; }
    // The errno of the first write, sync or close that failed, 0 while none did.
    int error() const { return error_; }
    // Closes the descriptor, keeping close's failure unless one came before.
    void closeFile() {
        if (fd_ < 0) return;
        if (owned_ && close(fd_) != 0 && error_ == 0) error_ = errno;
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
    bool owned_;
    int error_ = 0;
    char data_[1 << 16];
};

OutputFile::OutputFile(std::string path) : path_(std::move(path)), stream_(nullptr) {
    if (path_ == "-") {
        buffer_ = std::make_unique<Buffer>(STDOUT_FILENO, false);
        stream_.rdbuf(buffer_.get());
        return;
    }
    target_ = writeTarget(path_);
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throw cannotWrite(path_, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        const int fd = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) throw cannotWrite(path_, errno);
        buffer_ = std::make_unique<Buffer>(fd, true);
    } else {
        // A file the user made read-only stays refused, as when it was written in place.
        if (exists && access(target_.c_str(), W_OK) != 0) throw cannotWrite(path_, errno);
        makeTemporary(exists ? existing.st_mode & 0777 : defaultMode());
    }
    stream_.rdbuf(buffer_.get());
}

void OutputFile::makeTemporary(unsigned mode) {
    std::string name = target_ + ".tmp-XXXXXX";
    int fd = -1;
    {
        const EndingSignalsBlocked blocked;
        guardEndingSignals();
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) slot_ = registerTemporary(name);
    }
    if (fd < 0) {
        const int error = errno;
        throw std::runtime_error("cannot write '" + path_ + "': " + noTemporaryReason(name, error));
    }
    temporary_ = name;
    fchmod(fd, static_cast<mode_t>(mode));
    buffer_ = std::make_unique<Buffer>(fd, true);
}

OutputFile::~OutputFile() {
    buffer_->closeFile();
    if (!temporary_.empty()) unlink(temporary_.c_str());
    releaseTemporary(slot_);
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
    releaseTemporary(slot_);
    slot_ = -1;
}

}  // namespace quarlow
