// Reading the arena's CSV back for --merge: what is accepted, and every way a file is refused
// with its line and the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Merge.h"
#include "Outcomes.h"
#include "Report.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::robot;

// Indexed by type number. Types start at 1, so slot 0 is an unused blank, and a plan passed to
// outcomeOf may seat only types 1 to 5.
const char* const Names[] = {"", "SortBot", "DigDeepBot", "RandomBot", "SmartBot", "LookaheadBot"};
// Run seed 7 with five seats. Under rotation each game shifts the line-up by one seat, so game 0
// seats 1,2,3,4,5, game 1 seats 2,3,4,5,1 and game 3 seats 4,5,1,2,3.
const Plan SevenRun{{"1", "2", "3", "4", "5"}, 7, TurnOrder::Rotation, 0};

// The start cells of the seats, as a game places its robots.
const std::pair<int, int> Starts[] = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2},
                                      {0, 2}, {4, 2}, {2, 0}, {2, 4}, {1, 1}};

// Game `game` of `plan` as a game would end it: a robot of type t scores 10 * t and lives
// when t is odd.
GameOutcome outcomeOf(const Plan& plan, int game) {
    // In a SevenRun game the scores are 10, 20, 30, 40 and 50 in some order. They add up to 150,
    // and with the 40 left in the world the initial sum is 190, the figure that many expected
    // errors below rest on.
    std::vector<RobotOutcome> robots;
    for (const std::string& word : plan.seats(game)) {
        const int type = std::stoi(word);
        RobotOutcome r = robot(Names[type], 10 * type, type % 2);
        // The size before the push is the seat number, so seat 0 starts on (0,0) and seat 1 on
        // (4,4). The reader checks start cells against the seat, so rows must be built in seat
        // order. Starts has ten entries, one for each seat a game can have.
        std::tie(r.startX, r.startY) = Starts[robots.size()];
        robots.push_back(r);
    }
    return gameOf(robots, 40);
}

// The CSV of games first .. first + count - 1 of the run, one line per element; `lost` names a
// game written as one that gave no result.
std::vector<std::string> csvLines(int first, int count, int lost = -1,
                                  const Plan& plan = SevenRun) {
    std::ostringstream out;
    writeCsvHeader(out);
    // The counter is 64 bits wide because first + count can pass the largest int: games 2147483638
    // to 2147483647 end at 2147483648, a bound an int cannot hold. Each n inside the loop still
    // fits an int.
    for (std::int64_t n = first; n < std::int64_t{first} + count; ++n) {
        const int game = static_cast<int>(n);
        const GameOutcome outcome = outcomeOf(plan, game);
        // A null outcome is how the writer is told that the game gave no result. It still writes
        // the game's rows, with the result columns empty.
        writeCsvRows(out, plan, game, game == lost ? nullptr : &outcome);
    }
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    // Element 0 is the header, and element i is line i + 1 of the file. With five seats the first
    // game's seat s is element 1 + s and the second game's is element 6 + s. The tests pick rows
    // by element, while the expected errors count lines from 1.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// getline took the newlines off, so each line gets its own back, the last one too. The reader
// refuses a last line without a newline as cut.
std::string textOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Column `column` of line `line` set to `value`.
void setColumn(std::vector<std::string>& lines, std::size_t line, std::size_t column,
               const std::string& value) {
    std::vector<std::string> fields;
    std::istringstream in(lines.at(line));
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    // getline yields no field after a trailing comma, so an empty last column has to be added by
    // hand. Without it the joined row would be one column short and would be refused for that
    // instead of for the value under test.
    if (lines.at(line).ends_with(",")) fields.emplace_back();
    // at() throws on a column or line that does not exist, so a wrong index in a test case fails
    // loudly instead of leaving the row unchanged.
    fields.at(column) = value;
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "," : "") + fields[i];
    lines.at(line) = joined;
}

// The error of merging `text` as mem.csv after `before` (if not empty) as first.csv.
std::string mergeError(const std::string& text, const std::string& before = "") {
    // One CsvMerge reads both texts, so the games, plan and names taken from first.csv are what
    // mem.csv is checked against. An empty result means that both were accepted. The file name at
    // the start of an error tells which of the two was refused.
    CsvMerge merge;
    try {
        if (!before.empty()) {
            std::istringstream first(before);
            merge.read(first, "first.csv");
        }
        std::istringstream in(text);
        merge.read(in, "mem.csv");
    } catch (const MergeError& e) {
        return e.what();
    }
    return "";
}

// The fields of one CSV line.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    // The same rule for a trailing comma as in setColumn. The check for an empty line comes first
    // because back() on an empty string is undefined.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// The writer and the reader take the columns from one table: the header names them in its
// order, each value is written under its own name, and a game without a result leaves empty
// exactly the columns the table marks as results.
TEST(ArenaMerge, TheWriterPutsEachValueUnderItsColumnOfTheTable) {
    std::vector<std::string> header = fieldsOf(std::string(CsvHeader));
    // The size is asserted before the loop, since a shorter header would make header[c] read past
    // the end.
    ASSERT_EQ(header.size(), CsvColumnCount);
    for (std::size_t c = 0; c < CsvColumnCount; ++c) EXPECT_EQ(header[c], CsvColumns[c].name);

    // A race with a pause of 150 gives turn_order and pause_us values that a plain rotation, with
    // its pause of 0, would not show.
    const Plan race{{"1", "2", "3", "4", "5"}, 7, TurnOrder::Race, 150};
    const std::vector<std::string> played = fieldsOf(csvLines(3, 1, -1, race).at(2));  // seat 1
    const GameOutcome outcome = outcomeOf(race, 3);
    const RobotOutcome& robot = outcome.robots.at(1);
    // Eighteen of the 19 columns are compared by value, each looked up through its enumerator, so
    // two swapped columns show up under their names. The remaining one, thread_ms, is only checked
    // for a decimal point further down.
    const struct {
        CsvColumn column;
        std::string text;
    } cases[] = {
        {GameColumn, "3"},
        {SeatColumn, "1"},
        {StrategyColumn, robot.name},
        {StartXColumn, std::to_string(robot.startX)},
        {StartYColumn, std::to_string(robot.startY)},
        {ScoreColumn, std::to_string(robot.score)},
        {HpColumn, std::to_string(robot.hp)},
        {AliveColumn, robot.alive ? "1" : "0"},
        {TurnsColumn, std::to_string(robot.turns)},
        {InitialSumColumn, std::to_string(outcome.initialSum)},
        {RemainingSumColumn, std::to_string(outcome.remainingSum)},
        {SeedColumn, std::to_string(race.seedOf(3))},
        {TypeColumn, race.seats(3).at(1)},
        {StalledColumn, outcome.stalled ? "1" : "0"},
        {ConservedColumn, outcome.conserved ? "1" : "0"},
        {RunSeedColumn, "7"},
        {TurnOrderColumn, "race"},
        {PauseUsColumn, "150"},
    };
    ASSERT_EQ(played.size(), CsvColumnCount);
    for (const auto& c : cases) {
        EXPECT_EQ(played[c.column], c.text) << "column " << CsvColumns[c.column].name;
    }
    EXPECT_NE(played[ThreadMsColumn].find('.'), std::string::npos);

    // The third argument names game 3 as lost, so the same row is written again without a result.
    const std::vector<std::string> lost = fieldsOf(csvLines(3, 1, 3, race).at(2));
    ASSERT_EQ(lost.size(), CsvColumnCount);
    for (std::size_t c = 0; c < CsvColumnCount; ++c) {
        // The comparison works both ways: a result column that still holds a value fails, and so
        // does a plan column such as seed or type that was left empty.
        EXPECT_EQ(lost[c].empty(), CsvColumns[c].result) << "column " << CsvColumns[c].name;
    }
    EXPECT_TRUE(parseCsvRow(csvLines(3, 1, 3, race).at(2)).lost);
}

TEST(ArenaMerge, ReadsARunWithItsPlanGamesAndLostGames) {
    // Games 3 to 11, with game 6 lost. A lost game still counts as read, so the set holds nine
    // games while the totals split them into 8 played and 1 lost.
    std::vector<std::string> lines = csvLines(3, 9, 6);
    CsvMerge merge;
    std::istringstream in(textOf(lines));
    merge.read(in, "mem.csv");
    ASSERT_FALSE(merge.empty());
    EXPECT_EQ(merge.plan(), SevenRun);
    EXPECT_EQ(merge.games().count(), 9);
    EXPECT_EQ(merge.games().first(), 3);
    EXPECT_EQ(merge.games().last(), 11);
    EXPECT_EQ(merge.tally().totals().played, 8);
    EXPECT_EQ(merge.tally().totals().lost, 1);
    const BlockCounts blocks = merge.tally().blocks();
    EXPECT_EQ(blocks.complete, 0);  // block 1 (games 5 to 9) has the lost game
    // With five seats, block b holds games 5b to 5b + 4. Games 3 and 4 are the end of block 0, 5
    // to 9 are block 1 with its lost game, and 10 and 11 only begin block 2, so all nine stay
    // outside complete blocks.
    EXPECT_EQ(blocks.gamesLeftOut, 9);
    EXPECT_EQ(merge.tally().ranking().front().name, "LookaheadBot");
}

// A header with its newline and no rows is a valid file. The merge then has no games at all, which
// is what empty() reports.
TEST(ArenaMerge, AnEmptyShardAddsNothing) {
    CsvMerge merge;
    std::istringstream in(std::string(CsvHeader) + "\n");
    merge.read(in, "mem.csv");
    EXPECT_TRUE(merge.empty());
}

TEST(ArenaMerge, RefusesAMalformedFileWithItsLineAndReason) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* what;
        std::function<std::string()> text;
        std::string error;
    } cases[] = {
        {"empty", [] { return std::string(); },
         "mem.csv:1: empty file, expected the arena's CSV header"},
        {"another header", [] { return std::string("game,seat,strategy\n"); },
         "mem.csv:1: not the header of an arena CSV of this version"},
        {"cut header", [] { return std::string(CsvHeader); },
         "mem.csv:1: the line is cut: it has no newline at its end"},
        {"cut last line",
         [] {
             const std::string text = textOf(csvLines(0, 2));
             return text.substr(0, text.size() - 4);
         },
         "mem.csv:11: the line is cut: it has no newline at its end"},
        {"a column short",
         [] {
             Lines lines = csvLines(0, 2);
             lines[3].erase(lines[3].rfind(','));
             return textOf(lines);
         },
         "mem.csv:4: expected 19 columns, got 18"},
        {"empty line",
         [] {
             Lines lines = csvLines(0, 2);
             // Element 6 is the first row of game 1, so the blank line falls between two whole
             // games. It is refused there too, as a row with a single empty column.
             lines.insert(lines.begin() + 6, "");
             return textOf(lines);
         },
         "mem.csv:7: expected 19 columns, got 1"},
        {"score not a number",
         [] {
             Lines lines = csvLines(0, 2);
             setColumn(lines, 4, 5, "x");
             return textOf(lines);
         },
         "mem.csv:5: column score: expected a number from 0 to 2250, got 'x'"},
        {"alive not a flag",
         [] {
             Lines lines = csvLines(0, 2);
             setColumn(lines, 2, 7, "2");
             return textOf(lines);
         },
         "mem.csv:3: column alive: expected a number from 0 to 1, got '2'"},
        {"seed too big",
         [] {
             Lines lines = csvLines(0, 2);
             // One more than the largest 64-bit unsigned number, so a reader that let it wrap
             // would see seed 0.
             setColumn(lines, 2, 12, "18446744073709551616");
             return textOf(lines);
         },
         "mem.csv:3: column seed: expected a number from 0 to 18446744073709551615, got "
         "'18446744073709551616'"},
        {"thread time not a time",
         [] {
             Lines lines = csvLines(0, 2);
             // A general floating point parser would take 1e3 as 1000, but the column accepts
             // plain decimal notation only.
             setColumn(lines, 2, 9, "1e3");
             return textOf(lines);
         },
         "mem.csv:3: column thread_ms: expected a time in milliseconds, got '1e3'"},
        {"unknown turn order",
         [] {
             Lines lines = csvLines(0, 2);
             setColumn(lines, 2, 17, "fifo");
             return textOf(lines);
         },
         "mem.csv:3: column turn_order: expected rotation or race, got 'fifo'"},
        {"half a lost row",
         [] {
             Lines lines = csvLines(0, 2);
             // An empty score marks the row as one of a lost game. The row's other result columns
             // still hold values, so it is neither a played row nor a lost one.
             setColumn(lines, 2, 5, "");
             return textOf(lines);
         },
         "mem.csv:3: a row without a score (a game without a result) must have every result "
         "column empty"},
        {"first row not seat 0",
         [] {
             Lines lines = csvLines(0, 2);
             lines.erase(lines.begin() + 1);
             return textOf(lines);
         },
         "mem.csv:2: a game's rows start at seat 0"},
        {"seats out of order",
         [] {
             Lines lines = csvLines(0, 2);
             std::swap(lines[2], lines[3]);
             return textOf(lines);
         },
         "mem.csv:3: expected seat 1 of game 0 or seat 0 of another"},
        {"a game cut short",
         [] {
             Lines lines = csvLines(0, 2);
             lines.erase(lines.begin() + 5);
             return textOf(lines);
         },
         "mem.csv:2: game 0 has 4 rows; a game has 5 to 10 seats"},
        {"a row of another game's seed",
         [] {
             Lines lines = csvLines(0, 2);
             // Only one of the five rows changes, so the rows disagree with each other. The case
             // that puts seed 5 in all five rows gets past this check and reaches the comparison
             // with the seed worked out from the run seed and the game number.
             setColumn(lines, 3, 12, "5");
             return textOf(lines);
         },
         "mem.csv:4: the rows of game 0 differ in seed"},
        {"rows of a game disagree on its sums",
         [] {
             Lines lines = csvLines(0, 2);
             setColumn(lines, 5, 10, "191");
             return textOf(lines);
         },
         "mem.csv:6: the rows of game 0 differ in initial_sum"},
        {"a seed that is not the game's",
         [] {
             Lines lines = csvLines(0, 2);
             for (int line = 1; line <= 5; ++line) setColumn(lines, line, 12, "5");
             return textOf(lines);
         },
         "mem.csv:2: seed 5 is not the seed of game 0 of run seed 7"},
        {"another line-up",
         [] {
             Lines lines = csvLines(0, 2);
             // The error prints the line-up with the game's rotation undone. Game 1 is shifted by
             // one seat, so the type in its last seat comes first again: 4,3,4,5,1 is reported as
             // 1,4,3,4,5.
             setColumn(lines, 6, 13, "4");  // game 1 seats 4,3,4,5,1: not a rotation of 1..5
             // The name changes along with the type, so that the row agrees with itself and the
             // line-up is what is wrong.
             setColumn(lines, 6, 2, "SmartBot");
             return textOf(lines);
         },
         "mem.csv:7: game 1 is of another run: line-up 1,4,3,4,5, unlike the games from mem.csv "
         "line 2"},
        {"another pause",
         [] {
             Lines lines =
                 csvLines(0, 2, -1, Plan{{"1", "2", "3", "4", "5"}, 7, TurnOrder::Race, 200});
             // All five rows of game 1 change together, so the game agrees with itself and differs
             // only from game 0. The run has to be a race, because a rotation with a pause is
             // refused for that reason alone.
             for (int line = 6; line <= 10; ++line) setColumn(lines, line, 18, "5");
             return textOf(lines);
         },
         "mem.csv:7: game 1 is of another run: turn order race with pause 5 us, unlike the "
         "games from mem.csv line 2"},
        {"a type under another name",
         [] {
             Lines lines = csvLines(0, 2);
             setColumn(lines, 10, 2, "Impostor");  // game 1, seat 4: type 1
             return textOf(lines);
         },
         "mem.csv:11: column strategy: type 1 is SortBot, got 'Impostor'"},
        {"a game twice",
         [] {
             Lines lines = csvLines(0, 2);
             const Lines again = csvLines(0, 1);
             lines.insert(lines.end(), again.begin() + 1, again.end());
             return textOf(lines);
         },
         "mem.csv:12: game 0 was read before"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mergeError(c.text()), c.error) << c.what;
    }
}

// Every column holds only what a game can produce, and the columns of a row and of a game
// agree with each other. Row 3 is game 0, seat 1: DigDeepBot (type 2) on (4,4), score 20, dead.
TEST(ArenaMerge, RefusesAValueNoGameCanProduce) {
    // The line here is an element of csvLines, one less than the line in the file; the loop adds
    // the 1 for the expected prefix. The errors show unprintable bytes as \x escapes, so a bad
    // name cannot change the terminal that prints it.
    const struct {
        const char* what;
        std::size_t line;
        std::size_t column;
        std::string value;
        std::string error;
    } cases[] = {
        {"a terminal escape in a name", 2, 2, "\x1b[2JDigDeepBot",
         "column strategy: expected a strategy's name, got '\\x1b[2JDigDeepBot'"},
        {"a NUL in a name", 2, 2, std::string("Dig\0Bot", 7),
         "column strategy: expected a strategy's name, got 'Dig\\x00Bot'"},
        {"invalid UTF-8 in a name", 2, 2, "Dig\xff\xfe",
         "column strategy: expected a strategy's name, got 'Dig\\xff\\xfe'"},
        {"a name of 41 letters", 2, 2, "abcdefghijklmnopqrstuvwxyzabcdefghijklmno",
         "column strategy: expected a strategy's name, got "
         "'abcdefghijklmnopqrstuvwxyzabcdefghijklmno'"},
        {"another strategy's name", 2, 2, "SortBot",
         "column strategy: type 2 is DigDeepBot, got 'SortBot'"},
        {"a seat past the tenth", 2, 1, "10",
         "column seat: expected a number from 0 to 9, got '10'"},
        {"a start cell off the world", 2, 3, "-7",
         "column start_x: expected a number from 0 to 2147483647, got '-7'"},
        {"another seat's start cell", 2, 3, "0",
         "columns start_x, start_y: seat 1 starts on (4,4), got (0,4)"},
        {"negative hit points", 2, 6, "-5", "column hp: expected a number from 0 to 100, got '-5'"},
        {"more hit points than a robot has", 2, 6, "999999",
         "column hp: expected a number from 0 to 100, got '999999'"},
        {"alive with no hit points", 2, 7, "1",
         "column alive: 1 with hp 0; a robot is alive exactly when it has hit points left"},
        {"dead with hit points", 3, 7, "0",
         "column alive: 0 with hp 40; a robot is alive exactly when it has hit points left"},
        {"a score of the largest int", 2, 5, "2147483647",
         "column score: expected a number from 0 to 2250, got '2147483647'"},
        {"a score above the world's points", 2, 5, "191",
         "column score: 191 is more than the game's initial_sum 190"},
        {"more points than any world holds", 2, 10, "2251",
         "column initial_sum: expected a number from 0 to 2250, got '2251'"},
        {"more left than there was", 2, 11, "191",
         "column remaining_sum: expected a number from 0 to 190, got '191'"},
        {"a thread time that is no number", 2, 9, "nan",
         "column thread_ms: expected a time in milliseconds, got 'nan'"},
        {"an infinite thread time", 2, 9, "inf",
         "column thread_ms: expected a time in milliseconds, got 'inf'"},
        {"a thread time too large for a float", 2, 9, "1000000000000000000000000000000000000000",
         "column thread_ms: expected a time in milliseconds, got "
         "'1000000000000000000000000000000000000000'"},
        {"a negative thread time", 2, 9, "-0.5",
         "column thread_ms: expected a time in milliseconds, got '-0.5'"},
        {"a pause in a rotation", 2, 18, "5", "column pause_us: a rotation has no pause, got '5'"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so a value set by one case cannot cause the error of the next.
        std::vector<std::string> lines = csvLines(0, 2);
        setColumn(lines, c.line, c.column, c.value);
        EXPECT_EQ(mergeError(textOf(lines)),
                  "mem.csv:" + std::to_string(c.line + 1) + ": " + c.error)
            << c.what;
    }

    // A game whose conservation flag is not the arithmetic of its scores and sums.
    std::vector<std::string> lines = csvLines(0, 2);
    // The flag changes in all five rows, or the rows would be refused for differing. The scores
    // make 150 and 40 is left, which is the whole initial sum of 190, so a flag of 0 contradicts
    // the numbers.
    for (std::size_t line = 1; line <= 5; ++line) setColumn(lines, line, 15, "0");
    EXPECT_EQ(mergeError(textOf(lines)),
              "mem.csv:2: game 0 has conserved 0 but its scores and remaining_sum make 190 of "
              "initial_sum 190");
}

// A stream of `size` bytes: the CSV header, then one line without end.
class EndlessLine : public std::streambuf {
public:
    // The header is the first get area, so underflow is called only once it has been read. left_
    // counts the bytes that follow the header. The get area points into this object's own strings,
    // so it must outlive the stream that reads from it.
    explicit EndlessLine(std::size_t size) : left_(size) {
        head_ = std::string(CsvHeader) + "\n";
        setg(head_.data(), head_.data(), head_.data() + head_.size());
    }

protected:
    // Hands out the same 64 KiB of sevens again and again, with no newline among them, so a line
    // of 64 MB costs the test one chunk of memory. At the end n can be less than a whole chunk.
    // The first character is returned without being consumed, as underflow requires.
    int_type underflow() override {
        if (left_ == 0) return traits_type::eof();
        const std::size_t n = std::min(left_, chunk_.size());
        left_ -= n;
        setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::string head_;
    std::string chunk_ = std::string(1 << 16, '7');
    std::size_t left_;
};

TEST(ArenaMerge, RefusesALineFarLongerThanARowBeforeHoldingIt) {
    std::vector<std::string> lines = csvLines(0, 1);
    lines.insert(lines.begin() + 2, std::string(1025, 'x'));
    EXPECT_EQ(mergeError(textOf(lines)),
              "mem.csv:3: the line is longer than 1024 bytes, far longer than a row of the "
              "arena's CSV");
    // 64 MB of one line: refused as soon as it passes the cap.
    EndlessLine endless(std::size_t{64} << 20);
    // mergeError takes its text as a string, which would hold the whole line in memory, so this
    // part reads from the stream directly and catches the error itself.
    std::istream in(&endless);
    CsvMerge merge;
    try {
        merge.read(in, "endless.csv");
        ADD_FAILURE() << "read an endless line";
    } catch (const MergeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "endless.csv:2: the line is longer than 1024 bytes, far longer than a row of "
                  "the arena's CSV");
    }
}

// Games at the top of the range of game numbers merge, whole or as shards, as one run.
TEST(ArenaMerge, ShardsAtTheTopOfTheRangeMergeAsOneRun) {
    // The first game is 2147483638, so the last of the ten is the largest int and the number after
    // it no longer fits.
    constexpr int First = std::numeric_limits<int>::max() - 9;  // two blocks of five
    const auto merged = [](const std::vector<std::string>& texts) {
        CsvMerge merge;
        for (const std::string& text : texts) {
            std::istringstream in(text);
            merge.read(in, "mem.csv");
        }
        return merge;
    };
    const CsvMerge whole = merged({textOf(csvLines(First, 10))});
    // The low shard ends with game 2147483644 and the high one starts with 2147483645. Reading the
    // high one first means that the plan is taken from a later game and lower numbers are added
    // afterwards.
    const std::string low = textOf(csvLines(First, 7));
    const std::string high = textOf(csvLines(First + 7, 3));
    for (const CsvMerge& merge : {whole, merged({low, high}), merged({high, low})}) {
        EXPECT_EQ(merge.games().count(), 10);
        EXPECT_EQ(merge.games().first(), First);
        EXPECT_EQ(merge.games().last(), std::numeric_limits<int>::max());
        EXPECT_EQ(merge.games().missing(), 0);
        // The first game read is not in the run's own seat order: 2147483638 leaves 3 when divided
        // by 5, so it seats 4,5,1,2,3. The plan still has to come out as 1,2,3,4,5.
        EXPECT_EQ(merge.plan(), SevenRun);
        // Two games finish the block before this one and three begin the block after it, so ten
        // games in a row give only one whole block.
        EXPECT_EQ(merge.tally().blocks().complete, 1);  // games 2147483640 to 2147483644
        EXPECT_EQ(merge.tally().totals().played, 10);
        const std::vector<StrategyRow> ranking = merge.tally().ranking();
        ASSERT_EQ(ranking.size(), 5u);
        EXPECT_EQ(ranking.front().name, "LookaheadBot");
        // An exact comparison is fine here, because type 5 scores 50 in each of the games and the
        // mean of equal small whole numbers has no rounding.
        EXPECT_EQ(ranking.front().meanScore, 50.0);
        EXPECT_EQ(ranking.back().name, "SortBot");
    }
}

// The first file holds games 0 to 4 and the second holds 5 to 9, so no number repeats and the plan
// is the only thing that can be refused.
TEST(ArenaMerge, RefusesTheShardOfAnotherRun) {
    const std::string first = textOf(csvLines(0, 5));
    const struct {
        Plan plan;
        std::string error;
    } cases[] = {
        {Plan{{"1", "2", "3", "4", "5"}, 8, TurnOrder::Rotation, 0},
         "mem.csv:2: game 5 is of another run: run seed 8, unlike the games from first.csv line "
         "2"},
        {Plan{{"1", "2", "3", "4", "5"}, 7, TurnOrder::Race, 200},
         "mem.csv:2: game 5 is of another run: turn order race with pause 200 us, unlike the "
         "games from first.csv line 2"},
        {Plan{{"5", "4", "3", "2", "1"}, 7, TurnOrder::Rotation, 0},
         "mem.csv:2: game 5 is of another run: line-up 5,4,3,2,1, unlike the games from "
         "first.csv line 2"},
        {Plan{{"1", "2", "3", "4", "5", "5"}, 7, TurnOrder::Rotation, 0},
         "mem.csv:2: game 5 has 6 seats, the games before it 5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mergeError(textOf(csvLines(5, 5, -1, c.plan)), first), c.error) << c.error;
    }
    // The counterpart of the cases above: the same games 5 to 9 of the same run are accepted after
    // first.csv.
    EXPECT_EQ(mergeError(textOf(csvLines(5, 5)), first), "");
}

// Game `game` of SevenRun with scores that vary from game to game and world to world, so
// that every pair has a spread of its own.
GameOutcome variedOutcome(int game) {
    std::vector<RobotOutcome> robots;
    for (const std::string& word : SevenRun.seats(game)) {
        const int type = std::stoi(word);
        RobotOutcome r = robot(
            Names[type], 10 * type + (game * 7 + type * 13) % 40 + (game / 5) % 3 * 9, type % 2);
        std::tie(r.startX, r.startY) = Starts[robots.size()];
        robots.push_back(r);
    }
    return gameOf(robots, 40);
}

// Each call writes its own header, so the result is a complete file that can be read as a shard.
std::string csvOf(int first, int count) {
    std::ostringstream out;
    writeCsvHeader(out);
    for (int game = first; game < first + count; ++game) {
        const GameOutcome outcome = variedOutcome(game);
        writeCsvRows(out, SevenRun, game, &outcome);
    }
    return out.str();
}

// The matrix of every pair from shards merged, in either order, is the one run's to the
// last digit: the same differences, intervals, p-values, Holm's verdicts and estimates.
TEST(ArenaMerge, ShardsMergedGiveEveryPairAsOneRunToTheDigit) {
    Tally whole(5);
    // The expected values come from outcomes added directly, without going through CSV, so a digit
    // lost in writing or reading would show as well. Of the 43 games, 0 to 39 make eight complete
    // blocks and the last three are left over.
    for (int game = 0; game < 43; ++game) whole.add(game, variedOutcome(game));
    const std::vector<StrategyRow> rows = whole.ranking();
    const std::vector<PairComparison> expected = whole.comparisons(rows);
    ASSERT_EQ(expected.size(), 10u);
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "second shard first" : "in order");
        CsvMerge merge;
        // The shards cut block 3 (games 15 to 19) in two.
        const std::string shards[] = {csvOf(0, 17), csvOf(17, 26)};
        for (int i = 0; i < 2; ++i) {
            std::istringstream in(shards[backwards ? 1 - i : i]);
            merge.read(in, "shard.csv");
        }
        const std::vector<StrategyRow> mergedRows = merge.tally().ranking();
        const std::vector<PairComparison> merged = merge.tally().comparisons(mergedRows);
        ASSERT_EQ(merged.size(), expected.size());
        for (std::size_t i = 0; i < merged.size(); ++i) {
            const PairComparison& a = merged[i];
            const PairComparison& b = expected[i];
            SCOPED_TRACE(rows[b.upper].name + " - " + rows[b.lower].name);
            // Upper and lower are positions in each tally's own ranking, so the names behind them
            // are compared, not the positions.
            EXPECT_EQ(mergedRows[a.upper].name, rows[b.upper].name);
            EXPECT_EQ(mergedRows[a.lower].name, rows[b.lower].name);
            EXPECT_EQ(a.difference.blocks, 8);
            // The doubles are compared with == on purpose. The results may not depend on the order
            // in which games were added, not even in the last bit.
            EXPECT_EQ(a.difference.mean, b.difference.mean);
            EXPECT_EQ(a.difference.interval.low, b.difference.interval.low);
            EXPECT_EQ(a.difference.interval.high, b.difference.interval.high);
            EXPECT_EQ(a.spread, b.spread);
            EXPECT_EQ(a.p, b.p);
            EXPECT_EQ(a.adjustedP, b.adjustedP);
            EXPECT_EQ(a.separated, b.separated);
            EXPECT_EQ(a.blocksToSeparate, b.blocksToSeparate);
        }
        // And the report's sections of every pair, as printed.
        std::ostringstream one;
        std::ostringstream two;
        // Both reports are printed with the same run information, so a difference in the text can
        // come only from the results.
        const RunInfo info{SevenRun, 43, 0, 42, 0, "merged"};
        printReport(one, info, rows, whole.totals(), whole.blocks(), expected);
        printReport(two, info, mergedRows, merge.tally().totals(), merge.tally().blocks(), merged);
        EXPECT_EQ(one.str(), two.str());
        // Two reports that both left the section out would also be equal, so its presence is
        // checked separately.
        EXPECT_NE(one.str().find("\nEvery pair, over the same 8 complete blocks"),
                  std::string::npos)
            << one.str();
    }
}

TEST(ArenaMerge, GameSetKeepsRangesAndRefusesRepeats) {
    GameSet games;
    // The order covers several ways a number can meet the ones already held: 6 fills the gap
    // between 5 and 7, 2 and 0 extend 1 on either side, and 9 stands alone. What remains is 0 to
    // 2, 5 to 7 and 9.
    for (int game : {5, 7, 6, 1, 2, 0, 9}) EXPECT_TRUE(games.insert(game)) << game;
    // Repeats from both ends of a range, from the middle of one and of a number that stands alone.
    // A refused insert must leave the count at 7.
    for (int game : {0, 6, 9, 2}) EXPECT_FALSE(games.insert(game)) << game;
    EXPECT_EQ(games.count(), 7);
    EXPECT_EQ(games.first(), 0);
    EXPECT_EQ(games.last(), 9);
    // 8 closes the gap between 7 and 9, 3 extends 0 to 2, and 4 then joins the two halves, so 0 to
    // 9 has nothing missing.
    EXPECT_TRUE(games.insert(8));
    EXPECT_TRUE(games.insert(3));
    EXPECT_TRUE(games.insert(4));
    EXPECT_FALSE(games.insert(4));
    EXPECT_EQ(games.count(), 10);
    EXPECT_EQ(games.missing(), 0);

    // The ends of the range of game numbers.
    constexpr int Last = std::numeric_limits<int>::max();
    GameSet ends;
    // The largest int goes in first because its upper neighbour does not fit an int, so looking
    // for a neighbour there must not overflow.
    for (int game : {Last, 0, Last - 1}) EXPECT_TRUE(ends.insert(game)) << game;
    EXPECT_FALSE(ends.insert(Last));
    EXPECT_EQ(ends.count(), 3);
    EXPECT_EQ(ends.first(), 0);
    EXPECT_EQ(ends.last(), Last);
    // From 0 to 2147483647 there are 2147483648 numbers. Three are held, so 2147483645 are
    // missing. The size of the whole range is already too big for an int, hence the 64-bit
    // arithmetic.
    EXPECT_EQ(ends.missing(), std::int64_t{Last} - 2);
}

}  // namespace
}  // namespace quarlow::arena
