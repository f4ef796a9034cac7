#include "RobotProtocol.h"

#include <optional>

#include "Json.h"
#include "ProgramFault.h"
#include "ShownText.h"
#include "World.h"

namespace quarlow {

namespace {

// At most this much of a refused line is quoted back.
constexpr std::size_t QuotedBytes = 120;
// A reply nests its arrays and objects at most this deep.
constexpr int ReplyDepth = 32;

[[noreturn]] void invalid(std::string_view answering, std::string_view line,
                          const std::string& why) {
    std::string detail = "answered ";
    detail.append(answering).append(" with '").append(shownText(line, QuotedBytes));
    throw ProgramFault(ProgramFault::Kind::InvalidReply, detail.append("': ").append(why));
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
    JsonWriter w(JsonQuoting::Minimal);
    w.beginObject().key("type").value("start").key("protocol").value(ProtocolVersion);
    w.key("name").value(start.name).key("seat").value(start.seat);
    w.key("robots").value(start.robots).key("size").beginObject().key("x").value(start.sizeX);
    w.key("y").value(start.sizeY).key("z").value(start.sizeZ).endObject();
    // A string: a JavaScript number cannot hold every 64-bit seed.
    w.key("seed").value(std::to_string(start.seed));
    return w.endObject().take();
}

const char* requestName(RequestKind kind) {
    return kind == RequestKind::Decide ? "a decide request" : "a mine request";
}

std::string requestMessage(RequestKind kind, const Situation& situation, const World& world) {
    JsonWriter w(JsonQuoting::Minimal);
    w.reserve(256 + static_cast<std::size_t>(world.getSizeX() * world.getSizeY()) * 24);
    w.beginObject().key("type").value(kind == RequestKind::Decide ? "decide" : "mine");
    w.key("turn").value(situation.turn).key("you").beginObject();
    w.key("seat").value(situation.seat).key("x").value(situation.x).key("y").value(situation.y);
    w.key("hp").value(situation.hp).key("score").value(situation.score).endObject();
    w.key("others").beginArray();
    for (const SeatView& other : situation.others) {
        w.beginObject().key("seat").value(other.seat).key("x").value(other.x);
        w.key("y").value(other.y).key("hp").value(other.hp).key("alive").value(other.alive);
        w.endObject();
    }
    w.endArray().key("columns").beginArray();
    for (int x = 0; x < world.getSizeX(); ++x) {
        w.beginArray();
        for (int y = 0; y < world.getSizeY(); ++y) w.integers(world.getColumn(x, y));
        w.endArray();
    }
    return w.endArray().endObject().take();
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

void refuseUnasked(std::string_view after, bool asked, std::string_view output) {
    const std::string line =
        "'" + shownText(output.substr(0, output.find('\n')), QuotedBytes) + "'";
    std::string detail;
    if (asked) {
        detail = "replied twice to " + std::string(after) + ": " + line +
                 " came with no request pending";
    } else if (!after.empty()) {
        detail = "replied without a request: " + line + " came after " + std::string(after) +
                 ", which takes no reply";
    } else {
        detail = "replied without a request: " + line + " came after its greeting";
    }
    throw ProgramFault(ProgramFault::Kind::InvalidReply, detail);
}

std::string endMessage(int score, int hp, bool alive) {
    JsonWriter w(JsonQuoting::Minimal);
    w.beginObject().key("type").value("end").key("score").value(score).key("hp").value(hp);
    return w.key("alive").value(alive).endObject().take();
}

}  // namespace quarlow
