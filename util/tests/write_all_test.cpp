// writeAll, the one loop under every descriptor write of the programs: it hands over a buffer
// larger than a pipe holds, goes on after a signal interrupts a write, and names the reason of
// a write that fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "SigpipeIgnored.h"
#include "WriteAll.h"

namespace quarlow {
namespace {

void onSignal(int) {}

// A pipe read slowly by a thread of its own, which also interrupts the writer with SIGUSR1
// (installed without SA_RESTART) while it reads, so that writes are cut short and interrupted.
TEST(WriteAll, HandsOverABufferLargerThanThePipeThroughInterruptions) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    struct sigaction saved {};
    sigaction(SIGUSR1, &action, &saved);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    std::string text(1 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

    const pthread_t writer = pthread_self();
    std::string received;
    std::thread reader([&] {
        char chunk[1000];
        for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
            received.append(chunk, static_cast<std::size_t>(n));
            if (received.size() % 7 == 0) pthread_kill(writer, SIGUSR1);
        }
    });
    const int error = writeAll(ends[1], text);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(received == text) << received.size() << " of " << text.size() << " bytes";
}

TEST(WriteAll, ReturnsTheReasonOfAWriteThatFails) {
    const testing::SigpipeIgnored sigpipeIgnored;
    int noReader[2];
    ASSERT_EQ(pipe2(noReader, O_CLOEXEC), 0);
    close(noReader[0]);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const struct {
        const char* name;
        int fd;
        int error;
    } cases[] = {
        {"a full device", full, ENOSPC},
        {"a pipe without a reader", noReader[1], EPIPE},
        {"a descriptor open for reading", readOnly, EBADF},
        {"no descriptor", -1, EBADF},
    };
    for (const auto& c : cases) EXPECT_EQ(writeAll(c.fd, "some text\n"), c.error) << c.name;
    EXPECT_EQ(writeAll(-1, ""), 0) << "nothing to write writes nothing";
    close(noReader[1]);
    close(full);
    close(readOnly);
}

}  // namespace
}  // namespace quarlow
