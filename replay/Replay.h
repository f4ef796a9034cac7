// Replay: one recorded game as plain data, the contract between the recorder, the readers and
// the viewer. A replay file holds a header line, one line per turn played, per thread that
// left the game without playing and per robot that forfeited, and an end line (or the fault
// that ended the game), in the order they happened; docs/
// replay-format.md describes every field. Plain values, no lock; each owner keeps its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Game.h"  // TurnOrder

namespace quarlow::replay {

inline constexpr const char* FormatName = "quarlow-replay";
inline constexpr int FormatVersion = 1;

using Column = std::vector<int>;                // bottom cell first
using Grid = std::vector<std::vector<Column>>;  // grid[x][y]

struct StartRobot {
    std::string name;
    int type = 0;  // 1 SortBot, 2 DigDeepBot, 3 RandomBot, 4 SmartBot, 5 LookaheadBot
    int x = 0;
    int y = 0;
    int hp = 0;

    bool operator==(const StartRobot&) const = default;
};

struct Header {
    int sizeX = 0;
    int sizeY = 0;
    int sizeZ = 0;
    Grid world;  // the whole world before the first turn
    std::vector<StartRobot> robots;
    std::optional<std::uint64_t> seed;  // absent for a game seeded from the random device
    TurnOrder order = TurnOrder::Race;  // how the turns were handed out
    int pauseUs = 0;                    // the pause of a thread after each turn
    bool timed = false;                 // every turn and exit line carries a Timing
    int initialSum = 0;

    bool operator==(const Header&) const = default;
};

// Steady-clock instants of one hold of the lock, in nanoseconds since the game started.
// A thread woke from its pause at its next `asked`.
struct Timing {
    std::int64_t asked = 0;
    std::int64_t got = 0;
    std::int64_t released = 0;

    bool operator==(const Timing&) const = default;
};

enum class Effect { Blocked, Teleported, Damaged };

// The hazard cell a robot met on top of the column it moved to, and what it did.
struct Hazard {
    int code = 0;  // -1, -2 or -3
    Effect effect = Effect::Blocked;
    int toX = 0;  // Teleported: where the robot landed
    int toY = 0;
    int damage = 0;  // Damaged: the damage and the robot's hit points after it
    int hp = 0;

    bool operator==(const Hazard&) const = default;
};

struct Hit {
    int target = 0;
    int damage = 0;
    int hp = 0;  // the target's hit points after the hit
    bool dead = false;

    bool operator==(const Hit&) const = default;
};

// One call of a robot program in a hold of the lock: the protocol lines it was sent, its reply
// and its standard error, each within its cap (the bytes left out counted).
struct Call {
    static constexpr std::size_t SentBytes = 8192;
    static constexpr std::size_t ReplyBytes = 1024;
    static constexpr std::size_t StderrBytes = 4096;

    std::string request;                 // "decide" or "mine"
    std::vector<std::string> sent;       // the start of the game on the first call, the request
    std::int64_t sentCut = 0;
    std::optional<std::string> reply;    // absent when the call failed before a whole line
    std::int64_t replyCut = 0;
    std::vector<std::string> stderrLines;
    std::int64_t stderrCut = 0;

    bool operator==(const Call&) const = default;
};

// One turn played: decision, move, hazard, combat, mining, threshold.
struct Turn {
    int number = 0;  // 1 for the first turn of the game
    int robot = 0;
    int direction = 0;  // the direction code chosen
    int x = 0;          // the position after the move, before any teleport
    int y = 0;
    std::optional<Hazard> hazard;
    std::vector<Hit> hits;
    std::optional<int> mined;      // absent when the robot did not mine (blocked or died)
    std::optional<Column> column;  // with mined: the robot's column after mining
    std::optional<Grid> world;     // the whole world after a rearrangement
    std::vector<int> deaths;       // robots that died in this turn
    bool stall = false;            // this turn ended the game by the stall rule
    std::vector<std::string> log;  // the lines it printed, in order
    std::optional<Timing> timing;
    std::vector<Call> calls;  // a robot program's calls in it; empty for any other robot

    bool operator==(const Turn&) const = default;
};

// A thread's last hold of the lock, in which it played no turn: it found its robot dead and
// recorded its score, or found the game over.
struct Exit {
    int robot = 0;
    std::vector<std::string> log;
    std::optional<Timing> timing;

    bool operator==(const Exit&) const = default;
};

// A robot call that failed: the robot threw, broke a rule or stopped answering. Recorded as a
// forfeit when the robot leaves a game that goes on without it, and as the game's fault when
// it ends the game. A failure inside a turn takes that turn's number and carries what the turn
// did before the failed call; the turn has no turn line of its own.
struct Failure {
    int robot = 0;
    std::optional<int> turn;  // the turn it cut; absent for a failure outside any turn
    std::string call;         // the call or check that failed: "decideNextMove", "mine", ...
    std::string reason;       // what went wrong, as the game reported it
    // What the cut turn did before the call failed, each when it got that far: the move (a
    // direction with the position after it), the hazard met, the hits made and the deaths.
    std::optional<int> direction;
    int x = 0;
    int y = 0;
    std::optional<Hazard> hazard;
    std::vector<Hit> hits;
    std::vector<int> deaths;
    std::vector<std::string> log;  // the lines printed in that hold of the lock
    std::optional<Timing> timing;
    std::vector<Call> calls;  // a robot program's calls in that hold, the failed one last

    bool operator==(const Failure&) const = default;
};

// A turn, a thread's last hold, or a robot's forfeit (a Failure).
using Record = std::variant<Turn, Exit, Failure>;

struct FinalRobot {
    int score = 0;
    int hp = 0;
    bool alive = false;
    int turns = 0;
    float milliseconds = 0;  // the thread's run time, a timing field

    bool operator==(const FinalRobot&) const = default;
};

struct End {
    int turns = 0;  // turn lines in the replay
    int initialSum = 0;
    int livingScore = 0;
    int deadScore = 0;
    int remainingSum = 0;
    bool conserved = false;
    bool stalled = false;
    std::vector<FinalRobot> robots;
    // The three reports as the game printed them, line by line (the thread timing is a
    // timing field).
    std::vector<std::string> scoresReport;
    std::vector<std::string> timingReport;
    std::vector<std::string> conservationReport;

    bool operator==(const End&) const = default;
};

struct Replay {
    Header header;
    std::vector<Record> records;
    // A game that ended in a robot's fault ends with it and has no end (the game printed no
    // reports); `end` is then empty.
    std::optional<Failure> fault;
    End end;

    bool operator==(const Replay&) const = default;
};

}  // namespace quarlow::replay
