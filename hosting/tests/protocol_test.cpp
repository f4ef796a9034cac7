// The robot protocol's parts: the strict reading of JSON lines, the replies a game accepts and
// refuses, the mining menu against the built-in strategies' own mining, the requests as a
// program reads them, and the splitting of a command into words.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Json.h"
#include "ProgramFault.h"
#include "ProgramProcess.h"
#include "RobotProtocol.h"
#include "ShownText.h"
#include "StrategyRegistry.h"
#include "TestWorlds.h"

namespace quarlow {
namespace {

using testing::worldOf;

// The integer a number holds exactly, nothing for any other value.
std::optional<std::int64_t> integer(const JsonValue& value) {
    // The isInteger test comes first because a number such as 2.5 is a number without being an
    // integer. The tests compare the optional directly, so a wrong type shows up as a mismatch and
    // not as an exception.
    if (!value.isNumber() || !value.number().isInteger) return std::nullopt;
    return value.number().integer;
}

TEST(ProtocolJson, RefusesWhatIsNotExactlyOneValue) {
    // The rows cover separate ways to break the grammar: nothing at all, an unclosed object, a
    // trailing comma, text after the value, a repeated key, a leading zero, missing digits after a
    // point, a minus or an exponent, an unknown escape, a raw control byte, half a surrogate pair,
    // a cut-off literal, an unquoted key and a missing comma.
    const char* refused[] = {
        "",     "{",     "{\"a\":1,}", "{\"a\":1} x", "{\"a\":1,\"a\":2}", "[01]",
        "[1.]", "[-]",   "\"\\x\"",    "\"a\x01\"",   "\"\\ud800\"",       "[1e]",
        "tru",  "{a:1}", "[1 2]",
    };
    for (const char* text : refused) EXPECT_THROW(parseJson(text), JsonError) << text;
}

TEST(ProtocolJson, RepliesNestAtMostThirtyTwoDeep) {
    // The object itself is level 1, so depth - 1 nested arrays bring the reply to exactly `depth`
    // levels. The move comes first and is valid, which leaves the nesting as the one reason to
    // refuse the line.
    const auto reply = [](int depth) {
        return "{\"move\":1,\"d\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
               "}";
    };
    EXPECT_EQ(parseMove(reply(32)), 1);
    // Written as a try block because the text of the fault is checked too. ADD_FAILURE records the
    // failure and throws no ProgramFault, so the handler below cannot mistake an accepted reply
    // for a refused one.
    try {
        parseMove(reply(33));
        ADD_FAILURE() << "a reply 33 deep was accepted";
    } catch (const ProgramFault& fault) {
        // Byte 45 counts from 0: the text before the first bracket takes 14 bytes (0 to 13), so
        // the 32 brackets stand at 14 to 45. The last of them opens level 33, and that is where
        // reading must stop.
        EXPECT_NE(fault.detail().find("not JSON (nested deeper than 32 levels at byte 45)"),
                  std::string::npos)
            << fault.detail();
    }
    EXPECT_THROW(parseMove(reply(40)), ProgramFault);
}

TEST(ProtocolJson, ReadsIntegersExactlyAndStringsWithEscapes) {
    const JsonValue v =
        parseJson(R"( {"n":-9223372036854775808,"r":2.5,"s":"a\"\u00e9\ud83d\ude00","t":true} )");
    // The lowest 64-bit value has no positive counterpart in the same type, so a reader that
    // gathers the digits as a signed positive number and then negates it would fail here.
    EXPECT_EQ(integer(*v.find("n")), INT64_MIN);
    EXPECT_FALSE(integer(*v.find("r")));
    EXPECT_EQ(v.find("s")->string(), "a\"\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_TRUE(v.find("t")->boolean());
    // This is 2^64. It still parses as a number, but isInteger must be false, so the value is
    // neither wrapped to 0 nor clamped.
    EXPECT_FALSE(integer(parseJson("18446744073709551616")));  // beyond 64 bits
    EXPECT_EQ(jsonQuote("a\"b\\\n", JsonQuoting::Minimal), "\"a\\\"b\\\\\\u000a\"");
}

// Shared by the move and the greeting tables. Rows that are valid leave `why` empty, because it is
// read for refusals alone.
struct ReplyCase {
    const char* line;
    bool valid;
    const char* why;  // part of the refusal
};

TEST(Replies, MoveIsAnIntegerFromZeroToFourAndOtherMembersAreIgnored) {
    // Some rows guard against lenient reading: 44 would pass if reading stopped after one digit,
    // 1.0 is whole but not written as an integer, and "1" is a string. A mining reply is refused
    // too, since it has no "move".
    const ReplyCase cases[] = {
        {R"({"move":0})", true, ""},
        {R"({"move":4,"note":"x","debug":[1,2]})", true, ""},
        {R"({"move":3})", true, ""},
        {R"({"move":5})", false, "\"move\" must be an integer from 0 to 4"},
        {R"({"move":44})", false, "from 0 to 4"},
        {R"({"move":2]})", false, "not JSON"},
        {R"({"move":2,)", false, "not JSON"},
        {R"({"move":-1})", false, "from 0 to 4"},
        {R"({"move":1.0})", false, "must be an integer"},
        {R"({"move":"1"})", false, "must be an integer"},
        {R"({"action":"dig","limit":3})", false, "has \"move\""},
        {R"([1])", false, "not a JSON object"},
        {"move 1", false, "not JSON"},
    };
    for (const ReplyCase& c : cases) {
        // An accepted line has no fault to inspect, so the row ends here and the refusal check
        // below is skipped.
        if (c.valid) {
            EXPECT_NO_THROW(parseMove(c.line)) << c.line;
            continue;
        }
        try {
            parseMove(c.line);
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const ProgramFault& fault) {
            EXPECT_EQ(fault.kind(), ProgramFault::Kind::InvalidReply);
            // The reason is searched for as a part of the detail, so the wording around it can
            // change without breaking the table.
            EXPECT_NE(fault.detail().find(c.why), std::string::npos) << fault.detail();
        }
    }
}

TEST(Replies, MiningIsOneOfTheMenuOnTheRobotsOwnColumn) {
    using Take = MiningAction::Take;
    // In refused rows `take`, `limit` and `sort` are fillers that the test does not read. In
    // accepted rows `why` is the unread one.
    struct Case {
        const char* line;
        bool valid;
        Take take;
        int limit;
        bool sort;
        const char* why;
    };
    // The robot stands on (2,3) and the highest limit is 10, as passed to parseMining below. The
    // rows therefore try 0 and 11 on either side of the range, a wrong x, and an x without its y,
    // which is refused even though that x is right.
    const Case cases[] = {
        {R"({"action":"none"})", true, Take::None, 1, false, ""},
        {R"({"action":"take","sort":true})", true, Take::Top, 1, true, ""},
        {R"({"action":"dig","limit":10,"future":{}})", true, Take::Dig, 10, false, ""},
        {R"({"action":"all","x":2,"y":3})", true, Take::All, 1, false, ""},
        {R"({"action":"dig"})", false, Take::None, 0, false, "needs a \"limit\""},
        {R"({"action":"dig","limit":0})", false, Take::None, 0, false, "from 1 to 10"},
        {R"({"action":"dig","limit":11})", false, Take::None, 0, false, "from 1 to 10"},
        {R"({"action":"sort"})", false, Take::None, 0, false, "one of none, take, dig, all"},
        {R"({"action":"take","sort":1})", false, Take::None, 0, false, "true or false"},
        {R"({"action":"all","x":3,"y":3})", false, Take::None, 0, false, "own column (2,3)"},
        {R"({"action":"all","x":2})", false, Take::None, 0, false, "own column (2,3)"},
        {R"({"move":0})", false, Take::None, 0, false, "a string \"action\""},
    };
    for (const Case& c : cases) {
        if (c.valid) {
            const MiningAction action = parseMining(c.line, 2, 3, 10);
            EXPECT_EQ(action.take, c.take) << c.line;
            // The limit has a meaning for dig alone, so the 1 written in the other accepted rows
            // is not compared.
            if (c.take == Take::Dig) {
                EXPECT_EQ(action.limit, c.limit) << c.line;
            }
            EXPECT_EQ(action.sort, c.sort) << c.line;
            continue;
        }
        try {
            parseMining(c.line, 2, 3, 10);
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const ProgramFault& fault) {
            EXPECT_NE(fault.detail().find(c.why), std::string::npos) << fault.detail();
        }
    }
}

TEST(Replies, AGreetingSpeaksThisVersionAndNamesItself) {
    // The extra "lang" member must not get in the way, just as unknown members are ignored in
    // moves.
    EXPECT_EQ(parseGreeting(R"({"type":"hello","protocol":1,"name":"Bob","lang":"py"})").name,
              "Bob");
    // A version other than 1 and a missing version have different messages, so a program's writer
    // can tell an outdated program from an incomplete greeting.
    const ReplyCase cases[] = {
        {R"({"type":"hello","protocol":2,"name":"Bob"})", false, "speaks protocol version 2"},
        {R"({"type":"hello","name":"Bob"})", false, "integer \"protocol\""},
        {R"({"type":"hello","protocol":1,"name":""})", false, "non-empty string \"name\""},
        {R"({"type":"hi","protocol":1,"name":"Bob"})", false, "\"type\":\"hello\""},
    };
    for (const ReplyCase& c : cases) {
        try {
            parseGreeting(c.line);
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const ProgramFault& fault) {
            EXPECT_NE(fault.detail().find(c.why), std::string::npos) << fault.detail();
        }
    }
}

// What a program wrote, as every message shows it: nothing a terminal acts on gets through,
// readable text does, and a cut never splits a character or an escape. (Octal escapes where a
// hex one would run into the letters after it.)
TEST(ShownText, EscapesEveryByteATerminalMightActOn) {
    // `text` is a std::string and not a C string because one row holds a zero byte and gives its
    // length, 9, explicitly. `most` limits the bytes of the shown text, with the dots counted in.
    struct Case {
        const char* name;
        std::string text;
        std::size_t most;
        std::string shown;
    };
    const std::size_t all = std::string::npos;
    // With a limit of 6, "abcdef" fits whole, while "abcdefg" keeps 3 bytes and gains "...". With
    // a limit of 8 there are 5 bytes before the dots: "ab" and a four-byte escape need 6, so the
    // escape is dropped whole; "ab" and a three-byte character need exactly 5 and stay; "abcd" and
    // that character need 7, so the character goes.
    const Case cases[] = {
        {"plain", "move left, please {}", all, "move left, please {}"},
        {"C0 and newline", std::string("a\0b\x1b[2J\n\t", 9), all, "a\\x00b\\x1b[2J\\x0a\\x09"},
        {"DEL", "rub\x7fout", all, "rub\\x7fout"},
        {"raw C1 CSI", "x\23331m", all, "x\\x9b31m"},
        {"UTF-8 C1 CSI", "x\302\23331m", all, "x\\xc2\\x9b31m"},
        {"UTF-8 C1 first and last", "\xc2\x80\xc2\x9f", all, "\\xc2\\x80\\xc2\\x9f"},
        {"UTF-8 past C1", "R\303\274be \xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80", all,
         "R\303\274be \xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"lone continuation", "a\x80z", all, "a\\x80z"},
        {"truncated sequence", "a\xe2\x82", all, "a\\xe2\\x82"},
        {"overlong slash", "\xc0\xaf", all, "\\xc0\\xaf"},
        {"overlong three bytes", "\xe0\x80\xaf", all, "\\xe0\\x80\\xaf"},
        {"surrogate", "\xed\xa0\x80", all, "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", all, "\\xf4\\x90\\x80\\x80"},
        {"0xff", "\xff\xfe", all, "\\xff\\xfe"},
        {"backslash stays", "\\x1b", all, "\\x1b"},
        {"fits exactly", "abcdef", 6, "abcdef"},
        {"cut", "abcdefg", 6, "abc..."},
        {"cut before an escape", "ab\033cdefg", 8, "ab..."},
        {"cut before a character", "ab\342\202\254cdefg", 8, "ab\xe2\x82\xac..."},
        {"cut inside a character", "abcd\342\202\254fg", 8, "abcd..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownText(c.text, c.most), c.shown) << c.name;
        // Showing a shown text again must change nothing, so text may pass through shownText at
        // several levels. This works because a backslash is left as it is; doubling it would make
        // the text grow with each pass.
        EXPECT_EQ(shownText(c.shown), c.shown) << c.name << ": cleaned twice";
    }
}

// A refused line is quoted through shownText, whichever request it answered.
TEST(Replies, ARefusedLineIsQuotedWithoutWhatATerminalActsOn) {
    const std::string raw = "\x1b[2J\x7f\23331m\xc2\x9b\xff";
    // The single quotes belong to the expected text: they mark where the quoted line begins and
    // ends inside the message.
    const std::string shown = "'\\x1b[2J\\x7f\\x9b31m\\xc2\\x9b\\xff'";
    const struct {
        const char* name;
        // Wrapping the three parsers as calls without arguments or results lets one loop run them,
        // though their parameters and return types differ. The lambdas hold `raw` by reference, so
        // it must outlive the table.
        std::function<void()> parse;
    } cases[] = {
        {"greeting", [&] { parseGreeting(raw); }},
        {"decide", [&] { parseMove(raw); }},
        {"mine", [&] { parseMining(raw, 0, 0, 10); }},
    };
    for (const auto& c : cases) {
        try {
            c.parse();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ProgramFault& fault) {
            // On a failure the detail may contain the very bytes under test, so it is passed
            // through shownText before it reaches the test output.
            EXPECT_NE(fault.detail().find(shown), std::string::npos)
                << c.name << ": " << shownText(fault.detail());
        }
    }
}

// The menu reproduces each built-in strategy's mining: the same gain and the same column,
// hazards and all, on columns chosen to hit every stop of their loops.
TEST(MiningMenu, PlaysAsTheBuiltInStrategiesMine) {
    // `type` is the number under which the registry finds the strategy, and `action` is the menu
    // entry that should mine as that strategy does, chosen from the column before any mining.
    struct Strategy {
        int type;
        std::function<MiningAction(const World::Column&)> action;
    };
    // Hazards count neither in the sum nor in the number of cells: {9, -2, 4} averages 13 / 2 =
    // 6.5. A column without a positive cell gives 0 and so avoids a division by zero.
    const auto average = [](const World::Column& cells) {
        int sum = 0;
        int count = 0;
        for (int cell : cells) {
            if (cell > 0) {
                sum += cell;
                ++count;
            }
        }
        return count ? static_cast<double>(sum) / count : 0.0;
    };
    // Type 4 compares strictly: {5} averages exactly 5 and is left alone, while {6, 8} averages 7
    // and is mined with All.
    const Strategy strategies[] = {
        {1,
         [](const World::Column&) {
             return MiningAction{MiningAction::Take::Top, 1, true};
         }},
        {2,
         [](const World::Column&) {
             return MiningAction{MiningAction::Take::Dig, 3, false};
         }},
        {4,
         [&](const World::Column& cells) {
             return MiningAction{
                 average(cells) > 5 ? MiningAction::Take::All : MiningAction::Take::None, 1, false};
         }},
        {5,
         [](const World::Column&) {
             return MiningAction{MiningAction::Take::Dig, 3, false};
         }},
    };
    // The last cell of a column is its top. The set includes an empty column, hazards on top, in
    // the middle and at the bottom, a column of hazards alone, and columns taller than the 3 cells
    // a dig of limit 3 may take.
    const std::vector<World::Column> columns{
        {},           {7},          {3, 7, 1},       {5, -1, 2},
        {3, -2},      {1, 2, 3, 4}, {-1, 7},         {9, -2, 4},
        {9, 9, 9, 9}, {6, 8},       {-2, 4, 9},      {5},
        {-3, -1, -2}, {2, -1, 7},   {1, 1, 1, 1, 1}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 9}};
    for (const Strategy& s : strategies) {
        for (const World::Column& cells : columns) {
            // Mining changes the world, so the robot and the menu each get their own copy of the
            // same column.
            World builtIn = worldOf({{1, 1, cells}});
            World menu = worldOf({{1, 1, cells}});
            const auto robot = StrategyRegistry::instance().find(s.type)->create(1, 1);
            const int expected = robot->mine(builtIn);
            EXPECT_EQ(applyMining(menu, 1, 1, s.action(cells)), expected) << "type " << s.type;
            // Equal gains are not enough: removing a hazard gains nothing, so a difference in what
            // was removed may show only in the cells left behind.
            EXPECT_EQ(menu.getColumn(1, 1), builtIn.getColumn(1, 1)) << "type " << s.type;
        }
    }
}

TEST(Requests, CarryTheWorldAndTheRobotsAsAProgramReadsThem) {
    const World world = worldOf({{0, 0, {3, -1}}, {4, 2, {9}}}, 5, 3, 10);
    // The values go by position: turn, seat, x, y, hit points and score, then the other robots as
    // seat, x, y, hit points and alive. Swapping two integers here would still compile.
    const Situation situation{7, 1, 4, 2, 70, 12, {{0, 0, 0, 100, true}, {2, 1, 1, 0, false}}};
    const JsonValue request = parseJson(requestMessage(RequestKind::Mine, situation, world));
    EXPECT_EQ(request.find("type")->string(), "mine");
    EXPECT_EQ(integer(*request.find("turn")), 7);
    // A reference into `request`, which must stay alive while its members are read.
    const JsonValue& you = *request.find("you");
    EXPECT_EQ(integer(*you.find("x")), 4);
    EXPECT_EQ(integer(*you.find("hp")), 70);
    EXPECT_EQ(integer(*you.find("score")), 12);
    const JsonArray& others = request.find("others")->array();
    // ASSERT and not EXPECT, since the next line indexes the array and must not run if it is too
    // short.
    ASSERT_EQ(others.size(), 2u);
    EXPECT_FALSE(others[1].find("alive")->boolean());
    // The array is indexed by x, then y, then height from the bottom, so the block 9 at (4,2) is
    // found at [4][2][0].
    const JsonArray& columns = request.find("columns")->array();
    ASSERT_EQ(columns.size(), 5u);
    ASSERT_EQ(columns[0].array().size(), 3u);
    const JsonArray& corner = columns[0].array()[0].array();
    ASSERT_EQ(corner.size(), 2u);
    EXPECT_EQ(integer(corner[0]), 3);
    EXPECT_EQ(integer(corner[1]), -1);
    EXPECT_EQ(integer(columns[4].array()[2].array()[0]), 9);
    // An empty column is sent as an empty array and not left out; otherwise the columns after it
    // would shift and their indices would no longer be coordinates.
    EXPECT_TRUE(columns[2].array()[1].array().empty());

    const JsonValue start =
        parseJson(startMessage({"Bob", 3, 6, 5, 3, 10, std::uint64_t{18446744073709551615u}}));
    // The seed is 2^64 - 1, sent as a string because many JSON readers turn numbers into doubles,
    // which hold integers exactly only up to 2^53.
    EXPECT_EQ(start.find("seed")->string(), "18446744073709551615");  // exact in any language
    EXPECT_EQ(integer(*start.find("protocol")), ProtocolVersion);
    EXPECT_EQ(integer(*start.find("size")->find("y")), 3);
}

// The messages' bytes are the protocol's: programs in the wild read them, so a change of the
// code that builds them must not change a byte. A name is escaped only where JSON requires it.
TEST(Requests, AreWrittenByteForByteAsTheProtocolHasThem) {
    // In a world of 2 by 2 the blocks lie at (0,0) and (1,1), so the expected columns are
    // [[[3,-1,12],[]],[[],[-3]]]. The 12 and the negative cells check values of more than one
    // character.
    const World world = worldOf({{0, 0, {3, -1, 12}}, {1, 1, {-3}}}, 2, 2, 10);
    const Situation situation{7, 1, 1, 0, 70, 12, {{0, 0, 0, 100, true}, {2, 1, 1, 0, false}}};
    // The expected bytes are written out, protocol number included, and not built from
    // ProtocolVersion, so raising the version makes this table fail until it is updated on
    // purpose.
    const struct {
        const char* name;
        std::string message;
        std::string bytes;
    } cases[] = {
        {"decide", requestMessage(RequestKind::Decide, situation, world),
         R"({"type":"decide","turn":7,"you":{"seat":1,"x":1,"y":0,"hp":70,"score":12},)"
         R"("others":[{"seat":0,"x":0,"y":0,"hp":100,"alive":true},)"
         R"({"seat":2,"x":1,"y":1,"hp":0,"alive":false}],"columns":[[[3,-1,12],[]],[[],[-3]]]})"},
        {"mine", requestMessage(RequestKind::Mine, {1, 0, 0, 0, 100, 0, {}}, world),
         R"({"type":"mine","turn":1,"you":{"seat":0,"x":0,"y":0,"hp":100,"score":0},)"
         R"("others":[],"columns":[[[3,-1,12],[]],[[],[-3]]]})"},
        {"start", startMessage({"B\"o\\b<\n\x01", 3, 6, 5, 3, 10, 18446744073709551615u}),
         R"({"type":"start","protocol":1,"name":"B\"o\\b<\u000a\u0001","seat":3,"robots":6,)"
         R"("size":{"x":5,"y":3,"z":10},"seed":"18446744073709551615"})"},
        {"end", endMessage(42, 0, false), R"({"type":"end","score":42,"hp":0,"alive":false})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.bytes) << c.name;
}

// A robot's writer keeps the text of the columns it wrote; every change of the world between
// two requests, to any cell and by any operation, must show in the next one.
TEST(Requests, AReusedWriterWritesWhatAFreshOneWrites) {
    World world = worldOf({{0, 0, {3, -1, 12}}, {1, 1, {-3}}, {2, 0, {4, 5}}}, 3, 2, 10);
    // Its column (0,0) starts out equal to that of `world`, but the size differs, so kept text
    // must not be reused merely because some cells match.
    World wider = worldOf({{0, 0, {3, -1, 12}}, {3, 1, {7}}}, 4, 2, 10);
    const Situation situation{3, 0, 0, 0, 90, 4, {{1, 2, 1, 55, true}}};
    const struct {
        const char* step;
        // The lambdas below spell out their return type, const World&. Without it they would
        // return a World by value, and the reference handed on by the std::function would refer to
        // a destroyed temporary.
        std::function<const World&()> change;
    } steps[] = {
        {"first request", [&]() -> const World& { return world; }},
        {"unchanged", [&]() -> const World& { return world; }},
        {"mined", [&]() -> const World& { return world.mine(0, 0), world; }},
        {"cell overwritten", [&]() -> const World& { return world.setValue(2, 0, 0, 9), world; }},
        {"same height, other cells",
         [&]() -> const World& { return world.setColumn(2, 0, {5, 4}), world; }},
        {"sorted", [&]() -> const World& { return world.sortPositiveValues(2, 0), world; }},
        {"grown", [&]() -> const World& { return world.setColumn(1, 0, {-2, 10, -10}), world; }},
        {"emptied", [&]() -> const World& { return world.clear(), world; }},
        {"another size", [&]() -> const World& { return wider; }},
        {"back", [&]() -> const World& { return world.setColumn(1, 1, {1}), world; }},
    };
    // One writer serves all the steps; making a new one inside the loop would discard the kept
    // text and leave nothing to test.
    RequestWriter writer;
    for (const auto& s : steps) {
        // Called once per step, since a second call would apply the change again, for example
        // mining another block.
        const World& now = s.change();
        // The second kind is written from an unchanged world, so text kept from a decide request
        // must also be right in a mine request.
        for (const RequestKind kind : {RequestKind::Decide, RequestKind::Mine}) {
            EXPECT_EQ(writer.write(kind, situation, now), requestMessage(kind, situation, now))
                << s.step;
        }
    }
}

TEST(Commands, SplitAsAShellSplitsWithoutExpanding) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    // Inside double quotes a backslash is dropped before a quote or a dollar sign but kept before
    // n. Quoted and bare pieces that touch form one word, and '' is a word of no characters,
    // unlike blanks, which merely separate.
    const Case cases[] = {
        {"python3 robots/harvester.py", {"python3", "robots/harvester.py"}},
        {"  a\t b \n c ", {"a", "b", "c"}},
        {"'two words' x", {"two words", "x"}},
        {"\"say \\\"hi\\\" \\$HOME \\n\"", {"say \"hi\" $HOME \\n"}},
        {"a\\ b c\\'d", {"a b", "c'd"}},
        {"pre'mid'\"end\"", {"premidend"}},
        {"$HOME ~ *.py", {"$HOME", "~", "*.py"}},
        {"''", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommand(c.text), c.words) << c.text;
    // A command without any word is an error and not an empty list, and so are an unclosed quote
    // and a final backslash with nothing after it to escape.
    for (const char* bad : {"", "   ", "'open", "\"open", "trailing\\"}) {
        EXPECT_THROW(splitCommand(bad), std::invalid_argument) << bad;
    }
}

TEST(Commands, AProgramOptionIsAStrategyNameAndACommand) {
    const ProgramSetup setup = parseProgramOption("Harvester=python3 'my robots/h.py' -v");
    EXPECT_EQ(setup.name, "Harvester");
    EXPECT_EQ(setup.command, (std::vector<std::string>{"python3", "my robots/h.py", "-v"}));
    // The option text says nothing about a sandbox, so this fixes the default as on.
    EXPECT_TRUE(setup.sandboxed);
    // These lack the equals sign, lack the name, start the name with a digit, and give a command
    // that is blank.
    for (const char* bad : {"Harvester", "=python3 x.py", "9lives=python3 x.py", "Empty= "}) {
        EXPECT_THROW(parseProgramOption(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace quarlow
