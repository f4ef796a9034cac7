// ProgramCalls: what the arena does with the calls of a game's robot programs (ProgramCall):
// shows each call's standard error as it comes, prefixed with the turn and the seat; writes
// every call's lines to a run's file of standard error, prefixed with the game, the seat and
// the turn; keeps the exact lines one seat was sent, for --dump-requests; keeps each seat's
// last lines of standard error in the game, for a forfeit's message, and, as they are read,
// in the tail its game process shares with the parent, for a game lost with that process; and
// hands each call on (to the recorder of a replay). It follows the game's turns as an
// observer. Owned by the code that plays the game, beside it, and outlives its robots; called
// on the thread that holds the game's lock (the robots' calls and the observer's events come
// only there), so no lock.
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "GameObserver.h"
#include "ProgramRobot.h"
#include "StderrTail.h"

namespace quarlow::arena {

struct CallOutputs {
    std::ostream* echo = nullptr;  // each line as it comes, "[turn N seat S] LINE"; or nowhere
    int stderrFile = -1;  // a descriptor for "game G seat S turn T: LINE", each call in one write
    long long game = 0;   // the game's number (its seed in a replay) for that file
    int dumpSeat = -1;    // the seat whose lines sent are kept in `dumped`; -1: none
    std::function<void(const ProgramCall&)> also;  // each call, after the rest; or nothing
    StderrTail* tail = nullptr;  // each seat's standard error as it is read; or nowhere
};

class ProgramCalls final : public GameObserver, public CallListener {
public:
    // At most this many of a seat's last lines of standard error are kept for its forfeit.
    static constexpr std::size_t LastLines = 20;

    explicit ProgramCalls(CallOutputs outputs) : outputs_(std::move(outputs)) {}

    bool wantsLockTimes() const override { return false; }
    bool wantsLines() const override { return false; }
    void lockTaken(int /*robot*/, TimePoint /*asked*/, TimePoint /*got*/) override { turn_ = 0; }
    void turnStarted(int /*robot*/, int turn) override { turn_ = turn; }
    void called(const ProgramCall& call) override;
    void stderrRead(int seat, std::string_view bytes) override {
        if (outputs_.tail) outputs_.tail->add(seat, bytes);
    }

    // The protocol lines the dumped seat was sent, in order, each ended by a newline.
    const std::string& dumped() const { return dumped_; }
    // The last lines of standard error of `seat` in this game (at most LastLines), oldest
    // first, as written (shownText before they are shown).
    std::vector<std::string> lastLines(int seat) const;

private:
    void echo(int seat, const std::vector<std::string>& lines, std::size_t cut) const;
    void writeFile(int seat, const std::vector<std::string>& lines, std::size_t cut) const;

    CallOutputs outputs_;
    int turn_ = 0;  // the game's turn in progress; 0 outside any
    std::string dumped_;
    std::vector<std::deque<std::string>> last_;  // per seat
};

}  // namespace quarlow::arena
