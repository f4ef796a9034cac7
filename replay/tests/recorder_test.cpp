// The recorder: a recorded game reads back through the strict reader and holds every event
// line the game printed, the world it ended with and a timeline in which the one lock passes
// from hold to hold; a seeded game recorded twice gives the same file apart from the timing
// fields; recording does not change the game; the trace's lanes join up span to span.
#include "Recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BaseRobot.h"
#include "Game.h"
#include "Json.h"
#include "ObserverList.h"
#include "ReplayFile.h"
#include "ReplayReader.h"
#include "ReplayState.h"
#include "RobotFault.h"
#include "ScratchDir.h"
#include "StrategyRegistry.h"
#include "TestText.h"
#include "TraceFile.h"

namespace {

namespace fs = std::filesystem;
using namespace quarlow::replay;
using quarlow::GameOptions;
using quarlow::JsonValue;
using quarlow::OutputFile;
using quarlow::parseJson;
using quarlow::TurnOrder;
using quarlow::replay::testing::pointSum;
using quarlow::replay::testing::stateAfter;
using quarlow::testing::linesOf;
using quarlow::testing::readFile;
using quarlow::testing::ScratchDir;

const std::vector<int> TenRobots{1, 2, 3, 4, 5, 1, 2, 3, 4, 5};

struct RecordedGame {
    std::string log;  // what the game printed
    std::string replay;
    std::string trace;
};

// Plays the game `seat` starts, with a recorder writing a replay and a trace (handed over
// `batch` records at a time), bounded so that a game that never ends fails.
RecordedGame playRecorded(const std::function<void(quarlow::Game&)>& seat, GameOptions options,
                          std::size_t batch = Recorder::DefaultBatch) {
    ScratchDir dir;
    auto play = [&] {
        std::istringstream in;
        std::ostringstream out;
        Recorder recorder(options, batch);
        ReplayFile replay((dir / "game.jsonl").string());
        TraceFile trace((dir / "game.trace.json").string());
        recorder.addSink(replay);
        recorder.addSink(trace);
        options.observer = &recorder;
        quarlow::Game game(in, out, options);
        seat(game);
        return out.str();
    };
    std::future<std::string> log = std::async(std::launch::async, play);
    if (log.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        ADD_FAILURE() << "the game did not end within 120 s";
        std::abort();
    }
    RecordedGame game{log.get(), "", ""};
    game.replay = readFile(dir / "game.jsonl");
    game.trace = readFile(dir / "game.trace.json");
    return game;
}

// The same with the program's robot types `types`, seated in order.
RecordedGame playRecorded(const std::vector<int>& types, GameOptions options,
                          std::size_t batch = Recorder::DefaultBatch) {
    return playRecorded([&types](quarlow::Game& game) { game.run(types); }, options, batch);
}

GameOptions race(std::chrono::microseconds pause) {
    return GameOptions{pause, std::nullopt, quarlow::TurnOrder::Race, nullptr};
}

GameOptions rotation(std::uint64_t seed) {
    return GameOptions{std::chrono::microseconds(0), seed, quarlow::TurnOrder::Rotation, nullptr};
}

// The event lines of a game's log: after the start view's robot lines, before the reports.
std::vector<std::string> eventLines(const std::string& log) {
    const std::vector<std::string> lines = linesOf(log);
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(" @ (") != std::string::npos;
    });
    while (first != lines.end() && first->find(" @ (") != std::string::npos) ++first;
    const auto last = std::find(first, lines.end(), "--- Scores ---");
    return std::vector<std::string>(first, last - 1);  // the empty line before the scores
}

std::vector<std::string> recordedLines(const Replay& replay) {
    std::vector<std::string> lines;
    for (const Record& record : replay.records) {
        const auto& log = std::visit([](const auto& r) { return r.log; }, record);
        lines.insert(lines.end(), log.begin(), log.end());
    }
    return lines;
}

TEST(Recorder, ARecordedThreadedGameReadsBackWithEveryEventLineAndItsReports) {
    const RecordedGame game = playRecorded(TenRobots, race(std::chrono::microseconds(200)));
    const Replay replay = readReplay(game.replay);  // throws on any inconsistency
    EXPECT_EQ(recordedLines(replay), eventLines(game.log));
    EXPECT_EQ(pointSum(stateAfter(replay, replay.end.turns).world), replay.end.remainingSum);
    for (const Record& record : replay.records) {  // a hazard met is the top of its column
        const Turn* turn = std::get_if<Turn>(&record);
        if (!turn || !turn->hazard) continue;
        EXPECT_EQ(stateAfter(replay, turn->number - 1).world[turn->x][turn->y].back(),
                  turn->hazard->code)
            << "turn " << turn->number;
    }
    EXPECT_EQ(replay.header.robots.size(), 10u);
    EXPECT_EQ(replay.header.robots[3].type, 4);
    EXPECT_EQ(replay.header.robots[3].name, "SmartBot");

    const std::vector<std::string> lines = linesOf(game.log);
    const auto scores = std::find(lines.begin(), lines.end(), "--- Scores ---") - 1;
    std::vector<std::string> reports = replay.end.scoresReport;
    for (const auto* block : {&replay.end.timingReport, &replay.end.conservationReport})
        reports.insert(reports.end(), block->begin(), block->end());
    EXPECT_EQ(reports, std::vector<std::string>(scores, lines.end()));
}

// Holds of the one lock never overlap, and each thread asks again only after it released.
TEST(Recorder, TheTimelineShowsOneHoldOfTheLockAtATime) {
    const Replay replay =
        readReplay(playRecorded(TenRobots, race(std::chrono::microseconds(100))).replay);
    ASSERT_TRUE(replay.header.timed);
    std::int64_t lastRelease = 0;
    std::map<int, std::int64_t> released;
    for (const Record& record : replay.records) {
        const int robot = std::visit([](const auto& r) { return r.robot; }, record);
        const Timing timing = *std::visit([](const auto& r) { return r.timing; }, record);
        EXPECT_GE(timing.got, lastRelease);
        if (released.count(robot)) {
            EXPECT_GE(timing.asked, released[robot]);
        }
        lastRelease = released[robot] = timing.released;
    }
}

// Every field that is not a timing field: the end line without the run times.
std::string withoutTimingFields(const std::string& replay) {
    static const std::regex ms(R"("ms":[0-9.e+-]+)");
    static const std::regex report(R"(("timing_report":\[).*?(\],"conservation_report"))");
    return std::regex_replace(std::regex_replace(replay, ms, "\"ms\":0"), report, "$1$2");
}

TEST(Recorder, ASeededGameRecordedTwiceGivesTheSameFileApartFromTimingFields) {
    for (const std::uint64_t seed : {7ull, 0xfeedface12345678ull}) {
        const RecordedGame first = playRecorded(TenRobots, rotation(seed));
        const RecordedGame second = playRecorded(TenRobots, rotation(seed));
        EXPECT_EQ(linesOf(withoutTimingFields(first.replay)),
                  linesOf(withoutTimingFields(second.replay)));
        EXPECT_NE(first.replay.find("\"seed\":\"" + std::to_string(seed) + "\""),
                  std::string::npos);
        const Replay replay = readReplay(first.replay);
        EXPECT_EQ(replay.header.order, TurnOrder::Rotation);
        EXPECT_FALSE(replay.header.timed);
    }
}

// Games the program plays are never refused: seeded rotations of several line-ups, among
// them games that stall, read back through the reader's checks of the stall rule and of the
// rotation's order.
TEST(Recorder, SeededRotationsOfSeveralLineUpsReadBack) {
    const std::vector<std::vector<int>> lineUps{
        {1, 2, 3, 4, 5}, {4, 4, 4, 4, 4}, {3, 3, 3, 3, 3, 3, 3}, TenRobots, {4, 5, 4, 5, 4, 5}};
    int stalled = 0;
    for (std::size_t l = 0; l < lineUps.size(); ++l) {
        for (std::uint64_t seed = 1; seed <= 8; ++seed) {
            const RecordedGame game = playRecorded(lineUps[l], rotation(seed));
            try {
                stalled += readReplay(game.replay).end.stalled ? 1 : 0;
            } catch (const ReplayError& e) {
                ADD_FAILURE() << "line-up " << l << ", seed " << seed << ": " << e.what();
            }
        }
    }
    EXPECT_GT(stalled, 0);
}

// A check after the last turn that finds a robot at fault, as the arena's check of every
// score does, when every thread has left.
class FaultAfterTheTurns final : public quarlow::GameObserver {
public:
    void turnsEnded() override {
        throw quarlow::RobotFault(quarlow::RobotFault::Kind::Cheated, 1, "DigDeepBot",
                                  "had score 99 after the last turn", 3, "getScore");
    }
};

// Such a fault ends the replay with a line without a turn that blames a robot whose thread has
// left, and without lock times, since it holds no lock: the reader takes it, raced or rotated.
TEST(Recorder, AFaultFoundAfterTheLastTurnReadsBack) {
    for (GameOptions options : {rotation(3), race(std::chrono::microseconds(0))}) {
        const ScratchDir dir;
        Recorder recorder(options);
        ReplayFile file((dir / "game.jsonl").string());
        recorder.addSink(file);
        FaultAfterTheTurns check;
        quarlow::ObserverList both{&recorder, &check};
        options.observer = &both;
        std::istringstream in;
        std::ostringstream out;
        quarlow::Game game(in, out, options);
        try {
            game.run({1, 2, 3, 4, 5});
            ADD_FAILURE() << "the check did not end the game";
        } catch (const quarlow::RobotFault&) {
            recorder.endWithFault(std::current_exception());
        }
        try {
            const Replay replay = readReplay(readFile(dir / "game.jsonl"));
            ASSERT_TRUE(replay.fault);
            EXPECT_EQ(replay.fault->robot, 1);
            EXPECT_FALSE(replay.fault->turn);
            EXPECT_EQ(replay.fault->call, "getScore");
        } catch (const ReplayError& e) {
            ADD_FAILURE() << (options.order == TurnOrder::Race ? "race: " : "rotation: ")
                          << e.what();
        }
    }
}

TEST(Recorder, RecordsHandedOverInBatchesMakeTheSameFile) {
    const std::string whole = withoutTimingFields(playRecorded(TenRobots, rotation(5)).replay);
    for (const std::size_t batch : {1u, 7u, 64u}) {
        EXPECT_EQ(linesOf(withoutTimingFields(playRecorded(TenRobots, rotation(5), batch).replay)),
                  linesOf(whole))
            << "batches of " << batch;
    }
}

TEST(Recorder, RecordingDoesNotChangeTheGame) {
    static const std::regex time(R"((Thread \d+ \[\w+\]: )[^\n]*ms)");
    for (const std::uint64_t seed : {11ull, 12ull}) {
        std::istringstream in;
        std::ostringstream plain;
        quarlow::Game game(in, plain, rotation(seed));
        game.run(TenRobots);
        EXPECT_EQ(std::regex_replace(playRecorded(TenRobots, rotation(seed)).log, time, "$1"),
                  std::regex_replace(plain.str(), time, "$1"));
    }
}

// Each lane of the trace runs sleep, wait, hold, sleep, ... with no gap and no overlap, and
// has a hold for every turn of its robot.
TEST(Recorder, TheTraceLanesJoinUpSpanToSpan) {
    const RecordedGame game = playRecorded(TenRobots, race(std::chrono::microseconds(100)));
    const Replay replay = readReplay(game.replay);
    const JsonValue trace = parseJson(game.trace);
    std::map<int, std::vector<const JsonValue*>> lanes;
    std::map<std::string, int> names;
    for (const JsonValue& event : trace.find("traceEvents")->array()) {
        if (event.find("ph")->string() == "M") {
            if (event.find("name")->string() == "thread_name")
                ++names[event.find("args")->find("name")->string()];
            continue;
        }
        ASSERT_EQ(event.find("ph")->string(), "X");
        lanes[static_cast<int>(event.find("tid")->number().integer)].push_back(&event);
    }
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(names.count("robot 4 LookaheadBot"), 1u);
    ASSERT_EQ(lanes.size(), 10u);
    int holds = 0;
    for (const auto& [tid, spans] : lanes) {
        const char* const cycle[] = {"wait", "turn", "sleep"};
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const std::string& name = spans[i]->find("name")->string();
            if (name == "last hold") {
                EXPECT_EQ(i + 1, spans.size()) << "lane " << tid;
                EXPECT_EQ(spans[i - 1]->find("name")->string(), "wait");
            } else {
                EXPECT_EQ(name, cycle[i % 3]) << "lane " << tid << " span " << i;
            }
            if (name == "turn") ++holds;
            if (i == 0) continue;
            const double end =
                spans[i - 1]->find("ts")->number().real + spans[i - 1]->find("dur")->number().real;
            EXPECT_NEAR(spans[i]->find("ts")->number().real, end, 0.002) << "lane " << tid;
        }
    }
    EXPECT_EQ(holds, replay.end.turns);
}

// A robot of a strategy the program does not offer, as a robot of bots/ or of a library is.
class Outsider : public quarlow::BaseRobot {
public:
    Outsider(int x, int y) : BaseRobot("Outsider", x, y) {}
    int mine(quarlow::World& world) override { return digDown(world, 2); }
};

TEST(Recorder, AGameWithARobotTheProgramDoesNotOfferReadsBackWithTypeZero) {
    const auto outsider = [](int x, int y) { return std::make_unique<Outsider>(x, y); };
    const auto builtIn = [](int type) {
        return [type](int x, int y) {
            return quarlow::StrategyRegistry::instance().find(type)->create(x, y);
        };
    };
    const RecordedGame game = playRecorded(
        [&](quarlow::Game& g) {
            g.runWith({outsider, builtIn(1), builtIn(2), builtIn(3), builtIn(5)});
        },
        rotation(77));
    const Replay replay = readReplay(game.replay);
    ASSERT_EQ(replay.header.robots.size(), 5u);
    EXPECT_EQ(replay.header.robots[0].name, "Outsider");
    EXPECT_EQ(replay.header.robots[0].type, 0);
    EXPECT_EQ(replay.header.robots[1].type, 1);
}

TEST(OutputFile, AppearsOnlyWhenCommitted) {
    ScratchDir dir;
    const fs::path path = dir / "out.txt";
    {
        OutputFile file(path.string());
        file.stream() << "half";
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_TRUE(fs::is_empty(dir / ""));  // no file, no temporary left behind
    {
        OutputFile file(path.string());
        file.stream() << "whole\n";
        file.commit();
    }
    EXPECT_EQ(readFile(path), "whole\n");
    try {
        OutputFile file((dir / "missing" / "out.txt").string());
        ADD_FAILURE() << "wrote into a missing directory";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write '" + (dir / "missing" / "out.txt").string() +
                                             "': No such file or directory");
    }
}

// A program's call is kept as valid UTF-8 within its caps, cut between characters, what was
// left out counted.
TEST(KeptCall, HoldsValidTextWithinTheCaps) {
    struct Case {
        const char* name;
        std::vector<std::string> sent;
        std::optional<std::string> reply;
        std::string stderrText;
        std::int64_t stderrCutBefore;
        Call expected;
    };
    const std::string e4095(4095, 'e');
    const std::string s8190(8190, 's');
    const Case cases[] = {
        {"as it came", {"start", "decide"}, "{}", "a\nb\n", 0,
         {"decide", {"start", "decide"}, 0, "{}", 0, {"a", "b"}, 0}},
        {"a last line without its newline", {"d"}, std::nullopt, "a\nb", 0,
         {"decide", {"d"}, 0, std::nullopt, 0, {"a", "b"}, 0}},
        {"bytes that are not UTF-8", {"d"}, "\xff{}", "a\xc3(\xed\xa0\x80z\n", 0,
         {"decide", {"d"}, 0, "\xEF\xBF\xBD{}", 0,
          {"a\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"}, 0}},
        {"a reply past its cap", {"d"}, std::string(1030, 'r'), "", 0,
         {"decide", {"d"}, 0, std::string(1024, 'r'), 6, {}, 0}},
        {"a character at the cap is not cut in two", {"d"}, std::nullopt, e4095 + "\xc3\xa9", 0,
         {"decide", {"d"}, 0, std::nullopt, 0, {e4095}, 2}},
        {"the bytes its program cut are counted too", {"d"}, std::nullopt, "x", 10,
         {"decide", {"d"}, 0, std::nullopt, 0, {"x"}, 10}},
        {"the second line sent past the cap", {s8190, "mine"}, std::nullopt, "", 0,
         {"decide", {s8190, "mi"}, 2, std::nullopt, 0, {}, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keptCall("decide", c.sent, c.reply, c.stderrText, c.stderrCutBefore),
                  c.expected)
            << c.name;
    }
}

}  // namespace
