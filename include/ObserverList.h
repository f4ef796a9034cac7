// ObserverList: one observer of a game made of several, each told every event in the order
// they were listed. Owned by the caller of the game, like the observers it lists, which must
// outlive it; called under the game's turn mutex as any observer is.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "GameObserver.h"

namespace quarlow {

// Forwards each event of the game to several observers, one after another on the calling thread.
// Every virtual call of GameObserver is overridden here, and a new one needs its own override,
// since the inherited default would drop the event without a word. The loops catch nothing, so an
// exception from one observer keeps the event from those listed after it.
class ObserverList final : public GameObserver {
public:
    // The observers to tell, in order; null ones are left out.
    ObserverList(std::initializer_list<GameObserver*> observers) {
        for (GameObserver* observer : observers) {
            // Dropping nulls here lets a caller list an optional observer as it is and lets every
            // loop below call through the pointer unchecked. An observer listed twice is told
            // twice.
            if (observer) observers_.push_back(observer);
        }
    }

    bool wantsLockTimes() const override {
        // One yes is enough: with answers no and yes the list says yes, and the observer that said
        // no gets real times too. An empty list says no, unlike the default of GameObserver.
        return std::any_of(observers_.begin(), observers_.end(),
                           [](const GameObserver* o) { return o->wantsLockTimes(); });
    }
    bool wantsLines() const override {
        // An observer that said no is still sent the lines when another wants them.
        return std::any_of(observers_.begin(), observers_.end(),
                           [](const GameObserver* o) { return o->wantsLines(); });
    }
    void gameStarted(const World& world,
                     const std::vector<std::unique_ptr<Robot>>& robots) override {
        for (GameObserver* o : observers_) o->gameStarted(world, robots);
    }
    void lockTaken(int robot, TimePoint asked, TimePoint got) override {
        for (GameObserver* o : observers_) o->lockTaken(robot, asked, got);
    }
    void turnStarted(int robot, int turn) override {
        for (GameObserver* o : observers_) o->turnStarted(robot, turn);
    }
    void moved(int robot, int direction, int x, int y) override {
        for (GameObserver* o : observers_) o->moved(robot, direction, x, y);
    }
    void hazardMet(int robot, const HazardMet& met) override {
        for (GameObserver* o : observers_) o->hazardMet(robot, met);
    }
    void hit(int attacker, int target, int damage, int hpAfter) override {
        for (GameObserver* o : observers_) o->hit(attacker, target, damage, hpAfter);
    }
    void mined(int robot, int points, Cell at, const World& world) override {
        for (GameObserver* o : observers_) o->mined(robot, points, at, world);
    }
    void rearranged(const World& world) override {
        for (GameObserver* o : observers_) o->rearranged(world);
    }
    void died(int robot, int score) override {
        for (GameObserver* o : observers_) o->died(robot, score);
    }
    void forfeited(int robot, const std::string& call, const std::string& reason) override {
        for (GameObserver* o : observers_) o->forfeited(robot, call, reason);
    }
    void stalled() override {
        for (GameObserver* o : observers_) o->stalled();
    }
    void logged(const std::string& line) override {
        for (GameObserver* o : observers_) o->logged(line);
    }
    void holdFailed(int robot, const std::exception_ptr& error) override {
        for (GameObserver* o : observers_) o->holdFailed(robot, error);
    }
    void lockReleased(int robot, TimePoint released) override {
        // Runs in listing order, not reversed: of A and B, A hears both lockTaken and lockReleased
        // first.
        for (GameObserver* o : observers_) o->lockReleased(robot, released);
    }
    void turnsEnded() override {
        // If one throws here, the later ones miss this call.
        for (GameObserver* o : observers_) o->turnsEnded();
    }
    void gameEnded(const GameOutcome& outcome, const GameReport& report) override {
        for (GameObserver* o : observers_) o->gameEnded(outcome, report);
    }

private:
    // Not owned; never null and unchanged after construction. A copy of the list points to the
    // same observers.
    std::vector<GameObserver*> observers_;
};

}  // namespace quarlow
