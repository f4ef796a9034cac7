#include "ReplayReader.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "Json.h"

namespace quarlow::replay {

namespace {

constexpr int MaxSide = 64;
constexpr int MaxDepthOfColumn = 1000;
constexpr int MaxRobots = 100;
constexpr int MaxHp = ReaderRules::StartHp;
constexpr int MaxType = ReaderRules::Types;
constexpr int IntMax = std::numeric_limits<int>::max();

// A fault inside one line; readReplay adds the line number.
struct LineFault {
    std::string reason;
};

[[noreturn]] void fault(std::string reason) { throw LineFault{std::move(reason)}; }

// How a value stands in a message: numbers and short strings as written, others by kind.
std::string shown(const JsonValue& value) {
    if (value.isNumber()) {
        const JsonValue::Number& n = value.number();
        if (n.isInteger) return std::to_string(n.integer);
        std::ostringstream text;
        text << n.real;
        return text.str();
    }
    if (value.isString() && value.string().size() <= 40) return jsonQuote(value.string());
    if (value.isBool()) return value.boolean() ? "true" : "false";
    return value.kindName();
}

std::string quotedName(const std::string& path) { return "\"" + path + "\""; }

std::int64_t integer64(const JsonValue& value, const std::string& path, std::int64_t min,
                       std::int64_t max) {
    if (!value.isNumber() || !value.number().isInteger || value.number().integer < min ||
        value.number().integer > max) {
        fault(quotedName(path) + ": expected an integer from " + std::to_string(min) + " to " +
              std::to_string(max) + ", found " + shown(value));
    }
    return value.number().integer;
}

int integer(const JsonValue& value, const std::string& path, int min, int max) {
    return static_cast<int>(integer64(value, path, min, max));
}

bool boolean(const JsonValue& value, const std::string& path) {
    if (!value.isBool())
        fault(quotedName(path) + ": expected true or false, found " + shown(value));
    return value.boolean();
}

const std::string& string(const JsonValue& value, const std::string& path) {
    if (!value.isString()) fault(quotedName(path) + ": expected a string, found " + shown(value));
    return value.string();
}

const JsonArray& array(const JsonValue& value, const std::string& path) {
    if (!value.isArray()) fault(quotedName(path) + ": expected an array, found " + shown(value));
    return value.array();
}

std::string item(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// The members of one object, each read at most once; finish() refuses any left unread.
class Fields {
public:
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

    const JsonValue* optional(std::string_view key) {
        for (std::size_t i = 0; i < object_->size(); ++i) {
            if ((*object_)[i].first == key) {
                read_[i] = true;
                return &(*object_)[i].second;
            }
        }
        return nullptr;
    }

    const JsonValue& required(std::string_view key) {
        const JsonValue* value = optional(key);
        if (!value) fault("missing field " + quotedName(path(key)));
        return *value;
    }

    int integer(std::string_view key, int min, int max) {
        return replay::integer(required(key), path(key), min, max);
    }
    bool boolean(std::string_view key) { return replay::boolean(required(key), path(key)); }
    const std::string& string(std::string_view key) {
        return replay::string(required(key), path(key));
    }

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
        const int cell = integer(cells[i], item(path, i), ReaderRules::LowestHazard, 9);
        if (cell == 0) fault(quotedName(item(path, i)) + ": a cell is never 0");
        out.push_back(cell);
    }
    return out;
}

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

int pointSum(const Grid& world) {
    int sum = 0;
    for (const auto& row : world)
        for (const Column& col : row)
            for (const int cell : col) sum += cell > 0 ? cell : 0;
    return sum;
}

std::optional<std::uint64_t> seed(const JsonValue& value) {
    if (value.isNull()) return std::nullopt;
    const std::string& text = string(value, "seed");
    std::uint64_t out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        (text.size() > 1 && text[0] == '0')) {
        fault("\"seed\": expected null or a decimal 64-bit number in a string, found " +
              shown(value));
    }
    return out;
}

// Reads the lines one by one and checks each against what came before.
class Reader {
public:
    void readLine(std::string_view text) {
        if (text.empty()) fault("empty line");
        const JsonValue value = parseJson(text);
        Fields fields(value, "");
        const std::string& type = fields.string("type");
        if (!started_) {
            if (type != "header")
                fault("the first line must be the header, found a " + jsonQuote(type) + " line");
            readHeader(fields);
            started_ = true;
        } else if (ended_) {
            fault("a line after the end line");
        } else if (type == "turn") {
            readTurn(fields);
        } else if (type == "exit") {
            readExit(fields);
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
    Replay take() { return std::move(replay_); }

private:
    int robots() const { return static_cast<int>(replay_.header.robots.size()); }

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
        if (header.initialSum != pointSum(header.world)) {
            fault("\"initial_sum\" is " + std::to_string(header.initialSum) +
                  " but the point blocks of the world add up to " +
                  std::to_string(pointSum(header.world)));
        }
        alive_.assign(robots(), true);
        left_.assign(robots(), false);
        scores_.assign(robots(), 0);
        turnsOf_.assign(robots(), 0);
    }

    void readWorld(const JsonValue& value, Header& header) {
        Fields world(value, "world");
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
            if (robot.name.empty()) fault(quotedName(fields.path("name")) + ": empty name");
            robot.type = fields.integer("type", 0, MaxType);
            robot.x = fields.integer("x", 0, shape_.x - 1);
            robot.y = fields.integer("y", 0, shape_.y - 1);
            robot.hp = fields.integer("hp", 1, MaxHp);
            fields.finish();
            replay_.header.robots.push_back(std::move(robot));
        }
    }

    std::optional<Timing> readTiming(Fields& fields) {
        const bool any =
            fields.optional("asked") || fields.optional("got") || fields.optional("released");
        if (!replay_.header.timed) {
            if (any) fault("timing fields in a replay whose header says \"timed\": false");
            return std::nullopt;
        }
        constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
        Timing timing;
        timing.asked = integer64(fields.required("asked"), "asked", 0, Max);
        timing.got = integer64(fields.required("got"), "got", timing.asked, Max);
        timing.released = integer64(fields.required("released"), "released", timing.got, Max);
        return timing;
    }

    // A robot that plays or leaves must still be in the game.
    int activeRobot(Fields& fields, const char* what) {
        const int robot = fields.integer("robot", 0, robots() - 1);
        if (left_[robot])
            fault("robot " + std::to_string(robot) + " " + what +
                  " after its thread left the game");
        return robot;
    }

    Hazard readHazard(const JsonValue& value) {
        Fields fields(value, "hazard");
        Hazard hazard;
        hazard.code = fields.integer("code", ReaderRules::LowestHazard, -1);
        const std::string& effect = fields.string("effect");
        const char* const expected[] = {"blocked", "teleported", "damaged"};
        const int index = -hazard.code - 1;
        if (effect != expected[index]) {
            fault("\"hazard.effect\": hazard " + std::to_string(hazard.code) + " is \"" +
                  expected[index] + "\", found " + jsonQuote(effect));
        }
        hazard.effect = ReaderRules::HazardEffects[index];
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

    std::vector<Hit> readHits(const JsonValue& value, int attacker) {
        std::vector<Hit> hits;
        const JsonArray& items = array(value, "hits");
        for (std::size_t i = 0; i < items.size(); ++i) {
            Fields fields(items[i], item("hits", i));
            Hit hit;
            hit.target = fields.integer("target", 0, robots() - 1);
            if (hit.target == attacker)
                fault(quotedName(fields.path("target")) + ": a robot never hits itself");
            if (!alive_[hit.target])
                fault(quotedName(fields.path("target")) + ": robot " + std::to_string(hit.target) +
                      " is already dead");
            hit.damage = fields.integer("damage", 1, MaxHp);
            hit.hp = fields.integer("hp", 0, MaxHp);
            hit.dead = fields.boolean("dead");
            if (hit.dead != (hit.hp == 0))
                fault(quotedName(fields.path("dead")) + " must be true exactly when \"hp\" is 0");
            fields.finish();
            hits.push_back(hit);
        }
        return hits;
    }

    void readTurn(Fields& fields) {
        Turn turn;
        turn.number = fields.integer("turn", 1, IntMax);
        const int expected = replay_.end.turns + 1;
        if (turn.number != expected)
            fault("turn " + std::to_string(expected) + " expected, found turn " +
                  std::to_string(turn.number));
        turn.robot = activeRobot(fields, "plays a turn");
        if (!alive_[turn.robot])
            fault("robot " + std::to_string(turn.robot) + " plays a turn after its death");
        turn.direction = fields.integer("dir", 0, 4);
        turn.x = fields.integer("x", 0, shape_.x - 1);
        turn.y = fields.integer("y", 0, shape_.y - 1);
        if (const JsonValue* hazard = fields.optional("hazard")) turn.hazard = readHazard(*hazard);
        if (const JsonValue* hits = fields.optional("hits"))
            turn.hits = readHits(*hits, turn.robot);
        const JsonValue* mined = fields.optional("mined");
        const JsonValue* col = fields.optional("column");
        if (!mined != !col) fault("\"mined\" and \"column\" come together or not at all");
        if (mined) {
            turn.mined = integer(*mined, "mined", 0, IntMax);
            turn.column = column(*col, "column", shape_.z);
        }
        if (const JsonValue* world = fields.optional("world"))
            turn.world = grid(*world, "world", shape_);
        if (const JsonValue* deaths = fields.optional("deaths"))
            turn.deaths = robotList(*deaths, "deaths", robots());
        checkDeaths(turn);
        if (const JsonValue* stall = fields.optional("stall"))
            turn.stall = boolean(*stall, "stall");
        turn.log = lines(fields.required("log"), "log");
        turn.timing = readTiming(fields);
        ++replay_.end.turns;
        ++turnsOf_[turn.robot];
        scores_[turn.robot] += turn.mined.value_or(0);
        replay_.records.emplace_back(std::move(turn));
    }

    // The deaths of a turn are the robots its hazard or its hits left at 0 hit points.
    void checkDeaths(const Turn& turn) {
        std::vector<int> killed;
        if (turn.hazard && turn.hazard->effect == Effect::Damaged && turn.hazard->hp == 0)
            killed.push_back(turn.robot);
        for (const Hit& hit : turn.hits) {
            if (hit.dead) killed.push_back(hit.target);
        }
        std::vector<int> listed = turn.deaths;
        std::sort(killed.begin(), killed.end());
        std::sort(listed.begin(), listed.end());
        if (listed != killed)
            fault("\"deaths\" must list exactly the robots this turn left at 0 hit points");
        for (const int robot : turn.deaths) alive_[robot] = false;
    }

    void readExit(Fields& fields) {
        Exit exit;
        exit.robot = activeRobot(fields, "leaves");
        left_[exit.robot] = true;
        exit.log = lines(fields.required("log"), "log");
        exit.timing = readTiming(fields);
        replay_.records.emplace_back(std::move(exit));
    }

    void readFinalRobots(const JsonValue& value) {
        const JsonArray& items = array(value, "robots");
        if (items.size() != static_cast<std::size_t>(robots()))
            fault("\"robots\": expected " + std::to_string(robots()) + " robots, found " +
                  std::to_string(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            Fields fields(items[i], item("robots", i));
            FinalRobot robot;
            robot.score = fields.integer("score", 0, IntMax);
            robot.hp = fields.integer("hp", 0, MaxHp);
            robot.alive = fields.boolean("alive");
            robot.turns = fields.integer("turns", 0, IntMax);
            const JsonValue& ms = fields.required("ms");
            if (!ms.isNumber() || ms.number().real < 0)
                fault(quotedName(fields.path("ms")) + ": expected a number of 0 or more, found " +
                      shown(ms));
            robot.milliseconds = static_cast<float>(ms.number().real);
            fields.finish();
            const std::string who = "robot " + std::to_string(i);
            if (robot.score != scores_[i])
                fault(who + " ends with score " + std::to_string(robot.score) +
                      " but its turns mined " + std::to_string(scores_[i]));
            if (robot.turns != turnsOf_[i])
                fault(who + " ends with " + std::to_string(robot.turns) +
                      " turns but the replay has " + std::to_string(turnsOf_[i]));
            if (robot.alive != alive_[i])
                fault(who + (robot.alive ? " ends alive but died in a turn"
                                         : " ends dead but no turn killed it"));
            replay_.end.robots.push_back(robot);
        }
    }

    void readEnd(Fields& fields) {
        End& end = replay_.end;
        const int turns = fields.integer("turns", 0, IntMax);
        if (turns != end.turns)
            fault("\"turns\" is " + std::to_string(turns) + " but the replay has " +
                  std::to_string(end.turns) + " turn lines");
        end.initialSum = fields.integer("initial_sum", 0, IntMax);
        if (end.initialSum != replay_.header.initialSum)
            fault("\"initial_sum\" differs from the header's " +
                  std::to_string(replay_.header.initialSum));
        end.livingScore = fields.integer("living_score", 0, IntMax);
        end.deadScore = fields.integer("dead_score", 0, IntMax);
        end.remainingSum = fields.integer("remaining_sum", 0, IntMax);
        end.conserved = fields.boolean("conserved");
        const long long total =
            static_cast<long long>(end.livingScore) + end.deadScore + end.remainingSum;
        if (end.conserved != (total == end.initialSum))
            fault("\"conserved\" is " + std::string(end.conserved ? "true" : "false") + " but " +
                  std::to_string(end.livingScore) + " + " + std::to_string(end.deadScore) + " + " +
                  std::to_string(end.remainingSum) + " = " + std::to_string(total) +
                  " against an initial sum of " + std::to_string(end.initialSum));
        end.stalled = fields.boolean("stalled");
        readFinalRobots(fields.required("robots"));
        end.scoresReport = lines(fields.required("scores_report"), "scores_report");
        end.timingReport = lines(fields.required("timing_report"), "timing_report");
        end.conservationReport =
            lines(fields.required("conservation_report"), "conservation_report");
    }

    Replay replay_;
    Shape shape_;
    bool started_ = false;
    bool ended_ = false;
    std::vector<bool> alive_;  // per robot, as of the last line read
    std::vector<bool> left_;   // its thread left the game (an exit line)
    std::vector<int> scores_;  // sum of its mined points so far
    std::vector<int> turnsOf_;
};

}  // namespace

ReplayError::ReplayError(int line, const std::string& reason)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + reason : reason),
      line_(line),
      reason_(reason) {}

Replay readReplay(std::string_view text) {
    Reader reader;
    int line = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++line;
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos)
            throw ReplayError(line, "the replay is cut: this line has no newline at its end");
        try {
            reader.readLine(text.substr(start, newline - start));
        } catch (const LineFault& f) {
            throw ReplayError(line, f.reason);
        } catch (const JsonError& e) {
            throw ReplayError(line, "column " + std::to_string(e.column()) + ": " + e.what());
        }
        start = newline + 1;
    }
    if (!reader.started()) throw ReplayError(1, "the replay is empty: no header line");
    if (!reader.ended())
        throw ReplayError(line + 1, "the replay is cut: it ends without its end line");
    return reader.take();
}

Replay readReplay(std::istream& in) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw ReplayError(0, "error while reading the replay");
    return readReplay(text);
}

Replay readReplayFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReplayError(0, "cannot open '" + path + "'");
    return readReplay(in);
}

}  // namespace quarlow::replay
