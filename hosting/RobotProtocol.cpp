/*
 * Turns the game's messages to a robot program into JSON text, and the program's replies into
 * checked values. The parse functions share one path: objectOf parses the line, small helpers
 * fetch typed members, and anything wrong ends in a ProgramFault that quotes the line, so a value
 * that is returned has passed its checks. Members they do not look up are ignored. Requests are
 * written by RequestWriter, which keeps the text of each column between calls and rewrites those
 * whose cells changed. applyMining then plays a parsed mining action on the world.
 */
#include "RobotProtocol.h"

#include <charconv>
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

// Builds a sentence around `answering`, which must be a noun phrase: "answered a mine request with
// '...': not a JSON object". The callers use their values right after a failed test, so they
// depend on this not returning.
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
        // Subtracting 1 turns the parser's column into an offset: column 1 is reported as byte 0.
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
    // The pointer leads into `value`, so it must not outlive the parsed object; parseGreeting
    // copies the name before its object goes.
    return value && value->isString() ? &value->string() : nullptr;
}

// The integer member `key` in [min, max], or nothing when it is absent.
std::optional<int> intMember(const JsonValue& object, std::string_view key, int min, int max,
                             std::string_view answering, std::string_view line) {
    const JsonValue* member = object.find(key);
    // Absence is left to the caller to judge, while a member that is present but wrong is refused
    // here.
    if (!member) return std::nullopt;
    const std::optional<std::int64_t> value = integerOf(member);
    // Compared while still 64 bits wide: 4294967297 narrowed first would become 1 and pass as a
    // valid move.
    if (!value || *value < min || *value > max) {
        invalid(answering, line,
                "\"" + std::string(key) + "\" must be an integer from " + std::to_string(min) +
                    " to " + std::to_string(max));
    }
    return static_cast<int>(*value);
}

// Appends `n` in decimal. A cell is one digit with its sign, and most other numbers of a
// request two or three digits: those skip the general conversion.
void appendInt(std::string& out, int n) {
    if (n >= 0 && n <= 9) {
        out += static_cast<char>('0' + n);
    } else if (n >= -9 && n < 0) {
        out += '-';
        // `n` is negative here, so subtracting it counts upwards: for -7, '0' + 7 is '7', after
        // the sign already written.
        out += static_cast<char>('0' - n);
    } else {
        // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run
        // out of room and its error code needs no test.
        char digits[12];
        const auto result = std::to_chars(digits, digits + sizeof digits, n);
        out.append(digits, result.ptr);
    }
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
    // Tested before the name, so a program of another version is told about the version even when
    // its name is missing as well.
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

// These phrases match the `answering` texts of parseMove and parseMining, so that a fault names a
// request the same way wherever it is raised; change them together.
const char* requestName(RequestKind kind) {
    return kind == RequestKind::Decide ? "a decide request" : "a mine request";
}

std::string requestMessage(RequestKind kind, const Situation& situation, const World& world) {
    // A fresh writer has no columns kept, so this formats the whole world. The result is copied
    // into a string because the view points into the writer, which ends with this function.
    RequestWriter writer;
    return std::string(writer.write(kind, situation, world));
}

// The one message written on every call, so it is written here from its fixed keys rather than
// through JsonWriter, which takes two thirds as long again for it (1.07 against 0.64 us a decide
// request, BM_DecideRequestWriter on one core). Its bytes are pinned by the protocol's tests.
std::string_view RequestWriter::write(RequestKind kind, const Situation& situation,
                                      const World& world) {
    // A column's place in columns_ depends on sizeY_, so entries kept for other dimensions would
    // belong to other columns; assign drops them all. A different world of the same size needs no
    // reset, since refresh compares the cells themselves.
    if (world.getSizeX() != sizeX_ || world.getSizeY() != sizeY_) {
        sizeX_ = world.getSizeX();
        sizeY_ = world.getSizeY();
        columns_.assign(static_cast<std::size_t>(sizeX_) * static_cast<std::size_t>(sizeY_), {});
    }
    // The line is built in a member to reuse its storage from call to call. The view returned is
    // therefore good until the next write, or until the writer is destroyed.
    std::string& out = line_;
    out.clear();
    out += kind == RequestKind::Decide ? R"({"type":"decide","turn":)" : R"({"type":"mine","turn":)";
    appendInt(out, situation.turn);
    out += R"(,"you":{"seat":)";
    appendInt(out, situation.seat);
    out += R"(,"x":)";
    appendInt(out, situation.x);
    out += R"(,"y":)";
    appendInt(out, situation.y);
    out += R"(,"hp":)";
    appendInt(out, situation.hp);
    out += R"(,"score":)";
    appendInt(out, situation.score);
    out += R"(},"others":[)";
    bool first = true;
    for (const SeatView& other : situation.others) {
        out += first ? R"({"seat":)" : R"(,{"seat":)";
        first = false;
        appendInt(out, other.seat);
        out += R"(,"x":)";
        appendInt(out, other.x);
        out += R"(,"y":)";
        appendInt(out, other.y);
        out += R"(,"hp":)";
        appendInt(out, other.hp);
        out += other.alive ? R"(,"alive":true})" : R"(,"alive":false})";
    }
    out += R"(],"columns":[)";
    for (int x = 0; x < sizeX_; ++x) {
        out += x == 0 ? "[" : ",[";
        for (int y = 0; y < sizeY_; ++y) {
            // Row by row in x: in a world 4 by 3, column (2,1) is entry 2 * 3 + 1 = 7.
            const std::size_t index =
                static_cast<std::size_t>(x) * static_cast<std::size_t>(sizeY_) +
                static_cast<std::size_t>(y);
            // Has to come before the text is appended, which may still be that of an earlier call.
            refresh(index, world, x, y);
            if (y > 0) out += ',';
            out += columns_[index].text;
        }
        out += ']';
    }
    out += "]}";
    return out;
}

void RequestWriter::refresh(std::size_t index, const World& world, int x, int y) {
    Column& column = columns_[index];
    // The surface level is the index of the top cell, so level 2 means three cells, z = 0 to 2,
    // written from the bottom up. Level -1 would give no cells and the text [].
    const int height = world.getSurfaceLevel(x, y) + 1;
    // cells_ is scratch space that still holds another column's values; the loop overwrites every
    // one of them up to the new height.
    cells_.resize(static_cast<std::size_t>(height));
    for (int z = 0; z < height; ++z) cells_[static_cast<std::size_t>(z)] = world.getValue(x, y, z);
    // `written` is needed for an empty column: a new entry has no cells either and would compare
    // equal, leaving its text empty instead of [] and the request broken as JSON.
    if (column.written && column.cells == cells_) return;
    // Swapping rather than copying hands the column's old storage to cells_ for the next refresh.
    // From here on the new values must be read from column.cells.
    column.cells.swap(cells_);
    column.written = true;
    column.text.assign(1, '[');
    for (std::size_t i = 0; i < column.cells.size(); ++i) {
        if (i > 0) column.text += ',';
        appendInt(column.text, column.cells[i]);
    }
    column.text += ']';
}

int parseMove(std::string_view line) {
    constexpr std::string_view answering = "a decide request";
    // The reply nearly every program writes, read where it lies; anything else is parsed whole.
    constexpr std::string_view Plain = R"({"move":)";
    // The length test comes first and keeps the indexing in range: 8 bytes of prefix, one digit
    // and the brace, so {"move":3} is 10 bytes. With a space before the 3 the line takes the long
    // way and gives the same 3; with a 7 it goes there to be refused. The range 0 to 4 is repeated
    // in the intMember call below and must agree with it.
    if (line.size() == Plain.size() + 2 && line.substr(0, Plain.size()) == Plain &&
        line[Plain.size()] >= '0' && line[Plain.size()] <= '4' && line.back() == '}') {
        return line[Plain.size()] - '0';
    }
    const JsonValue value = objectOf(answering, line);
    const std::optional<int> move = intMember(value, "move", 0, 4, answering, line);
    // Just the missing member gets here, as intMember has already thrown for one that is no
    // integer or out of range.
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
        // No more than the world's height: with sizeZ 10, limits 1 to 10 pass, 0 and 11 are
        // refused. A limit given with another action is not looked at.
        const std::optional<int> limit = intMember(value, "limit", 1, sizeZ, answering, line);
        if (!limit) invalid(answering, line, "\"dig\" needs a \"limit\"");
        result.limit = *limit;
    } else if (name == "all") {
        result.take = MiningAction::Take::All;
    } else {
        invalid(answering, line, "\"action\" is one of none, take, dig, all");
    }
    // Optional, and allowed with every action, "none" included; when it is absent the result keeps
    // MiningAction's default.
    if (const JsonValue* sort = value.find("sort")) {
        if (!sort->isBool()) invalid(answering, line, "\"sort\" must be true or false");
        result.sort = sort->boolean();
    }
    // A robot mines where it stands: naming another column is refused, not obeyed.
    const JsonValue* cx = value.find("x");
    const JsonValue* cy = value.find("y");
    // The column may be left out altogether, but half of it is refused: for a robot on (2,3), x 2
    // with y 3 passes, while x 2 alone fails because integerOf finds no y.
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
    // Sorting comes before any taking, so the values taken are those of the sorted column. With
    // Take::None the column is still sorted and the result is 0.
    if (action.sort) world.sortPositiveValues(x, y);
    switch (action.take) {
        case MiningAction::Take::None: return 0;
        case MiningAction::Take::Top: return world.mine(x, y);
        case MiningAction::Take::All: return world.mineAllPositive(x, y);
        case MiningAction::Take::Dig: {
            int total = 0;
            // Stops at the limit or at the first result that is not positive, which is left out of
            // the total: with limit 5 and results 4, 2, 0 the total is 6 and mine is called three
            // times.
            for (int i = 0; i < action.limit; ++i) {
                const int mined = world.mine(x, y);
                if (mined <= 0) break;
                total += mined;
            }
            return total;
        }
    }
    // Every listed Take returns above; this covers a value outside the enumeration.
    return 0;
}

// Throws in every case, so call it when there is unexpected output to report. `after` names the
// last message sent, empty when there was none since the greeting, and `asked` says whether that
// message wanted a reply, which makes the extra line a second answer rather than an unprompted
// one.
void refuseUnasked(std::string_view after, bool asked, std::string_view output) {
    // Quotes the first line alone, however much was written; without a newline, find gives npos
    // and substr takes the whole output.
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

// Goes through JsonWriter like startMessage: neither is written on every call, so they do without
// the fixed-key writing of RequestWriter.
std::string endMessage(int score, int hp, bool alive) {
    JsonWriter w(JsonQuoting::Minimal);
    w.beginObject().key("type").value("end").key("score").value(score).key("hp").value(hp);
    return w.key("alive").value(alive).endObject().take();
}

}  // namespace quarlow
