#include "SeatedGame.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "GamePool.h"
#include "Seating.h"

namespace quarlow::arena {

GameOutcome playSeatedGame(const Plan& plan, int game) {
    std::istringstream noInput;
    std::ostream discard(nullptr);  // no buffer: every write fails quietly and costs nothing
    const Seating seating(plan, game, plan.gameOptions(game), childCallMarker());
    // The robots end with the game, their destructors watched, before the outcome leaves.
    Game played(noInput, discard, seating.options());
    played.runWith(seating.factories());
    GameOutcome outcome = played.outcome();
    seating.addTimes(outcome);
    return outcome;
}

}  // namespace quarlow::arena
