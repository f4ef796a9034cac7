/*
 * Keeps the latest output lines of each seat in a fixed ring, without allocating while it adds.
 * add splits the incoming bytes at newlines and carries an unfinished line over to the next call
 * through `open`; lines and written copy the ring out as strings.
 */
#include "StderrTail.h"

#include <algorithm>
#include <cstring>

namespace quarlow::arena {

namespace {

constexpr std::size_t Slots = StderrTail::Lines + 1;

}  // namespace

void StderrTail::clear() {
    for (Seat& seat : seats_) {
        // Resetting the counter is enough, since add empties a slot before reusing it.
        seat.begun = 0;
        seat.open = false;
    }
}

void StderrTail::add(int seatIndex, std::string_view bytes) {
    if (seatIndex < 0 || seatIndex >= Seats) return;
    Seat& seat = seats_[seatIndex];
    while (!bytes.empty()) {
        if (!seat.open) {
            // The slot is emptied before it counts, so a line shown is never half another.
            seat.ring[seat.begun % Slots].size = 0;
            ++seat.begun;
            seat.open = true;
        }
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        Line& line = seat.ring[(seat.begun - 1) % Slots];
        // Bytes past LineBytes are dropped, but the line stays open until its newline arrives.
        const std::size_t kept = std::min(piece.size(), LineBytes - line.size);
        std::memcpy(line.text + line.size, piece.data(), kept);
        line.size += static_cast<std::uint32_t>(kept);
        if (newline == std::string_view::npos) return;
        seat.open = false;
        bytes.remove_prefix(newline + 1);
    }
}

std::vector<std::string> StderrTail::lines(int seatIndex) const {
    if (seatIndex < 0 || seatIndex >= Seats) return {};
    const Seat& seat = seats_[seatIndex];
    std::vector<std::string> lines;
    for (std::uint64_t at = seat.begun - std::min<std::uint64_t>(seat.begun, Lines);
         at < seat.begun; ++at) {
        const Line& line = seat.ring[at % Slots];
        lines.emplace_back(line.text, std::min<std::size_t>(line.size, LineBytes));
    }
    return lines;
}

std::vector<SeatWords> StderrTail::written() const {
    std::vector<SeatWords> seats;
    for (int seat = 0; seat < Seats; ++seat) {
        if (seats_[seat].begun > 0) seats.push_back({seat, lines(seat)});
    }
    return seats;
}

}  // namespace quarlow::arena
