#include "DescriptorBuffer.h"

#include "WriteAll.h"

namespace quarlow {

DescriptorBuffer::DescriptorBuffer(int fd, bool flushEachLine)
    : fd_(fd), flushEachLine_(flushEachLine) {
    held_.reserve(Capacity);
}

DescriptorBuffer::~DescriptorBuffer() { drain(); }

// There is no put area, so every character comes through here or xsputn, and a line end is
// never missed.
DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return drain() ? traits_type::not_eof(c) : traits_type::eof();
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
    if (error_ != 0) return 0;
    held_.append(s, static_cast<std::size_t>(n));
    // A terminal gets every ended line at once, as the C library's line buffering gives it;
    // the rest of the last line waits.
    std::size_t due = 0;
    if (held_.size() >= Capacity) {
        due = held_.size();
    } else if (flushEachLine_) {
        const std::size_t lineEnd = held_.rfind('\n');
        if (lineEnd != std::string::npos) due = lineEnd + 1;
    }
    return due == 0 || drain(due) ? n : 0;
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

bool DescriptorBuffer::drain() { return drain(held_.size()); }

bool DescriptorBuffer::drain(std::size_t count) {
    if (error_ != 0) return false;
    error_ = writeAll(fd_, held_.data(), count);
    if (error_ != 0) {
        held_.clear();
        return false;
    }
    held_.erase(0, count);
    return true;
}

}  // namespace quarlow
