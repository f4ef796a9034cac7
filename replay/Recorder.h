// Recorder: watches a game through the game's observer calls and turns what it sees into the
// records of a replay (a header, one record per hold of the lock, an end), which it hands to
// its sinks, the replay file, the trace or a test's list, in order: the records in batches
// (DefaultBatch unless told otherwise) and the rest when the game ends, so that a paced game's
// threads do little more per turn than keep the record (formatting a line right after a thread's
// pause, with cold caches, costs tens of microseconds). It also passes the game's output through to
// the real stream, keeping the text since the last event line, which at the end holds the reports
// as printed. The caller owns it and its sinks; the game calls it under its turn mutex, so it needs
// no lock of its own. One recorder watches one game.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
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

protected:
    RecordSink() = default;
    RecordSink(const RecordSink&) = default;
    RecordSink& operator=(const RecordSink&) = default;
};

// Forwards every character to another stream buffer at once, keeping a copy until clear().
class CapturingBuffer : public std::streambuf {
public:
    explicit CapturingBuffer(std::streambuf* target) : target_(target) {}
    const std::string& captured() const { return captured_; }
    void clear() { captured_.clear(); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::streambuf* target_;
    std::string captured_;
};

class Recorder : public GameObserver {
public:
    static constexpr std::size_t DefaultBatch = 4096;

    // Records a game played with `game` (its seed, turn order and pause go into the header;
    // its observer must be this recorder). The game must write to output(), which passes
    // everything on to `gameOut`. The sinks get the records `batch` at a time (at least 1).
    Recorder(std::ostream& gameOut, const GameOptions& game, std::size_t batch = DefaultBatch);

    // Sinks must outlive the game; they are called in the order added.
    void addSink(RecordSink& sink) { sinks_.push_back(&sink); }
    std::ostream& output() { return output_; }

    void gameStarted(const World& world,
                     const std::vector<std::unique_ptr<Robot>>& robots) override;
    void lockTaken(int robot, TimePoint asked, TimePoint got) override;
    void turnStarted(int robot, int turn) override;
    void moved(int robot, int direction, int x, int y) override;
    void hazardMet(int robot, int code) override;
    void hit(int attacker, int target, int damage, int hpAfter) override;
    void mined(int robot, int points, const World& world) override;
    void rearranged(const World& world) override;
    void stalled() override;
    void logged(const std::string& line) override;
    void lockReleased(int robot, TimePoint released) override;
    void gameEnded(const GameOutcome& outcome) override;

private:
    std::int64_t sinceStart(TimePoint t) const;
    void deliver();

    GameOptions game_;
    std::size_t batch_;
    CapturingBuffer buffer_;
    std::ostream output_;
    std::vector<RecordSink*> sinks_;

    // The game's robots (its own list, read under its turn mutex) and when it started.
    const std::vector<std::unique_ptr<Robot>>* robots_ = nullptr;
    TimePoint start_{};
    std::vector<int> hp_;  // each robot's hit points as of the last event
    // The hold of the lock in progress: a turn when one was played, else the thread's exit.
    std::optional<Turn> turn_;
    Exit exit_;
    std::optional<Timing> timing_;
    int turns_ = 0;
    std::vector<Record> pending_;  // completed records not yet handed to the sinks
};

// What the hazard `code` does, as a replay names it.
Effect effectOf(HazardCode code);

// The program's type number of a robot's strategy (1 to 5, from the registry), or 0 for a
// strategy the program does not offer.
int robotType(const std::string& name);

}  // namespace quarlow::replay
