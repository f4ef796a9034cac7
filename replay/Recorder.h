// Recorder: watches a game through the game's observer calls and turns what it sees into the
// records of a replay (a header, one record per hold of the lock, an end), which it hands to
// its sinks, the replay file, the trace or a test's list, in order: the records in batches
// (DefaultBatch unless told otherwise) and the rest when the game ends, so that a paced game's
// threads do little more per turn than keep the record (formatting a line right after a thread's
// pause, with cold caches, costs tens of microseconds). Everything a record holds comes with the
// observer's calls, the reports too: it keeps no copy of the game's state. The caller owns it
// and its sinks; the game calls it under its turn mutex, so it needs no lock of its own. One
// recorder watches one game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game.h"
#include "GameObserver.h"
#include "Replay.h"

namespace quarlow {
class Robot;
class World;
}  // namespace quarlow

namespace quarlow::replay {

// A consumer of the records of one game, in order: header, records, end.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void header(const Header& header) = 0;
    virtual void record(const Record& record) = 0;
    virtual void end(const End& end) = 0;
    // The game ended in a robot's fault instead of an end: `fault` is its last record. A sink
    // that cannot show a cut game does nothing, and so makes no file.
    virtual void fault(const Failure& /*fault*/) {}

protected:
    RecordSink() = default;
    RecordSink(const RecordSink&) = default;
    RecordSink& operator=(const RecordSink&) = default;
};

class Recorder : public GameObserver {
public:
    static constexpr std::size_t DefaultBatch = 4096;

    // Records a game played with `game` (its seed, turn order and pause go into the header;
    // its observer must be this recorder, or an ObserverList holding it). The sinks get the
    // records `batch` at a time (at least 1).
    explicit Recorder(const GameOptions& game, std::size_t batch = DefaultBatch);

    // Sinks must outlive the game; they are called in the order added.
    void addSink(RecordSink& sink) { sinks_.push_back(&sink); }

    // The times of the lock matter only when threads race for it.
    bool wantsLockTimes() const override { return order_ == TurnOrder::Race; }
    void gameStarted(const World& world,
                     const std::vector<std::unique_ptr<Robot>>& robots) override;
    void lockTaken(int robot, TimePoint asked, TimePoint got) override;
    void turnStarted(int robot, int turn) override;
    void moved(int robot, int direction, int x, int y) override;
    void hazardMet(int robot, const HazardMet& met) override;
    void hit(int attacker, int target, int damage, int hpAfter) override;
    void mined(int robot, int points, Cell at, const World& world) override;
    void rearranged(const World& world) override;
    void died(int robot, int score) override;
    void forfeited(int robot, const std::string& call, const std::string& reason) override;
    void stalled() override;
    void logged(const std::string& line) override;
    void holdFailed(int robot, const std::exception_ptr& error) override;
    void lockReleased(int robot, TimePoint released) override;
    void gameEnded(const GameOutcome& outcome, const GameReport& report) override;

    // A robot program's call, made in the hold of the lock in progress (robot calls come only
    // inside the holds, on the thread that has the lock); it goes on that hold's line.
    void called(Call call) { calls_.push_back(std::move(call)); }

    // After run() threw `error`: ends the replay with the fault, the cut turn's events when a
    // turn was cut, else the failure alone (a check after the last turn), blamed on the seat a
    // RobotFault names. Does nothing once the game has ended or its fault was given.
    void endWithFault(const std::exception_ptr& error);

    // For a game stopped from outside (a limit passed) while its thread is not in the recorder,
    // which the caller makes sure of: ends the replay with the failure of the hold of the lock
    // in progress, its call `call` (letters only) stopped for `reason`, with what its turn did
    // so far; or with the failure that already cut a hold. Nothing when no hold is in progress
    // (before the first, between two, after the last: no line could blame a robot still in the
    // game), nor once the game has ended or its fault was given. True when the sinks got it.
    bool endStoppedHold(const std::string& call, const std::string& reason);

private:
    std::int64_t sinceStart(TimePoint t) const;
    void deliver();
    static Failure forfeitOf(Turn turn, Failure failure);
    // The failure of the hold in progress, robot `robot`'s, as far as it got.
    Failure cutHold(int robot) const;

    std::optional<std::uint64_t> seed_;
    TurnOrder order_;
    int pauseUs_;
    std::size_t batch_;
    std::vector<RecordSink*> sinks_;

    TimePoint start_{};  // when the game started
    // The hold of the lock in progress: a turn when one was played, else the thread's exit.
    std::optional<Turn> turn_;
    Exit exit_;
    // The robot of turn_ left the game in it: the turn is recorded as this forfeit.
    std::optional<Failure> forfeit_;
    std::optional<Timing> timing_;
    std::vector<Record> pending_;  // completed records not yet handed to the sinks
    bool moved_ = false;           // the turn in progress got as far as its move
    // The failure that cut a hold of the lock, once one did: the holds after it are not
    // recorded, and endWithFault gives it to the sinks.
    std::optional<Failure> cut_;
    bool cutOpen_ = false;  // the hold cut_ came from has not released the lock yet
    bool ended_ = false;    // the sinks have had the end or the fault
    bool started_ = false;  // the sinks have had the header
    std::optional<int> hold_;  // the robot whose hold of the lock is in progress
    std::vector<Call> calls_;  // the program calls of the hold in progress
};

// A program's call as a replay keeps it: `request` ("decide" or "mine"), the lines it was
// sent, its reply and the standard error it wrote (of which `stderrCut` bytes were already
// left out), each made valid UTF-8 (a byte that is not, U+FFFD) and cut to its cap at a
// character, the bytes left out counted.
Call keptCall(std::string request, const std::vector<std::string>& sent,
              const std::optional<std::string>& reply, std::string_view stderrText,
              std::int64_t stderrCut);

// What the hazard `code` does, as a replay names it.
Effect effectOf(HazardCode code);

// The program's type number of a robot's strategy (1 to 5, from the registry), or 0 for a
// strategy the program does not offer.
int robotType(const std::string& name);

}  // namespace quarlow::replay
