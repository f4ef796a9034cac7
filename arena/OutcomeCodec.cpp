#include "OutcomeCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarlow::arena {

namespace {

// The fields as they lie in the body. An int is written as it is, a float bit for bit.
using Int = std::int32_t;
using Flag = std::uint8_t;
using Count = std::uint32_t;  // robots, lines, a text's bytes, a seat
static_assert(sizeof(int) == sizeof(Int));
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

// A message claiming more robots than this is not an outcome of ours.
constexpr Count MaxEncodedRobots = 1000;

// Fixed fields gathered on the stack, then appended at once: one append per robot instead of
// one per field. Its capacity is the sum of its fields' sizes, which the checks fold away.
template <std::size_t Capacity>
class Packer {
public:
    template <typename Field>
    Packer& put(Field value) {
        if (size_ + sizeof value > Capacity) std::abort();  // a field the capacity left out
        std::memcpy(bytes_ + size_, &value, sizeof value);
        size_ += sizeof value;
        return *this;
    }
    void appendTo(std::string& bytes) const { bytes.append(bytes_, size_); }

private:
    char bytes_[Capacity];
    std::size_t size_ = 0;
};

Count countOf(std::size_t size) { return static_cast<Count>(size); }

// A text as its length and its bytes.
void appendText(std::string& bytes, std::string_view text) {
    Packer<sizeof(Count)>().put(countOf(text.size())).appendTo(bytes);
    bytes.append(text);
}

// A seat's line (a forfeit or a line of standard error).
void appendSeatLine(std::string& bytes, std::size_t seat, std::string_view line) {
    Packer<sizeof(Count)>().put(countOf(seat)).appendTo(bytes);
    appendText(bytes, line);
}

void appendRobot(std::string& bytes, const RobotOutcome& r) {
    appendText(bytes, r.name);
    Packer<5 * sizeof(Int) + sizeof(Flag) + sizeof(float)> fixed;
    fixed.put(Int{r.startX}).put(Int{r.startY}).put(Int{r.score}).put(Int{r.hp});
    fixed.put(Flag{r.alive}).put(Int{r.turns}).put(r.milliseconds).appendTo(bytes);
    r.decisionTimes.encodeBinaryTo(bytes);
    r.miningTimes.encodeBinaryTo(bytes);
}

// Takes the body's fields from its front, each only when all its bytes are there.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    template <typename Field>
    bool take(Field& value) {
        if (rest_.size() < sizeof value) return false;
        std::memcpy(&value, rest_.data(), sizeof value);
        rest_.remove_prefix(sizeof value);
        return true;
    }
    bool number(int& value) {
        Int field = 0;
        if (!take(field)) return false;
        value = field;
        return true;
    }
    bool flag(bool& value) {
        Flag field = 0;
        if (!take(field) || field > 1) return false;
        value = field == 1;
        return true;
    }
    bool text(std::string_view& value) {
        Count length = 0;
        if (!take(length) || rest_.size() < length) return false;
        value = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return true;
    }
    bool times(TimeHistogram& histogram) { return TimeHistogram::decodeBinary(rest_, histogram); }
    bool atEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// A robot's outcome appended to `robots`; false unless the whole of it is there. Built from
// its fields rather than zeroed first: a zeroed robot costs as much as the rest of it.
bool readRobot(Reader& in, std::vector<RobotOutcome>& robots) {
    std::string_view name;
    int startX = 0;
    int startY = 0;
    int score = 0;
    int hp = 0;
    bool alive = false;
    int turns = 0;
    float milliseconds = 0;
    if (!in.text(name) || !in.number(startX) || !in.number(startY) || !in.number(score) ||
        !in.number(hp) || !in.flag(alive) || !in.number(turns) || !in.take(milliseconds)) {
        return false;
    }
    RobotOutcome& r = robots.emplace_back(
        RobotOutcome{std::string(name), startX, startY, score, hp, alive, turns, milliseconds});
    return in.times(r.decisionTimes) && in.times(r.miningTimes);
}

// The forfeits: each robot's at most once, by seat, rising, and never empty (empty is none).
bool readForfeits(Reader& in, std::vector<RobotOutcome>& robots) {
    Count lines = 0;
    if (!in.take(lines)) return false;
    Count next = 0;  // the lowest seat the next forfeit may name
    for (Count i = 0; i < lines; ++i) {
        Count seat = 0;
        std::string_view why;
        if (!in.take(seat) || seat < next || seat >= robots.size() || !in.text(why) || why.empty())
            return false;
        robots[seat].forfeit.assign(why);
        next = seat + 1;
    }
    return true;
}

// The lines of standard error, grouped by seat, rising, each seat's in the order written.
bool readLastWords(Reader& in, std::vector<RobotOutcome>& robots) {
    Count lines = 0;
    if (!in.take(lines)) return false;
    Count previous = 0;
    for (Count i = 0; i < lines; ++i) {
        Count seat = 0;
        std::string_view line;
        if (!in.take(seat) || seat < previous || seat >= robots.size() || !in.text(line))
            return false;
        robots[seat].lastWords.emplace_back(line);
        previous = seat;
    }
    return true;
}

}  // namespace

std::string encodeOutcome(const GameOutcome& outcome) {
    std::string bytes;
    encodeOutcomeTo(outcome, bytes);
    return bytes;
}

void encodeOutcomeTo(const GameOutcome& o, std::string& bytes) {
    Packer<sizeof OutcomeTag + 4 * sizeof(Int) + 2 * sizeof(Flag) + sizeof(Count)> head;
    head.put(OutcomeTag).put(Int{o.initialSum}).put(Int{o.livingScore}).put(Int{o.deadScore});
    head.put(Int{o.remainingSum}).put(Flag{o.conserved}).put(Flag{o.stalled});
    head.put(countOf(o.robots.size())).appendTo(bytes);
    Count forfeits = 0;
    Count lastWords = 0;
    for (const RobotOutcome& robot : o.robots) {
        appendRobot(bytes, robot);
        forfeits += robot.forfeit.empty() ? 0 : 1;
        lastWords += countOf(robot.lastWords.size());
    }
    Packer<sizeof(Count)>().put(forfeits).appendTo(bytes);
    for (std::size_t seat = 0; seat < o.robots.size(); ++seat) {
        if (!o.robots[seat].forfeit.empty()) appendSeatLine(bytes, seat, o.robots[seat].forfeit);
    }
    Packer<sizeof(Count)>().put(lastWords).appendTo(bytes);
    for (std::size_t seat = 0; seat < o.robots.size(); ++seat) {
        for (const std::string& line : o.robots[seat].lastWords) appendSeatLine(bytes, seat, line);
    }
}

std::optional<GameOutcome> decodeOutcome(std::string_view bytes) {
    Reader in(bytes);
    GameOutcome o{};
    char tag = 0;
    Count robots = 0;
    if (!in.take(tag) || tag != OutcomeTag || !in.number(o.initialSum) ||
        !in.number(o.livingScore) || !in.number(o.deadScore) || !in.number(o.remainingSum) ||
        !in.flag(o.conserved) || !in.flag(o.stalled) || !in.take(robots) ||
        robots > MaxEncodedRobots) {
        return {};
    }
    o.robots.reserve(robots);
    for (Count seat = 0; seat < robots; ++seat) {
        if (!readRobot(in, o.robots)) return {};
    }
    if (!readForfeits(in, o.robots) || !readLastWords(in, o.robots) || !in.atEnd()) return {};
    return o;
}

}  // namespace quarlow::arena
