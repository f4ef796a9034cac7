// ProgramFault: what a robot program did that ends its part in a game: it could not be started,
// took longer than its time, used up its CPU budget, replied with something not valid for the
// request, wrote an endless line, closed its output, exited or crashed. Thrown by ProgramRobot
// and ProgramProcess on the thread that made the call; a value.
#pragma once

#include <stdexcept>
#include <string>

namespace quarlow {

class ProgramFault : public std::runtime_error {
public:
    enum class Kind {
        StartFailed,   // the command could not be run at all
        TimedOut,      // no greeting within the start-up limit, or no reply within the call limit
        OverBudget,    // more CPU time in one game than its budget
        InvalidReply,  // a line that is not a valid answer to what was asked
        LineTooLong,   // a line longer than the cap
        ClosedOutput,  // its standard output ended while it still ran
        Exited,        // it ended with an exit status
        Crashed,       // it was ended by a signal
    };

    // `detail` says what the program did, as a predicate: "did not reply within 2000 ms".
    ProgramFault(Kind kind, std::string detail)
        : std::runtime_error(detail), kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

// A short name for a kind, for reports and replays: "timed-out", "invalid-reply", ...
const char* faultKindName(ProgramFault::Kind kind);

}  // namespace quarlow
