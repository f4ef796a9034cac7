// Miser: a robot that spends its hit points as a miser spends money. It digs like DigDeepBot, up
// to three cells a turn, and moves like the default decision until it is down to FleeAt hit
// points and was hit since its last turn. Then it runs: two steps in a straight line, the way
// with the most room, which takes it out of reach of any robot that stood next to it and stayed.
// A robot does not see the others; its own hit points tell it that one is near. A robot of
// users, built into the arena; owned by the Game and used only under its turn mutex.
#include <memory>

#include "BaseRobot.h"
#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {

namespace {

constexpr int DigLimit = 3;
constexpr int FleeAt = 50;
constexpr int RunLength = 2;

class Miser : public BaseRobot {
public:
    Miser(int startX, int startY) : BaseRobot("Miser", startX, startY) {}

    int mine(World& world) override {
        hpAfterMining_ = hp_;
        return digDown(world, DigLimit);
    }

    int decideNextMove(const World& world) const override { return plan(world).direction; }

    // Takes the step decideNextMove chose and keeps count of a run. The game calls it right
    // after the decision, on the same world, so plan() gives the same answer.
    void move(int direction, const World& world) override {
        const Plan chosen = plan(world);
        if (chosen.direction == direction && chosen.running) {
            runDirection_ = direction;
            runLeft_ = chosen.runLeftAfter;
        } else {
            runLeft_ = 0;
        }
        BaseRobot::move(direction, world);
    }

private:
    struct Plan {
        int direction;
        bool running;
        int runLeftAfter;
    };

    // Hit since its last mining, and low: someone next to it is winning.
    bool underAttack() const { return hp_ < hpAfterMining_ && hp_ <= FleeAt; }

    // Cells of room ahead of it in `direction`, up to the world's edge.
    int roomToward(const World& world, int direction) const {
        switch (direction) {
            case DirRight: return world.getSizeX() - 1 - x_;
            case DirLeft: return x_;
            case DirDown: return world.getSizeY() - 1 - y_;
            case DirUp: return y_;
            default: return 0;
        }
    }

    Plan plan(const World& world) const {
        if (runLeft_ > 0 && roomToward(world, runDirection_) > 0) {
            return {runDirection_, true, runLeft_ - 1};
        }
        if (underAttack()) {
            int best = DirStay;
            for (int direction : {DirRight, DirLeft, DirDown, DirUp}) {
                if (roomToward(world, direction) > roomToward(world, best)) best = direction;
            }
            if (best != DirStay) return {best, true, RunLength - 1};
        }
        return {BaseRobot::decideNextMove(world), false, 0};
    }

    int hpAfterMining_ = StartHp;
    int runDirection_ = DirStay;
    int runLeft_ = 0;  // steps of the run still to take after this one
};

const StrategyRegistrar registered{"Miser",
                                   [](int x, int y) { return std::make_unique<Miser>(x, y); }};

}  // namespace

}  // namespace quarlow
