// ProgramRobot: a robot whose decisions and mining come from a program in any language, over
// the robot protocol (RobotProtocol.h), and the two things it plays with. A ProgramSeat keeps
// one running program for one seat of one player of games (a worker), across its games,
// and starts it anew after a fault. A SeatRoster records the robots of one game in seat order
// as its factories make them, so that a program can be told where the others stand. A
// ProgramRobot is owned by the Game like any robot; it uses its seat's program for the length
// of its game, on whichever thread plays its turns, one call at a time. Anything the program
// does wrong is thrown as a ProgramFault from the call that met it, and every later call of
// that robot throws it again. A game's CallListener, when its roster has one, is told of every
// call of its program robots, and of their standard error as it is read, on the thread that
// made the call.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CallStderr.h"

#include "BaseRobot.h"
#include "ProgramProcess.h"
#include "RobotProtocol.h"
#include "Seedable.h"

namespace quarlow {

// One call of a robot program: what it was sent, what it replied, what it wrote to its
// standard error meanwhile (CallStderr.h).
struct ProgramCall {
    int seat = 0;
    RequestKind kind = RequestKind::Decide;
    std::vector<std::string> sent;     // the lines sent in this call, as sent, in order
    std::optional<std::string> reply;  // absent when the call failed before a whole line came
    CallStderrText stderrText;
};

// Whoever wants to see a game's program calls: the arena's replay, its record, its files.
class CallListener {
public:
    virtual ~CallListener() = default;
    virtual void called(const ProgramCall& call) = 0;
    // What the program of `seat` wrote to its standard error, as it is read, which the call it
    // belongs to reports again when it ends; for whoever must keep it should that call never end.
    virtual void stderrRead(int /*seat*/, std::string_view /*bytes*/) {}

protected:
    CallListener() = default;
    CallListener(const CallListener&) = default;
    CallListener& operator=(const CallListener&) = default;
};

class SeatRoster {
public:
    // The game's program calls are told to `listener` from here on (nullptr: to nobody); it
    // must outlive the game's robots.
    void listen(CallListener* listener) { listener_ = listener; }
    CallListener* listener() const { return listener_; }

    // A factory that makes a robot with `make` and records it as the game's next seat.
    RobotFactory seated(RobotFactory make);
    // The number of robots seated so far, which is the seat of the next one.
    int size() const { return static_cast<int>(robots_.size()); }
    const Robot& at(int seat) const { return *robots_[static_cast<std::size_t>(seat)]; }

private:
    std::vector<const Robot*> robots_;  // owned by the game; valid for its length
    CallListener* listener_ = nullptr;
};

class ProgramSeat {
public:
    // Throws std::runtime_error when the setup wants the sandbox and it cannot start here,
    // naming why (sandboxProblem()).
    explicit ProgramSeat(ProgramSetup setup);

    // The running program, started and greeted within the start-up limit when there is none.
    // Throws ProgramFault when it cannot be started or greets wrongly.
    ProgramProcess& process();
    // The running program, or nullptr when none runs (none was started, or it was discarded).
    ProgramProcess* running() { return process_.get(); }
    // Ends the program; the next process() starts it anew.
    void discard() { process_.reset(); }
    // The standard error of its program, and of every one it starts, goes to `tap` as it is
    // read (ProgramProcess::tapStderr) from here on; empty: to nobody.
    void tapStderr(ProgramProcess::StderrTap tap);
    // Sends `message`, which `what` names ("a decide request", "the end of a game") and which
    // asks for a reply when `asks`, to the running program. Throws ProgramFault when it cannot,
    // or when the program wrote anything since the last reply it owed (InvalidReply, naming the
    // extra line as such rather than as an answer to this message).
    void tell(std::string_view message, std::string_view what, bool asks,
              ProgramProcess::Clock::time_point deadline);

    const ProgramSetup& setup() const { return setup_; }
    // How many times its program was started.
    int starts() const { return starts_; }
    // The name its program greeted with.
    const std::string& greetedName() const { return greetedName_; }

private:
    ProgramSetup setup_;
    std::unique_ptr<ProgramProcess> process_;
    int starts_ = 0;
    std::string greetedName_;
    std::string lastTold_;    // what its last message was; empty before any since its start
    bool lastAsked_ = false;  // whether that message asked for a reply
    ProgramProcess::StderrTap tap_;
};

// A factory of program robots of `seat`, recorded in `roster` (which must be the roster of
// every seat of the game).
RobotFactory programFactory(std::shared_ptr<ProgramSeat> seat, std::shared_ptr<SeatRoster> roster);

class ProgramRobot : public BaseRobot, public Seedable {
public:
    // Starts its seat's program if it does not run; a fault in doing so is thrown by its first
    // call, not here.
    ProgramRobot(std::shared_ptr<ProgramSeat> seat, std::shared_ptr<const SeatRoster> roster,
                 int seatIndex, int startX, int startY);
    // Tells the program the game is over, when it was told the game began.
    ~ProgramRobot() override;
    ProgramRobot(const ProgramRobot&) = delete;
    ProgramRobot& operator=(const ProgramRobot&) = delete;

    // The program's answer to a decide request.
    int decideNextMove(const World& world) const override;
    // The program's answer to a mine request, played on its own column.
    int mine(World& world) override;
    void seed(std::uint64_t seed) override { seed_ = seed; }

    // The fault that ended its part in the game, if any.
    const std::exception_ptr& fault() const { return fault_; }

private:
    // Asks the program and returns its reply line; a fault discards the program and is kept.
    std::string ask(RequestKind kind, const World& world) const;
    // ask's exchange, each line sent added to `call.sent` and the reply set in `call.reply`.
    std::string exchange(RequestKind kind, const World& world, ProgramCall& call) const;
    // Tells the listener, if any, of `call`, with what the program wrote to its standard
    // error since the last call.
    void report(ProgramCall& call) const;
    // The situation of its call, in situation_.
    void observe() const;
    // Sends the start of the game; returns the line sent.
    std::string begin(const World& world) const;

    std::shared_ptr<ProgramSeat> seat_;
    std::shared_ptr<const SeatRoster> roster_;
    int seatIndex_;
    std::optional<std::uint64_t> seed_;
    // Call state, changed by the const decision too: the protocol's turn is the program's.
    mutable bool begun_ = false;
    mutable int turn_ = 0;
    mutable std::chrono::nanoseconds cpuAtStart_{0};
    mutable ProgramProcess::Clock::time_point cpuCheckedAt_{};  // the last check of its budget
    mutable std::exception_ptr fault_;
    mutable Situation situation_;  // of the last call, kept for its list of the others
    mutable RequestWriter requests_;
};

}  // namespace quarlow
