// LogCheck: reads the standard output of one whole quarlow game and checks that its event
// lines agree with each other and with the reports at the end: every turn well formed, scores
// and hit points following from the mined and damage lines, every death logged once, a world
// rearrangement exactly when a score first passes a new multiple of 50, and a conservation
// check that is OK and adds up. Plain functions, no shared state; safe to call from any thread.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace quarlow {

// The first inconsistency found in a game log.
struct LogProblem {
    int line;          // 1-based line of the log; 0 when the log ends before it is complete
    std::string text;  // that line as it stands in the log
    std::string message;
};

// Checks a whole game log. Returns nothing when the log is consistent.
std::optional<LogProblem> checkGameLog(std::istream& log);

// "game GAME, line N: MESSAGE" (or "game GAME, end of log: MESSAGE"), then the line's text.
std::string describe(const std::string& game, const LogProblem& problem);

}  // namespace quarlow
