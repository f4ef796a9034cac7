// The replay reader reads the hand-made fixtures, reads back what the writer writes, and
// refuses every cut or malformed replay with the line and the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "ReplayReader.h"
#include "ReplayWriter.h"
#include "TestText.h"

namespace {

using namespace quarlow::replay;
using quarlow::TurnOrder;
using quarlow::testing::linesOf;
using quarlow::testing::readFile;

// The directory of the fixtures, from a macro that has to expand to text. A file name is joined to
// it with a '/'.
const std::string Fixtures = REPLAY_FIXTURES;

// A GoogleTest ASSERT returns without a value and so cannot stand in a function that returns a
// string. An empty text is therefore only reported under the fixture's name, and the calling test
// goes on with it.
std::string fixture(const std::string& name) {
    const std::string text = readFile(Fixtures + "/" + name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// The replay error of reading `text`, or none.
std::optional<ReplayError> errorOf(const std::string& text) {
    // Only a ReplayError counts as a refusal. An exception of another type passes through and
    // fails the calling test, so a crash inside the reader is not mistaken for a proper error.
    try {
        readReplay(text);
        return std::nullopt;
    } catch (const ReplayError& e) {
        return e;
    }
}

// The fixture has 20 lines: the header, 18 records and the end line. Record i, counted from 0,
// therefore stands on line i + 2, and up to record 8 it is turn i + 1. The line numbers and
// indexes in the tests below rest on this layout, so a line added to the fixture moves them.
TEST(ReplayReader, ReadsTheValidFixture) {
    const Replay replay = readReplay(fixture("valid.jsonl"));
    const Header& h = replay.header;
    EXPECT_EQ(h.sizeX, 5);
    EXPECT_EQ(h.sizeZ, 4);
    // A column lists its cells from the bottom up, so the hazard -3 lies on top of the 4 here. The
    // extra parentheses keep the macro from taking the comma inside the braces as the end of an
    // argument.
    EXPECT_EQ(h.world[2][3], (Column{4, -3}));
    ASSERT_EQ(h.robots.size(), 5u);
    EXPECT_EQ(h.robots[4].name, "LookaheadBot");
    EXPECT_EQ(h.robots[4].type, 5);
    EXPECT_EQ(h.robots[1].x, 4);
    EXPECT_FALSE(h.seed);
    EXPECT_EQ(h.order, TurnOrder::Race);
    EXPECT_TRUE(h.timed);

    ASSERT_EQ(replay.records.size(), 18u);
    // Record 3 is turn 4. The robot attacks and then ends up on a teleporting hazard, so one
    // record carries both a hit and a hazard. The target had 100 hit points and keeps 88 after 12
    // damage.
    const Turn& fourth = std::get<Turn>(replay.records[3]);
    EXPECT_EQ(fourth.number, 4);
    ASSERT_TRUE(fourth.hazard);
    EXPECT_EQ(fourth.hazard->effect, Effect::Teleported);
    EXPECT_EQ(fourth.hazard->toX, 2);
    ASSERT_EQ(fourth.hits.size(), 1u);
    EXPECT_EQ(fourth.hits[0].hp, 88);
    EXPECT_EQ(fourth.log[1], "SmartBot attacked LookaheadBotfor 12 damage. HP=88");
    // Turn 8 takes robot 2 from below 50 points to 54, and a rearrangement goes with that step, so
    // this turn carries the whole world.
    EXPECT_TRUE(std::get<Turn>(replay.records[7]).world);
    // Robot 2 dies in turn 9 and its thread leaves right after it, between turns 9 and 10. From
    // here on a record's index equals its turn number, until the last exits.
    EXPECT_EQ(std::get<Exit>(replay.records[9]).robot, 2);

    // 13 turns and the exits of 5 robots make up the 18 records.
    EXPECT_EQ(replay.end.turns, 13);
    EXPECT_TRUE(replay.end.conserved);
    EXPECT_EQ(replay.end.robots[2].score, 54);
    EXPECT_EQ(replay.end.conservationReport.back(), "Conservation check: OK");
}

// The text must come back unchanged, so the fixture has to keep the writer's field order, spacing
// and escapes when it is edited by hand. The second check compares values: what the writer wrote
// reads back as an equal replay.
TEST(ReplayReader, WriterGivesBackTheFixtureByteForByte) {
    const std::string text = fixture("valid.jsonl");
    const Replay replay = readReplay(text);
    EXPECT_EQ(replayText(replay), text);
    EXPECT_EQ(readReplay(replayText(replay)), replay);
}

// The valid fixture's game as a strict rotation plays it, seeded and untimed: robot 2's exit
// waits for its place after robot 1's turn 12, and the last exits come in seat order from
// robot 4, whose place follows robot 3's stall.
Replay inRotation() {
    // The race is kept as a second copy because the records are rebuilt from it in another order.
    // The header and the end stay as they were, apart from the three fields set below, since the
    // same turns lead to the same figures.
    const Replay race = readReplay(fixture("valid.jsonl"));
    Replay replay = race;
    replay.header.seed = 42;
    replay.header.order = TurnOrder::Rotation;
    replay.header.timed = false;
    replay.records.clear();
    // The numbers are indexes into the race's records. Index 9, robot 2's exit, moves behind index
    // 12, which is turn 12. Index 17, robot 4's exit, moves ahead of 14, 15 and 16, the exits of
    // robots 0, 1 and 3. The turns keep their order, so their numbers stay consecutive.
    for (const std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 9, 13, 17, 14, 15, 16}) {
        replay.records.push_back(race.records.at(i));
        // The header now says that the game is untimed, so the lock times have to go from the
        // copied records too. The visit covers turns and exits alike and leaves the race's own
        // records as they were.
        std::visit([](auto& r) { r.timing.reset(); }, replay.records.back());
    }
    return replay;
}

// The text of `replay` with its record `from` (0-based) moved to `to`.
std::string moved(Replay replay, std::size_t from, std::size_t to) {
    const Record record = replay.records.at(from);
    replay.records.erase(replay.records.begin() + static_cast<std::ptrdiff_t>(from));
    replay.records.insert(replay.records.begin() + static_cast<std::ptrdiff_t>(to), record);
    return replayText(replay);
}

// The seed is 2^64 - 1, the largest value that fits. A JSON number read as a double would lose
// digits beyond 2^53, which is why the format writes seeds as decimal text in a string.
TEST(ReplayReader, SeedsUpToSixtyFourBitsSurviveTheRoundTrip) {
    Replay replay = inRotation();
    replay.header.seed = 18446744073709551615ull;
    EXPECT_EQ(readReplay(replayText(replay)).header.seed, 18446744073709551615ull);
}

// A replay no game can play, refused at `line` for `reason`.
struct Refusal {
    const char* what;
    std::string text;
    int line;
    // The text of ReplayError's reason(), which leaves out the "line N: " that what() puts in
    // front.
    std::string reason;
};

// A case that is read by mistake is reported and skipped instead of ending the test, so the
// remaining cases still run. Without the `continue`, the checks below would use an empty optional.
void expectRefused(std::span<const Refusal> cases) {
    for (const Refusal& c : cases) {
        const auto error = errorOf(c.text);
        if (!error) {
            ADD_FAILURE() << c.what << ": read";
            continue;
        }
        EXPECT_EQ(error->line(), c.line) << c.what << ": " << error->what();
        EXPECT_EQ(error->reason(), c.reason) << c.what;
    }
}

// A rotation hands the lock round the seats in order, skipping the threads that left; the
// holds of a race may come in any order, as the race fixture's do.
TEST(ReplayReader, HoldsOutOfRotationAreRefusedInARotationGame) {
    const Replay rotation = inRotation();
    // The unchanged rotation has to read back first. Only then do the refusals below show the
    // effect of the one change made in each case.
    ASSERT_EQ(readReplay(replayText(rotation)), rotation);
    Replay renumbered = rotation;  // turns 11 and 12 played by robots 1 and 0
    // Both turns are quiet, so swapping them leaves the world and the scores as they were. They
    // then get their numbers back in rising order, since the reader would otherwise stop at a turn
    // 12 where it expects turn 11 and never reach the check of the rotation.
    std::swap(renumbered.records.at(10), renumbered.records.at(11));
    std::get<Turn>(renumbered.records.at(10)).number = 11;
    std::get<Turn>(renumbered.records.at(11)).number = 12;
    Replay raceOrder = readReplay(fixture("valid.jsonl"));
    // Only the header's word changes here. In the race robot 2 leaves directly after turn 9, which
    // robot 3 played, while a rotation would give the lock to robot 4 next. The same record order
    // is thus valid under one header and refused under the other.
    raceOrder.header.order = TurnOrder::Rotation;
    const Refusal cases[] = {
        {"a robot's turn before the one whose place it is", replayText(renumbered), 12,
         "turn 11: under strict rotation the lock goes to robot 0, not to robot 1"},
        {"a dead robot's exit before its place", moved(rotation, 12, 9), 11,
         "the exit after turn 9: under strict rotation the lock goes to robot 4, not to robot 2"},
        {"the last exits out of seat order", moved(rotation, 14, 15), 16,
         "the exit after turn 13: under strict rotation the lock goes to robot 4, not to robot 0"},
        {"the race fixture's holds said to be in rotation", replayText(raceOrder), 11,
         "the exit after turn 9: under strict rotation the lock goes to robot 4, not to robot 2"},
    };
    expectRefused(cases);
}

// These faults are kept as files, so they also cover what the helpers that edit the valid fixture
// do not make, such as a last line without its newline.
TEST(ReplayReader, HandMadeFaultyFixturesAreRefusedWithTheLine) {
    struct Case {
        const char* file;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"cut.jsonl", 7, "the replay is cut: this line has no newline at its end"},
        {"malformed.jsonl", 5,
         "\"hits[0].damage\": expected an integer from 5 to 25, found \"12\""},
        {"version2.jsonl", 1,
         "replay format version 2 is not supported; this reader reads version 1"},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(fixture(c.file));
        ASSERT_TRUE(error) << c.file;
        EXPECT_EQ(error->line(), c.line) << c.file;
        EXPECT_EQ(error->reason(), c.reason) << c.file;
        // Besides its two parts, the full message is checked once here: the line number, a colon
        // and the reason.
        EXPECT_EQ(std::string(error->what()), "line " + std::to_string(c.line) + ": " + c.reason)
            << c.file;
    }
}

// Every prefix of a valid replay is refused, and the line named is the one the cut falls in
// (or the missing line after the last whole one).
TEST(ReplayReader, EveryCutIsRefusedAtTheLineItFallsIn) {
    const std::string text = fixture("valid.jsonl");
    int line = 1;
    // The loop stops one byte short of the whole text, so the longest prefix lacks nothing but the
    // final newline. It must still be refused, as a last line without a newline counts as cut.
    for (std::size_t size = 0; size < text.size(); ++size) {
        const auto error = errorOf(text.substr(0, size));
        ASSERT_TRUE(error) << "cut at byte " << size;
        EXPECT_EQ(error->line(), line) << "cut at byte " << size << ": " << error->what();
        if (text[size] == '\n') ++line;
    }
}

// One line of the valid fixture changed; the reader must name that line and the fault.
TEST(ReplayReader, MalformedLinesAreRefusedWithTheReason) {
    struct Case {
        int line;  // 1-based line of valid.jsonl to change
        const char* from;
        const char* to;
        const char* reason;
    };
    // Each change breaks one rule and leaves the line valid JSON, so the reason comes from the
    // check of the fields and not from the parser. A field inside a list is named by its path,
    // such as "robots[2].hat", with indexes from 0, while the line numbers count from 1.
    const Case cases[] = {
        {1, R"("format":"quarlow-replay")", R"("format":"other")",
         R"(not a Quarlow replay: "format" is "other")"},
        {1, R"("type":"header")", R"("type":"turn")",
         R"(the first line must be the header, found a "turn" line)"},
        {1, R"("z":4,)", R"("z":2,)",
         R"("world.columns[0][0]": a column holds at most 2 cells, found 3)"},
        {1, R"([[[1,2,3],[1,2,3],)", R"([[[1,0,3],[1,2,3],)",
         R"("world.columns[0][0][1]": a cell is never 0)"},
        {1, R"("initial_sum":239})", R"("initial_sum":239,"x":1})", R"(unknown field "x")"},
        {1, R"("order":"race")", R"("order":"fast")",
         R"("order": expected "race" or "rotation", found "fast")"},
        {1, R"("seed":null)", R"("seed":"012")",
         R"("seed": expected null or a decimal 64-bit number in a string, found "012")"},
        {1, R"("hp":20})", R"("hp":20,"hat":1})", R"(unknown field "robots[2].hat")"},
        {2, R"("turn":1,)", R"("turn":2,)", "turn 1 expected, found turn 2"},
        {2, R"("robot":0,)", R"("robot":5,)",
         R"("robot": expected an integer from 0 to 4, found 5)"},
        {2, R"("dir":1,)", R"()", R"(missing field "dir")"},
        {2, R"("mined":3,)", R"()", R"("mined" and "column" come together or not at all)"},
        {2, R"("asked":1000,"got":1500,)", R"("asked":1000,"got":900,)",
         R"("got": expected an integer from 1000 to 9223372036854775807, found 900)"},
        {3, R"("effect":"blocked")", R"("effect":"damaged")",
         R"("hazard.effect": hazard -1 is "blocked", found "damaged")"},
        {5, R"("dead":false)", R"("dead":true)",
         R"("hits[0].dead" must be true exactly when "hp" is 0)"},
        {5, R"("target":4)", R"("target":3)", R"("hits[0].target": a robot never hits itself)"},
        {10, R"("deaths":[2],)", R"()",
         R"("deaths" must list exactly the robots this turn left at 0 hit points)"},
        {12, R"("robot":4,)", R"("robot":2,)",
         "robot 2 plays a turn after its thread left the game"},
        {12, R"("type":"turn")", R"("type":"move")", R"(unknown line type "move")"},
        {20, R"("turns":13,)", R"("turns":14,)", R"("turns" is 14 but the replay has 13 turns)"},
        {20, R"("conserved":true)", R"("conserved":false)",
         R"("conserved" is false but 19 + 54 + 166 = 239 against an initial sum of 239)"},
        {20, R"("score":12,)", R"("score":13,)",
         "robot 0 ends with score 13 but its turns mined 12"},
        {20, R"("alive":false)", R"("alive":true)", "robot 2 ends alive but died in a turn"},
        {20, R"("type":"end")", R"("type":"header")", "a second header line"},
    };
    const std::vector<std::string> lines = linesOf(fixture("valid.jsonl"));
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the lines, so changes do not add up.
        std::vector<std::string> changed = lines;
        std::string& line = changed[c.line - 1];
        const std::size_t at = line.find(c.from);
        // A `from` that no longer occurs in the fixture stops the test here with its text. Passing
        // npos on to replace would throw std::out_of_range instead, which says less. Where the
        // text occurs more than once in the line, the first one is changed.
        ASSERT_NE(at, std::string::npos) << c.from;
        line.replace(at, std::string(c.from).size(), c.to);
        std::string text;
        // The newlines have to be put back, or the reader would find a cut instead of the fault
        // under test.
        for (const std::string& l : changed) text += l + "\n";
        const auto error = errorOf(text);
        ASSERT_TRUE(error) << c.to;
        EXPECT_EQ(error->line(), c.line) << c.to << ": " << error->what();
        EXPECT_EQ(error->reason(), c.reason) << c.to;
    }
}

// The valid fixture with `from` replaced by `to` on 1-based line `line`.
std::string changedFixture(int line, const std::string& from, const std::string& to) {
    std::vector<std::string> lines = linesOf(fixture("valid.jsonl"));
    std::string& changed = lines.at(line - 1);
    const std::size_t at = changed.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // If the text is not found, the fixture goes back unchanged. It then reads without an error,
    // so the caller's check for an error fails as well as the one above.
    if (at != std::string::npos) changed.replace(at, from.size(), to);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// A line that is well-formed but contradicts the game played so far: the reader plays the
// world forward and names the line and what it contradicts.
TEST(ReplayReader, EventsThatContradictTheGameAreRefused) {
    struct Case {
        int line;
        const char* from;
        const char* to;
        const char* reason;
    };
    // Each changed line has to pass the checks on its own figures to reach the comparison with the
    // game. A remaining sum of 167 makes 19 + 54 + 167 = 240 against 239, so "conserved" becomes
    // false with it, and only the world's 166 points contradict the line. Likewise 20 + 53 keeps
    // the total of 73, and just the split between living and dead is wrong. In the hazard case, 88
    // - 30 = 58 is the figure that 60 contradicts.
    const Case cases[] = {
        // Moves.
        {4, R"("dir":0,"x":0,"y":4)", R"("dir":0,"x":0,"y":0)",
         "robot 2 staying from (0,4) lands on (0,4), not on (0,0)"},
        {2, R"("dir":1,)", R"("dir":3,)",
         "robot 0 moving down from (0,0) lands on (0,1), not on (1,0)"},
        // Hazards.
        {2, R"("mined":3,)",
         R"("hazard":{"code":-3,"effect":"damaged","damage":30,"hp":70},"mined":3,)",
         R"("hazard": robot 0 meets hazard -3 on (1,0), but the top of that column is 3)"},
        {3, R"({"code":-1,"effect":"blocked"})",
         R"({"code":-3,"effect":"damaged","damage":30,"hp":70})",
         R"("hazard": robot 1 meets hazard -3 on (3,4), but the top of that column is -1)"},
        {3, R"("hazard":{"code":-1,"effect":"blocked"},)", "",
         "robot 1 on (3,4) meets no hazard, but hazard -1 is on top of that column"},
        {5, R"("teleported","x":2,"y":3)", R"("teleported","x":1,"y":1)",
         R"("hazard": a teleport lands on the column with the lowest surface, (2,3), not on (1,1))"},
        {6, R"("damage":30,"hp":58)", R"("damage":30,"hp":60)",
         R"("hazard": robot 4 with 88 hit points takes 30 damage and keeps 58, not 30 and 60)"},
        // Mining.
        {7, R"("column":[9,9,9])", R"("column":[9,9,9,1])",
         R"("column": mining only takes the surface cell, takes every point block or sorts the point blocks, but the column on (2,0) held [9,9,9,9] before it)"},
        {2, R"("mined":3,)", R"("mined":30,)",
         R"("mined": the column on (1,0) lost 3 points, not 30)"},
        {2, R"("mined":3,)", R"("mined":2147483647,)",
         R"("mined": the column on (1,0) lost 3 points, not 2147483647)"},
        {3, R"("blocked"},)", R"("blocked"},"mined":0,"column":[1,2],)",
         R"("mined": robot 1 is blocked this turn and cannot mine)"},
        // Hits.
        {5, R"("damage":12,"hp":88)", R"("damage":12,"hp":100)",
         R"("hits[0].hp": robot 4 with 100 hit points keeps 88 after 12 damage, not 100)"},
        {2, R"("mined":3,)", R"("hits":[{"target":4,"damage":5,"hp":95,"dead":false}],"mined":3,)",
         R"("hits[0].target": robot 4 on (2,2) is out of reach of (1,0))"},
        {10, R"({"target":4,"damage":7,"hp":51,"dead":false})",
         R"({"target":2,"damage":7,"hp":0,"dead":true})",
         R"("hits[1].target": robot 2 is already dead)"},
        {10,
         R"("hits":[{"target":2,"damage":20,"hp":0,"dead":true},{"target":4,"damage":7,"hp":51,"dead":false}])",
         R"("hits":[{"target":4,"damage":7,"hp":51,"dead":false},{"target":2,"damage":20,"hp":0,"dead":true}])",
         R"("hits[1].target": a robot attacks in seat order, each robot once, but robot 2 comes after robot 4)"},
        // Rearrangement.
        {9, R"("world":[[[3,2,1],[3,2,1],[3,2,1],[],[9,9]])",
         R"("world":[[[3,2,1],[3,2,1],[3,2,1],[],[9,8]])",
         R"("world": a rearrangement only reorders the point blocks of each column, but the column on (0,4) was [9,9])"},
        // The end.
        {20, R"("score":0,"hp":85,)", R"("score":0,"hp":90,)",
         "robot 3 ends with 90 hit points but its turns left it 85"},
        {20, R"("remaining_sum":166,"conserved":true)", R"("remaining_sum":167,"conserved":false)",
         R"("remaining_sum" is 167 but the world the turns left holds 166 points)"},
        {20, R"("living_score":19,"dead_score":54)", R"("living_score":20,"dead_score":53)",
         R"("living_score" is 20 but the robots alive at the end scored 19)"},
        {20, R"("stalled":true,)", R"("stalled":false,)",
         R"("stalled" is false but a turn stalled the game)"},
        {20, "Conservation check: OK", "Conservation check: MISMATCH",
         R"("conservation_report[7]": the figures above print "Conservation check: OK", found "Conservation check: MISMATCH")"},
        {20, "SmartBot score= 0 hp=85", "SmartBot score= 0 hp=86",
         R"("scores_report[5]": the figures above print "SmartBot score= 0 hp=85", found "SmartBot score= 0 hp=86")"},
        // Names a robot could not have.
        {1, R"("name":"SortBot")", R"("name":"Sort\u001b[2JBot")",
         R"("robots[0].name": expected a strategy's name (a letter, then letters, digits, '_' or '-', at most 40), found "Sort\u001b[2JBot")"},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(changedFixture(c.line, c.from, c.to));
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->line(), c.line) << c.reason << ": " << error->what();
        // The reason is compared in full, so the order of the reader's checks matters here: a line
        // that breaks two rules must name the one expected.
        EXPECT_EQ(error->reason(), c.reason);
    }
}

// Rearrangements come exactly with the scores that reach a new multiple of 50.
TEST(ReplayReader, ARearrangementWithoutANewMultipleOfFiftyIsRefused) {
    const std::vector<std::string> lines = linesOf(fixture("valid.jsonl"));
    const std::string& eighth = lines.at(8);  // turn 8 crosses 50 and rearranges
    // The world member is cut out by its neighbours: it runs from its own name up to the comma
    // before "log". It has to stand directly before "log" in that line, or the piece would take
    // other members along.
    const std::size_t from = eighth.find(R"("world":)");
    const std::size_t to = eighth.find(R"(,"log":)");
    ASSERT_NE(from, std::string::npos);
    const std::string world = eighth.substr(from, to - from);

    // The comma after the member goes with it, so the line stays valid JSON. Turn 8 still brings
    // robot 2 to 54 points, and the rearrangement due at 50 is now missing.
    const auto error = errorOf(changedFixture(9, world + ",", ""));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line(), 9);
    EXPECT_EQ(error->reason(),
              "robot 2 reaches 54 points, a new multiple of 50, but the world is not rearranged");

    // The opposite case puts turn 8's world into turn 9, where no score reaches a new multiple of
    // 50. The reader must object to its presence, whatever the columns hold.
    const auto again =
        errorOf(changedFixture(10, R"("column":[3,2,1],)", R"("column":[3,2,1],)" + world + ","));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->line(), 10);
    EXPECT_EQ(again->reason(),
              R"("world": a rearrangement follows only a score that reaches a new multiple of 50)");
}

// The valid fixture's game ended after its first `turns` turn lines, with `exits` (robots
// leaving in that order) and an end line whose figures agree with those turns.
std::string endedAfter(std::size_t turns, const std::vector<int>& exits) {
    // The replay gives the values to add up, and the lines give the unchanged text of the header
    // and the turns.
    const Replay replay = readReplay(fixture("valid.jsonl"));
    const std::vector<std::string> lines = linesOf(fixture("valid.jsonl"));
    std::string text;
    for (std::size_t i = 0; i <= turns; ++i) text += lines[i] + "\n";
    // The exits have empty logs, as a living robot leaves without printing a line. They need lock
    // times because the fixture's header says that the game is timed.
    for (const int robot : exits) text += recordLine(Exit{robot, {}, Timing{1, 1, 1}});
    End end = replay.end;
    end.turns = static_cast<int>(turns);
    end.robots.assign(replay.header.robots.size(), FinalRobot{});
    int sum = 0;
    for (std::size_t i = 0; i < end.robots.size(); ++i) {
        // These are the hit points at the start, which are right only while none of the turns kept
        // has cost any. The tests ask for 3 turns, and turn 4 is already one that takes 12 from
        // robot 4.
        end.robots[i].hp = replay.header.robots[i].hp;
        end.robots[i].alive = true;
    }
    for (std::size_t i = 0; i < turns; ++i) {
        const Turn& turn = std::get<Turn>(replay.records[i]);
        end.robots[turn.robot].turns += 1;
        // A blocked turn has no mined value at all and counts as 0 points, though it still counts
        // as a turn played.
        end.robots[turn.robot].score += turn.mined.value_or(0);
        sum += turn.mined.value_or(0);
    }
    // Every robot is put down as alive, so the whole sum belongs to the living. What was mined is
    // missing from the world, so the two add up to the initial sum again and the game is
    // conserved.
    end.livingScore = sum;
    end.deadScore = 0;
    end.remainingSum = end.initialSum - sum;
    end.conserved = true;
    end.stalled = false;
    // The reader compares these reports with the figures, so the fixture's own lines would be
    // refused. The timing report is left as it was.
    end.scoresReport = {"", "--- Scores ---"};
    for (std::size_t i = 0; i < end.robots.size(); ++i)
        end.scoresReport.push_back(replay.header.robots[i].name +
                                   " score= " + std::to_string(end.robots[i].score) +
                                   " hp=" + std::to_string(end.robots[i].hp));
    end.conservationReport = {"",
                              "--- Conservation Check ---",
                              "Initial world sum   :" + std::to_string(end.initialSum),
                              "Living robot scores :" + std::to_string(sum),
                              "Dead robot score    :0",
                              "Remaining world sum :" + std::to_string(end.remainingSum),
                              "Conserved total     :" + std::to_string(end.initialSum),
                              "Conservation check: OK"};
    return text + endLine(end);
}

// A quiet turn of LookaheadBot, which stays on its empty column (2,3).
std::string quietTurn(int number) {
    // Only the number varies. The robot stays where it is, mines 0 points and leaves its column
    // empty, so nothing in the game changes and the turn counts as quiet.
    return R"({"type":"turn","turn":)" + std::to_string(number) +
           R"(,"robot":4,"dir":0,"x":2,"y":3,"mined":0,"column":[],"log":["LookaheadBot mined 0 points."],"asked":1,"got":1,"released":1})";
}

// Games edited by hand into ones no game can play: one that ends before it can, robots that
// leave when they cannot or never, logs that say other than their events, a column mined as
// the world's mining cannot, and turns the stall rule does not allow.
TEST(ReplayReader, GamesNoGameCanPlayAreRefused) {
    const std::vector<std::string> lines = linesOf(fixture("valid.jsonl"));
    std::string withoutExits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(R"("type":"exit")") == std::string::npos) withoutExits += lines[i] + "\n";
    }
    std::string movedExit;  // robot 0's exit, from after the stall to after its turn 6
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 15) continue;
        movedExit += lines[i] + "\n";
        if (i == 6) movedExit += lines[15] + "\n";
    }
    // Log and figures are changed together where the column is under test. Mining 1 from [1,2,3]
    // to leave [2,3] adds up, but takes the bottom block; [1,2,2,1] holds the same 6 points, but
    // splits the top one. The stall cases follow from turn 9, the last change: turns 10 to 13 are
    // quiet ones by robots 4, 0, 1 and 3, and robot 2 has left. Only turn 13 completes the round,
    // so it must stall the game and turn 10 must not.
    const Refusal cases[] = {
        {"cut after turn 3 with points left", endedAfter(3, {}), 5,
         "the game ends, but robot 0 never left it: its thread has no exit line"},
        {"cut after turn 3, every robot leaving", endedAfter(3, {0, 1, 2, 3, 4}), 5,
         "robot 0 leaves alive while the game goes on: point blocks are left and no turn "
         "stalled it"},
        {"a living robot's exit in mid-game", movedExit, 8,
         "robot 0 leaves alive while the game goes on: point blocks are left and no turn "
         "stalled it"},
        {"every exit deleted", withoutExits, 15,
         "the game ends, but robot 0 never left it: its thread has no exit line"},
        {"an exit naming another robot",
         changedFixture(11, "RandomBot final score 54", "SortBot final score 12"), 11,
         R"("log[0]": the events print "[DEAD] RandomBot final score 54 recorded.", found "[DEAD] SortBot final score 12 recorded.")"},
        {"a living robot's exit with a line",
         changedFixture(16, R"("log":[])", R"("log":["[DEAD] SortBot final score 12 recorded."])"),
         16,
         R"("log[0]": the events print no line, found "[DEAD] SortBot final score 12 recorded.")"},
        {"a log line with other points", changedFixture(2, "mined 3 points", "mined 30 points"), 2,
         R"("log[0]": the events print "SortBot mined 3 points.", found "SortBot mined 30 points.")"},
        {"a hit line with other damage", changedFixture(5, "for 12 damage", "for 21 damage"), 5,
         R"("log[1]": the events print "SmartBot attacked LookaheadBotfor 12 damage. HP=88", found "SmartBot attacked LookaheadBotfor 21 damage. HP=88")"},
        {"a turn's line left out",
         changedFixture(
             9, R"(,"*** RandomBot reached a 50-point threshold. World rearranged. ***")", ""),
         9,
         R"("log[1]": the events print "*** RandomBot reached a 50-point threshold. World rearranged. ***", found no line)"},
        {"the bottom block mined",
         changedFixture(2, R"("mined":3,"column":[1,2],"log":["SortBot mined 3 points."])",
                        R"("mined":1,"column":[2,3],"log":["SortBot mined 1 points."])"),
         2,
         R"("column": mining only takes the surface cell, takes every point block or sorts the point blocks, but the column on (1,0) held [1,2,3] before it)"},
        {"the top block split",
         changedFixture(2, R"("mined":3,"column":[1,2],"log":["SortBot mined 3 points."])",
                        R"("mined":0,"column":[1,2,2,1],"log":["SortBot mined 0 points."])"),
         2,
         R"("column": mining only takes the surface cell, takes every point block or sorts the point blocks, but the column on (1,0) held [1,2,3] before it)"},
        {"a stall on a turn that hits",
         changedFixture(10, R"("deaths":[2],)", R"("deaths":[2],"stall":true,)"), 10,
         R"("stall": only a quiet turn (no cell, position, hit point or score changed) ends the game by the stall rule)"},
        {"quiet turns by everyone without a stall",
         changedFixture(
             15,
             R"("stall":true,"log":["SmartBot mined 0 points.","[STALL] No living robot can mine the remaining points. Game over."])",
             R"("log":["SmartBot mined 0 points."])"),
         15,
         R"(every robot in the game has played a quiet turn since the last change, so this turn stalls the game, but it has no "stall")"},
        {"a stall before every robot in the game played a quiet turn",
         changedFixture(
             12, R"("log":["LookaheadBot mined 0 points."])",
             R"("stall":true,"log":["LookaheadBot mined 0 points.","[STALL] No living robot can mine the remaining points. Game over."])"),
         12,
         R"("stall": turn 10 does not stall the game: robot 0 is in the game and has played no quiet turn since the last change)"},
    };
    expectRefused(cases);
}

// Quiet turns by one robot, one after another: the stall rule lets a race run some, but not so
// many that only reading them costs the reader.
TEST(ReplayReader, AnEndlessRunOfQuietTurnsIsRefused) {
    std::vector<std::string> lines = linesOf(fixture("valid.jsonl"));
    std::string text;
    for (std::size_t i = 0; i < 11; ++i) text += lines[i] + "\n";
    const int run = 100001;  // the turns of the run, turn 10 first
    for (int turn = 10; turn < 10 + run; ++turn) text += quietTurn(turn) + "\n";
    const auto error = errorOf(text);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line(), 11 + run) << error->what();
    EXPECT_EQ(error->reason(),
              "more than 100000 quiet turns in a row, more than any game plays before the stall "
              "rule ends it");
}

// A stream of the fixture's header line, then one line of `size` bytes without end.
class EndlessLine : public std::streambuf {
public:
    EndlessLine(std::string head, std::size_t size) : head_(std::move(head)), left_(size) {
        // The get area points into head_'s own buffer, so it can be set only after the move into
        // the member, and head_ must not change while it is being read.
        setg(head_.data(), head_.data(), head_.data() + head_.size());
    }

protected:
    // The stream calls this when the characters at hand are used up, first at the end of the
    // header line. It serves the same block of spaces again and again and counts down what is
    // left, so 256 MB take only 64 KiB of memory. It returns the next character without consuming
    // it, and end of file once the count is 0.
    int_type underflow() override {
        if (left_ == 0) return traits_type::eof();
        const std::size_t n = std::min(left_, chunk_.size());
        left_ -= n;
        setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::string head_;
    std::string chunk_ = std::string(1 << 16, ' ');
    std::size_t left_;
};

// A carriage return anywhere, and a line longer than any game writes, are refused before the
// line is parsed, from a text and from a stream alike.
TEST(ReplayReader, CarriageReturnsAndOverlongLinesAreRefusedBeforeParsing) {
    const std::string valid = fixture("valid.jsonl");
    std::string crlf;
    for (const std::string& line : linesOf(valid)) crlf += line + "\r\n";
    // The line has 15 + 20000 + 1 = 20016 bytes, above the cap of 16384. Its comma before the
    // closing brace also makes it invalid JSON, so the reason given shows that the length is
    // checked before the parser sees the line.
    const std::string padded = std::string(R"({"type":"turn",)") + std::string(20000, ' ') + "}";
    struct Case {
        std::string text;
        int line;
        std::string reason;
    };
    // In the second case the carriage return follows the 24 characters up to "turn":1, and so
    // stands in column 25. The last case is too long and also lacks its newline; the length is
    // what must be reported.
    const Case cases[] = {
        {crlf, 1,
         "column " + std::to_string(linesOf(valid)[0].size() + 1) +
             ": a carriage return; replay lines end with a line feed alone"},
        {changedFixture(2, R"("turn":1,)", "\"turn\":1,\r"), 2,
         "column 25: a carriage return; replay lines end with a line feed alone"},
        {linesOf(valid)[0] + "\n" + padded + "\n", 2,
         "the line is longer than 16384 bytes, more than any game writes"},
        {linesOf(valid)[0] + "\n" + padded, 2,
         "the line is longer than 16384 bytes, more than any game writes"},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(c.text);
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->line(), c.line) << error->what();
        EXPECT_EQ(error->reason(), c.reason);
        // The same text goes through the overload that reads from a stream, which must give the
        // same line and reason.
        std::istringstream in(c.text);
        try {
            readReplay(in);
            ADD_FAILURE() << "read from a stream: " << c.reason;
        } catch (const ReplayError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.reason(), c.reason);
        }
    }

    // 256 MB of one line: refused once it passes the cap, without holding it.
    EndlessLine endless(linesOf(valid)[0] + "\n", std::size_t{256} << 20);
    std::istream in(&endless);
    try {
        readReplay(in);
        ADD_FAILURE() << "read an endless line";
    } catch (const ReplayError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "line 2: the line is longer than 16384 bytes, more than any game writes");
    }
}

// forfeit.jsonl: the valid fixture with robot 1's turn 7 cut by a forfeit in its mining (it
// never mined its 3 points, and its thread has no exit line). fault.jsonl: the valid fixture
// cut after turn 8 by a fault in robot 3's decision, which ends the game.
std::vector<std::string> forfeitLines() { return linesOf(fixture("forfeit.jsonl")); }
// The fault takes the place of what followed turn 8, so this fixture has 10 lines and no end line.
std::vector<std::string> faultLines() { return linesOf(fixture("fault.jsonl")); }

// Undoes linesOf, with a newline after the last line too, which the reader demands.
std::string textOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

TEST(ReplayReader, ForfeitsAndFaultsAreReadAndWrittenBack) {
    const std::string forfeit = textOf(forfeitLines());
    const Replay left = readReplay(forfeit);
    const Failure& failure = std::get<Failure>(left.records.at(6));
    EXPECT_EQ(failure.robot, 1);
    EXPECT_EQ(failure.turn, 7);
    EXPECT_EQ(failure.call, "mine");
    EXPECT_EQ(failure.reason, "DigDeepBot threw: <boom>");
    // The robot had already decided to stay when its mining failed, so the direction is known. The
    // fault further down comes during the decision and has none.
    EXPECT_EQ(failure.direction, 0);
    EXPECT_FALSE(left.fault);
    EXPECT_EQ(left.end.robots[1].turns, 2);  // the cut turn counts as played
    EXPECT_EQ(replayText(left), forfeit);

    const std::string fault = textOf(faultLines());
    const Replay ended = readReplay(fault);
    ASSERT_TRUE(ended.fault);
    EXPECT_EQ(ended.fault->robot, 3);
    EXPECT_EQ(ended.fault->turn, 9);
    EXPECT_FALSE(ended.fault->direction);
    // The fault is kept apart in `fault` and is not one of the records, so only the 8 turns count
    // here.
    EXPECT_EQ(ended.records.size(), 8u);
    EXPECT_EQ(replayText(ended), fault);
    EXPECT_EQ(readReplay(replayText(ended)), ended);
}

TEST(ReplayReader, FailuresThatContradictTheGameAreRefused) {
    struct Case {
        std::vector<std::string> lines;
        int line;
        std::string reason;
    };
    std::vector<Case> cases;
    const auto edit = [](std::vector<std::string> lines, int line, const std::string& from,
                         const std::string& to) {
        std::string& l = lines.at(line - 1);
        // The position is not checked: if `from` is missing, replace gets npos and throws
        // std::out_of_range, which fails the test. The lines come in by value, so each edit starts
        // from an unchanged fixture.
        l.replace(l.find(from), from.size(), to);
        return lines;
    };
    cases.push_back(
        {edit(forfeitLines(), 8, R"("reason":"DigDeepBot threw: \u003cboom>")", R"("reason":"")"),
         8, R"("reason": expected 1 to 1000 bytes, found 0)"});
    cases.push_back({edit(forfeitLines(), 8, R"("call":"mine")", R"("call":"mine\u001b")"), 8,
                     R"("call": expected the name of a call, found "mine\u001b")"});
    cases.push_back({edit(forfeitLines(), 8, R"("turn":7,)", R"("turn":8,)"), 8,
                     "turn 7 expected, found turn 8"});
    // The failure still gives (3,4) as the place, where direction 0 left the robot. With direction
    // 1 the move would lead to (4,4), so the position contradicts it: a turn cut short has its
    // move checked like a full one.
    cases.push_back({edit(forfeitLines(), 8, R"("dir":0,)", R"("dir":1,)"), 8,
                     "robot 1 moving right from (3,4) lands on (4,4), not on (3,4)"});
    std::vector<std::string> after = forfeitLines();
    // The exit goes in just before the end line, so the rest of the replay stays in order.
    after.insert(after.end() - 1,
                 R"({"type":"exit","robot":1,"log":[],"asked":1,"got":1,"released":1})");
    cases.push_back({after, 18, "robot 1 leaves after its thread left the game"});
    std::vector<std::string> beyond = faultLines();
    beyond.push_back(linesOf(fixture("valid.jsonl")).back());
    cases.push_back({beyond, 11, "a line after the fault that ended the game"});
    for (const Case& c : cases) {
        const auto error = errorOf(textOf(c.lines));
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->line(), c.line) << c.reason << ": " << error->what();
        EXPECT_EQ(error->reason(), c.reason);
    }
}

// A check after the last turn blames a robot whose thread has left, in a fault without a turn
// or lock times; before every thread has left, a fault without a turn is a hold's and blames
// a robot still in the game.
TEST(ReplayReader, AFaultAfterTheLastTurnMayBlameARobotThatLeft) {
    const std::string check =
        R"({"type":"fault","robot":0,"call":"getScore","reason":"SortBot had score 13","log":[]})";
    std::vector<std::string> after = linesOf(fixture("valid.jsonl"));
    after.back() = check;
    const Replay read = readReplay(textOf(after));
    ASSERT_TRUE(read.fault);
    EXPECT_EQ(read.fault->robot, 0);
    EXPECT_FALSE(read.fault->turn);
    EXPECT_EQ(replayText(read), textOf(after));

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int line;
        std::string reason;
    };
    std::vector<std::string> timed = after;
    // The closing brace is the last character, so inserting one place before the end keeps the
    // members inside the object.
    timed.back().insert(timed.back().size() - 1, R"(,"asked":1,"got":1,"released":1)");
    std::vector<std::string> midGame = linesOf(fixture("valid.jsonl"));
    midGame.resize(11);  // up to robot 2's exit
    midGame.push_back(
        R"({"type":"fault","robot":2,"call":"getScore","reason":"RandomBot had score 55","log":[],"asked":1,"got":1,"released":1})");
    const Case cases[] = {
        {"lock times on the check", timed, 20,
         "timing fields on a check after the last turn, which holds no lock"},
        {"a robot that left while others play", midGame, 12,
         "robot 2 fails after its thread left the game"},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(textOf(c.lines));
        if (!error) {
            ADD_FAILURE() << c.what << ": read";
            continue;
        }
        EXPECT_EQ(error->line(), c.line) << c.what << ": " << error->what();
        EXPECT_EQ(error->reason(), c.reason) << c.what;
    }
}

// `lines` with `member` added at the end of line `line` (1-based), where the writer puts it.
std::vector<std::string> withMember(std::vector<std::string> lines, int line,
                                    const std::string& member) {
    std::string& l = lines.at(line - 1);
    // The line must be an object that ends with its brace and already has a member, because the
    // new one is added with a comma in front. Calls come last in the writer's order, so a text
    // built this way can also be compared byte for byte after a round trip.
    l.insert(l.size() - 1, "," + member);
    return lines;
}

// Turn 1 of the valid fixture mined, so its robot may have made both calls; turn 2 was blocked.
const std::string DecideAndMine =
    R"("calls":[{"request":"decide","sent":["{\"type\":\"start\"}","{\"type\":\"decide\"}"],)"
    R"("reply":"{\"move\":1}","stderr":["thinking","\u003cdone>"]},)"
    R"({"request":"mine","sent":["{\"type\":\"mine\"}"],"sent_cut":5,"reply_cut":3,)"
    R"("stderr_cut":70000}])";

TEST(ReplayReader, ProgramCallsAreReadAndWrittenBack) {
    const std::string text = textOf(withMember(linesOf(fixture("valid.jsonl")), 2, DecideAndMine));
    const Replay read = readReplay(text);
    const Turn& turn = std::get<Turn>(read.records.at(0));
    ASSERT_EQ(turn.calls.size(), 2U);
    EXPECT_EQ(turn.calls[0].request, "decide");
    EXPECT_EQ(turn.calls[0].sent,
              (std::vector<std::string>{R"({"type":"start"})", R"({"type":"decide"})"}));
    EXPECT_EQ(turn.calls[0].reply, R"({"move":1})");
    EXPECT_EQ(turn.calls[0].stderrLines, (std::vector<std::string>{"thinking", "<done>"}));
    // A call without a reply reads as nullopt, which is not the same as an empty reply. The cut
    // counts say how many bytes were left out, and their members are written only when that is not
    // 0.
    EXPECT_EQ(turn.calls[1].reply, std::nullopt);
    EXPECT_EQ(turn.calls[1].sentCut, 5);
    EXPECT_EQ(turn.calls[1].replyCut, 3);
    EXPECT_EQ(turn.calls[1].stderrCut, 70000);
    EXPECT_EQ(replayText(read), text);

    // The failed call of a forfeit comes last, without a reply.
    const std::string forfeit = textOf(withMember(
        forfeitLines(), 8,
        R"("calls":[{"request":"decide","sent":["d"],"reply":"r"},{"request":"mine","sent":["m"],"stderr":["Traceback"]}])"));
    const Replay left = readReplay(forfeit);
    EXPECT_EQ(std::get<Failure>(left.records.at(6)).calls.at(1).stderrLines,
              std::vector<std::string>{"Traceback"});
    EXPECT_EQ(replayText(left), forfeit);

    // A line of calls may pass the cap of other lines: two calls at every cap, each character
    // escaped six times over, is the longest.
    Replay large = readReplay(fixture("valid.jsonl"));
    Call call;
    call.request = "decide";
    call.sent = {std::string(Call::SentBytes, '<')};
    call.reply = std::string(Call::ReplyBytes, '\x7f');
    call.stderrLines = {std::string(Call::StderrBytes, '\x01')};
    std::get<Turn>(large.records.at(0)).calls = {call, call};
    // The copy still says "decide", but the second call of a turn has to be "mine". Turn 1 did
    // mine, so it may hold both.
    std::get<Turn>(large.records.at(0)).calls[1].request = "mine";
    const std::string longText = replayText(large);
    ASSERT_GT(linesOf(longText).at(1).size(), std::size_t{16384});
    EXPECT_EQ(readReplay(longText), large);
    // A stream is read here as well, since the longer limit has to hold there too.
    std::istringstream in(longText);
    EXPECT_EQ(readReplay(in), large);
}

TEST(ReplayReader, ProgramCallsOutOfShapeAreRefused) {
    const std::vector<std::string> valid = linesOf(fixture("valid.jsonl"));
    // A call with nothing but its required members. The cases use it where the fault lies in the
    // number, the order or the place of the calls and not in the call itself.
    const std::string decide = R"({"request":"decide","sent":["d"]})";
    struct Case {
        const char* name;
        int line;
        std::string member;
        std::string reason;
    };
    const Case cases[] = {
        {"no call", 2, R"("calls":[])", R"("calls": expected 1 or 2 calls, found 0)"},
        {"three calls", 2, "\"calls\":[" + decide + "," + decide + "," + decide + "]",
         R"("calls": expected 1 or 2 calls, found 3)"},
        {"mining first", 2, R"("calls":[{"request":"mine","sent":["m"]}])",
         R"("calls[0].request": expected "decide", found "mine")"},
        {"two decisions", 2, "\"calls\":[" + decide + "," + decide + "]",
         R"("calls[1].request": expected "mine", found "decide")"},
        {"mining in a blocked turn", 3,
         "\"calls\":[" + decide + R"(,{"request":"mine","sent":["m"]}])",
         R"("calls[1]": a mine call in a turn that did not mine)"},
        {"nothing sent", 2, R"("calls":[{"request":"decide","sent":[]}])",
         R"("calls[0].sent": expected 1 or 2 lines, found 0)"},
        {"a reply past its cap", 2,
         R"("calls":[{"request":"decide","sent":["d"],"reply":")" + std::string(1025, 'r') +
             "\"}]",
         R"("calls[0].reply": at most 1024 bytes are kept, found 1025)"},
        {"standard error past its cap", 2,
         R"("calls":[{"request":"decide","sent":["d"],"stderr":[")" + std::string(4000, 'e') +
             R"(",")" + std::string(97, 'e') + "\"]}]",
         R"("calls[0].stderr": at most 4096 bytes are kept, found 4097)"},
        {"an empty standard error", 2, R"("calls":[{"request":"decide","sent":["d"],"stderr":[]}])",
         R"("calls[0].stderr": written only when it holds a line)"},
        {"a cut of nothing", 2, R"("calls":[{"request":"decide","sent":["d"],"reply_cut":0}])",
         R"("calls[0].reply_cut": expected an integer from 1 to 2147483647, found 0)"},
        {"a member it does not know", 2,
         R"("calls":[{"request":"decide","sent":["d"],"seen":true}])",
         R"(unknown field "calls[0].seen")"},
        {"calls on an exit line", 11, "\"calls\":[" + decide + "]", R"(unknown field "calls")"},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(textOf(withMember(valid, c.line, c.member)));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->line(), c.line) << c.name << ": " << error->what();
        EXPECT_EQ(error->reason(), c.reason) << c.name;
    }
}

TEST(ReplayReader, LinesOutOfPlaceAreRefused) {
    const std::vector<std::string> lines = linesOf(fixture("valid.jsonl"));
    std::string whole;
    for (const std::string& l : lines) whole += l + "\n";
    struct Case {
        std::string text;
        int line;
        std::string reason;
    };
    // A missing line is reported at the number it would have had: 1 for an empty text, 2 after a
    // header alone. The unfinished object has 14 characters, so the parser names column 15, just
    // past its end.
    const Case cases[] = {
        {"", 1, "the replay is empty: no header line"},
        {lines[0] + "\n", 2, "the replay is cut: it ends without its end line"},
        {whole + lines[1] + "\n", 21, "a line after the end line"},
        {lines[0] + "\n\n", 2, "empty line"},
        {lines[0] + "\n[1]\n", 2, "expected a JSON object, found an array"},
        {lines[0] + "\n{\"type\":\"turn\"\n", 2, "column 15: the text ends inside an object"},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(c.text);
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->line(), c.line) << c.reason;
        EXPECT_EQ(error->reason(), c.reason);
    }
}

TEST(ReplayReader, AFileThatCannotBeOpenedIsAnErrorOfTheWholeFile) {
    try {
        readReplayFile(Fixtures + "/no-such-file.jsonl");
        ADD_FAILURE() << "read a missing file";
    } catch (const ReplayError& e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_EQ(std::string(e.what()), "cannot open '" + Fixtures + "/no-such-file.jsonl'");
    }
}

}  // namespace
