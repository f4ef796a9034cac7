// Hostile robot programs, each seated in a checked game beside four built-ins: the sandbox
// stops what it tries, and the program forfeits, named with what it did, while the others play
// the game to its end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "Hostiles.h"
#include "ProgramFault.h"
#include "ProgramRobot.h"
#include "RobotChecks.h"
#include "RobotFault.h"
#include "ScratchDir.h"
#include "StrategyRegistry.h"

namespace quarlow {
namespace {

namespace fs = std::filesystem;
using Kind = ProgramFault::Kind;
using testing::Listener;
using testing::processesWith;
using testing::ScratchDir;

struct Hostile {
    const char* script;
    Kind kind;
    const char* detail;  // what the fault says it did
    std::chrono::milliseconds pause{0};
};

const Hostile Table[] = {
    {"network.py", Kind::Exited, "exited with status 3"},
    {"write_outside.py", Kind::Exited, "exited with status 3"},
    {"read_files.py", Kind::Exited, "exited with status 3"},
    {"fork_bomb.py", Kind::Exited, "fork failed after"},
    {"allocate.py", Kind::Exited, "MemoryError after"},
    {"spin.py", Kind::OverBudget, "ms of CPU time in this game, over its budget of 300 ms",
     std::chrono::milliseconds{20}},
    {"garbage.py", Kind::InvalidReply, "answered a decide request with"},
    {"huge_line.py", Kind::LineTooLong, "wrote a line longer than 65536 bytes"},
    {"close_output.py", Kind::ClosedOutput, "closed its standard output"},
    {"sleep_forever.py", Kind::TimedOut, "sent no reply to a decide request in time"},
    {"exit_at_once.py", Kind::Exited, "exited with status 0 instead of its greeting"},
    {"other_column.py", Kind::InvalidReply, "it may mine only its own column (4,4)"},
    {"crash.py", Kind::Crashed, "crashed: SIGSEGV"},
};

class HostileRobot : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileRobot, IsContainedAndNamed) {
    if (!sandboxProblem().empty()) GTEST_SKIP() << sandboxProblem();
    const Hostile& hostile = GetParam();
    const ScratchDir scratch("quarlow-hostile");
    Listener listener;
    const std::string secretPath = scratch.file("secret");
    const std::string secret = "secret-" + std::to_string(getpid());
    std::ofstream(secretPath) << secret << "\n";
    const std::string outside = scratch.file("escaped");
    const std::string script = std::string(QUARLOW_ROBOTS_DIR) + "/tests/hostile/" + hostile.script;
    const std::string name = hostile.script;

    ProgramSetup setup;
    setup.name = "Hostile";
    setup.command = {"python3", script};
    if (name == "network.py") setup.command.push_back(std::to_string(listener.port));
    if (name == "write_outside.py") setup.command.push_back(outside);
    if (name == "read_files.py") setup.command.push_back(secretPath);
    setup.limits.call = std::chrono::milliseconds{1500};
    setup.limits.cpuPerGame = std::chrono::milliseconds{300};
    fs::remove("/tmp/scribbled");
    auto seat = std::make_shared<ProgramSeat>(setup);
    auto roster = std::make_shared<SeatRoster>();
    std::vector<RobotFactory> seats;
    for (int type : {1, 2, 3, 4}) {
        const Strategy* strategy = StrategyRegistry::instance().find(type);
        seats.push_back(
            roster->seated([strategy](int x, int y) { return strategy->create(x, y); }));
    }
    seats.insert(seats.begin() + 1, programFactory(seat, roster));  // seat 1, on (4, 4)

    std::istringstream in;
    std::ostringstream out;
    GameOptions options;
    options.pause = hostile.pause;
    options.seed = 7;
    options.order = TurnOrder::Rotation;
    RobotChecks checks(options.seed);
    options.observer = &checks;
    Game game(in, out, options);
    const auto started = std::chrono::steady_clock::now();
    // It forfeits, and the others play the game to its end.
    game.runWith(checks.seat(seats));
    const std::string& forfeit = game.outcome().robots[1].forfeit;
    EXPECT_NE(forfeit.find(hostile.detail), std::string::npos) << forfeit;
    EXPECT_EQ(forfeit.find(secret), std::string::npos) << forfeit;
    EXPECT_TRUE(game.outcome().conserved);
    EXPECT_NE(out.str().find("[FORFEIT] Hostile left the game: "), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{30});
    const auto& robot = dynamic_cast<const ProgramRobot&>(roster->at(1));
    ASSERT_TRUE(robot.fault());
    try {
        std::rethrow_exception(robot.fault());
    } catch (const ProgramFault& fault) {
        EXPECT_EQ(fault.kind(), hostile.kind) << fault.detail();
    }
    // Nothing got out: no connection, no file outside its /tmp, no process left behind.
    EXPECT_FALSE(listener.connected());
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(std::string(QUARLOW_ROBOTS_DIR) + "/tests/hostile/scribbled"));
    EXPECT_FALSE(fs::exists("/usr/scribbled"));
    EXPECT_FALSE(fs::exists("/tmp/scribbled"));
    EXPECT_EQ(processesWith(script), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileRobot, ::testing::ValuesIn(Table),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             std::string name = info.param.script;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name) {
                                 if (c == '_') c = 'X';
                             }
                             return name;
                         });

}  // namespace
}  // namespace quarlow
