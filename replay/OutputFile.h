// OutputFile: a file that appears whole or not at all. It is written to a temporary file beside
// the target and renamed into place by commit(); a file never committed (an error, a game that
// failed) is removed. Owned by one writer; not shared between threads.
#pragma once

#include <fstream>
#include <string>

namespace quarlow::replay {

class OutputFile {
public:
    // Creates the temporary file. Throws std::runtime_error "cannot write 'PATH'".
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return out_; }
    // Closes the file and renames it into place. Throws std::runtime_error when a write or the
    // rename failed; the temporary file is then removed.
    void commit();

private:
    std::string path_;
    std::string temporary_;
    std::ofstream out_;
    bool committed_ = false;
};

}  // namespace quarlow::replay
