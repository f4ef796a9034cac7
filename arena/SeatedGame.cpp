#include "SeatedGame.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "GamePool.h"
#include "ProgramCalls.h"
#include "Programs.h"
#include "Seating.h"

namespace quarlow::arena {

namespace {

// The most of each of a forfeit's last lines that goes to the parent: the lines of ten seats
// fit the message of a game's outcome.
constexpr std::size_t LastLineBytes = 200;

// What the programs of a forfeit wrote last, into its outcome.
void addLastWords(GameOutcome& outcome, const ProgramCalls& calls) {
    for (std::size_t seat = 0; seat < outcome.robots.size(); ++seat) {
        RobotOutcome& robot = outcome.robots[seat];
        if (robot.forfeit.empty()) continue;
        for (const std::string& line : calls.lastLines(static_cast<int>(seat)))
            robot.lastWords.push_back(line.substr(0, LastLineBytes));
    }
}

}  // namespace

GameOutcome playSeatedGame(const Plan& plan, int game) {
    std::istringstream noInput;
    std::ostream discard(nullptr);  // no buffer: every write fails quietly and costs nothing
    // Made before the seats and gone after the robots: their calls are told to it.
    ProgramCalls calls(CallOutputs{nullptr, programStderrFile(), game, -1, {}});
    listenToCalls(&calls);
    const Seating seating(plan, game, plan.gameOptions(game), childCallMarker(), &calls);
    // The robots end with the game, their destructors watched, before the outcome leaves.
    Game played(noInput, discard, seating.options());
    played.runWith(seating.factories());
    GameOutcome outcome = played.outcome();
    seating.addTimes(outcome);
    addLastWords(outcome, calls);
    listenToCalls(nullptr);
    return outcome;
}

}  // namespace quarlow::arena
