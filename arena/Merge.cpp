#include "Merge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <istream>
#include <limits>
#include <string_view>

#include "Report.h"

namespace quarlow::arena {

namespace {

constexpr int MinSeats = 5;
constexpr int MaxSeats = 10;
constexpr std::size_t ColumnCount = 19;

// The columns, as in CsvHeader.
enum Column : std::size_t {
    GameColumn,
    SeatColumn,
    StrategyColumn,
    StartXColumn,
    StartYColumn,
    ScoreColumn,
    HpColumn,
    AliveColumn,
    TurnsColumn,
    ThreadMsColumn,
    InitialSumColumn,
    RemainingSumColumn,
    SeedColumn,
    TypeColumn,
    StalledColumn,
    ConservedColumn,
    RunSeedColumn,
    TurnOrderColumn,
    PauseUsColumn,
};

// The result columns: empty, all of them, in the rows of a game that gave no result.
constexpr std::array<Column, 12> ResultColumns = {
    StrategyColumn,   StartXColumn,       StartYColumn,  ScoreColumn,
    HpColumn,         AliveColumn,        TurnsColumn,   ThreadMsColumn,
    InitialSumColumn, RemainingSumColumn, StalledColumn, ConservedColumn};

using Fields = std::array<std::string_view, ColumnCount>;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

Fields split(std::string_view line) {
    Fields fields;
    std::size_t count = 0;
    while (true) {
        const std::size_t comma = line.find(',');
        if (count < ColumnCount) fields[count] = line.substr(0, comma);
        ++count;
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    if (count != ColumnCount) {
        throw std::invalid_argument("expected " + std::to_string(ColumnCount) + " columns, got " +
                                    std::to_string(count));
    }
    return fields;
}

// The name of a column, as the header gives it.
std::string columnName(Column column) {
    static const Fields names = split(CsvHeader);
    return std::string(names.at(column));
}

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

int integer(const Fields& fields, Column column, int min = std::numeric_limits<int>::min()) {
    return number<int>(fields, column, min, std::numeric_limits<int>::max());
}

bool flag(const Fields& fields, Column column) { return number<int>(fields, column, 0, 1) == 1; }

std::uint64_t seed(const Fields& fields, Column column) {
    return number<std::uint64_t>(fields, column, 0, std::numeric_limits<std::uint64_t>::max());
}

float milliseconds(const Fields& fields) {
    const std::string_view text = fields[ThreadMsColumn];
    float value = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 0) {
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

void readResult(const Fields& f, CsvRow& row) {
    if (f[StrategyColumn].empty()) throw std::invalid_argument("column strategy: empty");
    RobotOutcome& r = row.robot;
    r.name = f[StrategyColumn];
    r.startX = integer(f, StartXColumn);
    r.startY = integer(f, StartYColumn);
    r.score = integer(f, ScoreColumn, 0);
    r.hp = integer(f, HpColumn);
    r.alive = flag(f, AliveColumn);
    r.turns = integer(f, TurnsColumn, 0);
    r.milliseconds = milliseconds(f);
    row.initialSum = integer(f, InitialSumColumn, 0);
    row.remainingSum = integer(f, RemainingSumColumn, 0);
    row.stalled = flag(f, StalledColumn);
    row.conserved = flag(f, ConservedColumn);
}

}  // namespace

bool GameSet::insert(int game) {
    auto next = ranges_.upper_bound(game);  // the first range starting after game
    if (next != ranges_.begin()) {
        const auto before = std::prev(next);
        if (before->second >= game) return false;
        if (before->second == game - 1) {
            before->second = game;
            if (next != ranges_.end() && next->first == game + 1) {
                before->second = next->second;
                ranges_.erase(next);
            }
            ++count_;
            return true;
        }
    }
    if (next != ranges_.end() && next->first == game + 1) {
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
    row.seat = integer(f, SeatColumn, 0);
    row.seed = seed(f, SeedColumn);
    row.type = number<int>(f, TypeColumn, 1, 5);
    row.runSeed = seed(f, RunSeedColumn);
    row.order = order(f);
    row.pauseUs = number<int>(f, PauseUsColumn, 0, 10'000);
    const auto empty = [&f](Column c) { return f[c].empty(); };
    row.lost = f[ScoreColumn].empty();
    if (!row.lost) {
        readResult(f, row);
    } else if (!std::all_of(ResultColumns.begin(), ResultColumns.end(), empty)) {
        throw std::invalid_argument(
            "a row without a score (a game without a result) must have every result column "
            "empty");
    }
    return row;
}

void CsvMerge::fail(int line, const std::string& reason) const {
    throw MergeError(file_ + ":" + std::to_string(line) + ": " + reason);
}

void CsvMerge::read(std::istream& in, const std::string& name) {
    file_ = name;
    std::string line;
    if (!std::getline(in, line)) fail(1, "empty file, expected the arena's CSV header");
    if (in.eof()) fail(1, "the line is cut: it has no newline at its end");
    if (line != CsvHeader) fail(1, "not the header of an arena CSV of this version");
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        if (in.eof()) fail(number, "the line is cut: it has no newline at its end");
        CsvRow row;
        try {
            row = parseCsvRow(line);
        } catch (const std::invalid_argument& e) {
            fail(number, e.what());
        }
        takeRow(row, number);
    }
    if (in.bad()) fail(number, "read error");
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

    // The list of the run: seat s of game g holds list[(s + g) % size].
    const CsvRow& first = rows_.front();
    Plan plan{std::vector<int>(rows_.size()), first.runSeed, first.order, first.pauseUs};
    for (int s = 0; s < seats; ++s) plan.robots[(s + game) % seats] = rows_[s].type;
    checkRun(plan);
    checkNames();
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
        for (const CsvRow& row : rows_) {
            outcome.robots.push_back(row.robot);
            (row.robot.alive ? outcome.livingScore : outcome.deadScore) += row.robot.score;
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

void CsvMerge::checkNames() {
    for (const CsvRow& row : rows_) {
        if (row.lost) continue;
        const auto [known, added] = names_.emplace(row.type, row.robot.name);
        if (!added && known->second != row.robot.name) {
            fail(gameLine_ + row.seat, "type " + std::to_string(row.type) + " is " +
                                           row.robot.name + " here but " + known->second +
                                           " before");
        }
    }
}

}  // namespace quarlow::arena
