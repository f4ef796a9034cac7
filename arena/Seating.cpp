#include "Seating.h"

namespace quarlow::arena {

Seating::Seating(const GameOptions& options, const std::vector<RobotFactory>& seats, bool timed,
                 std::atomic<int>* marker, GameObserver* also, const std::vector<bool>& trusted)
    : checks_(options.seed), options_(options) {
    // Timing is innermost, so that it times the robot's own calls and not the checks.
    factories_ = checks_.seat(timed ? timings_.seat(seats) : seats, trusted);
    if (marker) {
        marker_.emplace(*marker);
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
