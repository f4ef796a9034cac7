// Progress: the line on standard error that shows how far a run is (games done, games per
// second, time left), redrawn in place. It draws only when told the stream is a terminal,
// so a redirected standard error gets nothing. Owned by the arena's main; one thread.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace quarlow::arena {

// "done/total games, R games/s, T left" after `seconds` of running; rate and time left are
// "--" until a game is done.
std::string formatProgress(int done, int total, double seconds);
// A whole number of seconds left: "42 s" below a minute, then "h:mm:ss" ("1:05:09").
std::string formatTimeLeft(double seconds);

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    ProgressLine(std::ostream& out, bool enabled, int total);

    // Redraws the line with `done` games, at most ten times a second and always at the end.
    void update(int done);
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
