// The stream buffer under the program's standard output: when it hands its bytes to the
// descriptor, and how it keeps the reason of a write that failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>

#include "DescriptorBuffer.h"
#include "SigpipeIgnored.h"

namespace quarlow {
namespace {

// A pipe whose read end never blocks, so a test sees exactly what has been written so far.
class Pipe {
public:
    Pipe() {
        if (pipe2(fds_, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        closeReadEnd();
        if (fds_[1] >= 0) close(fds_[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int writeEnd() const { return fds_[1]; }
    void closeReadEnd() {
        if (fds_[0] >= 0) close(fds_[0]);
        fds_[0] = -1;
    }
    // Everything written since the last call.
    std::string take() {
        std::string text;
        char chunk[8192];
        for (ssize_t n; (n = read(fds_[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
        return text;
    }

private:
    int fds_[2] = {-1, -1};
};

struct HoldCase {
    const char* name;
    bool flushEachLine;
    std::string text;
    bool byCharacter;  // written with put(), one character at a time, instead of <<
    std::string deliveredBeforeFlush;
};

TEST(DescriptorBuffer, HoldsOutputUntilAFlushAFullBlockOrOnATerminalALineEnd) {
    const std::string block(DescriptorBuffer::Capacity, 'x');
    const HoldCase cases[] = {
        {"a line waits for the flush", false, "one line\n", false, ""},
        {"a full block goes at once", false, block + "rest", false, block + "rest"},
        {"terminal: an ended line goes at once", true, "one line\npart", false, "one line\n"},
        {"terminal: a line ended by put()", true, "one line\npart", true, "one line\n"},
        {"terminal: a partial line waits", true, "part", false, ""},
    };
    for (const HoldCase& c : cases) {
        Pipe pipe;
        DescriptorBuffer buffer(pipe.writeEnd(), c.flushEachLine);
        std::ostream out(&buffer);
        if (c.byCharacter) {
            for (char ch : c.text) out.put(ch);
        } else {
            out << c.text;
        }
        EXPECT_EQ(pipe.take(), c.deliveredBeforeFlush) << c.name;
        out.flush();
        EXPECT_EQ(c.deliveredBeforeFlush + pipe.take(), c.text) << c.name;
        EXPECT_TRUE(out.good()) << c.name;
        EXPECT_EQ(buffer.error(), 0) << c.name;
    }
}

struct FailureCase {
    const char* name;
    // Returns a descriptor every write to which fails.
    std::function<int(Pipe&)> descriptor;
    int expected;
};

TEST(DescriptorBuffer, KeepsTheReasonOfTheFirstFailedWriteAndFailsFromThenOn) {
    const FailureCase cases[] = {
        {"a full device", [](Pipe&) { return open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
        {"a closed descriptor",
         [](Pipe&) {
             const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
             close(fd);
             return fd;
         },
         EBADF},
        {"a pipe whose reader is gone",
         [](Pipe& pipe) {
             pipe.closeReadEnd();
             return pipe.writeEnd();
         },
         EPIPE},
    };
    const testing::SigpipeIgnored sigpipeIgnored;
    for (const FailureCase& c : cases) {
        Pipe pipe;
        const int fd = c.descriptor(pipe);
        ASSERT_GE(fd, 0) << c.name;
        {
            DescriptorBuffer buffer(fd, false);
            std::ostream out(&buffer);
            out << "a line\n" << std::flush;
            EXPECT_TRUE(out.bad()) << c.name;
            EXPECT_EQ(buffer.error(), c.expected)
                << c.name << ": " << std::generic_category().message(buffer.error());
            // Output after the failure fails at once and keeps the first reason.
            out.clear();
            out << "more";
            EXPECT_TRUE(out.bad()) << c.name;
            EXPECT_EQ(buffer.error(), c.expected) << c.name;
        }
        if (fd != pipe.writeEnd()) close(fd);
    }
}

}  // namespace
}  // namespace quarlow
