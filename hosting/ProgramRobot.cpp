#include "ProgramRobot.h"

#include <stdexcept>
#include <utility>

#include "ProgramFault.h"
#include "Random.h"
#include "World.h"

namespace quarlow {

namespace {

// How long the game waits to hand a program its end message.
constexpr std::chrono::milliseconds EndWait{100};
// The CPU budget is checked after a reply when this long has passed since the last check.
constexpr std::chrono::milliseconds CpuCheckEvery{5};

std::uint64_t freshSeed() {
    return (std::uint64_t{deviceSeed()} << 32) | deviceSeed();
}

}  // namespace

RobotFactory SeatRoster::seated(RobotFactory make) {
    return [this, make = std::move(make)](int x, int y) {
        std::unique_ptr<Robot> robot = make(x, y);
        if (robot) robots_.push_back(robot.get());
        return robot;
    };
}

ProgramSeat::ProgramSeat(ProgramSetup setup) : setup_(std::move(setup)) {
    if (setup_.sandboxed && !sandboxProblem().empty()) {
        throw std::runtime_error("robot program " + setup_.name + " refused: " + sandboxProblem() +
                                 " (a program can run unsandboxed only on explicit request)");
    }
}

ProgramProcess& ProgramSeat::process() {
    if (process_) return *process_;
    ++starts_;
    lastTold_.clear();
    lastAsked_ = false;
    auto process = std::make_unique<ProgramProcess>(setup_);
    process->tapStderr(tap_);  // what it writes before its greeting too
    const auto deadline = ProgramProcess::Clock::now() + setup_.limits.startup;
    greetedName_ = parseGreeting(process->receive(deadline, "greeting")).name;
    process_ = std::move(process);
    return *process_;
}

void ProgramSeat::tapStderr(ProgramProcess::StderrTap tap) {
    tap_ = std::move(tap);
    if (process_) process_->tapStderr(tap_);
}

void ProgramSeat::tell(std::string_view message, std::string_view what, bool asks,
                       ProgramProcess::Clock::time_point deadline) {
    ProgramProcess& program = process();
    // A program writes only when asked: anything already there answers no message, and must
    // not be read as the answer to this one.
    if (const std::string_view unread = program.unreadOutput(); !unread.empty()) {
        refuseUnasked(lastTold_, lastAsked_, unread);
    }
    program.send(message, deadline, what);
    lastTold_ = what;
    lastAsked_ = asks;
}

RobotFactory programFactory(std::shared_ptr<ProgramSeat> seat, std::shared_ptr<SeatRoster> roster) {
    SeatRoster& table = *roster;
    return table.seated([seat = std::move(seat), roster = std::move(roster)](int x, int y) {
        return std::make_unique<ProgramRobot>(seat, roster, roster->size(), x, y);
    });
}

ProgramRobot::ProgramRobot(std::shared_ptr<ProgramSeat> seat,
                           std::shared_ptr<const SeatRoster> roster, int seatIndex, int startX,
                           int startY)
    : BaseRobot(seat->setup().name, startX, startY),
      seat_(std::move(seat)),
      roster_(std::move(roster)),
      seatIndex_(seatIndex) {
    if (CallListener* listener = roster_->listener()) {
        seat_->tapStderr([listener, seat = seatIndex_](std::string_view bytes) {
            listener->stderrRead(seat, bytes);
        });
    }
    try {
        seat_->process();
    } catch (const ProgramFault&) {
        fault_ = std::current_exception();
        seat_->discard();
    }
}

ProgramRobot::~ProgramRobot() {
    if (begun_ && !fault_) {
        try {
            seat_->tell(endMessage(score_, hp_, isAlive()), "the end of a game", false,
                        ProgramProcess::Clock::now() + EndWait);
        } catch (const ProgramFault&) {
            // Its game is over, so no robot is to blame; a second reply to its last request is
            // not left to be read in the next game, which starts the program anew.
            seat_->discard();
        }
    }
    // The listener is the game's, and the seat plays on in the next.
    if (roster_->listener()) seat_->tapStderr({});
}

void ProgramRobot::observe() const {
    Situation& s = situation_;
    s.turn = turn_;
    s.seat = seatIndex_;
    s.x = x_;
    s.y = y_;
    s.hp = hp_;
    s.score = score_;
    s.others.clear();
    for (int seat = 0; seat < roster_->size(); ++seat) {
        if (seat == seatIndex_) continue;
        const Robot& other = roster_->at(seat);
        s.others.push_back({seat, other.getX(), other.getY(), other.getHp(), other.isAlive()});
    }
}

std::string ProgramRobot::begin(const World& world) const {
    const GameStart start{name_,
                          seatIndex_,
                          roster_->size(),
                          world.getSizeX(),
                          world.getSizeY(),
                          world.getSizeZ(),
                          seed_ ? *seed_ : freshSeed()};
    std::string message = startMessage(start);
    seat_->tell(message, "the start of a game", false,
                ProgramProcess::Clock::now() + seat_->setup().limits.call);
    ProgramProcess& process = seat_->process();
    process.newGameStderr();
    cpuAtStart_ = process.cpuTime();
    cpuCheckedAt_ = ProgramProcess::Clock::now();
    begun_ = true;
    return message;
}

void ProgramRobot::report(ProgramCall& call) const {
    CallListener* listener = roster_->listener();
    if (!listener) return;
    if (ProgramProcess* process = seat_->running()) call.stderrText = process->takeStderr();
    listener->called(call);
}

std::string ProgramRobot::ask(RequestKind kind, const World& world) const {
    if (fault_) std::rethrow_exception(fault_);
    ProgramCall call{seatIndex_, kind, {}, {}, {}};
    try {
        std::string reply = exchange(kind, world, call);
        report(call);
        return reply;
    } catch (const ProgramFault&) {
        fault_ = std::current_exception();
        report(call);
        seat_->discard();
        throw;
    }
}

std::string ProgramRobot::exchange(RequestKind kind, const World& world,
                                   ProgramCall& call) const {
    if (!begun_) call.sent.push_back(begin(world));
    ProgramProcess& process = seat_->process();
    const ProgramLimits& limits = seat_->setup().limits;
    const auto deadline = ProgramProcess::Clock::now() + limits.call;
    observe();
    const std::string_view request = requests_.write(kind, situation_, world);
    // A copy only for whoever listens: the line goes to the pipe from the writer's buffer.
    if (roster_->listener()) call.sent.emplace_back(request);
    seat_->tell(request, requestName(kind), true, deadline);
    call.reply = process.receive(deadline, kind == RequestKind::Decide
                                               ? "reply to a decide request"
                                               : "reply to a mine request");
    // Reading another process's CPU clock costs more than the rest of the call; between two
    // reads CpuCheckEvery apart a program gains at most that much per core.
    const auto now = ProgramProcess::Clock::now();
    if (now - cpuCheckedAt_ < CpuCheckEvery) return *call.reply;
    cpuCheckedAt_ = now;
    const auto used = process.cpuTime() - cpuAtStart_;
    if (used > limits.cpuPerGame) {
        throw ProgramFault(
            ProgramFault::Kind::OverBudget,
            "used " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(used).count()) +
                " ms of CPU time in this game, over its budget of " +
                std::to_string(limits.cpuPerGame.count()) + " ms");
    }
    return *call.reply;
}

int ProgramRobot::decideNextMove(const World& world) const {
    ++turn_;
    const std::string reply = ask(RequestKind::Decide, world);
    try {
        return parseMove(reply);
    } catch (const ProgramFault&) {
        fault_ = std::current_exception();
        seat_->discard();
        throw;
    }
}

int ProgramRobot::mine(World& world) {
    const std::string reply = ask(RequestKind::Mine, world);
    MiningAction action;
    try {
        action = parseMining(reply, x_, y_, world.getSizeZ());
    } catch (const ProgramFault&) {
        fault_ = std::current_exception();
        seat_->discard();
        throw;
    }
    const int gained = applyMining(world, x_, y_, action);
    score_ += gained;
    return gained;
}

}  // namespace quarlow
