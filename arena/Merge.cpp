#include "Merge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <string_view>

#include "ArenaOptions.h"
#include "Report.h"
#include "Rules.h"

namespace quarlow::arena {

namespace {

constexpr int MinSeats = MinRobots;
constexpr int MaxSeats = MaxRobots;

// What a game can produce, which bounds every column. A game's world has 5 x 5 columns of at
// most 10 cells, point blocks 1 to 9: its points, and so any score or sum, are at most 2250.
// Robots start with 100 hit points and never gain any; seat s starts on the s-th start cell.
constexpr int MaxWorldPoints = WorldX * WorldY * WorldZ * MaxBlockPoints;
constexpr int MaxHp = StartHp;
// No row of the CSV comes near this length (a row of the longest names and numbers is under
// 300 bytes); a longer line is refused before more of it is held.
constexpr std::size_t MaxLineLength = 1024;

using Column = CsvColumn;
using Fields = std::array<std::string_view, CsvColumnCount>;

// Whether every result column of a row is empty, as in a game that gave no result.
bool resultsEmpty(const Fields& fields) {
    for (std::size_t column = 0; column < CsvColumnCount; ++column) {
        if (CsvColumns[column].result && !fields[column].empty()) return false;
    }
    return true;
}

// A field as a message shows it: quoted, printable ASCII as it is and every other byte as
// \xNN, so that no control character or escape of the file reaches the terminal; cut after
// 60 bytes.
std::string quoted(std::string_view text) {
    constexpr std::size_t Shown = 60;
    std::string out = "'";
    for (const char c : text.substr(0, Shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            constexpr const char* Hex = "0123456789abcdef";
            out += {'\\', 'x', Hex[byte >> 4], Hex[byte & 0xF]};
        }
    }
    return out + (text.size() > Shown ? "'..." : "'");
}

Fields split(std::string_view line) {
    Fields fields;
    std::size_t count = 0;
    while (true) {
        const std::size_t comma = line.find(',');
        if (count < CsvColumnCount) fields[count] = line.substr(0, comma);
        ++count;
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    if (count != CsvColumnCount) {
        throw std::invalid_argument("expected " + std::to_string(CsvColumnCount) +
                                    " columns, got " + std::to_string(count));
    }
    return fields;
}

// The name of a column, as the header gives it.
std::string columnName(Column column) { return std::string(CsvColumns.at(column).name); }

template <typename Number>
Number number(const Fields& fields, Column column, Number min, Number max) {
    const std::string_view text = fields[column];
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < min ||
        value > max) {
        throw std::invalid_argument("column " + columnName(column) + ": expected a number from " +
                                    std::to_string(min) + " to " + std::to_string(max) + ", got " +
                                    quoted(text));
    }
    return value;
}

int integer(const Fields& fields, Column column, int min,
            int max = std::numeric_limits<int>::max()) {
    return number<int>(fields, column, min, max);
}

bool flag(const Fields& fields, Column column) { return number<int>(fields, column, 0, 1) == 1; }

std::uint64_t seed(const Fields& fields, Column column) {
    return number<std::uint64_t>(fields, column, 0, std::numeric_limits<std::uint64_t>::max());
}

// A time as the arena writes it: digits, and a fraction after a point; finite and not negative.
float milliseconds(const Fields& fields) {
    const std::string_view text = fields[ThreadMsColumn];
    const std::size_t point = text.find('.');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const bool written = digits(text.substr(0, point)) &&
                         (point == std::string_view::npos || digits(text.substr(point + 1)));
    float value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (!written || ec != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        throw std::invalid_argument("column thread_ms: expected a time in milliseconds, got " +
                                    quoted(text));
    }
    return value;
}

TurnOrder order(const Fields& fields) {
    const std::string_view text = fields[TurnOrderColumn];
    if (text == "rotation") return TurnOrder::Rotation;
    if (text == "race") return TurnOrder::Race;
    throw std::invalid_argument("column turn_order: expected rotation or race, got " +
                                quoted(text));
}

// The type column: the number of one of the program's types, or a strategy's name.
std::string word(const Fields& fields) {
    const std::string_view text = fields[TypeColumn];
    const auto types = static_cast<int>(StrategyRegistry::instance().numbered().size());
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
        return std::to_string(number<int>(fields, TypeColumn, 1, types));
    }
    if (!StrategyRegistry::nameProblem(text).empty()) {
        throw std::invalid_argument("column type: expected a strategy's number from 1 to " +
                                    std::to_string(types) + " or its name, got " + quoted(text));
    }
    return std::string(text);
}

// The strategy column: the name of the strategy the type column names, as the registry holds
// it (a letter, then letters, digits, '_' or '-', at most 40 of them).
std::string strategyName(const Fields& fields, const std::string& type) {
    const std::string_view text = fields[StrategyColumn];
    if (!StrategyRegistry::nameProblem(text).empty()) {
        throw std::invalid_argument("column strategy: expected a strategy's name, got " +
                                    quoted(text));
    }
    const bool numbered = type.find_first_not_of("0123456789") == std::string::npos;
    const Strategy* const known =
        numbered ? StrategyRegistry::instance().find(std::stoi(type)) : nullptr;
    const std::string expected = known ? known->name : type;
    if (text != expected) {
        throw std::invalid_argument("column strategy: type " + type + " is " + expected + ", got " +
                                    quoted(text));
    }
    return expected;
}

void readResult(const Fields& f, CsvRow& row) {
    RobotOutcome& r = row.robot;
    r.name = strategyName(f, row.type);
    r.startX = integer(f, StartXColumn, 0);
    r.startY = integer(f, StartYColumn, 0);
    const auto [x, y] = startCell(row.seat);
    if (r.startX != x || r.startY != y) {
        throw std::invalid_argument("columns start_x, start_y: seat " + std::to_string(row.seat) +
                                    " starts on (" + std::to_string(x) + "," + std::to_string(y) +
                                    "), got (" + std::to_string(r.startX) + "," +
                                    std::to_string(r.startY) + ")");
    }
    row.initialSum = integer(f, InitialSumColumn, 0, MaxWorldPoints);
    row.remainingSum = integer(f, RemainingSumColumn, 0, row.initialSum);
    r.score = integer(f, ScoreColumn, 0, MaxWorldPoints);
    if (r.score > row.initialSum) {
        throw std::invalid_argument("column score: " + std::to_string(r.score) +
                                    " is more than the game's initial_sum " +
                                    std::to_string(row.initialSum));
    }
    r.hp = integer(f, HpColumn, 0, MaxHp);
    r.alive = flag(f, AliveColumn);
    if (r.alive != (r.hp > 0)) {
        throw std::invalid_argument("column alive: " + std::string(r.alive ? "1" : "0") +
                                    " with hp " + std::to_string(r.hp) +
                                    "; a robot is alive exactly when it has hit points left");
    }
    r.turns = integer(f, TurnsColumn, 0);
    r.milliseconds = milliseconds(f);
    row.stalled = flag(f, StalledColumn);
    row.conserved = flag(f, ConservedColumn);
}

}  // namespace

bool GameSet::insert(int game) {
    // Neighbours in 64 bits: game + 1 of the last game number has no int.
    const std::int64_t below = std::int64_t{game} - 1;
    const std::int64_t above = std::int64_t{game} + 1;
    auto next = ranges_.upper_bound(game);  // the first range starting after game
    if (next != ranges_.begin()) {
        const auto before = std::prev(next);
        if (before->second >= game) return false;
        if (before->second == below) {
            before->second = game;
            if (next != ranges_.end() && next->first == above) {
                before->second = next->second;
                ranges_.erase(next);
            }
            ++count_;
            return true;
        }
    }
    if (next != ranges_.end() && next->first == above) {
        const int last = next->second;
        ranges_.erase(next);
        ranges_.emplace(game, last);
    } else {
        ranges_.emplace(game, game);
    }
    ++count_;
    return true;
}

CsvRow parseCsvRow(const std::string& line) {
    const Fields f = split(line);
    CsvRow row;
    row.game = integer(f, GameColumn, 0);
    row.seat = integer(f, SeatColumn, 0, MaxSeats - 1);
    row.seed = seed(f, SeedColumn);
    row.type = word(f);
    row.runSeed = seed(f, RunSeedColumn);
    row.order = order(f);
    row.pauseUs = integer(f, PauseUsColumn, 0, MaxPauseUs);
    if (row.order == TurnOrder::Rotation && row.pauseUs != 0) {
        throw std::invalid_argument("column pause_us: a rotation has no pause, got " +
                                    quoted(f[PauseUsColumn]));
    }
    row.lost = f[ScoreColumn].empty();
    if (!row.lost) {
        readResult(f, row);
    } else if (!resultsEmpty(f)) {
        throw std::invalid_argument(
            "a row without a score (a game without a result) must have every result column "
            "empty");
    }
    return row;
}

void CsvMerge::fail(int line, const std::string& reason) const {
    throw MergeError(file_ + ":" + std::to_string(line) + ": " + reason);
}

namespace {

enum class LineEnd { Newline, EndOfFile, TooLong };

// Reads into `line` up to the next newline, which it takes but does not keep: Newline, or
// EndOfFile when the input ended first (`line` holds what came before it, a cut line when not
// empty), or TooLong when the line goes past `cap` bytes (`line` holds the first `cap`).
LineEnd boundedLine(std::istream& in, std::string& line, std::size_t cap) {
    line.clear();
    std::streambuf* const buffer = in.rdbuf();
    while (true) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return LineEnd::EndOfFile;
        }
        if (c == '\n') return LineEnd::Newline;
        if (line.size() == cap) return LineEnd::TooLong;
        line.push_back(static_cast<char>(c));
    }
}

}  // namespace

void CsvMerge::read(std::istream& in, const std::string& name) {
    file_ = name;
    std::string line;
    int number = 0;
    // The next line, or false at the clean end of the file.
    const auto next = [&]() {
        ++number;
        switch (boundedLine(in, line, MaxLineLength)) {
            case LineEnd::Newline: return true;
            case LineEnd::TooLong:
                fail(number, "the line is longer than " + std::to_string(MaxLineLength) +
                                 " bytes, far longer than a row of the arena's CSV");
            case LineEnd::EndOfFile: break;
        }
        if (!line.empty()) fail(number, "the line is cut: it has no newline at its end");
        return false;
    };
    if (!next()) fail(1, "empty file, expected the arena's CSV header");
    if (line != CsvHeader) fail(1, "not the header of an arena CSV of this version");
    while (next()) {
        CsvRow row;
        try {
            row = parseCsvRow(line);
        } catch (const std::invalid_argument& e) {
            fail(number, e.what());
        }
        takeRow(row, number);
    }
    if (!rows_.empty()) closeGame();
}

void CsvMerge::takeRow(const CsvRow& row, int line) {
    const bool continues = !rows_.empty() && row.game == rows_.front().game &&
                           row.seat == static_cast<int>(rows_.size());
    if (continues) {
        if (rows_.size() == MaxSeats) fail(line, "a game has at most 10 seats");
        rows_.push_back(row);
        return;
    }
    if (row.seat != 0) {
        fail(line, rows_.empty()
                       ? "a game's rows start at seat 0"
                       : "expected seat " + std::to_string(rows_.size()) + " of game " +
                             std::to_string(rows_.front().game) + " or seat 0 of another");
    }
    if (!rows_.empty()) closeGame();
    rows_.push_back(row);
    gameLine_ = line;
}

void CsvMerge::closeGame() {
    const int game = rows_.front().game;
    const int seats = static_cast<int>(rows_.size());
    const std::string which = "game " + std::to_string(game);
    if (seats < MinSeats) {
        fail(gameLine_,
             which + " has " + std::to_string(seats) + " rows; a game has 5 to 10 seats");
    }
    if (tally_ && seats != plan_.size()) {
        fail(gameLine_, which + " has " + std::to_string(seats) + " seats, the games before it " +
                            std::to_string(plan_.size()));
    }
    checkGameRows();

    // The list of the run: seat s of game g holds list[(s + g) % size], summed in 64 bits
    // since g may be the highest int.
    const CsvRow& first = rows_.front();
    Plan plan{LineUp(rows_.size()), first.runSeed, first.order, first.pauseUs};
    for (int s = 0; s < seats; ++s) plan.robots[(s + std::int64_t{game}) % seats] = rows_[s].type;
    checkRun(plan);
    if (!games_.insert(game)) fail(gameLine_, which + " was read before");

    if (!tally_) {
        plan_ = plan;
        planWhere_ = file_ + " line " + std::to_string(gameLine_);
        tally_.emplace(seats);
    }
    if (rows_.front().lost) {
        tally_->addLost(game);
    } else {
        GameOutcome outcome{};
        outcome.initialSum = first.initialSum;
        outcome.remainingSum = first.remainingSum;
        outcome.stalled = first.stalled;
        outcome.conserved = first.conserved;
        // Each score is at most the world's points, so ten of them fit an int.
        for (const CsvRow& row : rows_) {
            outcome.robots.push_back(row.robot);
            (row.robot.alive ? outcome.livingScore : outcome.deadScore) += row.robot.score;
        }
        const int total = outcome.livingScore + outcome.deadScore + outcome.remainingSum;
        if (outcome.conserved != (total == outcome.initialSum)) {
            fail(gameLine_, which + " has conserved " + (outcome.conserved ? "1" : "0") +
                                " but its scores and remaining_sum make " + std::to_string(total) +
                                " of initial_sum " + std::to_string(outcome.initialSum));
        }
        tally_->add(game, outcome);
    }
    rows_.clear();
}

void CsvMerge::checkGameRows() const {
    const CsvRow& first = rows_.front();
    for (const CsvRow& row : rows_) {
        const char* column = nullptr;
        if (row.seed != first.seed) column = "seed";
        if (row.runSeed != first.runSeed) column = "run_seed";
        if (row.order != first.order) column = "turn_order";
        if (row.pauseUs != first.pauseUs) column = "pause_us";
        if (row.lost != first.lost) column = "whether it has a result";
        if (!row.lost && !first.lost) {
            if (row.initialSum != first.initialSum) column = "initial_sum";
            if (row.remainingSum != first.remainingSum) column = "remaining_sum";
            if (row.stalled != first.stalled) column = "stalled";
            if (row.conserved != first.conserved) column = "conserved";
        }
        if (column != nullptr) {
            fail(gameLine_ + row.seat,
                 "the rows of game " + std::to_string(first.game) + " differ in " + column);
        }
    }
}

void CsvMerge::checkRun(const Plan& plan) const {
    const CsvRow& first = rows_.front();
    const std::string which = "game " + std::to_string(first.game);
    if (tally_ && plan != plan_) {
        std::string what = "line-up " + listText(plan.robots);
        if (plan.seed != plan_.seed) what = "run seed " + std::to_string(plan.seed);
        if (plan.order != plan_.order || plan.pauseUs != plan_.pauseUs) {
            what = std::string("turn order ") + turnOrderName(plan.order) + " with pause " +
                   std::to_string(plan.pauseUs) + " us";
        }
        fail(gameLine_,
             which + " is of another run: " + what + ", unlike the games from " + planWhere_);
    }
    if (first.seed != plan.seedOf(first.game)) {
        fail(gameLine_, "seed " + std::to_string(first.seed) + " is not the seed of " + which +
                            " of run seed " + std::to_string(plan.seed));
    }
}

}  // namespace quarlow::arena
