// What a file name given to a program means: the file a write through it changes, whether two
// names are one file, and an input that is a directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "FilePaths.h"

namespace {

namespace fs = std::filesystem;
using quarlow::sameFile;
using quarlow::writeTarget;

// A directory of the test's own, with a file, links of every kind and a subdirectory.
class FilePaths : public ::testing::Test {
protected:
    // Relative link texts are resolved from the directory that holds the link, so soft leads to
    // file and chain leads through soft to file. dangling names sub/new, which is not created
    // here; to-dangling reaches the same missing name through an absolute link text.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quarlow_paths_XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // buffer, and dir_ can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ / "file") << "x";
        std::ofstream(dir_ / "other") << "y";
        fs::create_directory(dir_ / "sub");
        fs::create_hard_link(dir_ / "file", dir_ / "hard");
        fs::create_symlink("file", dir_ / "soft");
        fs::create_symlink("soft", dir_ / "chain");
        fs::create_symlink("sub/new", dir_ / "dangling");
        fs::create_symlink(dir_ / "dangling", dir_ / "to-dangling");
        fs::create_symlink("loop-b", dir_ / "loop-a");
        fs::create_symlink("loop-a", dir_ / "loop-b");
        fs::create_directory_symlink("sub", dir_ / "sublink");
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(FilePaths, OneFileByEverySpellingAndLink) {
    // Missing names are compared too, where there is no file on disk to identify them. For example
    // to-dangling leads through dangling to sub/new, and sublink/new is that same place because
    // sublink points at sub.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"file", "file", true},
        {"file", "./sub/../file", true},
        {"file", "hard", true},
        {"file", "soft", true},
        {"chain", "hard", true},
        {"file", "other", false},
        {"new", "new", true},
        {"new", "sub/../new", true},
        {"dangling", "sub/new", true},
        {"to-dangling", "sublink/new", true},
        {"dangling", "new", false},
        {"new", "file", false},
        {"missing/x", "missing/./x", true},
    };
    for (const auto& c : cases) {
        // Both orders are asked because the two names may differ in kind, as with new, which is
        // missing, and file, which exists. The answer must not depend on which comes first.
        EXPECT_EQ(sameFile(at(c.a), at(c.b)), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(sameFile(at(c.b), at(c.a)), c.same) << c.b << " and " << c.a;
    }
}

// A write to a device replaces nothing, so two names of one device are no clash.
TEST_F(FilePaths, DevicesAndDirectoriesAreNeverOneFile) {
    EXPECT_FALSE(sameFile("/dev/null", "/dev/null"));
    EXPECT_FALSE(sameFile(at("sub"), at("sublink")));
}

TEST_F(FilePaths, AWriteGoesThroughEveryLinkDanglingOrNot) {
    // The expected path is made canonical because the temporary directory may itself be reached
    // through a link.
    EXPECT_EQ(writeTarget(at("chain")), fs::canonical(at("file")).string());
    // Both sides are normalized so that only the place counts, not its spelling. The target does
    // not exist, so the links must be followed without requiring a file at their end.
    EXPECT_EQ(fs::path(writeTarget(at("to-dangling"))).lexically_normal(),
              (dir_ / "sub/new").lexically_normal());
    EXPECT_EQ(writeTarget(at("new")), at("new"));
    EXPECT_EQ(writeTarget("/dev/null"), "/dev/null");
    try {
        writeTarget(at("loop-a"));
        ADD_FAILURE() << "a loop of links has no target";
    } catch (const std::runtime_error& e) {
        // The message names the path as the caller gave it, not the link at which resolving
        // stopped.
        EXPECT_EQ(std::string(e.what()),
                  "cannot write '" + at("loop-a") + "': Too many levels of symbolic links");
    }
}

TEST_F(FilePaths, AnOpenDescriptorIsKnownByItsFile) {
    const int fd = open(at("file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(quarlow::isFileOf(fd, at("soft")));
    EXPECT_TRUE(quarlow::isFileOf(fd, at("hard")));
    EXPECT_FALSE(quarlow::isFileOf(fd, at("other")));
    // A name without a file gives false here rather than an exception.
    EXPECT_FALSE(quarlow::isFileOf(fd, at("new")));
    close(fd);
}

TEST_F(FilePaths, AnInputThatCannotBeReadSaysWhy) {
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {at("sub"), "cannot read '" + at("sub") + "': Is a directory"},
        {at("sublink"), "cannot read '" + at("sublink") + "': Is a directory"},
        {at("new"), "cannot read '" + at("new") + "': No such file or directory"},
    };
    // On Linux a directory can be opened read-only and fails only when read, so a successful open
    // alone would not give this error.
    for (const auto& c : cases) {
        try {
            quarlow::openForReading(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // The link is followed, and the returned stream still stands at the first byte.
    std::ifstream in = quarlow::openForReading(at("soft"));
    EXPECT_EQ(in.get(), 'x');
}

}  // namespace
