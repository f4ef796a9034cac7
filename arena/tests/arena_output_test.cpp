// OutputFile: a file appears whole under its name, or the one there stays as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "RunProgram.h"

namespace quarlow::arena {
namespace {

using testing::readFile;
using testing::ScratchDir;
using testing::writeFile;

// More than the file's buffer holds, so some of it is written before commit.
const std::string Long(200'000, 'x');

mode_t permissions(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(ArenaOutput, AnExistingFileIsUntouchedUntilCommitThenReplacedWhole) {
    const ScratchDir dir;
    const std::string path = dir.file("keep.csv");
    writeFile(path, "an earlier run\n");
    chmod(path.c_str(), 0640);
    {
        OutputFile file(path);
        file.stream() << Long;
        EXPECT_EQ(readFile(path), "an earlier run\n");
        file.commit();
        EXPECT_EQ(readFile(path), Long);
    }
    EXPECT_EQ(readFile(path), Long);
    EXPECT_EQ(permissions(path), 0640u);  // the replaced file's permissions carry over
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.csv"}));
}

TEST(ArenaOutput, AFileNeverCommittedLeavesNothingBehind) {
    const ScratchDir dir;
    const std::string kept = dir.file("keep.csv");
    writeFile(kept, "an earlier run\n");
    {
        OutputFile existing(kept);
        OutputFile fresh(dir.file("new.csv"));
        existing.stream() << Long;
        fresh.stream() << Long;
    }
    EXPECT_EQ(readFile(kept), "an earlier run\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.csv"}));
}

// Through a symbolic link the file it points to is replaced; the link stays.
TEST(ArenaOutput, ALinkedFileIsReplacedAndTheLinkKept) {
    const ScratchDir dir;
    writeFile(dir.file("real.csv"), "old\n");
    ASSERT_EQ(symlink("real.csv", dir.file("link.csv").c_str()), 0);
    OutputFile file(dir.file("link.csv"));
    file.stream() << "new\n";
    file.commit();
    EXPECT_EQ(readFile(dir.file("real.csv")), "new\n");
    struct stat info {};
    ASSERT_EQ(lstat(dir.file("link.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A device is written directly; its write errors are reported with the system's reason.
TEST(ArenaOutput, EveryFailureSaysWhichFileAndWhy) {
    const ScratchDir dir;
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir.file("missing/out.csv"),
         "cannot write '" + dir.file("missing/out.csv") + "': No such file or directory"},
        {dir.file(""), "cannot write '" + dir.file("") + "': Is a directory"},
        {"/dev/full", "cannot write '/dev/full': No space left on device"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&c] {
                      OutputFile file(c.path);
                      file.stream() << Long;
                      file.commit();
                  }),
                  c.error);
    }
    const std::string discarded = errorOf([] {
        OutputFile file("/dev/null");
        file.stream() << Long;
        file.commit();
    });
    EXPECT_EQ(discarded, "");
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));  // still the device, not a file renamed over it
}

// A dangling symbolic link is written through: its target appears, and the link stays.
TEST(ArenaOutput, ADanglingLinkIsWrittenThroughToItsTarget) {
    const ScratchDir dir;
    ASSERT_EQ(symlink("made.csv", dir.file("link.csv").c_str()), 0);
    OutputFile file(dir.file("link.csv"));
    file.stream() << "new\n";
    file.commit();
    EXPECT_EQ(readFile(dir.file("made.csv")), "new\n");
    struct stat info {};
    ASSERT_EQ(lstat(dir.file("link.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.csv", "made.csv"}));
}

// How a child that wrote files in `dir` ended: by a signal (its number), or exited (-status).
int endingOf(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

// In a child: opens an existing file and a new one, writes more than a buffer to each, and
// lets `signal` come as `before` prepares it; exits 3, the files dropped, if the signal did
// not end it.
pid_t writeThenSignal(const ScratchDir& dir, int signal, const std::function<void()>& before) {
    const pid_t child = fork();
    if (child != 0) return child;
    before();
    {
        OutputFile existing(dir.file("keep.csv"));
        OutputFile fresh(dir.file("new.csv"));
        existing.stream() << Long;
        fresh.stream() << Long;
        kill(getpid(), signal);
    }
    _exit(3);
}

// No temporary file survives a signal that ends the writer; the signal still ends it, and an
// existing file stays as it was.
TEST(ArenaOutput, ASignalThatEndsTheWriterLeavesNoTemporaryFile) {
    for (const int signal : {SIGHUP, SIGINT, SIGPIPE, SIGTERM}) {
        const ScratchDir dir;
        writeFile(dir.file("keep.csv"), "an earlier run\n");
        EXPECT_EQ(endingOf(writeThenSignal(dir, signal, [] {})), signal) << strsignal(signal);
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"keep.csv"})) << strsignal(signal);
        EXPECT_EQ(readFile(dir.file("keep.csv")), "an earlier run\n") << strsignal(signal);
    }
}

// A signal the program ignores or handles itself stays as the program set it.
TEST(ArenaOutput, ASignalTheProgramTakesCareOfIsLeftToIt) {
    const ScratchDir dir;
    const pid_t ignored = writeThenSignal(dir, SIGPIPE, [] { std::signal(SIGPIPE, SIG_IGN); });
    EXPECT_EQ(endingOf(ignored), -3);
    const pid_t handled = writeThenSignal(dir, SIGTERM, [] { std::signal(SIGTERM, [](int) {}); });
    EXPECT_EQ(endingOf(handled), -3);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{})) << "the destructors removed the files";
}

// A process forked by the writer inherits its table of temporary files but does not remove
// them when a signal ends it: they are its parent's.
TEST(ArenaOutput, AForkedChildLeavesItsParentsTemporaryFiles) {
    const ScratchDir dir;
    OutputFile file(dir.file("out.csv"));
    file.stream() << "row\n";
    const pid_t child = fork();
    if (child == 0) {
        kill(getpid(), SIGTERM);
        _exit(3);
    }
    EXPECT_EQ(endingOf(child), SIGTERM);
    file.commit();
    EXPECT_EQ(readFile(dir.file("out.csv")), "row\n");
}

}  // namespace
}  // namespace quarlow::arena
