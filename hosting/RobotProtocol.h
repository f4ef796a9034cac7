// RobotProtocol: the messages of the robot protocol (docs/robot-protocol.md), version 1, one
// JSON object per line. The game's messages are built here; the program's lines are checked
// here, strictly: a line that is not valid for what was asked is a ProgramFault
// (InvalidReply), while members the game does not know are ignored. The mining actions are
// the protocol's menu of what the world offers on the robot's own column; applyMining plays
// one with the world's own operations, in the order the built-in strategies call them. Free
// functions and plain values, safe from any thread; a RequestWriter belongs to one robot and is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarlow {

class World;

inline constexpr int ProtocolVersion = 1;

// The program's first line: {"type":"hello","protocol":1,"name":"..."}.
struct Greeting {
    std::string name;
};
Greeting parseGreeting(std::string_view line);

// What a robot learns when a game starts.
struct GameStart {
    std::string name;  // the strategy name it plays under
    int seat = 0;      // from 0, in the game's seat order
    int robots = 0;    // how many robots the game seats
    int sizeX = 0;
    int sizeY = 0;
    int sizeZ = 0;
    std::uint64_t seed = 0;  // for its own random draws
};
std::string startMessage(const GameStart& start);

// Another robot as a program sees it.
struct SeatView {
    int seat;
    int x;
    int y;
    int hp;
    bool alive;
};

// What a program may know at one of its calls.
struct Situation {
    int turn = 0;  // its own turn, from 1
    int seat = 0;
    int x = 0;
    int y = 0;
    int hp = 0;
    int score = 0;
    std::vector<SeatView> others;  // every other robot, in seat order
};

enum class RequestKind { Decide, Mine };
// "a decide request" / "a mine request", for messages.
const char* requestName(RequestKind kind);
std::string requestMessage(RequestKind kind, const Situation& situation, const World& world);

// Writes the requests of one robot, the same bytes as requestMessage, keeping the text of each
// column of the world from its last request: only the columns whose cells changed since are
// written again, so a call costs little more than the copy of its line.
class RequestWriter {
public:
    // The request line, without a newline; valid until the next write.
    std::string_view write(RequestKind kind, const Situation& situation, const World& world);

private:
    struct Column {
        std::vector<int> cells;  // as last written
        std::string text;        // their JSON array
        bool written = false;
    };
    // Brings columns_[index] up to the cells of column (x, y).
    void refresh(std::size_t index, const World& world, int x, int y);

    int sizeX_ = -1;
    int sizeY_ = -1;
    std::vector<Column> columns_;  // x * sizeY_ + y
    std::vector<int> cells_;       // the cells of the column being refreshed
    std::string line_;
};

// The direction code of a reply to a decide request: {"move": 0 to 4}.
int parseMove(std::string_view line);

// One choice of the mining menu, always on the robot's own column.
struct MiningAction {
    enum class Take {
        None,  // nothing more
        Top,   // the surface cell (a hazard there is removed and gains nothing)
        Dig,   // the surface cell up to `limit` times, stopping at the first that gains nothing
        All,   // every point block; hazard cells stay in their order
    };
    Take take = Take::None;
    int limit = 1;      // for Dig: 1 to the world's depth
    bool sort = false;  // first sort the point blocks, the largest on top
};
// The action of a reply to a mine request. `x`, `y` are the robot's column: a reply that
// names another (members "x" and "y") is refused.
MiningAction parseMining(std::string_view line, int x, int y, int sizeZ);
// Plays `action` on column (x, y) and returns the points it took out of the world.
int applyMining(World& world, int x, int y, const MiningAction& action);

// Throws the fault of `output`, which the program wrote with no request pending. `after` names
// the game's last message to it ("a decide request", "the end of a game"; empty: none since
// its greeting) and `asked` says whether that message asked for a reply, which then came
// before `output`.
[[noreturn]] void refuseUnasked(std::string_view after, bool asked, std::string_view output);

// The game's last message of a game: {"type":"end", ...}; no reply is expected.
std::string endMessage(int score, int hp, bool alive);

}  // namespace quarlow
