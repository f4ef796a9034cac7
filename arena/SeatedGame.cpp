#include "SeatedGame.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "GamePool.h"

namespace quarlow::arena {

GameOutcome playSeatedGame(const Plan& plan, int game) {
    std::istringstream noInput;
    std::ostream discard(nullptr);  // no buffer: every write fails quietly and costs nothing
    GameOptions options = plan.gameOptions(game);
    options.turnMarker = childTurnMarker();
    Game played(noInput, discard, options);
    played.runWith(plan.factories(game));
    return played.outcome();
}

}  // namespace quarlow::arena
