// StderrTail: the last lines each robot program of a game wrote to its standard error, kept in
// memory a game process shares with the arena's parent (beside its call marker, CallMarker.h),
// so that they outlive a game process that is killed past a limit or crashes. The game process
// adds what each program's standard error gives as it is read (ProgramCalls.h), on the thread
// that makes the program's call, and clears it as each game begins; the parent reads it only
// once that process has ended and been reaped, and clears it before it hands it to the next.
// Each seat's lines are its own: no lock, one writer a seat, no reader while one writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Rules.h"

namespace quarlow::arena {

// The last lines of one seat's standard error, oldest first, as written (shownText before
// they are shown).
struct SeatWords {
    int seat = -1;
    std::vector<std::string> lines;

    bool operator==(const SeatWords&) const = default;
};

class StderrTail {
public:
    static constexpr std::size_t Lines = 20;       // the most lines kept of a seat
    static constexpr std::size_t LineBytes = 200;  // the most kept of a line, the rest dropped
    static constexpr int Seats = MaxRobots;

    // No line of any seat.
    void clear();
    // Adds what seat `seat` wrote next, which may begin or end within a line; a seat outside
    // 0 to Seats - 1 is ignored.
    void add(int seat, std::string_view bytes);
    // The last lines of `seat`, oldest first; a last piece without a newline is a line too.
    std::vector<std::string> lines(int seat) const;
    // The seats that wrote anything, in seat order, each with its last lines.
    std::vector<SeatWords> written() const;

private:
    struct Line {
        std::uint32_t size;
        char text[LineBytes];
    };
    struct Seat {
        // Lines begun since the seat was cleared; the one in progress is the last of them.
        std::uint64_t begun = 0;
        bool open = false;  // the last line has no newline yet
        // One more than are shown: a process killed while it begins a line, reusing the slot
        // of the oldest, leaves that slot half made, and it is not among those shown.
        Line ring[Lines + 1];
    };

    Seat seats_[Seats];
};

}  // namespace quarlow::arena
