// Program robots in whole games: the two starters play checked games beside the built-ins and
// replay exactly from their seeds, a program sees the other robots where they stand, a seat's
// program is started again after a fault, a program that cannot run is named, and each call's
// lines and standard error reach the game's listener within their caps.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "ProgramFault.h"
#include "ProgramRobot.h"
#include "RobotChecks.h"
#include "RobotFault.h"
#include "StrategyRegistry.h"
#include "TestWorlds.h"

namespace quarlow {
namespace {

ProgramSetup specOf(std::string name, std::vector<std::string> command, bool sandboxed = true) {
    ProgramSetup setup;
    setup.name = std::move(name);
    setup.command = std::move(command);
    setup.sandboxed = sandboxed;
    return setup;
}

ProgramSetup pythonStarter() {
    return specOf("PyStarter", {"python3", std::string(QUARLOW_ROBOTS_DIR) + "/python/starter.py"});
}
ProgramSetup cStarter(bool sandboxed = true) {
    return specOf("CStarter", {std::string(QUARLOW_C_ROBOTS_DIR) + "/starter"}, sandboxed);
}

// A checked, seeded game in rotation with the program at seat 2 among built-in types 1 to 4;
// its log without the thread times.
std::string playWith(const std::shared_ptr<ProgramSeat>& program, std::uint64_t seed,
                     GameOutcome* outcome = nullptr, CallListener* listener = nullptr) {
    auto roster = std::make_shared<SeatRoster>();
    roster->listen(listener);
    std::vector<RobotFactory> seats;
    for (int type : {1, 2, 3, 4}) {
        const Strategy* strategy = StrategyRegistry::instance().find(type);
        seats.push_back(
            roster->seated([strategy](int x, int y) { return strategy->create(x, y); }));
    }
    seats.insert(seats.begin() + 2, programFactory(program, roster));
    std::istringstream in;
    std::ostringstream out;
    GameOptions options = testing::seededRotation(seed);
    RobotChecks checks(options.seed);
    options.observer = &checks;
    Game game(in, out, options);
    game.runWith(checks.seat(seats));
    if (outcome) *outcome = game.outcome();
    std::istringstream lines(out.str());
    std::string log;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Thread ", 0) != 0) log += line + "\n";
    }
    return log;
}

class ProgramGames : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sandboxProblem().empty()) GTEST_SKIP() << sandboxProblem();
    }
};

TEST_F(ProgramGames, StartersPlayCheckedGamesAndReplayFromTheirSeeds) {
    for (const ProgramSetup& setup : {pythonStarter(), cStarter()}) {
        auto program = std::make_shared<ProgramSeat>(setup);
        auto again = std::make_shared<ProgramSeat>(setup);  // a second process, same seeds
        int scored = 0;
        for (std::uint64_t seed = 100; seed < 160; ++seed) {
            GameOutcome outcome;
            const std::string log = playWith(program, seed, &outcome);
            EXPECT_TRUE(outcome.conserved) << setup.name << " seed " << seed;
            EXPECT_EQ(outcome.robots[2].name, setup.name);
            if (outcome.robots[2].score > 0) ++scored;
            EXPECT_EQ(playWith(again, seed), log) << setup.name << " seed " << seed;
        }
        EXPECT_GT(scored, 30) << setup.name;  // it does mine, in most games
        EXPECT_EQ(program->starts(), 1);
        EXPECT_EQ(program->greetedName(), setup.name);
    }
}

TEST_F(ProgramGames, AnUnsandboxedProgramPlaysTheSameGames) {
    auto boxed = std::make_shared<ProgramSeat>(cStarter(true));
    auto plain = std::make_shared<ProgramSeat>(cStarter(false));
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        EXPECT_EQ(playWith(plain, seed), playWith(boxed, seed)) << "seed " << seed;
    }
}

TEST_F(ProgramGames, AProgramSeesTheOtherRobotsWhereTheyStand) {
    // On its first decision it checks the others: seats 0 and 1 have had a turn and stand
    // within a step of their start cells; seats 3 and 4 stand on theirs. It answers garbage
    // if anything is not so.
    const char* script = R"(
import json, sys
print(json.dumps({"type": "hello", "protocol": 1, "name": "Watcher"}), flush=True)
near = lambda o, x, y: abs(o["x"] - x) + abs(o["y"] - y) <= 1
for line in sys.stdin:
    m = json.loads(line)
    if m["type"] == "start":
        ok = m["seat"] == 2 and m["robots"] == 5 and m["size"] == {"x": 5, "y": 5, "z": 10}
    elif m["type"] == "decide":
        if m["turn"] == 1:
            o = m["others"]
            ok = ok and [r["seat"] for r in o] == [0, 1, 3, 4] and all(r["alive"] for r in o)
            ok = ok and near(o[0], 0, 0) and near(o[1], 4, 4)
            ok = ok and (o[2]["x"], o[2]["y"], o[2]["hp"]) == (4, 0, 100)
            ok = ok and (o[3]["x"], o[3]["y"], o[3]["hp"]) == (2, 2, 100)
            ok = ok and m["you"] == {"seat": 2, "x": 0, "y": 4, "hp": 100, "score": 0}
        print(json.dumps({"move": 0}) if ok else "wrong", flush=True)
    elif m["type"] == "mine":
        print(json.dumps({"action": "none"}), flush=True)
)";
    auto program = std::make_shared<ProgramSeat>(specOf("Watcher", {"python3", "-c", script}));
    EXPECT_NO_THROW(playWith(program, 5));
}

TEST_F(ProgramGames, ASeatStartsItsProgramAgainAfterAFault) {
    auto program = std::make_shared<ProgramSeat>(
        specOf("Babbler", {"python3", std::string(QUARLOW_ROBOTS_DIR) + "/tests/hostile/garbage.py"}));
    for (int game = 1; game <= 2; ++game) {
        GameOutcome outcome{};
        const std::string log = playWith(program, 9, &outcome);
        EXPECT_NE(outcome.robots[2].forfeit.find("answered a decide request with"),
                  std::string::npos)
            << outcome.robots[2].forfeit;
        EXPECT_NE(log.find("[FORFEIT] Babbler left the game: "), std::string::npos) << log;
        EXPECT_EQ(program->starts(), game);
    }
}

// A line the program writes with no request pending is named as what it is, not taken for
// the answer to the next message. Each program writes its extra line in the same write as the
// line before it, so the game has it in hand before its next message.
TEST_F(ProgramGames, AnExtraLineIsNamedAsAReplyWithoutARequest) {
    struct Case {
        const char* name;
        const char* greeting;  // its first write
        const char* extraTo;   // the type of the first request it answers twice; "": none
        const char* extra;     // the extra reply
        const char* fault;
    };
    const char* hello = R"({"type": "hello", "protocol": 1, "name": "Twice"})";
    const Case cases[] = {
        {"twice to a decide request", "say(hello)", "decide", R"({"move": 1})",
         R"(replied twice to a decide request: '{"move": 1}' came with no request pending)"},
        {"twice to a mine request", "say(hello)", "mine", R"({"action": "all"})",
         R"(replied twice to a mine request: '{"action": "all"}' came with no request pending)"},
        {"greeting twice", "say(hello, hello)", "", "None",
         R"(replied without a request: '{"type": "hello", "protocol": 1, "name": "Twice"}' )"
         R"(came after its greeting)"},
    };
    for (const Case& c : cases) {
        const std::string script = std::string(R"(
import json, sys
def say(*messages):
    sys.stdout.write("".join(json.dumps(m) + "\n" for m in messages))
    sys.stdout.flush()
hello = )") + hello + "\n" + c.greeting +
                                   R"(
twice = ")" + c.extraTo + R"("
for line in sys.stdin:
    m = json.loads(line)
    if m["type"] not in ("decide", "mine"):
        continue
    reply = {"move": 0} if m["type"] == "decide" else {"action": "none"}
    if m["type"] == twice:
        twice = ""
        say(reply, )" + c.extra + R"()
    else:
        say(reply)
)";
        auto program = std::make_shared<ProgramSeat>(specOf("Twice", {"python3", "-c", script}));
        GameOutcome outcome{};
        playWith(program, 5, &outcome);
        EXPECT_NE(outcome.robots[2].forfeit.find(c.fault), std::string::npos)
            << c.name << ": " << outcome.robots[2].forfeit;
    }
}

// Keeps every call it is told of.
struct CallsSeen : CallListener {
    void called(const ProgramCall& call) override { calls.push_back(call); }
    std::vector<ProgramCall> calls;
};

ProgramSetup debugThenFault(std::vector<std::string> arguments = {}) {
    ProgramSetup setup =
        specOf("Debugger", {"python3", std::string(QUARLOW_ROBOTS_DIR) +
                                           "/tests/hostile/debug_then_fault.py"});
    setup.command.insert(setup.command.end(), arguments.begin(), arguments.end());
    return setup;
}

// What a program writes to its standard error while it answers a request belongs to that call,
// in order; the call that fails carries the traceback of its end, and no reply.
TEST_F(ProgramGames, EachCallCarriesItsLinesAndItsStandardError) {
    auto program = std::make_shared<ProgramSeat>(debugThenFault());
    CallsSeen seen;
    GameOutcome outcome{};
    playWith(program, 5, &outcome, &seen);
    EXPECT_NE(outcome.robots[2].forfeit.find("exited with status 1"), std::string::npos)
        << outcome.robots[2].forfeit;
    // decide, mine, decide, mine, decide: the third decision raises.
    ASSERT_EQ(seen.calls.size(), 5U);
    for (std::size_t i = 0; i < seen.calls.size(); ++i) {
        const ProgramCall& call = seen.calls[i];
        const bool decide = i % 2 == 0;
        const std::string type = decide ? "decide" : "mine";
        EXPECT_EQ(call.seat, 2) << "call " << i;
        EXPECT_EQ(call.kind, decide ? RequestKind::Decide : RequestKind::Mine) << "call " << i;
        // The start of the game goes with the first call, before its request.
        ASSERT_EQ(call.sent.size(), i == 0 ? 2U : 1U) << "call " << i;
        if (i == 0) {
            EXPECT_EQ(call.sent[0].rfind(R"({"type":"start")", 0), 0U) << call.sent[0];
        }
        EXPECT_EQ(call.sent.back().rfind(R"({"type":")" + type + '"', 0), 0U) << call.sent.back();
        const std::vector<std::string> lines = stderrLines(call.stderrText.text);
        ASSERT_FALSE(lines.empty()) << "call " << i;
        EXPECT_EQ(lines[0], "debug " + std::to_string(i + 1) + " " + type) << "call " << i;
        EXPECT_EQ(call.stderrText.cut, 0U) << "call " << i;
        EXPECT_EQ(call.reply.has_value(), i < 4) << "call " << i;
    }
    const std::vector<std::string> last = stderrLines(seen.calls.back().stderrText.text);
    EXPECT_EQ(last.at(1), "Traceback (most recent call last):");
    EXPECT_EQ(last.back(), "RuntimeError: gave up at its third decision");
}

// A program that floods its standard error is kept to the caps of a call and of a game, the
// rest counted, and plays on.
TEST_F(ProgramGames, AFloodedStandardErrorStaysWithinTheCaps) {
    auto program = std::make_shared<ProgramSeat>(debugThenFault({"flood"}));
    CallsSeen seen;
    GameOutcome outcome{};
    playWith(program, 5, &outcome, &seen);
    EXPECT_EQ(outcome.robots[2].forfeit, "");
    ASSERT_GT(seen.calls.size(), 2 * CallStderr::GameBytes / CallStderr::CallBytes);
    std::size_t kept = 0;
    std::size_t cut = 0;
    for (const ProgramCall& call : seen.calls) {
        EXPECT_LE(call.stderrText.text.size(), CallStderr::CallBytes);
        kept += call.stderrText.text.size();
        cut += call.stderrText.cut;
    }
    EXPECT_EQ(kept, CallStderr::GameBytes);
    // It wrote a megabyte, then 8 KiB a request; all but what its last call left unread came.
    EXPECT_GE(kept + cut, (std::size_t{1} << 20) + (seen.calls.size() - 2) * 8192);
    EXPECT_EQ(seen.calls[0].stderrText.text.size(), CallStderr::CallBytes);
}

// A program that runs out of time is told the limit in force and the option that sets it; one
// that does not greet, that its output must be flushed, in Python's words for a Python one.
TEST_F(ProgramGames, ATimeOutNamesItsLimitAndWhatSetsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> command;
        const char* says;
        bool python;  // the fault tells how Python flushes
        // From its start to its greeting; a program that greets is given time to start on a
        // busy machine, so that its fault is the call's.
        std::chrono::milliseconds startup{300};
    };
    const std::string sleeper = std::string(QUARLOW_ROBOTS_DIR) + "/tests/hostile/sleep_forever.py";
    const Case cases[] = {
        {"a Python program without a greeting", {"python3", "-c", "import time; time.sleep(30)"},
         "sent no greeting in time (its limit is 300 ms from its start, set by "
         "--program-startup; a program must flush its output after each line",
         true},
        {"another program without a greeting", {"/bin/sleep", "30"},
         "sent no greeting in time (its limit is 300 ms from its start, set by "
         "--program-startup; a program must flush its output after each line)",
         false},
        {"a call without a reply", {"python3", sleeper},
         "sent no reply to a decide request in time (its limit is 200 ms a call, set by "
         "--program-call)",
         false, std::chrono::seconds{30}},
    };
    for (const Case& c : cases) {
        ProgramSetup setup = specOf("Late", c.command);
        setup.limits.startup = c.startup;
        setup.limits.call = std::chrono::milliseconds{200};
        GameOutcome outcome{};
        playWith(std::make_shared<ProgramSeat>(setup), 3, &outcome);
        const std::string& forfeit = outcome.robots[2].forfeit;
        EXPECT_NE(forfeit.find(c.says), std::string::npos) << c.name << ": " << forfeit;
        EXPECT_EQ(forfeit.find("print(..., flush=True), or run it with python3 -u") !=
                      std::string::npos,
                  c.python)
            << c.name << ": " << forfeit;
    }
}

TEST(CallStderrCaps, KeepWhatFitsTheCallAndTheGameAndCountTheRest) {
    struct Step {
        std::size_t write;     // bytes written before the take (0: none)
        bool newGame;          // a game begins before the write
        std::size_t kept;      // bytes the take returns
        std::size_t cut;       // bytes it counts as cut
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    constexpr std::size_t Call = CallStderr::CallBytes;
    constexpr std::size_t Game = CallStderr::GameBytes;
    const Case cases[] = {
        {"a call within its cap", {{10, false, 10, 0}}},
        {"a call over its cap", {{Call + 5, false, Call, 5}}},
        {"nothing written", {{0, false, 0, 0}}},
        {"the game's cap, reached over sixteen calls",
         std::vector<Step>(Game / Call, Step{Call, false, Call, 0})},
        {"past the game's cap", [] {
             std::vector<Step> steps(Game / Call, Step{Call, false, Call, 0});
             steps.push_back({7, false, 0, 7});
             steps.push_back({7, true, 7, 0});  // a new game, a new budget
             return steps;
         }()},
    };
    for (const Case& c : cases) {
        CallStderr kept;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.newGame) kept.newGame();
            kept.add(std::string(step.write, 'e'));
            const CallStderrText taken = kept.take();
            EXPECT_EQ(taken.text.size(), step.kept) << c.name << ", take " << i;
            EXPECT_EQ(taken.cut, step.cut) << c.name << ", take " << i;
        }
    }
}

TEST(CallStderrLines, AreSplitAtNewlinesAndKeepALastPiece) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"a\r\nb\n", {"a\r", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(stderrLines(c.text), c.lines) << '"' << c.text << '"';
}

TEST_F(ProgramGames, AProgramThatCannotRunIsNamed) {
    for (const bool sandboxed : {true, false}) {
        auto program = std::make_shared<ProgramSeat>(
            specOf("Ghost", {"no-such-robot-program", "--fast"}, sandboxed));
        // It forfeits its first turn, and the others play the game to its end.
        GameOutcome outcome{};
        playWith(program, 3, &outcome);
        EXPECT_NE(outcome.robots[2].forfeit.find("no-such-robot-program"), std::string::npos)
            << outcome.robots[2].forfeit;
        EXPECT_EQ(outcome.robots[2].turns, 1);
        EXPECT_TRUE(outcome.conserved);
    }
}

}  // namespace
}  // namespace quarlow
