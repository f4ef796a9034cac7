// The replay reader reads the hand-made fixtures, reads back what the writer writes, and
// refuses every cut or malformed replay with the line and the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReplayReader.h"
#include "ReplayWriter.h"
#include "TestText.h"

namespace {

using namespace quarlow::replay;
using quarlow::TurnOrder;
using quarlow::testing::linesOf;
using quarlow::testing::readFile;

const std::string Fixtures = REPLAY_FIXTURES;

std::string fixture(const std::string& name) {
    const std::string text = readFile(Fixtures + "/" + name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// The replay error of reading `text`, or none.
std::optional<ReplayError> errorOf(const std::string& text) {
    try {
        readReplay(text);
        return std::nullopt;
    } catch (const ReplayError& e) {
        return e;
    }
}

TEST(ReplayReader, ReadsTheValidFixture) {
    const Replay replay = readReplay(fixture("valid.jsonl"));
    const Header& h = replay.header;
    EXPECT_EQ(h.sizeX, 5);
    EXPECT_EQ(h.sizeZ, 4);
    EXPECT_EQ(h.world[2][3], (Column{4, -3}));
    ASSERT_EQ(h.robots.size(), 5u);
    EXPECT_EQ(h.robots[4].name, "LookaheadBot");
    EXPECT_EQ(h.robots[4].type, 5);
    EXPECT_EQ(h.robots[1].x, 4);
    EXPECT_FALSE(h.seed);
    EXPECT_EQ(h.order, TurnOrder::Race);
    EXPECT_TRUE(h.timed);

    ASSERT_EQ(replay.records.size(), 15u);
    const Turn& fourth = std::get<Turn>(replay.records[3]);
    EXPECT_EQ(fourth.number, 4);
    ASSERT_TRUE(fourth.hazard);
    EXPECT_EQ(fourth.hazard->effect, Effect::Teleported);
    EXPECT_EQ(fourth.hazard->toX, 2);
    ASSERT_EQ(fourth.hits.size(), 1u);
    EXPECT_EQ(fourth.hits[0].hp, 88);
    EXPECT_EQ(fourth.log[1], "SmartBot attacked LookaheadBotfor 12 damage. HP=88");
    EXPECT_TRUE(std::get<Turn>(replay.records[7]).world);
    EXPECT_EQ(std::get<Exit>(replay.records[9]).robot, 2);

    EXPECT_EQ(replay.end.turns, 10);
    EXPECT_TRUE(replay.end.conserved);
    EXPECT_EQ(replay.end.robots[2].score, 54);
    EXPECT_EQ(replay.end.conservationReport.back(), "Conservation check: OK");
}

TEST(ReplayReader, WriterGivesBackTheFixtureByteForByte) {
    const std::string text = fixture("valid.jsonl");
    const Replay replay = readReplay(text);
    EXPECT_EQ(replayText(replay), text);
    EXPECT_EQ(readReplay(replayText(replay)), replay);
}

TEST(ReplayReader, SeedsUpToSixtyFourBitsSurviveTheRoundTrip) {
    Replay replay = readReplay(fixture("valid.jsonl"));
    replay.header.seed = 18446744073709551615ull;
    replay.header.order = TurnOrder::Rotation;
    EXPECT_EQ(readReplay(replayText(replay)).header.seed, 18446744073709551615ull);
}

TEST(ReplayReader, HandMadeFaultyFixturesAreRefusedWithTheLine) {
    struct Case {
        const char* file;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"cut.jsonl", 7, "the replay is cut: this line has no newline at its end"},
        {"malformed.jsonl", 5,
         "\"hits[0].damage\": expected an integer from 1 to 100, found \"12\""},
        {"version2.jsonl", 1,
         "replay format version 2 is not supported; this reader reads version 1"},
    };
    for (const Case& c : cases) {
        const auto error = errorOf(fixture(c.file));
        ASSERT_TRUE(error) << c.file;
        EXPECT_EQ(error->line(), c.line) << c.file;
        EXPECT_EQ(error->reason(), c.reason) << c.file;
        EXPECT_EQ(std::string(error->what()), "line " + std::to_string(c.line) + ": " + c.reason)
            << c.file;
    }
}

// Every prefix of a valid replay is refused, and the line named is the one the cut falls in
// (or the missing line after the last whole one).
TEST(ReplayReader, EveryCutIsRefusedAtTheLineItFallsIn) {
    const std::string text = fixture("valid.jsonl");
    int line = 1;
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
        {17, R"("turns":10,)", R"("turns":11,)",
         R"("turns" is 11 but the replay has 10 turn lines)"},
        {17, R"("conserved":true)", R"("conserved":false)",
         R"("conserved" is false but 19 + 54 + 166 = 239 against an initial sum of 239)"},
        {17, R"("score":12,)", R"("score":13,)",
         "robot 0 ends with score 13 but its turns mined 12"},
        {17, R"("alive":false)", R"("alive":true)", "robot 2 ends alive but died in a turn"},
        {17, R"("type":"end")", R"("type":"header")", "a second header line"},
    };
    const std::vector<std::string> lines = linesOf(fixture("valid.jsonl"));
    for (const Case& c : cases) {
        std::vector<std::string> changed = lines;
        std::string& line = changed[c.line - 1];
        const std::size_t at = line.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        line.replace(at, std::string(c.from).size(), c.to);
        std::string text;
        for (const std::string& l : changed) text += l + "\n";
        const auto error = errorOf(text);
        ASSERT_TRUE(error) << c.to;
        EXPECT_EQ(error->line(), c.line) << c.to << ": " << error->what();
        EXPECT_EQ(error->reason(), c.reason) << c.to;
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
    const Case cases[] = {
        {"", 1, "the replay is empty: no header line"},
        {lines[0] + "\n", 2, "the replay is cut: it ends without its end line"},
        {whole + lines[1] + "\n", 18, "a line after the end line"},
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
