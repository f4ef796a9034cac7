// OutputFile: a file a program writes (a CSV, a chart, a replay, a page) that readers see whole
// or not at all. A regular file, or a name not taken yet, is written under a temporary name
// beside it and renamed into place by commit(): until then an existing file is untouched, and a
// run that never commits leaves nothing behind, not even when SIGHUP, SIGINT, SIGPIPE, SIGTERM,
// SIGQUIT, SIGABRT or SIGXFSZ ends the process (see OutputFile.cpp). A symbolic link, dangling or not, is written
// through to its target and stays a link. Anything else (a device, a pipe) is written
// directly, and "-" is standard output. Owned by the one writer that creates it; not shared
// between threads.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace quarlow {

class OutputFile {
public:
    // Opens the file to be written as `path`; throws std::runtime_error "cannot write 'PATH':
    // reason" when it cannot be made.
    explicit OutputFile(std::string path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file unless commit() put it in place.
    ~OutputFile();

    std::ostream& stream() { return stream_; }
    // Writes out what the stream holds and puts the file in place; throws std::runtime_error
    // "cannot write 'PATH': reason" when a write, the sync or the rename failed. Once only.
    void commit();

private:
    class Buffer;

    // Makes the temporary file beside target_ with permission bits `mode`.
    void makeTemporary(unsigned mode);

    std::string path_;       // as given, for messages
    std::string target_;     // what the rename replaces: path_ with its links followed
    std::string temporary_;  // beside target_; empty when written directly or once in place
    int slot_ = -1;          // the temporary's entry among those removed on a signal
    std::unique_ptr<Buffer> buffer_;
    std::ostream stream_;
};

// Removes the temporary file of every OutputFile of this process not yet in place, for a
// program about to end with _exit, whose destructors will not run. Safe from any thread.
void removeTemporaryFiles();

}  // namespace quarlow
