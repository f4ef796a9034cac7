// ReplayReader: reads a whole replay file strictly. The first fault, whether a cut file, a
// line that is not JSON, a missing or unknown field, a value out of range or a line out of
// sequence, stops it with the line number and the reason; it never hands back part of a
// replay. Plain functions; safe to call from any thread.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Replay.h"

namespace quarlow::replay {

// The rules a replay is read by. The reader keeps this copy of its own on purpose, so that it
// does not borrow what it checks; a test pins each value to the game's.
struct ReaderRules {
    static constexpr int StartHp = 100;  // the most hit points a robot has
    static constexpr int Types = 5;      // the program's robot types, 1 to Types
    // Each hazard code, from -1 down, and the effect it has.
    static constexpr Effect HazardEffects[] = {Effect::Blocked, Effect::Teleported,
                                               Effect::Damaged};
    static constexpr int LowestHazard = -3;
    static constexpr int HazardDamage = 30;
    static constexpr int MinHitDamage = 5;
    static constexpr int MaxHitDamage = 25;
    static constexpr int PointsPerRearrange = 50;
    static constexpr int MaxBlockPoints = 9;     // the points of a point block, at most
    static constexpr int MaxSide = 5;            // columns in x and in y, at most
    static constexpr int MaxDepthOfColumn = 10;  // cells of a column, at most
    static constexpr int MaxRobots = 10;
    // The step of each direction code: 0 stay, 1 right, 2 left, 3 down, 4 up.
    static constexpr int StepX[] = {0, 1, -1, 0, 0};
    static constexpr int StepY[] = {0, 0, 0, 1, -1};
};

// True when mining can turn column `before` into `after`: taking the surface cell, taking every
// point block and sorting the point blocks, in any sequence. The reader's own copy of the
// game's rule (World::isMinedFrom), for the reason ReaderRules gives; a test pins the two.
bool minedFrom(const Column& before, const Column& after);

// A replay that cannot be read. what() is "line N: REASON", or REASON alone for a fault of the
// file as a whole (line 0).
class ReplayError : public std::runtime_error {
public:
    ReplayError(int line, const std::string& reason);
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    int line_;
    std::string reason_;
};

Replay readReplay(std::string_view text);
// Reads the stream one line at a time, holding no more of a line than any game writes; with
// `copy`, appends each line read (with its newline) to it, so a caller that keeps the text
// never holds more of a refused line than that either.
Replay readReplay(std::istream& in, std::string* copy = nullptr);
// Throws ReplayError with line 0 when the file cannot be opened or read.
Replay readReplayFile(const std::string& path);

}  // namespace quarlow::replay
