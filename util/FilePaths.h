// FilePaths: what a file name given on a command line means to the program that writes or
// reads it: the file a write through it changes (symbolic links followed, dangling ones too),
// whether two names are one file, and an input opened with the reason it cannot be read.
// Plain functions of the file system; safe from any thread.
#pragma once

#include <fstream>
#include <string>

namespace quarlow {

// The name a write through `path` changes: `path` with every symbolic link it ends in
// followed, so that a link, dangling or not, is written through to its target. A link's
// relative target is taken from the link's directory. Throws std::runtime_error "cannot
// write 'PATH': reason" for a loop of links.
std::string writeTarget(const std::string& path);

// True when writing through one name would change what the other names: both lead (by
// writeTarget) to one existing regular file, by its device and inode, so hard links too; or
// neither file exists yet and both lead to one place. Devices, pipes and directories are never
// one file in this sense: a write to one replaces nothing.
bool sameFile(const std::string& a, const std::string& b);

// True when the open descriptor `fd` is the regular file that `path` leads to.
bool isFileOf(int fd, const std::string& path);

// True when `path` leads to a directory, which an std::ifstream opens and reads as empty.
bool isDirectory(const std::string& path);

// Opens `path` for reading; throws std::runtime_error "cannot read 'PATH': reason" when it
// cannot be opened or is a directory (which would read as an empty file).
std::ifstream openForReading(const std::string& path,
                             std::ios::openmode mode = std::ios::in | std::ios::binary);

}  // namespace quarlow
