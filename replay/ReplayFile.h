// ReplayFile: the record sink that writes a replay file, one line per record as it comes, and
// puts the file in place when the game ends (not before, so a cut replay is never left behind
// by a game that failed). Owned by the program that records; called by its Recorder.
#pragma once

#include <string>

#include "OutputFile.h"
#include "Recorder.h"

namespace quarlow::replay {

class ReplayFile : public RecordSink {
public:
    // Throws std::runtime_error when the file cannot be created.
    explicit ReplayFile(const std::string& path) : file_(path) {}

    void header(const Header& header) override;
    void record(const Record& record) override;
    // Writes the end line and puts the file in place; throws std::runtime_error on a failed write.
    void end(const End& end) override;
    // Writes the fault line in place of the end and puts the file in place, so that the game up
    // to the fault can be watched; throws std::runtime_error on a failed write.
    void fault(const Failure& fault) override;

private:
    OutputFile file_;
};

}  // namespace quarlow::replay
