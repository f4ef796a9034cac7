// OutputFile: a file appears whole under its name, or the one there stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace quarlow::arena
