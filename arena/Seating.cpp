/*
 * Builds the factories and the observer that one game is played with. The plan constructor only
 * gathers arguments and delegates, so both ways in share one path through the wrappers.
 * options_.observer ends up pointing into this object, at itself or at the list it holds, so the
 * object must stay in place until the game is over.
 */
#include "Seating.h"

#include "Programs.h"
#include "WatchedRobot.h"

namespace quarlow::arena {

namespace {

// How game `game` of `plan` is watched.
SeatWatch watchOf(const Plan& plan, int game, CallMarker* marker) {
    SeatWatch watch{plan.timed(game), marker, plan.trustedSeats(game), {}};
    for (const std::string& word : plan.seats(game)) watch.programs.push_back(isProgram(word));
    return watch;
}

// A seat past the end of the list is unmarked, so an empty list marks none.
bool marks(const std::vector<bool>& seats, std::size_t seat) {
    return seat < seats.size() && seats[seat];
}

}  // namespace

Seating::Seating(const Plan& plan, int game, const GameOptions& options, CallMarker* marker,
                 GameObserver* also)
    : Seating(options, plan.factories(game), watchOf(plan, game, marker), also) {}

Seating::Seating(const GameOptions& options, const std::vector<RobotFactory>& seats,
                 const SeatWatch& watch, GameObserver* also)
    : checks_(options.seed), options_(options) {
    // The order of the header, innermost first.
    factories_ = watch.timed ? timings_.seat(seats) : seats;
    for (std::size_t seat = 0; seat < factories_.size(); ++seat) {
        if (marks(watch.trusted, seat)) continue;
        // factories_ is this object's own copy, so moving an element out and putting the wrapped
        // one back leaves the caller's `seats` untouched.
        factories_[seat] = watchedFactory(std::move(factories_[seat]), static_cast<int>(seat),
                                          watch.marker, marks(watch.programs, seat));
    }
    factories_ = checks_.seat(factories_, watch.trusted);
    if (watch.marker) {
        marker_.emplace(watch.marker->turn);
        factories_ = marker_->seat(factories_);
    }
    if (also) {
        observers_.emplace(std::initializer_list<GameObserver*>{this, also});
        options_.observer = &*observers_;
    } else {
        options_.observer = this;
    }
}

}  // namespace quarlow::arena
