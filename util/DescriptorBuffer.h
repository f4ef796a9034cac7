// DescriptorBuffer: a stream buffer that writes to a file descriptor and keeps the reason
// (errno) of the first write that failed, which the standard output's own buffer forgets. The
// program's main puts one under std::cout and owns it; it has no lock, so only one thread may
// write through it at a time (the game writes its output under its turn mutex).
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

namespace quarlow {

class DescriptorBuffer : public std::streambuf {
public:
    // Writes to `fd`, which stays the caller's. Output is held until a flush or until
    // Capacity bytes are waiting; with `flushEachLine` (for a terminal) every ended line also
    // goes at once.
    DescriptorBuffer(int fd, bool flushEachLine);
    // Writes what is still held.
    ~DescriptorBuffer() override;
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // The errno of the first write that failed, or 0 while every write succeeded. After a
    // failure nothing more is written and every output through this buffer fails.
    int error() const { return error_; }

    static constexpr std::size_t Capacity = 4096;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Writes every held byte, or the first `count`; false, with error_ set, when a write fails.
    bool drain();
    bool drain(std::size_t count);

    int fd_;
    bool flushEachLine_;
    int error_ = 0;
    std::string held_;  // written but not yet handed to the descriptor
};

}  // namespace quarlow
