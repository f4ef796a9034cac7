// The arena's seating of a game: the turn marker that names, for the pool's parent, the seat
// whose code runs in a game's process, and the call marker that names the call.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <vector>

#include "BaseRobot.h"
#include "Game.h"
#include "Seating.h"
#include "World.h"

namespace quarlow::arena {
namespace {

// Notes the turn marker's value whenever its code runs: when made, in each decision and mining.
class MarkerWitness : public BaseRobot {
public:
    MarkerWitness(int x, int y, const std::atomic<int>& marker, std::vector<int>& seen)
        : BaseRobot("MarkerWitness", x, y), marker_(marker), seen_(seen) {
        seen_.push_back(marker_.load());
    }
    int decideNextMove(const World& world) const override {
        seen_.push_back(marker_.load());
        return BaseRobot::decideNextMove(world);
    }
    int mine(World& world) override {
        seen_.push_back(marker_.load());
        return digDown(world, 3);
    }

private:
    const std::atomic<int>& marker_;
    std::vector<int>& seen_;
};

// The marker holds the seat whose code runs, from its making to its every turn, and -1 once the
// turns are over, whichever order plays them.
TEST(GameTurnMarker, HoldsTheSeatWhoseCodeRuns) {
    for (TurnOrder order : {TurnOrder::Rotation, TurnOrder::Race}) {
        CallMarker calls;
        std::atomic<int>& marker = calls.turn;
        marker.store(-5);
        std::vector<std::vector<int>> seen(5);
        std::vector<RobotFactory> seats;
        for (std::size_t seat = 0; seat < seen.size(); ++seat) {
            seats.push_back([&marker, &seen, seat](int x, int y) {
                return std::make_unique<MarkerWitness>(x, y, marker, seen[seat]);
            });
        }
        GameOptions options;
        options.pause = Game::Pause{0};
        options.seed = 21;
        options.order = order;
        const Seating seating(options, seats, SeatWatch{false, &calls, {}, {}});
        std::istringstream in;
        std::ostringstream out;
        Game game(in, out, seating.options());
        game.runWith(seating.factories());
        for (std::size_t seat = 0; seat < seen.size(); ++seat) {
            // Racing threads may leave a robot without a turn; rotation gives each its turns.
            if (order == TurnOrder::Rotation) {
                ASSERT_GT(seen[seat].size(), 1u) << "seat " << seat << " played no turn";
            }
            for (int value : seen[seat]) EXPECT_EQ(value, static_cast<int>(seat));
        }
        EXPECT_EQ(marker.load(), -1);
    }
}

}  // namespace
}  // namespace quarlow::arena
