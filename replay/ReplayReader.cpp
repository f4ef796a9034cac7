#include "ReplayReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "Json.h"
#include "StrategyRegistry.h"

namespace quarlow::replay {

namespace {

// A replay holds a game of the rules: a world of at most 5 x 5 columns of 10 cells, and 5 to
// 10 robots (a hand-made replay may have fewer, or a smaller world).
constexpr int MaxSide = ReaderRules::MaxSide;
constexpr int MaxDepthOfColumn = ReaderRules::MaxDepthOfColumn;
constexpr int MaxRobots = ReaderRules::MaxRobots;
constexpr int MaxHp = ReaderRules::StartHp;
constexpr int MaxType = ReaderRules::Types;
constexpr int IntMax = std::numeric_limits<int>::max();
// The longest line a game writes is about 3 KB: a turn of ten robots with names of 40
// characters, nine hits, a rearrangement and all its log lines (docs/replay-format.md works
// it out). A line past this cap is refused before it is parsed.
constexpr std::size_t MaxLineBytes = 16 * 1024;
// A line with a robot program's calls holds their text too, within the caps of each call.
constexpr std::size_t MaxCallsLineBytes = 192 * 1024;

// A fault inside one line; readReplay adds the line number.
struct LineFault {
    std::string reason;
};

// Does not return, so callers can use a value right after the check that guards it. The text goes
// without a line number, which these helpers do not know.
[[noreturn]] void fault(std::string reason) { throw LineFault{std::move(reason)}; }

// How a value stands in a message: numbers and short strings as written, others by kind.
std::string shown(const JsonValue& value) {
    // An integer is printed exactly. Another number goes through a stream with its default six
    // significant digits, so 0.1234567 shows as 0.123457.
    if (value.isNumber()) {
        const JsonValue::Number& n = value.number();
        if (n.isInteger) return std::to_string(n.integer);
        std::ostringstream text;
        text << n.real;
        return text.str();
    }
    // The size is counted before quoting. A string over 40 bytes falls through to the last line
    // and is named by its kind, which keeps messages short.
    if (value.isString() && value.string().size() <= 40) return jsonQuote(value.string());
    if (value.isBool()) return value.boolean() ? "true" : "false";
    return value.kindName();
}

std::string quotedName(const std::string& path) { return "\"" + path + "\""; }

// Both bounds are inclusive. The kind is tested first, then isInteger, and only then the value,
// because the later tests mean nothing without the earlier ones. A fraction is refused with the
// same message as a number out of range.
std::int64_t integer64(const JsonValue& value, const std::string& path, std::int64_t min,
                       std::int64_t max) {
    if (!value.isNumber() || !value.number().isInteger || value.number().integer < min ||
        value.number().integer > max) {
        fault(quotedName(path) + ": expected an integer from " + std::to_string(min) + " to " +
              std::to_string(max) + ", found " + shown(value));
    }
    return value.number().integer;
}

// The cast loses nothing: min and max are ints, so a value that passed integer64 fits in an int.
int integer(const JsonValue& value, const std::string& path, int min, int max) {
    return static_cast<int>(integer64(value, path, min, max));
}

bool boolean(const JsonValue& value, const std::string& path) {
    if (!value.isBool())
        fault(quotedName(path) + ": expected true or false, found " + shown(value));
    return value.boolean();
}

// Returns a reference into the parsed value, not a copy, so it holds only as long as the JsonValue
// does. Within readLine that is the whole handling of the line; anything kept in the Replay is
// copied out of it.
const std::string& string(const JsonValue& value, const std::string& path) {
    if (!value.isString()) fault(quotedName(path) + ": expected a string, found " + shown(value));
    return value.string();
}

const JsonArray& array(const JsonValue& value, const std::string& path) {
    if (!value.isArray()) fault(quotedName(path) + ": expected an array, found " + shown(value));
    return value.array();
}

// Builds the paths that messages quote. item("robots", 2) gives robots[2], and Fields::path then
// adds the member, so a wrong hit point count is reported at robots[2].hp.
std::string item(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// The members of one object, each read at most once; finish() refuses any left unread.
class Fields {
public:
    // Keeps a pointer to the object inside `value`, so the value must outlive this Fields. An
    // empty path stands for the line itself, whose message therefore has no quoted name and whose
    // members are named without a leading dot.
    Fields(const JsonValue& value, std::string path) : path_(std::move(path)) {
        if (!value.isObject()) {
            fault(path_.empty()
                      ? "expected a JSON object, found " + value.kindName()
                      : quotedName(path_) + ": expected an object, found " + shown(value));
        }
        object_ = &value.object();
        read_.assign(object_->size(), false);
    }

    std::string path(std::string_view key) const {
        return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
    }

    // Finding a member also marks it as read, and finish() relies on that mark, so looking a field
    // up just to test for it counts as reading it. Asking again for the same key is harmless. If
    // an object holds a key twice, the first is returned and the second stays unread, for finish()
    // to refuse.
    const JsonValue* optional(std::string_view key) {
        for (std::size_t i = 0; i < object_->size(); ++i) {
            if ((*object_)[i].first == key) {
                read_[i] = true;
                return &(*object_)[i].second;
            }
        }
        return nullptr;
    }

    // The reference points into the parsed line, like the pointer from optional(), and the member
    // is marked as read in the same way.
    const JsonValue& required(std::string_view key) {
        const JsonValue* value = optional(key);
        if (!value) fault("missing field " + quotedName(path(key)));
        return *value;
    }

    // The qualified name is needed: inside the class a plain integer(...) would find this member
    // instead of the free function. The same holds for boolean and string below.
    int integer(std::string_view key, int min, int max) {
        return replay::integer(required(key), path(key), min, max);
    }
    bool boolean(std::string_view key) { return replay::boolean(required(key), path(key)); }
    const std::string& string(std::string_view key) {
        return replay::string(required(key), path(key));
    }

    // Must run after the last read of the object, since it reports the first member not asked for
    // by then. This is also how a field in the wrong kind of line is caught: a handler that does
    // not know it leaves it unread.
    void finish() const {
        for (std::size_t i = 0; i < object_->size(); ++i) {
            if (!read_[i]) fault("unknown field " + quotedName(path((*object_)[i].first)));
        }
    }

private:
    const JsonObject* object_ = nullptr;
    std::string path_;
    std::vector<bool> read_;
};

std::vector<std::string> lines(const JsonValue& value, const std::string& path) {
    std::vector<std::string> out;
    const JsonArray& items = array(value, path);
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) out.push_back(string(items[i], item(path, i)));
    return out;
}

// Robots are named by their index in the header's list, so with 5 robots the entries run from 0 to
// 4. Order and repeats are left to the caller to judge.
std::vector<int> robotList(const JsonValue& value, const std::string& path, int robots) {
    std::vector<int> out;
    const JsonArray& items = array(value, path);
    for (std::size_t i = 0; i < items.size(); ++i)
        out.push_back(integer(items[i], item(path, i), 0, robots - 1));
    return out;
}

// The shape of the world every grid and position of a replay must fit.
struct Shape {
    int x = 0;
    int y = 0;
    int z = 0;
};

Column column(const JsonValue& value, const std::string& path, int depth) {
    const JsonArray& cells = array(value, path);
    if (cells.size() > static_cast<std::size_t>(depth)) {
        fault(quotedName(path) + ": a column holds at most " + std::to_string(depth) +
              " cells, found " + std::to_string(cells.size()));
    }
    Column out;
    out.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int cell = integer(cells[i], item(path, i), ReaderRules::LowestHazard,
                                 ReaderRules::MaxBlockPoints);
        if (cell == 0) fault(quotedName(item(path, i)) + ": a cell is never 0");
        out.push_back(cell);
    }
    return out;
}

// The outer array runs over x and the inner over y, so a cell's path reads as
// columns[x][y][height]. Both counts must match the shape exactly, which lets the reader index any
// grid it accepted with coordinates inside the shape, without further checks.
Grid grid(const JsonValue& value, const std::string& path, const Shape& shape) {
    const JsonArray& rows = array(value, path);
    if (rows.size() != static_cast<std::size_t>(shape.x)) {
        fault(quotedName(path) + ": expected " + std::to_string(shape.x) +
              " rows of columns, found " + std::to_string(rows.size()));
    }
    Grid out(shape.x);
    for (int x = 0; x < shape.x; ++x) {
        const std::string rowPath = item(path, x);
        const JsonArray& columns = array(rows[x], rowPath);
        if (columns.size() != static_cast<std::size_t>(shape.y)) {
            fault(quotedName(rowPath) + ": expected " + std::to_string(shape.y) +
                  " columns, found " + std::to_string(columns.size()));
        }
        for (int y = 0; y < shape.y; ++y)
            out[x].push_back(column(columns[y], item(rowPath, y), shape.z));
    }
    return out;
}

int cellCount(const Grid& world) {
    std::size_t cells = 0;
    for (const auto& row : world)
        for (const Column& col : row) cells += col.size();
    return static_cast<int>(cells);
}

// Hazards are negative and add nothing. The header's sum, the test that points are left to play
// for, and the remaining sum at the end all use this one rule.
int pointSum(const Grid& world) {
    int sum = 0;
    for (const auto& row : world)
        for (const Column& col : row)
            for (const int cell : col) sum += cell > 0 ? cell : 0;
    return sum;
}

// A null seed gives nullopt, which differs from a seed of "0".
std::optional<std::uint64_t> seed(const JsonValue& value) {
    if (value.isNull()) return std::nullopt;
    const std::string& text = string(value, "seed");
    std::uint64_t out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Each test refuses a different text: "" has no digits, "18446744073709551616" overflows and
    // sets ec, "12a" stops before the end, and "007" has a leading zero. A minus sign is refused
    // too, as from_chars takes none for an unsigned type. "0" passes because the zero rule needs
    // more than one character. Each accepted number thus has exactly one spelling.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        (text.size() > 1 && text[0] == '0')) {
        fault("\"seed\": expected null or a decimal 64-bit number in a string, found " +
              shown(value));
    }
    return out;
}

constexpr const int* StepX = ReaderRules::StepX;
constexpr const int* StepY = ReaderRules::StepY;
const char* const DirectionNames[] = {"staying", "moving right", "moving left", "moving down",
                                      "moving up"};
constexpr int HazardDamage = ReaderRules::HazardDamage;
constexpr int MinHitDamage = ReaderRules::MinHitDamage;
constexpr int MaxHitDamage = ReaderRules::MaxHitDamage;
constexpr int PointsPerRearrange = ReaderRules::PointsPerRearrange;
constexpr std::size_t MaxReasonBytes = 1000;
// The stall rule ends a game once every robot in it has played a quiet turn since the last
// change; when threads race, one thread may win the lock again and again while the others wait,
// so a run of quiet turns by one robot is possible, but not one as long as this, far beyond
// what a scheduler gives one thread: a replay of it would only cost the reader memory.
constexpr std::int64_t MaxQuietTurns = 100000;

// "(x,y)", built by appending: GCC 12 warns wrongly of an overlapping copy in "(" + string.
std::string cell(int x, int y) {
    std::string text(1, '(');
    text += std::to_string(x);
    text += ',';
    text += std::to_string(y);
    text += ')';
    return text;
}

int points(const Column& column) {
    int sum = 0;
    for (const int c : column) sum += c > 0 ? c : 0;
    return sum;
}

// True when `after` has the hazard cells of `before` where they were and its point blocks in
// any order: all that a rearrangement does to a column.
bool rearrangedFrom(const Column& before, const Column& after) {
    // The sizes must match before the loop indexes `after` and before is_permutation, which is
    // given no end for its second range and reads as many cells as `before` has.
    if (before.size() != after.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Testing both sides catches a hazard that moved away as well as one that moved in. From
        // -1, 3, 5 the column -1, 5, 3 passes, while 3, -1, 5 fails at the first cell.
        if ((before[i] < 0 || after[i] < 0) && before[i] != after[i]) return false;
    }
    return std::is_permutation(before.begin(), before.end(), after.begin());
}

// Reads the lines one by one and checks each against what came before. It plays the game
// forward as it reads (positions, hit points, scores and every cell of the world), so a line
// that contradicts the game so far is refused with what it contradicts.
class Reader {
public:
    void readLine(std::string_view text) {
        if (text.empty()) fault("empty line");
        const JsonValue value = parseJson(text);
        Fields fields(value, "");
        if (text.size() > MaxLineBytes && !hasCalls(value)) {
            fault("the line is longer than " + std::to_string(MaxLineBytes) +
                  " bytes, more than any game writes");
        }
        const std::string& type = fields.string("type");
        if (!started_) {
            if (type != "header")
                fault("the first line must be the header, found a " + jsonQuote(type) + " line");
            readHeader(fields);
            started_ = true;
        } else if (ended_) {
            fault(faulted_ ? "a line after the fault that ended the game"
                           : "a line after the end line");
        } else if (type == "turn") {
            readTurn(fields);
        } else if (type == "exit") {
            readExit(fields);
        } else if (type == "forfeit") {
            replay_.records.emplace_back(readForfeit(fields));
        } else if (type == "fault") {
            replay_.fault = readFailure(fields, true);
            checkFailureLog(*replay_.fault, false);
            ended_ = faulted_ = true;
        } else if (type == "end") {
            readEnd(fields);
            ended_ = true;
        } else if (type == "header") {
            fault("a second header line");
        } else {
            fault("unknown line type " + shown(fields.required("type")));
        }
        fields.finish();
    }

    bool started() const { return started_; }
    bool ended() const { return ended_; }
    // Moves the game out, so call it once, after the last line.
    Replay take() { return std::move(replay_); }

private:
    struct RobotState {
        int x = 0;
        int y = 0;
        int hp = 0;
        bool alive = true;
        bool left = false;       // its thread left: an exit, a forfeit, or its hazard killed it
        bool forfeited = false;  // it left by a forfeit: the game goes on without it
        bool quiet = false;      // it played a quiet turn since the last turn that was not
        std::int64_t score = 0;  // the sum of its mined points so far
        int turns = 0;
    };

    int robots() const { return static_cast<int>(replay_.header.robots.size()); }
    std::string who(int robot) const { return "robot " + std::to_string(robot); }

    // Format and version come first, so a replay of another version is refused for its version and
    // not for some field that differs. The world must be read before the robots, since their
    // positions are checked against shape_.
    void readHeader(Fields& fields) {
        const JsonValue& format = fields.required("format");
        if (!format.isString() || format.string() != FormatName)
            fault("not a Quarlow replay: \"format\" is " + shown(format));
        const int version = fields.integer("version", 0, IntMax);
        if (version != FormatVersion) {
            fault("replay format version " + std::to_string(version) +
                  " is not supported; this reader reads version " + std::to_string(FormatVersion));
        }
        Header& header = replay_.header;
        readWorld(fields.required("world"), header);
        readRobots(fields.required("robots"));
        header.seed = seed(fields.required("seed"));
        const std::string& order = fields.string("order");
        if (order != "race" && order != "rotation")
            fault("\"order\": expected \"race\" or \"rotation\", found " + jsonQuote(order));
        header.order = order == "race" ? TurnOrder::Race : TurnOrder::Rotation;
        header.pauseUs = fields.integer("pause_us", 0, IntMax);
        header.timed = fields.boolean("timed");
        header.initialSum = fields.integer("initial_sum", 0, IntMax);
        // The header's sum is recomputed from the grid. The end line's total is later compared
        // with this number, so it has to be right from the start.
        if (header.initialSum != pointSum(header.world)) {
            fault("\"initial_sum\" is " + std::to_string(header.initialSum) +
                  " but the point blocks of the world add up to " +
                  std::to_string(pointSum(header.world)));
        }
        // The header keeps the starting world and world_ becomes the working copy that turns
        // change. robots_ is filled in header order, so one index names a robot in both lists.
        world_ = header.world;
        for (const StartRobot& r : header.robots) {
            RobotState state;
            state.x = r.x;
            state.y = r.y;
            state.hp = r.hp;
            robots_.push_back(state);
        }
    }

    void readWorld(const JsonValue& value, Header& header) {
        Fields world(value, "world");
        // shape_ is filled before the grid is read, because grid() checks the columns against it.
        // It then stays fixed: the worlds of later rearrangements must have the same shape.
        shape_.x = header.sizeX = world.integer("x", 1, MaxSide);
        shape_.y = header.sizeY = world.integer("y", 1, MaxSide);
        shape_.z = header.sizeZ = world.integer("z", 1, MaxDepthOfColumn);
        header.world = grid(world.required("columns"), "world.columns", shape_);
        world.finish();
    }

    void readRobots(const JsonValue& value) {
        const JsonArray& items = array(value, "robots");
        if (items.empty() || items.size() > MaxRobots)
            fault("\"robots\": expected 1 to " + std::to_string(MaxRobots) + " robots, found " +
                  std::to_string(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            Fields fields(items[i], item("robots", i));
            StartRobot robot;
            robot.name = fields.string("name");
            // An empty string from nameProblem means that the name is acceptable.
            if (const std::string problem = StrategyRegistry::nameProblem(robot.name);
                !problem.empty()) {
                fault(quotedName(fields.path("name")) +
                      ": expected a strategy's name (a letter, then letters, digits, '_' or "
                      "'-', at most 40), found " +
                      shown(fields.required("name")));
            }
            robot.type = fields.integer("type", 0, MaxType);
            // Coordinates start at 0, so in a world 5 wide x runs from 0 to 4.
            robot.x = fields.integer("x", 0, shape_.x - 1);
            robot.y = fields.integer("y", 0, shape_.y - 1);
            robot.hp = fields.integer("hp", 1, MaxHp);
            fields.finish();
            replay_.header.robots.push_back(std::move(robot));
        }
    }

    std::optional<Timing> readTiming(Fields& fields) {
        // The search stops at the first field it finds, and that is enough. In an untimed replay
        // one such field is already a fault; in a timed one the required() calls below mark all
        // three as read.
        const bool any =
            fields.optional("asked") || fields.optional("got") || fields.optional("released");
        if (!replay_.header.timed) {
            if (any) fault("timing fields in a replay whose header says \"timed\": false");
            return std::nullopt;
        }
        constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
        Timing timing;
        // Each time is the lower bound of the next, which forces asked <= got <= released. With
        // got at 150, a released of 120 is refused as outside the range from 150.
        timing.asked = integer64(fields.required("asked"), "asked", 0, Max);
        timing.got = integer64(fields.required("got"), "got", timing.asked, Max);
        timing.released = integer64(fields.required("released"), "released", timing.got, Max);
        return timing;
    }

    // A robot that plays or leaves must still be in the game.
    int activeRobot(Fields& fields, const char* what) {
        // Checks left but not alive, so a dead robot may still have its exit line. Handlers that
        // start a turn also go through nextTurn, which refuses the dead.
        const int robot = fields.integer("robot", 0, robots() - 1);
        if (robots_[robot].left) fault(who(robot) + " " + what + " after its thread left the game");
        return robot;
    }

    // The number of a new turn: the next one, played by a living robot while the game goes on.
    int nextTurn(Fields& fields, int robot) {
        const int number = fields.integer("turn", 1, IntMax);
        // The running count lives in the end record itself. After 7 turns it is 7 and the next
        // line must say 8, which rules out gaps, repeats and turns out of order. readEnd later
        // compares the written total with it.
        const int expected = replay_.end.turns + 1;
        if (number != expected)
            fault("turn " + std::to_string(expected) + " expected, found turn " +
                  std::to_string(number));
        if (!robots_[robot].alive) fault(who(robot) + " plays a turn after its death");
        if (stalled_) fault("a turn after the game stalled");
        // world_ still stands as the previous turn left it, so the turn that takes the last block
        // is accepted and the one after it is refused.
        if (pointSum(world_) == 0) fault("a turn when the world holds no point block");
        // Both counts go up only after the checks above. A cut turn in a forfeit or fault line
        // counts too, since readFailure also comes through here.
        ++replay_.end.turns;
        ++robots_[robot].turns;
        return number;
    }

    // A strict rotation gives the lock to the robots in seat order, round after round, skipping
    // those whose thread has left; every hold of a rotation game, turn or exit, takes its place
    // in it. Threads that race may take it in any order.
    void checkRotation(int robot, const std::string& hold) {
        if (replay_.header.order != TurnOrder::Rotation) return;
        int expected = robot;
        for (int i = 0; i < robots(); ++i) {
            const int seat = (nextInRotation_ + i) % robots();
            if (!robots_[seat].left) {
                expected = seat;
                break;
            }
        }
        if (robot != expected)
            fault(hold + ": under strict rotation the lock goes to " + who(expected) + ", not to " +
                  who(robot));
        nextInRotation_ = (robot + 1) % robots();
    }

    // The move of a turn: the step of its direction from where the robot stood, kept inside
    // the world.
    void readMove(Fields& fields, int robot, int& direction, int& x, int& y) {
        RobotState& r = robots_[robot];
        direction = fields.integer("dir", 0, 4);
        x = fields.integer("x", 0, shape_.x - 1);
        y = fields.integer("y", 0, shape_.y - 1);
        // Clamping makes a step over the edge a stay: from x = 0 a step of -1 gives -1, which
        // becomes 0. The written position must be this clamped one.
        const int toX = std::clamp(r.x + StepX[direction], 0, shape_.x - 1);
        const int toY = std::clamp(r.y + StepY[direction], 0, shape_.y - 1);
        if (x != toX || y != toY) {
            fault(who(robot) + " " + DirectionNames[direction] + " from " + cell(r.x, r.y) +
                  " lands on " + cell(toX, toY) + ", not on " + cell(x, y));
        }
        // The robot's position must be updated before the hazard and the hits are read, as both
        // start from where it now stands.
        r.x = x;
        r.y = y;
    }

    // The hazard met: exactly the hazard cell on top of the robot's column, if there is one,
    // which the turn consumes; then its effect.
    std::optional<Hazard> readHazard(Fields& fields, int robot) {
        RobotState& r = robots_[robot];
        Column& column = world_[r.x][r.y];
        // A top of 0 stands for an empty column, which cannot be confused with a cell because no
        // cell is 0. A positive top is a point block and needs no hazard field.
        const int top = column.empty() ? 0 : column.back();
        const JsonValue* value = fields.optional("hazard");
        if (!value) {
            if (top < 0)
                fault(who(robot) + " on " + cell(r.x, r.y) + " meets no hazard, but hazard " +
                      std::to_string(top) + " is on top of that column");
            return std::nullopt;
        }
        Hazard hazard = hazardOf(*value);
        // A hazard's code is negative, so this also refuses a hazard written for an empty column
        // or for one topped by a point block.
        if (hazard.code != top) {
            fault("\"hazard\": " + who(robot) + " meets hazard " + std::to_string(hazard.code) +
                  " on " + cell(r.x, r.y) + ", but the top of that column is " +
                  (column.empty() ? std::string("empty") : std::to_string(top)));
        }
        // The hazard goes before the teleport target is sought, so the robot's own column competes
        // with the cell beneath it. After this `column` still names the old column, while r.x and
        // r.y may move on.
        column.pop_back();
        if (hazard.effect == Effect::Teleported) {
            const auto [toX, toY] = lowestSurface(r.x, r.y);
            if (hazard.toX != toX || hazard.toY != toY)
                fault("\"hazard\": a teleport lands on the column with the lowest surface, " +
                      cell(toX, toY) + ", not on " + cell(hazard.toX, hazard.toY));
            r.x = toX;
            r.y = toY;
        } else if (hazard.effect == Effect::Damaged) {
            // Damage is capped at the hit points left, so a robot with fewer than HazardDamage
            // loses exactly what it has and ends at 0. It is not marked dead here; readDeaths does
            // that.
            const int damage = std::min(HazardDamage, r.hp);
            if (hazard.damage != damage || hazard.hp != r.hp - damage)
                fault("\"hazard\": " + who(robot) + " with " + std::to_string(r.hp) +
                      " hit points takes " + std::to_string(damage) + " damage and keeps " +
                      std::to_string(r.hp - damage) + ", not " + std::to_string(hazard.damage) +
                      " and " + std::to_string(hazard.hp));
            r.hp = hazard.hp;
        }
        return hazard;
    }

    // The column a teleport lands on: the lowest surface value (0 for an empty column), the
    // first in x, then y, of equal ones; where the robot stands when none is below the largest
    // int.
    std::pair<int, int> lowestSurface(int x, int y) const {
        std::pair<int, int> best{x, y};
        int lowest = std::numeric_limits<int>::max();
        for (int cx = 0; cx < shape_.x; ++cx) {
            for (int cy = 0; cy < shape_.y; ++cy) {
                const Column& column = world_[cx][cy];
                const int surface = column.empty() ? 0 : column.back();
                // The strict comparison keeps the first of equal columns in scan order. Hazards
                // are negative and so lie lower than an empty column: among surfaces 3, 0 and -2
                // the column with -2 wins.
                if (surface < lowest) {
                    lowest = surface;
                    best = {cx, cy};
                }
            }
        }
        return best;
    }

    Hazard hazardOf(const JsonValue& value) {
        Fields fields(value, "hazard");
        Hazard hazard;
        hazard.code = fields.integer("code", ReaderRules::LowestHazard, -1);
        const std::string& effect = fields.string("effect");
        const char* const expected[] = {"blocked", "teleported", "damaged"};
        // Maps code -1 to index 0, -2 to 1 and -3 to 2. `expected` and HazardEffects must keep
        // this same order, and a lower LowestHazard would need more entries in both.
        const int index = -hazard.code - 1;
        if (effect != expected[index]) {
            fault("\"hazard.effect\": hazard " + std::to_string(hazard.code) + " is \"" +
                  expected[index] + "\", found " + jsonQuote(effect));
        }
        hazard.effect = ReaderRules::HazardEffects[index];
        // Only the fields that belong to the effect are read, so coordinates on a damage hazard,
        // or anything extra on a blocking one, are left for finish() to refuse. Whether the
        // numbers fit the game is checked by readHazard.
        if (hazard.effect == Effect::Teleported) {
            hazard.toX = fields.integer("x", 0, shape_.x - 1);
            hazard.toY = fields.integer("y", 0, shape_.y - 1);
        } else if (hazard.effect == Effect::Damaged) {
            hazard.damage = fields.integer("damage", 1, MaxHp);
            hazard.hp = fields.integer("hp", 0, MaxHp);
        }
        fields.finish();
        return hazard;
    }

    // Each hit: a living robot within one cell of the attacker, in seat order, each at most
    // once, left with its hit points less the damage (never below 0).
    std::vector<Hit> readHits(Fields& fields, int attacker) {
        // The attacker's position is the one after its move and any teleport, so this must run
        // after readHazard. Targets lose their hit points in robots_ as each hit is read, and
        // readDeaths works from the list returned here.
        std::vector<Hit> hits;
        const JsonValue* value = fields.optional("hits");
        if (!value) return hits;
        const RobotState& a = robots_[attacker];
        if (a.hp == 0)
            fault("\"hits\": " + who(attacker) + " died of the hazard and fights no more");
        const JsonArray& items = array(*value, "hits");
        for (std::size_t i = 0; i < items.size(); ++i) {
            Fields hitFields(items[i], item("hits", i));
            const std::string path = quotedName(hitFields.path("target"));
            Hit hit;
            hit.target = hitFields.integer("target", 0, robots() - 1);
            if (hit.target == attacker) fault(path + ": a robot never hits itself");
            RobotState& t = robots_[hit.target];
            // The hp test goes beside alive because alive is only cleared once a turn's deaths are
            // read.
            if (!t.alive || t.hp == 0)
                fault(path + ": robot " + std::to_string(hit.target) + " is already dead");
            if (t.left)
                fault(path + ": robot " + std::to_string(hit.target) + " has left the game");
            // Targets must strictly rise, which gives seat order and rules out repeats in one
            // test: 1, 3 passes, while 3, 1 and 3, 3 are refused.
            if (!hits.empty() && hit.target <= hits.back().target)
                fault(path + ": a robot attacks in seat order, each robot once, but robot " +
                      std::to_string(hit.target) + " comes after robot " +
                      std::to_string(hits.back().target));
            // Diagonal neighbours and the attacker's own cell are within reach: from (2,2) a robot
            // on (1,3) can be hit, one on (4,2) cannot.
            if (std::abs(t.x - a.x) > 1 || std::abs(t.y - a.y) > 1)
                fault(path + ": robot " + std::to_string(hit.target) + " on " + cell(t.x, t.y) +
                      " is out of reach of " + cell(a.x, a.y));
            hit.damage = hitFields.integer("damage", MinHitDamage, MaxHitDamage);
            hit.hp = hitFields.integer("hp", 0, MaxHp);
            // A target with 2 hit points that takes more than 2 keeps 0, not a negative number.
            // The damage stays as written and is not cut down, unlike that of a hazard.
            const int hp = std::max(0, t.hp - hit.damage);
            if (hit.hp != hp)
                fault(quotedName(hitFields.path("hp")) + ": robot " + std::to_string(hit.target) +
                      " with " + std::to_string(t.hp) + " hit points keeps " + std::to_string(hp) +
                      " after " + std::to_string(hit.damage) + " damage, not " +
                      std::to_string(hit.hp));
            hit.dead = hitFields.boolean("dead");
            if (hit.dead != (hit.hp == 0))
                fault(quotedName(hitFields.path("dead")) +
                      " must be true exactly when \"hp\" is 0");
            hitFields.finish();
            t.hp = hit.hp;
            hits.push_back(hit);
        }
        return hits;
    }

    // The deaths of a turn are the robots it left at 0 hit points, each listed once.
    std::vector<int> readDeaths(Fields& fields, int robot, const std::vector<Hit>& hits) {
        std::vector<int> deaths;
        if (const JsonValue* value = fields.optional("deaths"))
            deaths = robotList(*value, "deaths", robots());
        std::vector<int> killed;
        if (robots_[robot].hp == 0) killed.push_back(robot);
        for (const Hit& hit : hits) {
            if (hit.dead) killed.push_back(hit.target);
        }
        // A copy is sorted for the comparison, so the replay keeps the order of the file. No robot
        // is in `killed` twice, as targets do not repeat and an attacker cannot hit itself. A list
        // of 2, 2 therefore fails against a single death of robot 2.
        std::vector<int> listed = deaths;
        std::sort(killed.begin(), killed.end());
        std::sort(listed.begin(), listed.end());
        if (listed != killed)
            fault("\"deaths\" must list exactly the robots this turn left at 0 hit points");
        for (const int dead : deaths) robots_[dead].alive = false;
        return deaths;
    }

    // Mining: only by a robot alive and not blocked; the column afterwards is the one it stood
    // on with cells taken out, and the points are those it lost.
    void readMining(Fields& fields, Turn& turn) {
        RobotState& r = robots_[turn.robot];
        const JsonValue* mined = fields.optional("mined");
        const JsonValue* col = fields.optional("column");
        if (!mined != !col) fault("\"mined\" and \"column\" come together or not at all");
        if (!mined) return;
        if (r.hp == 0)
            fault("\"mined\": " + who(turn.robot) + " died of the hazard and mines no more");
        if (turn.hazard && turn.hazard->effect == Effect::Blocked)
            fault("\"mined\": " + who(turn.robot) + " is blocked this turn and cannot mine");
        turn.mined = integer(*mined, "mined", 0, IntMax);
        turn.column = column(*col, "column", shape_.z);
        Column& before = world_[r.x][r.y];
        if (!minedFrom(before, *turn.column))
            fault(
                "\"column\": mining only takes the surface cell, takes every point block or "
                "sorts the point blocks, but the column on " +
                cell(r.x, r.y) + " held " + jsonText(before) + " before it");
        const int taken = points(before) - points(*turn.column);
        if (*turn.mined != taken)
            fault("\"mined\": the column on " + cell(r.x, r.y) + " lost " + std::to_string(taken) +
                  " points, not " + std::to_string(*turn.mined));
        before = *turn.column;
        r.score += *turn.mined;
    }

    // A rearrangement follows exactly the turns whose score reaches a new multiple of 50, and
    // moves only the point blocks inside each column.
    void readRearrangement(Fields& fields, Turn& turn) {
        // Whole multiples reached by this robot, set against the highest that any robot has
        // reached. At 50 points a step, going from 48 to 53 gives 1 and is due; a second robot
        // reaching 51 also gives 1 and is not; 104 gives 2 and is due again. A jump over several
        // multiples calls for one rearrangement.
        const std::int64_t quotient = robots_[turn.robot].score / PointsPerRearrange;
        const JsonValue* value = fields.optional("world");
        const bool due = quotient > threshold_;
        if (!value) {
            if (due)
                fault(who(turn.robot) + " reaches " + std::to_string(robots_[turn.robot].score) +
                      " points, a new multiple of 50, but the world is not rearranged");
            return;
        }
        if (!due)
            fault(
                "\"world\": a rearrangement follows only a score that reaches a new multiple "
                "of 50");
        // Raised to the multiple reached and not by one, so multiples jumped over do not fall due
        // later.
        threshold_ = quotient;
        turn.world = grid(*value, "world", shape_);
        for (int x = 0; x < shape_.x; ++x) {
            for (int y = 0; y < shape_.y; ++y) {
                // Compared with the world after this turn's hazard and mining, so the new grid
                // must already lack the cells that were taken. Points stay in their column, which
                // leaves pointSum unchanged.
                if (!rearrangedFrom(world_[x][y], (*turn.world)[x][y]))
                    fault(
                        "\"world\": a rearrangement only reorders the point blocks of each "
                        "column, but the column on " +
                        cell(x, y) + " was " + jsonText(world_[x][y]));
            }
        }
        world_ = *turn.world;
    }

    static std::string jsonText(const Column& column) {
        JsonWriter json;
        json.integers(column);
        return json.take();
    }

    static bool hasCalls(const JsonValue& line) { return line.find("calls") != nullptr; }

    // A byte count of what a cap left out: written only when something was.
    static std::int64_t cutCount(Fields& fields, std::string_view key) {
        if (!fields.optional(key)) return 0;
        return fields.integer(key, 1, std::numeric_limits<int>::max());
    }

    static std::size_t bytesOf(const std::vector<std::string>& strings) {
        std::size_t bytes = 0;
        for (const std::string& text : strings) bytes += text.size();
        return bytes;
    }

    static void checkCap(std::size_t bytes, std::size_t cap, const std::string& path) {
        if (bytes > cap)
            fault(quotedName(path) + ": at most " + std::to_string(cap) + " bytes are kept, found " +
                  std::to_string(bytes));
    }

    // A robot program's calls in one hold of the lock: its decision first, then its mining
    // when the hold got as far (`mayMine`: the turn mined, or a failure cut it).
    static std::vector<Call> readCalls(Fields& fields, bool mayMine) {
        std::vector<Call> calls;
        const JsonValue* value = fields.optional("calls");
        if (!value) return calls;
        const JsonArray& items = array(*value, "calls");
        if (items.empty() || items.size() > 2)
            fault("\"calls\": expected 1 or 2 calls, found " + std::to_string(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string path = item("calls", i);
            Fields call(items[i], path);
            Call read;
            read.request = call.string("request");
            const char* expected = i == 0 ? "decide" : "mine";
            if (read.request != expected)
                fault(quotedName(call.path("request")) + ": expected \"" + expected + "\", found " +
                      shown(call.required("request")));
            if (i == 1 && !mayMine)
                fault(quotedName(path) + ": a mine call in a turn that did not mine");
            read.sent = lines(call.required("sent"), call.path("sent"));
            if (read.sent.empty() || read.sent.size() > 2)
                fault(quotedName(call.path("sent")) + ": expected 1 or 2 lines, found " +
                      std::to_string(read.sent.size()));
            checkCap(bytesOf(read.sent), Call::SentBytes, call.path("sent"));
            read.sentCut = cutCount(call, "sent_cut");
            if (const JsonValue* reply = call.optional("reply")) {
                read.reply = string(*reply, call.path("reply"));
                checkCap(read.reply->size(), Call::ReplyBytes, call.path("reply"));
            }
            read.replyCut = cutCount(call, "reply_cut");
            if (const JsonValue* stderrText = call.optional("stderr")) {
                read.stderrLines = lines(*stderrText, call.path("stderr"));
                if (read.stderrLines.empty())
                    fault(quotedName(call.path("stderr")) + ": written only when it holds a line");
                checkCap(bytesOf(read.stderrLines), Call::StderrBytes, call.path("stderr"));
            }
            read.stderrCut = cutCount(call, "stderr_cut");
            call.finish();
            calls.push_back(std::move(read));
        }
        return calls;
    }

    void readTurn(Fields& fields) {
        Turn turn;
        turn.robot = activeRobot(fields, "plays a turn");
        const RobotState before = robots_[turn.robot];
        const int cellsBefore = cellCount(world_);
        turn.number = nextTurn(fields, turn.robot);
        checkRotation(turn.robot, "turn " + std::to_string(turn.number));
        readMove(fields, turn.robot, turn.direction, turn.x, turn.y);
        turn.hazard = readHazard(fields, turn.robot);
        turn.hits = readHits(fields, turn.robot);
        readMining(fields, turn);
        readRearrangement(fields, turn);
        turn.deaths = readDeaths(fields, turn.robot, turn.hits);
        if (const JsonValue* stall = fields.optional("stall")) {
            turn.stall = boolean(*stall, "stall");
            if (!turn.stall) fault("\"stall\": written only as true");
        }
        noteTurnForStall(turn, before, cellsBefore);
        turn.log = lines(fields.required("log"), "log");
        checkLog(turn.log, turnLines(turn));
        turn.timing = readTiming(fields);
        turn.calls = readCalls(fields, turn.mined.has_value());
        replay_.records.emplace_back(std::move(turn));
    }

    // The stall rule: a turn is quiet when it changes no cell and no robot's position, hit
    // points or score; once every robot still in the game has played a quiet turn since the
    // last turn that was not, the game has stalled. A robot that dies of its hazard ends its
    // turn and its thread there.
    void noteTurnForStall(const Turn& turn, const RobotState& before, int cellsBefore) {
        RobotState& r = robots_[turn.robot];
        if (r.hp == 0) r.left = true;
        const bool quiet = r.hp > 0 && cellCount(world_) == cellsBefore && turn.hits.empty() &&
                           !(turn.hazard && turn.hazard->effect == Effect::Damaged) &&
                           r.x == before.x && r.y == before.y && r.score == before.score;
        if (turn.stall && !quiet)
            fault(
                "\"stall\": only a quiet turn (no cell, position, hit point or score changed) "
                "ends the game by the stall rule");
        if (!quiet) {
            for (RobotState& each : robots_) each.quiet = false;
            quietTurns_ = 0;
        } else {
            r.quiet = true;
            ++quietTurns_;
        }
        const auto unquiet =
            std::find_if(robots_.begin(), robots_.end(), [](const RobotState& each) {
                return each.alive && !each.forfeited && !each.quiet;
            });
        const bool stalls = quiet && unquiet == robots_.end();
        if (turn.stall && !stalls)
            fault("\"stall\": turn " + std::to_string(turn.number) +
                  " does not stall the game: " + who(static_cast<int>(unquiet - robots_.begin())) +
                  " is in the game and has played no quiet turn since the last change");
        if (stalls && !turn.stall)
            fault(
                "every robot in the game has played a quiet turn since the last change, so "
                "this turn stalls the game, but it has no \"stall\"");
        if (quietTurns_ > MaxQuietTurns)
            fault("more than " + std::to_string(MaxQuietTurns) +
                  " quiet turns in a row, more than any game plays before the stall rule ends it");
        if (turn.stall) stalled_ = true;
    }

    // A thread leaves without a turn when it finds its robot dead, which it records, or finds
    // the game over: no point block left, or stalled.
    void readExit(Fields& fields) {
        Exit exit;
        exit.robot = activeRobot(fields, "leaves");
        checkRotation(exit.robot, "the exit after turn " + std::to_string(replay_.end.turns));
        RobotState& r = robots_[exit.robot];
        if (r.alive && !stalled_ && pointSum(world_) > 0)
            fault(who(exit.robot) +
                  " leaves alive while the game goes on: point blocks are left "
                  "and no turn stalled it");
        r.left = true;
        exit.log = lines(fields.required("log"), "log");
        std::vector<std::string> expected;
        if (!r.alive)
            expected.push_back("[DEAD] " + nameOf(exit.robot) + " final score " +
                               std::to_string(r.score) + " recorded.");
        checkLog(exit.log, expected);
        exit.timing = readTiming(fields);
        replay_.records.emplace_back(std::move(exit));
    }

    const std::string& nameOf(int robot) const { return replay_.header.robots[robot].name; }

    // The lines the events of a turn print before its mining, as the game words them.
    std::vector<std::string> eventLines(int robot, const std::optional<Hazard>& hazard,
                                        const std::vector<Hit>& hits) const {
        const std::string& name = nameOf(robot);
        std::vector<std::string> out;
        if (hazard && hazard->effect == Effect::Blocked)
            out.push_back("[EFFECT -1]" + name + " is blocked this turn.");
        if (hazard && hazard->effect == Effect::Teleported)
            out.push_back("[EFFECT -2] " + name + " teleported to " +
                          cell(hazard->toX, hazard->toY) + ".");
        if (hazard && hazard->effect == Effect::Damaged) {
            out.push_back("[EFFECT -3] " + name + " takes " + std::to_string(HazardDamage) +
                          " HP damage. HP=" + std::to_string(hazard->hp));
            if (hazard->hp == 0)
                out.push_back("[DEAD] " + name + " killed by  effect; score recorded.");
        }
        for (const Hit& hit : hits)
            out.push_back(name + " attacked " + nameOf(hit.target) + "for " +
                          std::to_string(hit.damage) + " damage. HP=" + std::to_string(hit.hp) +
                          (hit.dead ? " [DEAD]" : ""));
        return out;
    }

    // Every line a turn prints: its events, its mining (or why it did not mine), a
    // rearrangement and the stall.
    std::vector<std::string> turnLines(const Turn& turn) const {
        const std::string& name = nameOf(turn.robot);
        std::vector<std::string> out = eventLines(turn.robot, turn.hazard, turn.hits);
        if (turn.mined)
            out.push_back(name + " mined " + std::to_string(*turn.mined) + " points.");
        else if (turn.hazard && turn.hazard->effect == Effect::Blocked)
            out.push_back(name + " is blocked and can't mine this turn.");
        if (turn.world)
            out.push_back("*** " + name + " reached a " + std::to_string(PointsPerRearrange) +
                          "-point threshold. World rearranged. ***");
        if (turn.stall)
            out.push_back("[STALL] No living robot can mine the remaining points. Game over.");
        return out;
    }

    // A hold's log says what its events say, line by line.
    static void checkLog(const std::vector<std::string>& found,
                         const std::vector<std::string>& expected) {
        for (std::size_t i = 0; i < std::max(found.size(), expected.size()); ++i) {
            if (i < found.size() && i < expected.size() && found[i] == expected[i]) continue;
            fault(quotedName(item("log", i)) + ": the events print " +
                  (i < expected.size() ? jsonQuote(expected[i]) : "no line") + ", found " +
                  (i < found.size() ? jsonQuote(found[i]) : "no line"));
        }
    }

    // A failure's log holds the lines its cut turn printed before the call failed, then, for a
    // forfeit, the line that says why the robot left.
    void checkFailureLog(const Failure& failure, bool forfeit) const {
        std::vector<std::string> expected;
        if (failure.turn) expected = eventLines(failure.robot, failure.hazard, failure.hits);
        std::vector<std::string> found = failure.log;
        if (forfeit) {
            const std::string start = "[FORFEIT] " + nameOf(failure.robot) + " left the game: ";
            if (found.empty() || found.back().compare(0, start.size(), start) != 0 ||
                printableReason(found.back().substr(start.size())) != failure.reason)
                fault("\"log\": a forfeit ends its log with " + jsonQuote(start + failure.reason) +
                      ", found " +
                      (found.empty() ? std::string("no line") : jsonQuote(found.back())));
            found.pop_back();
        } else if (!failure.turn || found.size() > expected.size()) {
            return;  // a fault may cut a hold anywhere; only the events before it are known
        }
        checkLog(found, expected);
    }

    // The reason as a replay keeps it: printable ASCII, at most MaxReasonBytes.
    static std::string printableReason(std::string reason) {
        for (char& c : reason)
            if (c < ' ' || c > '~') c = '?';
        if (reason.empty()) reason = "no reason given";
        return reason.substr(0, MaxReasonBytes);
    }

    // A forfeit or a fault (`ends`): the robot's failed call, and what its cut turn did before
    // it. The robot leaves the game either way. A fault without a turn once every thread has
    // left is a check after the last turn, which blames a robot that has left.
    Failure readFailure(Fields& fields, bool ends) {
        Failure failure;
        const bool afterTheTurns =
            ends && !fields.optional("turn") &&
            std::all_of(robots_.begin(), robots_.end(), [](const RobotState& r) { return r.left; });
        failure.robot = afterTheTurns ? fields.integer("robot", 0, robots() - 1)
                                      : activeRobot(fields, "fails");
        failure.call = fields.string("call");
        if (failure.call.empty() || failure.call.size() > 40 ||
            !std::all_of(failure.call.begin(), failure.call.end(),
                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            fault("\"call\": expected the name of a call, found " + shown(fields.required("call")));
        failure.reason = fields.string("reason");
        if (failure.reason.empty() || failure.reason.size() > MaxReasonBytes)
            fault("\"reason\": expected 1 to " + std::to_string(MaxReasonBytes) + " bytes, found " +
                  std::to_string(failure.reason.size()));
        if (fields.optional("turn")) {
            failure.turn = nextTurn(fields, failure.robot);
            checkRotation(failure.robot, "turn " + std::to_string(*failure.turn));
        } else if (!afterTheTurns) {
            checkRotation(failure.robot,
                          "the failure after turn " + std::to_string(replay_.end.turns));
        }
        if (failure.turn) {
            if (fields.optional("dir")) {
                int direction = 0;
                readMove(fields, failure.robot, direction, failure.x, failure.y);
                failure.direction = direction;
                failure.hazard = readHazard(fields, failure.robot);
                failure.hits = readHits(fields, failure.robot);
            }
            failure.deaths = readDeaths(fields, failure.robot, failure.hits);
        }
        robots_[failure.robot].left = true;
        failure.log = lines(fields.required("log"), "log");
        if (afterTheTurns) {
            if (fields.optional("asked") || fields.optional("got") || fields.optional("released"))
                fault("timing fields on a check after the last turn, which holds no lock");
        } else {
            failure.timing = readTiming(fields);
        }
        failure.calls = readCalls(fields, true);
        return failure;
    }

    Failure readForfeit(Fields& fields) {
        Failure failure = readFailure(fields, false);
        robots_[failure.robot].forfeited = true;
        checkFailureLog(failure, true);
        // The cut turn counts as a turn that changed the game: the others play on.
        for (RobotState& each : robots_) each.quiet = false;
        quietTurns_ = 0;
        return failure;
    }

    void readFinalRobots(const JsonValue& value) {
        const JsonArray& items = array(value, "robots");
        // The count must match before the loop, which uses the same index for the end's robots and
        // for robots_.
        if (items.size() != static_cast<std::size_t>(robots()))
            fault("\"robots\": expected " + std::to_string(robots()) + " robots, found " +
                  std::to_string(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            Fields fields(items[i], item("robots", i));
            const RobotState& state = robots_[i];
            FinalRobot robot;
            robot.score = fields.integer("score", 0, IntMax);
            robot.hp = fields.integer("hp", 0, MaxHp);
            robot.alive = fields.boolean("alive");
            robot.turns = fields.integer("turns", 0, IntMax);
            const JsonValue& ms = fields.required("ms");
            // Only the kind and the sign are checked, as the state kept from the turns holds no
            // such time to compare with.
            if (!ms.isNumber() || ms.number().real < 0)
                fault(quotedName(fields.path("ms")) + ": expected a number of 0 or more, found " +
                      shown(ms));
            robot.milliseconds = static_cast<float>(ms.number().real);
            fields.finish();
            const std::string name = who(static_cast<int>(i));
            // The score field is an int and the running score 64 bits wide; the comparison widens
            // the first, so nothing is cut off.
            if (robot.score != state.score)
                fault(name + " ends with score " + std::to_string(robot.score) +
                      " but its turns mined " + std::to_string(state.score));
            if (robot.turns != state.turns)
                fault(name + " ends with " + std::to_string(robot.turns) +
                      " turns but the replay has " + std::to_string(state.turns));
            if (robot.alive != state.alive)
                fault(name + (robot.alive ? " ends alive but died in a turn"
                                          : " ends dead but no turn killed it"));
            if (robot.hp != state.hp)
                fault(name + " ends with " + std::to_string(robot.hp) +
                      " hit points but its turns left it " + std::to_string(state.hp));
            replay_.end.robots.push_back(robot);
        }
    }

    void readEnd(Fields& fields) {
        End& end = replay_.end;
        const int turns = fields.integer("turns", 0, IntMax);
        if (turns != end.turns)
            fault("\"turns\" is " + std::to_string(turns) + " but the replay has " +
                  std::to_string(end.turns) + " turns");
        end.initialSum = fields.integer("initial_sum", 0, IntMax);
        if (end.initialSum != replay_.header.initialSum)
            fault("\"initial_sum\" differs from the header's " +
                  std::to_string(replay_.header.initialSum));
        end.livingScore = fields.integer("living_score", 0, IntMax);
        end.deadScore = fields.integer("dead_score", 0, IntMax);
        end.remainingSum = fields.integer("remaining_sum", 0, IntMax);
        end.conserved = fields.boolean("conserved");
        const std::int64_t total = std::int64_t{end.livingScore} + end.deadScore + end.remainingSum;
        if (end.conserved != (total == end.initialSum))
            fault("\"conserved\" is " + std::string(end.conserved ? "true" : "false") + " but " +
                  std::to_string(end.livingScore) + " + " + std::to_string(end.deadScore) + " + " +
                  std::to_string(end.remainingSum) + " = " + std::to_string(total) +
                  " against an initial sum of " + std::to_string(end.initialSum));
        end.stalled = fields.boolean("stalled");
        if (end.stalled != stalled_)
            fault(std::string("\"stalled\" is ") + (end.stalled ? "true" : "false") + " but " +
                  (stalled_ ? "a" : "no") + " turn stalled the game");
        for (int robot = 0; robot < robots(); ++robot) {
            if (!robots_[robot].left)
                fault("the game ends, but " + who(robot) +
                      " never left it: its thread has no exit line");
        }
        readFinalRobots(fields.required("robots"));
        checkFigures(end);
        end.scoresReport = lines(fields.required("scores_report"), "scores_report");
        end.timingReport = lines(fields.required("timing_report"), "timing_report");
        end.conservationReport =
            lines(fields.required("conservation_report"), "conservation_report");
        checkReports(end);
    }

    // The end's sums are those of the robots and of the world the turns left.
    void checkFigures(const End& end) const {
        std::int64_t living = 0;
        std::int64_t dead = 0;
        // The conditional picks which of the two sums to add to. A robot alive with 12 points and
        // a dead one with 7 give 12 and 7, and those must be the written living and dead scores.
        for (const RobotState& r : robots_) (r.alive ? living : dead) += r.score;
        const int left = pointSum(world_);
        if (end.livingScore != living)
            fault("\"living_score\" is " + std::to_string(end.livingScore) +
                  " but the robots alive at the end scored " + std::to_string(living));
        if (end.deadScore != dead)
            fault("\"dead_score\" is " + std::to_string(end.deadScore) +
                  " but the dead robots scored " + std::to_string(dead));
        if (end.remainingSum != left)
            fault("\"remaining_sum\" is " + std::to_string(end.remainingSum) +
                  " but the world the turns left holds " + std::to_string(left) + " points");
    }

    // The scores and conservation reports say what the figures say, as the game prints them.
    void checkReports(const End& end) const {
        std::vector<std::string> scores{"", "--- Scores ---"};
        for (std::size_t i = 0; i < end.robots.size(); ++i) {
            const FinalRobot& r = end.robots[i];
            // The text must match byte for byte, odd spacing included: a dead robot named Miner
            // with 7 points gives "Miner score= 7 hp=0[DEAD]". A change to what the game prints
            // has to be made here too.
            scores.push_back(replay_.header.robots[i].name + " score= " + std::to_string(r.score) +
                             " hp=" + std::to_string(r.hp) + (r.alive ? "" : "[DEAD]"));
        }
        const auto figure = [](const char* label, std::int64_t value) {
            return std::string(label) + std::to_string(value);
        };
        const std::vector<std::string> conservation{
            "",
            "--- Conservation Check ---",
            figure("Initial world sum   :", end.initialSum),
            figure("Living robot scores :", end.livingScore),
            figure("Dead robot score    :", end.deadScore),
            figure("Remaining world sum :", end.remainingSum),
            figure("Conserved total     :",
                   std::int64_t{end.livingScore} + end.deadScore + end.remainingSum),
            std::string("Conservation check: ") + (end.conserved ? "OK" : "MISMATCH")};
        const auto check = [](const std::vector<std::string>& found,
                              const std::vector<std::string>& expected, const char* field) {
            // Runs to the longer of the two lists, so both missing and extra lines are noticed.
            // With four lines expected and three found, index 3 is reported as "no line" found.
            for (std::size_t i = 0; i < std::max(found.size(), expected.size()); ++i) {
                if (i < found.size() && i < expected.size() && found[i] == expected[i]) continue;
                fault(quotedName(item(field, i)) + ": the figures above print " +
                      (i < expected.size() ? jsonQuote(expected[i]) : "no line") + ", found " +
                      (i < found.size() ? jsonQuote(found[i]) : "no line"));
            }
        };
        check(end.scoresReport, scores, "scores_report");
        check(end.conservationReport, conservation, "conservation_report");
    }

    Replay replay_;
    Shape shape_;
    bool started_ = false;
    bool ended_ = false;
    bool faulted_ = false;
    bool stalled_ = false;
    Grid world_;  // the world as the lines so far left it
    std::vector<RobotState> robots_;
    std::int64_t threshold_ = 0;  // the highest score / 50 reached so far by any robot
    std::int64_t quietTurns_ = 0;  // quiet turns since the last turn that was not
    int nextInRotation_ = 0;       // the seat after the last hold's, in a rotation game
};

}  // namespace

namespace {

// `column` cut to its first `height` cells, its point blocks sorted upward around the others.
Column sortedBelow(const Column& column, std::size_t height) {
    Column cut(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(height));
    Column blocks;
    for (const int c : cut)
        if (c > 0) blocks.push_back(c);
    std::sort(blocks.begin(), blocks.end());
    auto next = blocks.begin();
    for (int& c : cut)
        if (c > 0) c = *next++;
    return cut;
}

bool startsWith(const Column& column, const Column& start) {
    return start.size() <= column.size() && std::equal(start.begin(), start.end(), column.begin());
}

}  // namespace

bool minedFrom(const Column& before, const Column& after) {
    // Surface cells taken, from the column as it was or sorted at any height on the way down.
    if (startsWith(before, after)) return true;
    for (std::size_t height = after.size(); height <= before.size(); ++height)
        if (height > 0 && startsWith(sortedBelow(before, height), after)) return true;
    // Every point block taken, then surface cells from the hazards left.
    Column hazards;
    for (const int c : before)
        if (c <= 0) hazards.push_back(c);
    return startsWith(hazards, after);
}

// A line of 0 means that the error belongs to no line, and the prefix is left out. The bare reason
// is kept apart from the full message.
ReplayError::ReplayError(int line, const std::string& reason)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + reason : reason),
      line_(line),
      reason_(reason) {}

namespace {

// Reads one line (`text` without its newline, `line` its number): refuses it when it is
// longer than any game writes or holds a carriage return, before parsing any of it.
// The longest `text` may be: only a line of a program's calls may pass the cap of the others;
// whether it is one, the parse tells.
std::size_t capOf(std::string_view text) {
    if (text.size() <= MaxLineBytes) return MaxLineBytes;
    return text.find("\"calls\":") != std::string_view::npos ? MaxCallsLineBytes : MaxLineBytes;
}

void readOneLine(Reader& reader, std::string_view text, int line) {
    if (const std::size_t cap = capOf(text); text.size() > cap) {
        throw ReplayError(line, "the line is longer than " + std::to_string(cap) +
                                    " bytes, more than any game writes");
    }
    if (const std::size_t cr = text.find('\r'); cr != std::string_view::npos) {
        throw ReplayError(line, "column " + std::to_string(cr + 1) +
                                    ": a carriage return; replay lines end with a line feed alone");
    }
    try {
        reader.readLine(text);
    } catch (const LineFault& f) {
        throw ReplayError(line, f.reason);
    } catch (const JsonError& e) {
        throw ReplayError(line, "column " + std::to_string(e.column()) + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw ReplayError(line, "out of memory while reading this line");
    }
}

Replay finish(Reader& reader, int lines) {
    if (!reader.started()) throw ReplayError(1, "the replay is empty: no header line");
    if (!reader.ended())
        throw ReplayError(lines + 1, "the replay is cut: it ends without its end line");
    return reader.take();
}

}  // namespace

Replay readReplay(std::string_view text) {
    Reader reader;
    int line = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++line;
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            // A cut line longer than the cap is refused as too long, like a whole one.
            const std::string_view rest = text.substr(start);
            if (rest.size() > capOf(rest)) readOneLine(reader, rest, line);
            throw ReplayError(line, "the replay is cut: this line has no newline at its end");
        }
        readOneLine(reader, text.substr(start, newline - start), line);
        start = newline + 1;
    }
    return finish(reader, line);
}

Replay readReplay(std::istream& in, std::string* copy) {
    // One line at a time, never more than the cap of it: memory stays bounded by the cap and
    // the game read so far.
    Reader reader;
    std::string text;
    int line = 0;
    std::streambuf* const buffer = in.rdbuf();
    while (true) {
        text.clear();
        int c = 0;
        while ((c = buffer->sbumpc()) != std::char_traits<char>::eof() && c != '\n') {
            if (text.size() > MaxCallsLineBytes) break;
            text.push_back(static_cast<char>(c));
        }
        if (c == std::char_traits<char>::eof() && text.empty()) break;
        ++line;
        if (c == std::char_traits<char>::eof() && text.size() <= capOf(text))
            throw ReplayError(line, "the replay is cut: this line has no newline at its end");
        readOneLine(reader, text, line);
        if (copy) {
            copy->append(text);
            copy->push_back('\n');
        }
    }
    return finish(reader, line);
}

Replay readReplayFile(const std::string& path) {
    // Binary mode keeps line ends as they are on disk. In text mode Windows would turn a carriage
    // return and line feed into a line feed, and the check in readOneLine would not see it.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReplayError(0, "cannot open '" + path + "'");
    return readReplay(in);
}

}  // namespace quarlow::replay
