// GameOutcome and GameReport: what one finished game comes to, for the tools that play many
// games and for the observers of a game. The outcome holds what each robot ended with, in seat
// order, and the conservation check's sums; the report, the three reports the game prints at
// its end, line by line. Plain values; the game makes both once, at the end of run(), on the
// calling thread, prints the report and hands both to its observer (the report stays empty in a
// game that makes no lines: nothing printed, no observer that wants them).
#pragma once

#include <string>
#include <vector>

#include "TimeHistogram.h"

namespace quarlow {

// A robot whose calls are timed (TimedRobot) is timed in one turn of every TimingSample.
inline constexpr int TimingSample = 8;

// What one robot ended a game with.
struct RobotOutcome {
    std::string name;
    int startX;
    int startY;
    int score;
    int hp;
    bool alive;
    int turns;           // turns this robot played
    float milliseconds;  // its thread's run time
    // Samples of its decideNextMove and mine calls when they were timed (TimedRobot): the
    // game leaves them empty, and whoever timed them puts them in after the game.
    TimeHistogram decisionTimes{};
    TimeHistogram miningTimes{};
    // Why it left the game before its end (RobotForfeit.h): "threw from mine: ..."; empty for
    // a robot that played to the end.
    std::string forfeit{};
    // What a robot program that forfeited wrote last to its standard error in the game, line by
    // line, as written (at most 20 lines): the game leaves it empty, and whoever hosts the
    // program puts it in after the game.
    std::vector<std::string> lastWords{};
};

struct GameOutcome {
    int initialSum;
    int livingScore;
    int deadScore;
    int remainingSum;
    bool conserved;  // initialSum == livingScore + deadScore + remainingSum
    bool stalled;    // ended by the stall rule
    std::vector<RobotOutcome> robots;
};

// The reports as printed, each line without its newline; each report opens with an empty line.
struct GameReport {
    std::vector<std::string> scores;        // "", "--- Scores ---", one line per robot
    std::vector<std::string> timing;        // "", "--- Thread Timing ___", one line per robot
    std::vector<std::string> conservation;  // "", "--- Conservation Check ---", the sums, verdict
};

}  // namespace quarlow
