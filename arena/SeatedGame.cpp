#include "SeatedGame.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "GamePool.h"
#include "Programs.h"
#include "Seating.h"
#include "WatchedRobot.h"

namespace quarlow::arena {

namespace {

// Each seat's factory wrapped, so the calls of its robot are watched (a program's as one), but
// for the trusted seats: the program's own strategies, whose calls cannot hang or throw.
std::vector<RobotFactory> watchedFactories(const Plan& plan, int game, CallMarker* marker,
                                           const std::vector<bool>& trusted) {
    std::vector<RobotFactory> seats = plan.factories(game);
    const LineUp words = plan.seats(game);
    for (std::size_t seat = 0; seat < seats.size(); ++seat) {
        if (trusted[seat]) continue;
        seats[seat] = watchedFactory(std::move(seats[seat]), static_cast<int>(seat), marker,
                                     isProgram(words[seat]));
    }
    return seats;
}

}  // namespace

GameOutcome playSeatedGame(const Plan& plan, int game) {
    std::istringstream noInput;
    std::ostream discard(nullptr);  // no buffer: every write fails quietly and costs nothing
    CallMarker* const marker = childCallMarker();
    const std::vector<bool> trusted = plan.trustedSeats(game);
    const Seating seating(plan.gameOptions(game), watchedFactories(plan, game, marker, trusted),
                          plan.timed(game), marker ? &marker->turn : nullptr, nullptr, trusted);
    Game played(noInput, discard, seating.options());
    played.runWith(seating.factories());
    GameOutcome outcome = played.outcome();
    seating.addTimes(outcome);
    return outcome;
}

}  // namespace quarlow::arena
