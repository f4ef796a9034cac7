#include "OutcomeCodec.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quarlow::arena {

namespace {

// A message claiming more robots than this is not an outcome of ours.
constexpr int MaxEncodedRobots = 1000;

// Builds the outcome's text without a stream: a stream's set-up costs more than the text.
class Writer {
public:
    explicit Writer(std::string& text) : text_(text) {}

    Writer& word(std::string_view text) {
        separate();
        text_.append(text);
        return *this;
    }
    template <typename Number>
    Writer& number(Number value) {
        separate();
        char digits[32];
        // A float gets the shortest text that reads back as the same float.
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        text_.append(digits, error == std::errc{} ? end : digits);
        return *this;
    }
    Writer& times(const TimeHistogram& histogram) {
        separate();
        histogram.encodeTo(text_);
        return *this;
    }
    Writer& endLine() {
        text_ += '\n';
        lineStart_ = true;
        return *this;
    }

private:
    void separate() {
        if (!lineStart_) text_ += ' ';
        lineStart_ = false;
    }

    std::string& text_;
    bool lineStart_ = true;
};

// Reads the words of a text, separated by white space, as an input stream would.
class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    std::optional<std::string_view> word() {
        skipSpace();
        if (rest_.empty()) return {};
        std::size_t length = 0;
        while (length < rest_.size() && !isSpace(rest_[length])) ++length;
        const std::string_view found = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return found;
    }
    bool tag(std::string_view expected) { return word() == expected; }
    template <typename Number>
    bool number(Number& value) {
        const std::optional<std::string_view> text = word();
        if (!text) return false;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        return error == std::errc{} && end == text->data() + text->size();
    }
    bool flag(bool& value) {
        int number = 0;
        if (!this->number(number) || (number != 0 && number != 1)) return false;
        value = number == 1;
        return true;
    }
    // The rest of the line after one blank, without its newline.
    std::string_view restOfLine() {
        if (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
        const std::size_t newline = rest_.find('\n');
        const std::string_view line = rest_.substr(0, newline);
        rest_.remove_prefix(newline == std::string_view::npos ? rest_.size() : newline);
        return line;
    }
    bool atEnd() {
        skipSpace();
        return rest_.empty();
    }

private:
    static bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    void skipSpace() {
        while (!rest_.empty() && isSpace(rest_.front())) rest_.remove_prefix(1);
    }

    std::string_view rest_;
};

void writeRobot(Writer& out, const RobotOutcome& r) {
    out.word("robot").word(r.name).number(r.startX).number(r.startY).number(r.score);
    out.number(r.hp).number(r.alive ? 1 : 0).number(r.turns).number(r.milliseconds);
    out.times(r.decisionTimes).times(r.miningTimes).endLine();
}

// A word holding a histogram's text form into `histogram`; false unless it is one.
bool readTimes(Reader& in, TimeHistogram& histogram) {
    const std::optional<std::string_view> text = in.word();
    if (!text) return false;
    std::optional<TimeHistogram> read = TimeHistogram::decode(*text);
    if (!read) return false;
    histogram = std::move(*read);
    return true;
}

bool readRobot(Reader& in, RobotOutcome& r) {
    if (!in.tag("robot")) return false;
    const std::optional<std::string_view> name = in.word();
    if (!name) return false;
    r.name = *name;
    return in.number(r.startX) && in.number(r.startY) && in.number(r.score) && in.number(r.hp) &&
           in.flag(r.alive) && in.number(r.turns) && in.number(r.milliseconds) &&
           readTimes(in, r.decisionTimes) && readTimes(in, r.miningTimes);
}

}  // namespace

std::string encodeOutcome(const GameOutcome& outcome) {
    std::string text;
    encodeOutcomeTo(outcome, text);
    return text;
}

void encodeOutcomeTo(const GameOutcome& o, std::string& text) {
    Writer out(text);
    out.word("outcome").number(o.initialSum).number(o.livingScore).number(o.deadScore);
    out.number(o.remainingSum).number(o.conserved ? 1 : 0).number(o.stalled ? 1 : 0);
    out.number(o.robots.size()).endLine();
    for (const RobotOutcome& robot : o.robots) writeRobot(out, robot);
    // A robot that left the game: its seat and why, the rest of the line (one line).
    for (std::size_t seat = 0; seat < o.robots.size(); ++seat) {
        if (o.robots[seat].forfeit.empty()) continue;
        out.word("forfeit").number(seat).word(o.robots[seat].forfeit).endLine();
    }
    // Its last lines of standard error, one each (a line holds no newline).
    for (std::size_t seat = 0; seat < o.robots.size(); ++seat) {
        for (const std::string& line : o.robots[seat].lastWords)
            out.word("stderr").number(seat).word(line).endLine();
    }
    out.word("end").endLine();
}

std::optional<GameOutcome> decodeOutcome(std::string_view text) {
    Reader in(text);
    GameOutcome o{};
    int robots = 0;
    if (!in.tag("outcome") || !in.number(o.initialSum) || !in.number(o.livingScore) ||
        !in.number(o.deadScore) || !in.number(o.remainingSum) || !in.flag(o.conserved) ||
        !in.flag(o.stalled) || !in.number(robots) || robots < 0 || robots > MaxEncodedRobots) {
        return {};
    }
    o.robots.resize(static_cast<std::size_t>(robots));
    for (RobotOutcome& robot : o.robots) {
        if (!readRobot(in, robot)) return {};
    }
    std::optional<std::string_view> tag = in.word();
    for (std::size_t seat = 0; tag == "forfeit"; tag = in.word()) {
        if (!in.number(seat) || seat >= o.robots.size()) return {};
        o.robots[seat].forfeit = in.restOfLine();
        if (o.robots[seat].forfeit.empty()) return {};
    }
    for (std::size_t seat = 0; tag == "stderr"; tag = in.word()) {
        if (!in.number(seat) || seat >= o.robots.size()) return {};
        o.robots[seat].lastWords.emplace_back(in.restOfLine());
    }
    if (tag != "end" || !in.atEnd()) return {};
    return o;
}

}  // namespace quarlow::arena
