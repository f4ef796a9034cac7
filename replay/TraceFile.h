// TraceFile: the record sink that writes the robot threads' timeline in the Trace Event format
// (JSON Object form), which Perfetto's UI and Chromium's about:tracing open. One lane per robot
// thread, with a span for each wait for the lock, each hold of it (the turn, with the robot and
// what the turn did as arguments) and each pause after a turn. Written as the records come and
// put in place when the game ends. Owned by the program that records; called by its Recorder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "Recorder.h"

namespace quarlow::replay {

class TraceFile : public RecordSink {
public:
    // Throws std::runtime_error when the file cannot be created.
    explicit TraceFile(const std::string& path) : file_(path) {}

    void header(const Header& header) override;
    // Records without timing (a game in rotation) give no spans.
    void record(const Record& record) override;
    // Closes the event list and puts the file in place; throws std::runtime_error on a failed
    // write.
    void end(const End& end) override;

private:
    void span(int robot, const char* name, std::int64_t from, std::int64_t to,
              const std::string& args);

    OutputFile file_;
    std::vector<std::string> names_;
    // Per robot: when its last hold of the lock ended, the start of the pause now running.
    std::vector<std::optional<std::int64_t>> sleepingSince_;
};

// What a turn did, in a few words: "mined 9", "blocked", "teleported to (2,3)", hits, deaths.
std::string outcomeOf(const Turn& turn, const std::vector<std::string>& names);

}  // namespace quarlow::replay
