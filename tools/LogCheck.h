// LogCheck: reads the standard output of one whole quarlow game and checks that its event
// lines agree with each other and with the reports at the end: every turn well formed, scores
// and hit points following from the mined and damage lines, every death logged once, a world
// rearrangement exactly when a score first passes a new multiple of 50, and a conservation
// check that is OK and adds up. Plain functions, no shared state; safe to call from any thread.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarlow {

// The rules a log is checked by. The checker keeps this copy of its own on purpose, so that it
// does not borrow what it checks; a test pins each value to the game's.
struct LogRules {
    static constexpr int StartHp = 100;
    static constexpr int HazardDamage = 30;
    static constexpr int MinDamage = 5;  // of one hit in combat
    static constexpr int MaxDamage = 25;
    static constexpr int PointsPerRearrange = 50;
    static constexpr int WorldSize = 5;  // columns along x and along y
    static constexpr int MinRobots = 5;
    static constexpr int MaxRobots = 10;
    // The start cell of each robot, by its place in the setup dialogue.
    static constexpr std::pair<int, int> Starts[] = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2},
                                                     {0, 2}, {4, 2}, {2, 0}, {2, 4}, {1, 1}};
};

// The first inconsistency found in a game log.
struct LogProblem {
    int line;          // 1-based line of the log; 0 when the log ends before it is complete
    std::string text;  // that line as it stands in the log
    std::string message;
};

// What the checker tells a reader that follows a game through its log (a measuring tool, say),
// robots named as the log names them, each event as the checker reads it. A log that fails the
// check may have told some events before its problem. Every operation does nothing by default.
class LogReader {
public:
    virtual ~LogReader() = default;
    // The turn of `robot` ended: with its mined or blocked line, or with its death by a hazard.
    virtual void turnEnded(const std::string& /*robot*/) {}
    // `robot` died in the turn that has just ended, by a hazard or in combat.
    virtual void died(const std::string& /*robot*/) {}
    // The game ended by the stall rule.
    virtual void stalled() {}
    // The score report, in seat order, and the sums of the conservation check.
    struct Row {
        std::string name;
        int score;
        int hp;
        bool dead;
    };
    virtual void reported(const std::vector<Row>& /*rows*/, int /*initialSum*/,
                          int /*remainingSum*/) {}
};

// Checks a whole game log. Returns nothing when the log is consistent.
std::optional<LogProblem> checkGameLog(std::istream& log);
// The same, telling `reader` what the log says as it is read; reported() comes once the whole
// log has passed.
std::optional<LogProblem> checkGameLog(std::istream& log, LogReader& reader);

// "game GAME, line N: MESSAGE" (or "game GAME, end of log: MESSAGE"), then the line's text.
std::string describe(const std::string& game, const LogProblem& problem);

}  // namespace quarlow
