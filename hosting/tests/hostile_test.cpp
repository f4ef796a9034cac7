// Hostile robot programs, each seated in a checked game beside four built-ins: the sandbox
// stops what it tries, and the program forfeits, named with what it did, while the others play
// the game to its end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Game.h"
#include "Hostiles.h"
#include "ProgramFault.h"
#include "ProgramRobot.h"
#include "RobotChecks.h"
#include "RobotFault.h"
#include "SandboxGroup.h"
#include "ScratchDir.h"
#include "StrategyRegistry.h"

namespace quarlow {
namespace {

namespace fs = std::filesystem;
using Kind = ProgramFault::Kind;
using testing::copyHostiles;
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
    {"spin_in_child.py", Kind::OverBudget,
     "ms of CPU time in this game, over its budget of 300 ms", std::chrono::milliseconds{20}},
    {"stderr_flood.py", Kind::TimedOut, "sent no reply to a decide request in time"},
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
    // Outside its private /tmp: its own directory, which it sees read-only.
    const std::string outside = scratch.file("hostile/escaped");
    const std::string hostiles = std::string(QUARLOW_ROBOTS_DIR) + "/tests/hostile";
    copyHostiles(QUARLOW_ROBOTS_DIR, scratch.path());
    const std::string script = scratch.file("hostile/" + std::string(hostile.script));
    const std::string name = hostile.script;

    ProgramSetup setup;
    setup.name = "Hostile";
    setup.command = {"python3", script};
    if (name == "network.py") setup.command.push_back(std::to_string(listener.port));
    if (name == "write_outside.py") setup.command.push_back(outside);
    if (name == "read_files.py") setup.command.push_back(secretPath);
    if (name == "stderr_flood.py") setup.command.push_back("after-greeting");
    setup.limits.call = std::chrono::milliseconds{1500};
    setup.limits.cpuPerGame = std::chrono::milliseconds{300};
    // What it writes in its own /tmp, named after the folder of its copy: outside, only a
    // sandbox whose /tmp is the machine's would leave it.
    const std::string ownTmp = "/tmp/scribbled-" + scratch.path().filename().string();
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
    EXPECT_FALSE(fs::exists(hostiles + "/scribbled"));
    EXPECT_FALSE(fs::exists(scratch.file("hostile/scribbled")));
    EXPECT_FALSE(fs::exists("/usr/scribbled"));
    EXPECT_FALSE(fs::exists(ownTmp));
    std::error_code ignored;
    fs::remove(ownTmp, ignored);  // where it escaped, what it left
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

namespace quarlow {
namespace {

using Kind = ProgramFault::Kind;
using Clock = ProgramProcess::Clock;

#define SKIP_WITHOUT_SANDBOX()                                           \
    do {                                                                 \
        if (!sandboxProblem().empty()) GTEST_SKIP() << sandboxProblem(); \
    } while (false)

ProgramSetup hostileSetup(const std::string& script, std::vector<std::string> arguments = {}) {
    ProgramSetup setup;
    setup.name = "Hostile";
    setup.command = {"python3", std::string(QUARLOW_ROBOTS_DIR) + "/tests/hostile/" + script};
    setup.command.insert(setup.command.end(), arguments.begin(), arguments.end());
    return setup;
}

// Starts the program and waits for its greeting.
std::unique_ptr<ProgramProcess> greeted(const ProgramSetup& setup) {
    auto process = std::make_unique<ProgramProcess>(setup);
    process->receive(Clock::now() + std::chrono::seconds{10}, "greeting");
    return process;
}

// The children of this process: those that run, and the zombies.
struct Children {
    int running = 0;
    int zombies = 0;
};

Children children() {
    Children found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent != getpid()) continue;
        ++(state == 'Z' ? found.zombies : found.running);
    }
    return found;
}

// The children of this process once none of them runs any more, or a minute has passed:
// what a process left unreaped shows only once it has died, which on a busy machine may take
// a while after its killer has gone.
Children settledChildren() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    Children now = children();
    while (now.running > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
        now = children();
    }
    return now;
}

// The arena is the subreaper of what its games start; so is this process for one test.
class AsSubreaper : public ::testing::Test {
protected:
    void SetUp() override { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    void TearDown() override {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
};

struct Ending {
    const char* name;
    const char* script;
    bool greets;      // it greets; else it exits instead of greeting
    bool endsItself;  // after its greeting it exits; else it is killed
};

class SandboxEnd : public AsSubreaper, public ::testing::WithParamInterface<Ending> {};

// Starts the program three times and lets each end as `ending` says; whether each did.
bool startThrice(const Ending& ending) {
    bool asExpected = true;
    for (int start = 0; start < 3; ++start) {
        ProgramProcess process(hostileSetup(ending.script));
        try {
            process.receive(Clock::now() + std::chrono::seconds{10}, "greeting");
            asExpected = asExpected && ending.greets;
            if (ending.endsItself) {
                process.receive(Clock::now() + std::chrono::seconds{10}, "reply");
                asExpected = false;
            }
        } catch (const ProgramFault&) {
            asExpected = asExpected && (!ending.greets || ending.endsItself);
        }
    }
    return asExpected;
}

TEST_P(SandboxEnd, LeavesNoProcessUnreaped) {
    SKIP_WITHOUT_SANDBOX();
    const Ending& ending = GetParam();
    // As in the arena: this process is the subreaper, and a game process of its own starts the
    // programs and ends.
    const pid_t game = fork();
    if (game == 0) _exit(startThrice(ending) ? 0 : 1);
    int status = 0;
    while (waitpid(game, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ending.name << ": the programs did not end as they should";
    // What bwrap leaves is orphaned to this process when the game process did not reap it.
    const Children left = settledChildren();
    EXPECT_EQ(left.zombies, 0) << ending.name;
    EXPECT_EQ(left.running, 0) << ending.name << ": still running a minute after its game";
}

INSTANTIATE_TEST_SUITE_P(Endings, SandboxEnd,
                         ::testing::Values(Ending{"ExitsAtOnce", "exit_at_once.py", false, true},
                                           Ending{"ExitsAfterItsGreeting",
                                                  "exit_after_greeting.py", true, true},
                                           Ending{"IsKilled", "sleep_forever.py", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program whose input has no reader left: the request's write is the program's fault (it
// exited), and this process, which wrote to a pipe without a reader, lives on.
TEST(ProgramInput, WithoutAReaderFailsTheSendInsteadOfKillingTheGame) {
    for (const bool sandboxed : {false, true}) {
        // The unsandboxed half has run by then.
        if (sandboxed && !sandboxProblem().empty()) GTEST_SKIP() << sandboxProblem();
        ProgramSetup setup = hostileSetup("exit_after_greeting.py");
        setup.sandboxed = sandboxed;
        const std::unique_ptr<ProgramProcess> process = greeted(setup);
        // Its end (bwrap's too) leaves its input without a reader; it stays to be reaped.
        siginfo_t info{};
        for (int wait = 0; wait < 1000 && info.si_pid == 0; ++wait) {
            waitid(P_PID, static_cast<id_t>(process->pid()), &info, WEXITED | WNOHANG | WNOWAIT);
            if (info.si_pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds{10});
        }
        ASSERT_NE(info.si_pid, 0) << "it did not exit after its greeting";
        try {
            process->send("{\"type\":\"end\"}", Clock::now() + std::chrono::seconds{10},
                          "the end of a game");
            ADD_FAILURE() << (sandboxed ? "sandboxed" : "unsandboxed")
                          << ": a program that exited took its request";
        } catch (const ProgramFault& fault) {
            EXPECT_NE(fault.detail().find("exited with status 0"), std::string::npos)
                << (sandboxed ? "sandboxed: " : "unsandboxed: ") << fault.detail();
        }
    }
}

struct Flood {
    const char* name;
    std::vector<std::string> arguments;
};

class StderrFlood : public ::testing::TestWithParam<Flood> {};

TEST_P(StderrFlood, DoesNotOutlastTheDeadline) {
    SKIP_WITHOUT_SANDBOX();
    const Flood& flood = GetParam();
    ProgramSetup setup = hostileSetup("stderr_flood.py", flood.arguments);
    ProgramProcess process(setup);
    const auto limit = std::chrono::seconds{1};
    auto deadline = Clock::now() + limit;
    if (!flood.arguments.empty()) {
        process.receive(Clock::now() + std::chrono::seconds{10}, "greeting");
        process.send(R"({"type":"decide"})", Clock::now() + limit, "a decide request");
        deadline = Clock::now() + limit;
    }
    try {
        process.receive(deadline, "reply");
        ADD_FAILURE() << flood.name << ": it wrote a line";
    } catch (const ProgramFault& fault) {
        EXPECT_EQ(fault.kind(), Kind::TimedOut) << flood.name << ": " << fault.what();
        EXPECT_NE(fault.detail().find("its standard error ended with"), std::string::npos)
            << fault.detail();
    }
    // Generous, against a drain that reads for tens of seconds past the deadline.
    EXPECT_LT(Clock::now() - deadline, std::chrono::seconds{4}) << flood.name;
}

INSTANTIATE_TEST_SUITE_P(Floods, StderrFlood,
                         ::testing::Values(Flood{"BeforeItsGreeting", {}},
                                           Flood{"InAGame", {"after-greeting"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each sandbox in a control group of its own, or without one, as on a machine that has none.
struct Confinement {
    const char* name;
    bool ownGroup;
};

class SandboxLimits : public ::testing::TestWithParam<Confinement> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SANDBOX();
        if (GetParam().ownGroup && !sandboxGroupProblem().empty()) {
            GTEST_SKIP() << sandboxGroupProblem();
        }
    }
    ProgramSetup setup(const std::string& script, std::vector<std::string> arguments = {}) const {
        ProgramSetup made = hostileSetup(script, std::move(arguments));
        made.ownGroup = GetParam().ownGroup;
        return made;
    }
};

TEST_P(SandboxLimits, AreEachSandboxsOwnNotItsUsers) {
    if (!GetParam().ownGroup && geteuid() != 0) {
        GTEST_SKIP() << "without a group, only root can give each sandbox a user of its own";
    }
    ProgramSetup fair = setup("fork_on_request.py");
    fair.limits.processes = 8;
    ProgramSetup holder = setup("hold_processes.py");
    holder.limits.processes = 8;
    auto neighbour = greeted(fair);
    auto hostile = greeted(holder);
    const std::string held = hostile->receive(Clock::now() + std::chrono::seconds{20}, "count");
    EXPECT_TRUE(held.starts_with("holding ")) << held;
    for (int fork = 0; fork < 3; ++fork) {
        neighbour->send("fork", Clock::now() + std::chrono::seconds{5}, "a request");
        EXPECT_EQ(neighbour->receive(Clock::now() + std::chrono::seconds{5}, "reply"), "forked")
            << "fork " << fork << " while its neighbour " << held;
    }
}

TEST_P(SandboxLimits, ChargeTheCpuOfEveryProcessInIt) {
    auto process = greeted(setup("spin_in_child.py"));
    // Its own process idles; the child it forks at the first request spins.
    process->send(R"({"type":"decide"})", Clock::now() + std::chrono::seconds{5}, "a request");
    const auto giveUp = Clock::now() + std::chrono::seconds{20};
    while (process->cpuTime() < std::chrono::milliseconds{300} && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
    EXPECT_GE(process->cpuTime(), std::chrono::milliseconds{300});
}

TEST_P(SandboxLimits, CapItsTemporaryDirectory) {
    ProgramSetup capped = setup("fill_tmp.py", {"256"});
    capped.limits.tmpBytes = 32u << 20;
    auto process = greeted(capped);
    const std::string wrote = process->receive(Clock::now() + std::chrono::seconds{30}, "count");
    ASSERT_TRUE(wrote.starts_with("wrote ")) << wrote;
    EXPECT_LE(std::stoi(wrote.substr(6)), 32) << wrote;
}

INSTANTIATE_TEST_SUITE_P(Confinements, SandboxLimits,
                         ::testing::Values(Confinement{"InItsOwnGroup", true},
                                           Confinement{"WithoutAGroup", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SandboxMemory, IsBoundForTheWholeSandbox) {
    SKIP_WITHOUT_SANDBOX();
    if (!sandboxGroupProblem().empty()) GTEST_SKIP() << sandboxGroupProblem();
    // Four processes of 96 MiB each, in a sandbox of 256 MiB: not all of them hold.
    ProgramSetup setup = hostileSetup("hold_memory.py", {"96"});
    setup.limits.sandboxMemoryBytes = 256u << 20;
    auto process = greeted(setup);
    try {
        const std::string held =
            process->receive(Clock::now() + std::chrono::seconds{20}, "count");
        EXPECT_NE(held, "held 4");
    } catch (const ProgramFault& fault) {
        SUCCEED() << "it ended: " << fault.what();
    }
}

// The number of descriptors open in this process.
int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(ProgramStart, AFailedStartLeavesNoDescriptorOpen) {
    ProgramSetup setup;
    setup.name = "Missing";
    setup.command = {"/nonexistent/program"};
    setup.sandboxed = false;
    const int before = openDescriptors();
    for (int start = 0; start < 10; ++start) {
        EXPECT_THROW(ProgramProcess{setup}, ProgramFault);
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace quarlow

namespace quarlow {
namespace {

// The value after `option` in `args`, or empty.
std::string after(const std::vector<std::string>& args, const std::string& option) {
    const auto at = std::find(args.begin(), args.end(), option);
    return at == args.end() || at + 1 == args.end() ? std::string() : *(at + 1);
}

std::optional<std::uint64_t> limitOf(const LaunchPlan& plan, int resource) {
    for (const auto& [which, value] : plan.resourceLimits) {
        if (which == resource) return value;
    }
    return std::nullopt;
}

struct PlanCase {
    const char* name;
    bool sandboxed;
    LaunchHost host;
    uid_t runAs;
    std::optional<std::uint64_t> processLimit;  // RLIMIT_NPROC, if set at all
};

const PlanCase PlanTable[] = {
    // A group of its own counts its processes: no limit per user.
    {"RootWithAGroup", true, {"/usr/bin/bwrap", 0, true, 0, 0}, 65534, std::nullopt},
    // Without one, a user of its own, whose processes the kernel counts for it alone.
    {"RootWithoutAGroup", true, {"/usr/bin/bwrap", 0, false, 0x10000105, 0}, 0x10000105, 8},
    {"UserWithoutAGroup", true, {"/usr/bin/bwrap", 1000, false, 0, 5}, 0, 13},
    {"Unsandboxed", false, {"", 1000, false, 0, 5}, 0, 13},
};

class Launch : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Launch, IsPlannedFromTheSetupAndTheHost) {
    const PlanCase& c = GetParam();
    ProgramSetup setup;
    setup.name = "Planned";
    const std::string script = std::string(QUARLOW_ROBOTS_DIR) + "/tests/hostile/spin.py";
    setup.command = {"python3", script, "--fast"};
    setup.sandboxed = c.sandboxed;
    setup.limits.processes = 8;
    setup.limits.tmpBytes = 5u << 20;
    const LaunchPlan plan = planLaunch(setup, c.host);
    const std::string directory = fs::canonical(script).parent_path().string();
    EXPECT_EQ(plan.directory, directory) << c.name;
    EXPECT_EQ(plan.runAs, c.runAs) << c.name;
    EXPECT_EQ(limitOf(plan, RLIMIT_NPROC), c.processLimit) << c.name;
    EXPECT_EQ(limitOf(plan, RLIMIT_AS), setup.limits.memoryBytes) << c.name;
    EXPECT_EQ(limitOf(plan, RLIMIT_CORE), 0u) << c.name;
    EXPECT_EQ(plan.environment, programEnvironment()) << c.name;
    // The command ends the arguments, its file named absolutely.
    const std::vector<std::string> command{plan.argv.end() - 3, plan.argv.end()};
    EXPECT_EQ(command, (std::vector<std::string>{"python3", fs::canonical(script).string(),
                                                  "--fast"}))
        << c.name;
    if (!c.sandboxed) {
        EXPECT_EQ(plan.argv.size(), 3u) << c.name;
        EXPECT_EQ(plan.chdirTo, directory) << c.name;
        return;
    }
    EXPECT_EQ(plan.program, c.host.bwrap) << c.name;
    EXPECT_EQ(plan.argv.front(), c.host.bwrap) << c.name;
    EXPECT_EQ(*(plan.argv.end() - 4), "--") << c.name;
    EXPECT_EQ(after(plan.argv, "--size"), std::to_string(5u << 20)) << c.name;
    EXPECT_EQ(after(plan.argv, after(plan.argv, "--size")), "--tmpfs") << c.name;
    EXPECT_EQ(after(plan.argv, "--chdir"), directory) << c.name;
    EXPECT_EQ(after(plan.argv, "--ro-bind").empty(), false) << c.name;
    for (const char* option : {"--unshare-all", "--die-with-parent", "--new-session"}) {
        EXPECT_NE(std::find(plan.argv.begin(), plan.argv.end(), option), plan.argv.end())
            << c.name << " lacks " << option;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Launch, ::testing::ValuesIn(PlanTable),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchPlans, RefuseWhatCannotStart) {
    ProgramSetup sandboxed;
    sandboxed.name = "Nowhere";
    sandboxed.command = {"python3"};
    EXPECT_THROW(planLaunch(sandboxed, LaunchHost{}), ProgramFault);  // no bwrap
    ProgramSetup plain = sandboxed;
    plain.sandboxed = false;
    plain.command = {"no-such-program-anywhere"};
    EXPECT_THROW(planLaunch(plain, LaunchHost{}), ProgramFault);
    plain.command.clear();
    EXPECT_THROW(planLaunch(plain, LaunchHost{}), ProgramFault);
}

// As root the sandbox runs as another user, so a program that user cannot reach is refused
// with that reason before bubblewrap is started (it would say only that it cannot find it).
TEST(LaunchPlans, AsRootRefuseAProgramItsUserCannotReach) {
    struct Case {
        const char* name;
        fs::perms directory;
        fs::perms file;
        const char* refusal;  // "": planned
    };
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read;
    const Case cases[] = {
        {"readable by all", open, readable, ""},
        {"a directory of its owner's alone", fs::perms::owner_all, readable, "cannot be searched"},
        {"a file of its owner's alone", open, fs::perms::owner_read | fs::perms::owner_write,
         "cannot be read"},
    };
    for (const Case& c : cases) {
        ScratchDir dir("quarlow-reach-");
        // The scratch directory is its owner's alone; its robot's directory below it is the case's.
        fs::permissions(dir.path(), open);
        const fs::path robot = dir / "robot";
        fs::create_directory(robot);
        std::ofstream(robot / "bot.py") << "pass\n";
        fs::permissions(robot / "bot.py", c.file);
        fs::permissions(robot, c.directory);
        ProgramSetup setup;
        setup.name = "Reached";
        setup.command = {"python3", (robot / "bot.py").string()};
        const LaunchHost root{"/usr/bin/bwrap", 0, true, 0, 0};
        try {
            planLaunch(setup, root);
            EXPECT_STREQ(c.refusal, "") << c.name << ": planned";
        } catch (const ProgramFault& fault) {
            ASSERT_STRNE(c.refusal, "") << c.name << ": " << fault.what();
            EXPECT_NE(fault.detail().find(c.refusal), std::string::npos) << c.name << ": " << fault.what();
            EXPECT_NE(fault.detail().find("runs as user 65534 when the arena runs as root"),
                      std::string::npos)
                << fault.what();
        }
        fs::permissions(robot, open);
    }
}

// A sandbox group's directories, while its program runs and after it ended.
TEST(SandboxGroups, GoWithTheirSandbox) {
    SKIP_WITHOUT_SANDBOX();
    if (!sandboxGroupProblem().empty()) GTEST_SKIP() << sandboxGroupProblem();
    auto group = SandboxGroup::make({8, 64u << 20});
    ASSERT_TRUE(group);
    const std::vector<std::string> directories = group->directories();
    for (const std::string& dir : directories) EXPECT_TRUE(fs::exists(dir)) << dir;
    group.reset();
    for (const std::string& dir : directories) EXPECT_FALSE(fs::exists(dir)) << dir;
}

TEST(SandboxGroups, OfADeadOwnerAreSweptAndOfALiveOneKept) {
    if (!sandboxGroupProblem().empty()) GTEST_SKIP() << sandboxGroupProblem();
    auto live = SandboxGroup::make({8, 64u << 20});
    ASSERT_TRUE(live);
    // A group as an owner killed before it could remove it would leave it: a pid that ran
    // and ended.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    std::vector<std::string> stale;
    for (const std::string& dir : live->directories()) {
        const std::string base = fs::path(dir).parent_path().string();
        stale.push_back(base + "/quarlow-sandbox-" + std::to_string(dead) + "-1-1");
        ASSERT_TRUE(fs::create_directory(stale.back())) << stale.back();
    }
    EXPECT_GE(sweepStaleSandboxGroups(), 1);
    for (const std::string& dir : stale) EXPECT_FALSE(fs::exists(dir)) << dir;
    for (const std::string& dir : live->directories()) EXPECT_TRUE(fs::exists(dir)) << dir;
}

}  // namespace
}  // namespace quarlow
