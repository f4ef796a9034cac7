#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace quarlow::replay {

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), temporary_(path_ + ".tmp-" + std::to_string(getpid())) {
    // Created exclusively, so a file of that name left by someone else is never written over;
    // the mode leaves the permissions to the umask, as for any other new file.
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot write '" + path_ + "'");
    ::close(fd);
    out_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        std::remove(temporary_.c_str());
        throw std::runtime_error("cannot write '" + path_ + "'");
    }
}

OutputFile::~OutputFile() {
    if (committed_) return;
    out_.close();
    std::remove(temporary_.c_str());
}

void OutputFile::commit() {
    out_.close();
    if (!out_ || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        std::remove(temporary_.c_str());
        committed_ = true;  // nothing left to remove
        throw std::runtime_error("error while writing '" + path_ + "'");
    }
    committed_ = true;
}

}  // namespace quarlow::replay
