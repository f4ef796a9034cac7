// GameTestAccess: the one test-only friend of Game. It lets a test build a game on a chosen
// world with robots on chosen cells, call the private steps of a turn one at a time without
// threads, and read the private state those steps change. Tests only; not thread-safe (call it
// before run() starts threads or after run() returned).
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Game.h"
#include "Robot.h"
#include "Timer.h"
#include "World.h"

namespace quarlow {

struct GameTestAccess {
    static World& world(Game& game) { return game.world_; }
    static void setWorld(Game& game, World world) { game.world_ = std::move(world); }

    static const std::vector<std::unique_ptr<Robot>>& robots(const Game& game) {
        return game.robots_;
    }
    // Adds a robot of `type` (1 to 5, made by the game's factory) standing on (x, y).
    static Robot& addRobot(Game& game, int type, int x, int y) {
        return addRobot(game, game.createRobot(type, x, y));
    }
    // Adds a robot of any type, for example a test robot derived from BaseRobot.
    static Robot& addRobot(Game& game, std::unique_ptr<Robot> robot) {
        game.robots_.push_back(std::move(robot));
        return *game.robots_.back();
    }

    static void setup(Game& game) { game.setup(); }
    static std::unique_ptr<Robot> createRobot(const Game& game, int choice, int x, int y) {
        return game.createRobot(choice, x, y);
    }
    static void applyEffect(Game& game, Robot& robot, int effect) {
        game.applyEffect(robot, effect);
    }
    static void checkRearrange(Game& game, Robot& robot) { game.checkRearrange(robot); }
    static void fightNearby(Game& game, Robot& attacker) { game.fightNearby(attacker); }
    static void printScores(const Game& game) { game.printScores(); }
    static void printResults(const Game& game) { game.printResults(); }

    // Sizes the per-robot bookkeeping of the threaded phase, as run() does before the first
    // thread starts, so that takeTurn can be called directly on the calling thread.
    static void prepareTurns(Game& game) { game.prepareTurns(); }
    // One turn of robot idx; false when its thread would end. Call prepareTurns first.
    static bool takeTurn(Game& game, int idx) {
        std::lock_guard<std::mutex> lock(game.turnMutex_);
        return game.takeTurn(idx);
    }

    static const std::vector<int>& deadRobotScores(const Game& game) {
        return game.deadRobotScores_;
    }
    static int lastThreshold(const Game& game) { return game.lastThreshold_; }
    // The streams the game talks on and its pause after each turn.
    static const std::istream& input(const Game& game) { return game.in_; }
    static const std::ostream& output(const Game& game) { return game.out_; }
    static Game::Pause pause(const Game& game) { return game.pause_; }
    static int round(const Game& game) { return game.round; }
    // Why robot idx left the game; empty while it plays.
    static const std::string& forfeit(const Game& game, int idx) {
        return game.forfeits_[static_cast<std::size_t>(idx)];
    }
    static bool stalled(const Game& game) { return game.stalled_; }
    // From robot `first` on, starting a robot thread fails as when the system has no thread
    // left to give.
    static void failThreadStartsFrom(Game& game, int first) {
        game.startThread_ = [&game, first, start = game.startThread_](int idx) {
            if (idx >= first) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again),
                    "thread cannot be started");
            }
            return start(idx);
        };
    }
    static const std::vector<Timer::Duration>& threadTimes(const Game& game) {
        return game.threadTimes_;
    }
    static void setThreadTimes(Game& game, std::vector<Timer::Duration> times) {
        game.threadTimes_ = std::move(times);
    }
};

}  // namespace quarlow
