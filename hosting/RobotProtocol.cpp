#include "RobotProtocol.h"

#include <charconv>
#include <optional>

#include "Json.h"
#include "ProgramFault.h"
#include "World.h"

namespace quarlow {

namespace {

// At most this much of a refused line is quoted back.
constexpr std::size_t QuotedBytes = 120;
// A reply nests its arrays and objects at most this deep.
constexpr int ReplyDepth = 32;

[[noreturn]] void invalid(std::string_view answering, std::string_view line,
                          const std::string& why) {
    std::string shown(line.substr(0, QuotedBytes));
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    }
    if (line.size() > QuotedBytes) shown += "...";
    throw ProgramFault(ProgramFault::Kind::InvalidReply,
                       "answered " + std::string(answering) + " with '" + shown + "': " + why);
}

JsonValue objectOf(std::string_view answering, std::string_view line) {
    JsonValue value;
    try {
        value = parseJson(line, ReplyDepth);
    } catch (const JsonError& e) {
        invalid(answering, line,
                std::string("not JSON (") + e.what() + " at byte " +
                    std::to_string(e.column() - 1) + ")");
    }
    if (!value.isObject()) invalid(answering, line, "not a JSON object");
    return value;
}

// The integer `value` holds, when it is a number without fraction or exponent that fits in 64
// bits; nothing when it is absent or anything else.
std::optional<std::int64_t> integerOf(const JsonValue* value) {
    if (!value || !value->isNumber() || !value->number().isInteger) return std::nullopt;
    return value->number().integer;
}

// The string `value` holds, or null when it is absent or no string.
const std::string* stringOf(const JsonValue* value) {
    return value && value->isString() ? &value->string() : nullptr;
}

// The integer member `key` in [min, max], or nothing when it is absent.
std::optional<int> intMember(const JsonValue& object, std::string_view key, int min, int max,
                             std::string_view answering, std::string_view line) {
    const JsonValue* member = object.find(key);
    if (!member) return std::nullopt;
    const std::optional<std::int64_t> value = integerOf(member);
    if (!value || *value < min || *value > max) {
        invalid(answering, line,
                "\"" + std::string(key) + "\" must be an integer from " + std::to_string(min) +
                    " to " + std::to_string(max));
    }
    return static_cast<int>(*value);
}

class Writer {
public:
    Writer& raw(std::string_view text) {
        out_ += text;
        return *this;
    }
    Writer& number(long long value) {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        out_.append(digits, end);
        return *this;
    }
    // The cells of a column, separated by commas, written in place: the cells are most of a
    // request. A cell of the rules is one digit with its sign; any other int is converted.
    Writer& cells(const std::vector<int>& column) {
        constexpr std::size_t MostChars = 12;  // a comma, a sign and ten digits
        const std::size_t start = out_.size();
        out_.resize(start + column.size() * MostChars);
        char* end = out_.data() + start;
        for (std::size_t i = 0; i < column.size(); ++i) {
            if (i > 0) *end++ = ',';
            const int value = column[i];
            if (value >= -9 && value <= 9) {
                if (value < 0) *end++ = '-';
                *end++ = static_cast<char>('0' + (value < 0 ? -value : value));
            } else {
                end = std::to_chars(end, end + MostChars - 1, value).ptr;
            }
        }
        out_.resize(static_cast<std::size_t>(end - out_.data()));
        return *this;
    }
    Writer& field(std::string_view key, long long value) {
        return raw("\"").raw(key).raw("\":").number(value);
    }
    Writer& flag(std::string_view key, bool value) {
        return raw("\"").raw(key).raw("\":").raw(value ? "true" : "false");
    }
    std::string take() { return std::move(out_); }
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

private:
    std::string out_;
};

}  // namespace

Greeting parseGreeting(std::string_view line) {
    constexpr std::string_view answering = "the game's start with a greeting";
    const JsonValue value = objectOf(answering, line);
    const JsonValue* type = value.find("type");
    const std::string* typeName = stringOf(type);
    if (!typeName || *typeName != "hello") {
        invalid(answering, line, "a greeting has \"type\":\"hello\"");
    }
    const JsonValue* protocol = value.find("protocol");
    const std::optional<std::int64_t> version = integerOf(protocol);
    if (!version) invalid(answering, line, "a greeting has an integer \"protocol\"");
    if (*version != ProtocolVersion) {
        invalid(answering, line,
                "it speaks protocol version " + std::to_string(*version) + "; this game speaks " +
                    std::to_string(ProtocolVersion));
    }
    const JsonValue* name = value.find("name");
    const std::string* nameText = stringOf(name);
    if (!nameText || nameText->empty()) {
        invalid(answering, line, "a greeting has a non-empty string \"name\"");
    }
    return {*nameText};
}

std::string startMessage(const GameStart& start) {
    Writer w;
    w.raw("{\"type\":\"start\",").field("protocol", ProtocolVersion).raw(",\"name\":");
    w.raw(jsonQuote(start.name, JsonQuoting::Minimal)).raw(",").field("seat", start.seat).raw(",");
    w.field("robots", start.robots).raw(",\"size\":{").field("x", start.sizeX).raw(",");
    w.field("y", start.sizeY).raw(",").field("z", start.sizeZ).raw("},\"seed\":\"");
    w.raw(std::to_string(start.seed)).raw("\"}");
    return w.take();
}

const char* requestName(RequestKind kind) {
    return kind == RequestKind::Decide ? "a decide request" : "a mine request";
}

std::string requestMessage(RequestKind kind, const Situation& situation, const World& world) {
    Writer w;
    w.reserve(256 + static_cast<std::size_t>(world.getSizeX() * world.getSizeY()) * 24);
    w.raw(kind == RequestKind::Decide ? "{\"type\":\"decide\"," : "{\"type\":\"mine\",");
    w.field("turn", situation.turn).raw(",\"you\":{").field("seat", situation.seat).raw(",");
    w.field("x", situation.x).raw(",").field("y", situation.y).raw(",");
    w.field("hp", situation.hp).raw(",").field("score", situation.score).raw("},\"others\":[");
    for (std::size_t i = 0; i < situation.others.size(); ++i) {
        const SeatView& other = situation.others[i];
        w.raw(i == 0 ? "{" : ",{").field("seat", other.seat).raw(",").field("x", other.x);
        w.raw(",").field("y", other.y).raw(",").field("hp", other.hp).raw(",");
        w.flag("alive", other.alive).raw("}");
    }
    w.raw("],\"columns\":[");
    for (int x = 0; x < world.getSizeX(); ++x) {
        w.raw(x == 0 ? "[" : ",[");
        for (int y = 0; y < world.getSizeY(); ++y) {
            w.raw(y == 0 ? "[" : ",[");
            w.cells(world.getColumn(x, y));
            w.raw("]");
        }
        w.raw("]");
    }
    w.raw("]}");
    return w.take();
}

int parseMove(std::string_view line) {
    constexpr std::string_view answering = "a decide request";
    const JsonValue value = objectOf(answering, line);
    const std::optional<int> move = intMember(value, "move", 0, 4, answering, line);
    if (!move) invalid(answering, line, "a reply to a decide request has \"move\"");
    return *move;
}

MiningAction parseMining(std::string_view line, int x, int y, int sizeZ) {
    constexpr std::string_view answering = "a mine request";
    const JsonValue value = objectOf(answering, line);
    const std::string* action = stringOf(value.find("action"));
    if (!action) invalid(answering, line, "a reply to a mine request has a string \"action\"");
    MiningAction result;
    const std::string& name = *action;
    if (name == "none") {
        result.take = MiningAction::Take::None;
    } else if (name == "take") {
        result.take = MiningAction::Take::Top;
    } else if (name == "dig") {
        result.take = MiningAction::Take::Dig;
        const std::optional<int> limit = intMember(value, "limit", 1, sizeZ, answering, line);
        if (!limit) invalid(answering, line, "\"dig\" needs a \"limit\"");
        result.limit = *limit;
    } else if (name == "all") {
        result.take = MiningAction::Take::All;
    } else {
        invalid(answering, line, "\"action\" is one of none, take, dig, all");
    }
    if (const JsonValue* sort = value.find("sort")) {
        if (!sort->isBool()) invalid(answering, line, "\"sort\" must be true or false");
        result.sort = sort->boolean();
    }
    // A robot mines where it stands: naming another column is refused, not obeyed.
    const JsonValue* cx = value.find("x");
    const JsonValue* cy = value.find("y");
    if (cx || cy) {
        const std::optional<std::int64_t> ax = integerOf(cx);
        const std::optional<std::int64_t> ay = integerOf(cy);
        if (!ax || !ay || *ax != x || *ay != y) {
            invalid(answering, line,
                    "it may mine only its own column (" + std::to_string(x) + "," +
                        std::to_string(y) + ")");
        }
    }
    return result;
}

int applyMining(World& world, int x, int y, const MiningAction& action) {
    if (action.sort) world.sortPositiveValues(x, y);
    switch (action.take) {
        case MiningAction::Take::None: return 0;
        case MiningAction::Take::Top: return world.mine(x, y);
        case MiningAction::Take::All: return world.mineAllPositive(x, y);
        case MiningAction::Take::Dig: {
            int total = 0;
            for (int i = 0; i < action.limit; ++i) {
                const int mined = world.mine(x, y);
                if (mined <= 0) break;
                total += mined;
            }
            return total;
        }
    }
    return 0;
}

std::string endMessage(int score, int hp, bool alive) {
    Writer w;
    w.raw("{\"type\":\"end\",").field("score", score).raw(",").field("hp", hp).raw(",");
    w.flag("alive", alive).raw("}");
    return w.take();
}

}  // namespace quarlow
