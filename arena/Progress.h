// Progress: the line on standard error that shows how far a run is (games done, games per
// second, time left, the games that look stuck and on which robot), redrawn in place. It draws only
// when told the stream is a terminal, so a redirected standard error gets nothing. Owned by the
// arena's main; one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace quarlow::arena {

// "done/total games, R games/s, T left" after `seconds` of running; rate and time left are
// "--" until a game is done.
std::string formatProgress(int done, int total, double seconds);
// The games in progress that look stuck, for the end of the progress line: "stuck: game 3
// seat 2 Sleeper in decideNextMove 12 s, game 8 ... and 2 more"; empty when none is. A game is
// stuck when its robot call has run StuckCallSeconds or the game itself StuckGameSeconds.
// `describe` names a game's robot and call ("seat 2 Sleeper in decideNextMove 12 s").
inline constexpr double StuckCallSeconds = 1.0;
inline constexpr double StuckGameSeconds = 10.0;
struct StuckGame {
    std::int64_t game;
    std::string what;  // "seat 2 Sleeper in decideNextMove for 12.0 s"
};
std::string formatStuck(const std::vector<StuckGame>& stuck);

// A whole number of seconds left: "42 s" below a minute, then "h:mm:ss" ("1:05:09").
std::string formatTimeLeft(double seconds);

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    ProgressLine(std::ostream& out, bool enabled, int total);

    // Redraws the line with `done` games and `note` after it (when not empty), at most ten
    // times a second and always at the end.
    void update(int done, const std::string& note = {});
    // Clears the line, so what follows starts on a clean line.
    void finish();

private:
    std::ostream& out_;
    bool enabled_;
    int total_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    bool drawn_ = false;
};

}  // namespace quarlow::arena
