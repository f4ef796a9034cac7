#include "Game.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

// Every robot of the program derives from BaseRobot: with its inline getters in sight, the
// compiler calls them directly (behind a check of the type) instead of through the vtable.
#include "BaseRobot.h"
#include "Seedable.h"
#include "Seeds.h"
#include "StrategyRegistry.h"

namespace quarlow {

namespace {

constexpr int WorldX = 5;
constexpr int WorldY = 5;
constexpr int WorldZ = 10;
constexpr int MinRobots = 5;
constexpr int MaxRobots = 10;
constexpr int HazardDamage = 30;
constexpr int PointsPerRearrange = 50;
// Passed to ignore(), this count means no limit: the rest of a line goes whatever its length.
constexpr std::streamsize WholeLine = std::numeric_limits<std::streamsize>::max();

// Start cells: the four corners, the centre, the edge midpoints, then (1, 1).
constexpr std::pair<int, int> Starts[] = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2},
                                          {0, 2}, {4, 2}, {2, 0}, {2, 4}, {1, 1}};
constexpr int StartCount = static_cast<int>(std::size(Starts));

// The dialogue's question for a robot's type: "  Type (1=SortBot  2=DigDeepBot ...): ".
std::string typePrompt(const std::vector<const Strategy*>& types) {
    std::string prompt = "  Type (";
    for (const Strategy* type : types) {
        if (type != types.front()) prompt += "  ";
        prompt += std::to_string(type->number) + "=" + type->name;
    }
    return prompt + "): ";
}

// The combat generator: one per process, seeded once on first use.
Mt19937& combatEngine() {
    static Mt19937 rng = [] {
        std::random_device device;
        return Mt19937(device());
    }();
    return rng;
}

// The world a game starts on: from the random device, or from the seed's world key, so that
// games whose seeds share it share their world.
World startWorld(const std::optional<std::uint64_t>& seed) {
    if (!seed) return World(WorldX, WorldY, WorldZ);
    return World(WorldX, WorldY, WorldZ, engineFor(worldKey(*seed), SeedStream::World));
}

}  // namespace

int validateInput(const std::string& prompt, int min, int max) {
    return validateInput(std::cin, std::cout, prompt, min, max);
}

int validateInput(std::istream& in, std::ostream& out, const std::string& prompt, int min,
                  int max) {
    // What was written is flushed first, so the last prompt shows before the error.
    const auto inputEnded = [&out] {
        out.flush();
        throw std::runtime_error("Input ended before setup was complete.");
    };
    int value = 0;
    while (true) {
        out << prompt;
        // Only white space left (or a read that failed for good) means the input has ended.
        // Anything else is an answer, and an answer that is rejected is always told so, even
        // when it ends exactly at the end of the input.
        if (!(in >> std::ws) || in.eof()) inputEnded();
        if (in >> value && value >= min && value <= max) return value;
        if (in.bad()) inputEnded();
        out << "Please enter a valid number between " << min << " and " << max << ".\n";
        in.clear();
        in.ignore(WholeLine, '\n');
    }
}

Game::Game() : Game(std::cin, std::cout, DefaultPause) {}

Game::Game(std::istream& in, std::ostream& out, Pause pause)
    : Game(in, out, GameOptions{pause, {}, TurnOrder::Race, nullptr}) {}

Game::Game(std::istream& in, std::ostream& out, const GameOptions& options)
    : world_(startWorld(options.seed)),
      in_(in),
      out_(out),
      pause_(options.pause),
      seed_(options.seed),
      order_(options.order),
      observer_(options.observer),
      turnMarker_(options.turnMarker),
      timeRobots_(options.timeRobots) {
    if (seed_) combatRng_ = engineFor(*seed_, SeedStream::Combat);
    if (options.checkRobots) checker_.emplace(seed_);
}

Mt19937& Game::combatRng() { return combatRng_ ? *combatRng_ : combatEngine(); }

int Game::indexOf(const Robot& robot) const {
    const auto found = std::find_if(robots_.begin(), robots_.end(),
                                    [&robot](const auto& r) { return r.get() == &robot; });
    return static_cast<int>(found - robots_.begin());
}

int Game::computeWorldSum() const { return world_.remainingPositiveSum(); }

bool Game::isGameOver() const { return !world_.hasPositiveValues(); }

void Game::log(const std::string& message) const {
    out_ << message << "\n";
    if (observer_) observer_->logged(message);
}

void Game::setup() {
    const int n = validateInput(in_, out_, "Number of robots (5-10): ", MinRobots, MaxRobots);
    const std::vector<const Strategy*> types = StrategyRegistry::instance().numbered();
    const std::string prompt = typePrompt(types);
    robots_.reserve(n);
    for (int i = 0; i < n; ++i) {
        out_ << "Robot " << i + 1 << ":\n";
        addRobot(validateInput(in_, out_, prompt, 1, static_cast<int>(types.size())));
    }
}

void Game::addRobot(int type) {
    addRobot([this, type](int x, int y) { return createRobot(type, x, y); });
}

void Game::addRobot(const RobotFactory& make) {
    const int seat = static_cast<int>(robots_.size());
    const auto [x, y] = Starts[seat % StartCount];
    mark(seat);
    std::unique_ptr<Robot> robot = make(x, y);
    if (!robot) {
        throw std::invalid_argument("The factory of seat " + std::to_string(seat) +
                                    " made no robot.");
    }
    if (checker_) checker_->checkSeated(seat, *robot, x, y);
    if (auto* seedable = dynamic_cast<Seedable*>(robot.get()); seedable && seed_) {
        seedable->seed(deriveSeed(*seed_, SeedStream::Robot, robots_.size()));
    }
    robots_.push_back(std::move(robot));
    mark(-1);
}

std::unique_ptr<Robot> Game::createRobot(int choice, int x, int y) const {
    const Strategy* type = StrategyRegistry::instance().find(choice);
    if (!type) throw std::invalid_argument("Unknown robot type.");
    return type->create(x, y);
}

void Game::applyEffect(Robot& robot, int effect) {
    std::ostringstream oss;
    if (effect == -1) {
        oss << "[EFFECT -1]" << robot.getName() << " is blocked this turn.";
    } else if (effect == -2) {
        int bestX = robot.getX();
        int bestY = robot.getY();
        int lowest = std::numeric_limits<int>::max();
        for (int x = 0; x < world_.getSizeX(); ++x) {
            for (int y = 0; y < world_.getSizeY(); ++y) {
                const int v = world_.getSurfaceValue(x, y);
                if (v < lowest) {
                    lowest = v;
                    bestX = x;
                    bestY = y;
                }
            }
        }
        robot.setPosition(bestX, bestY);
        if (checker_) checker_->afterTeleport(indexOf(robot), robot, bestX, bestY);
        oss << "[EFFECT -2] " << robot.getName() << " teleported to (" << bestX << "," << bestY
            << ").";
    } else if (effect == -3) {
        damage(indexOf(robot), HazardDamage);
        oss << "[EFFECT -3] " << robot.getName() << " takes 30 HP damage. HP=" << robot.getHp();
    } else {
        return;  // not a hazard code: nothing happens and nothing is logged
    }
    log(oss.str());
}

void Game::checkRearrange(Robot& robot) {
    const int threshold = robot.getScore() / PointsPerRearrange;
    if (threshold <= lastThreshold_) return;
    lastThreshold_ = threshold;
    if (seed_) {
        world_.rearrange(engineFor(*seed_, SeedStream::Rearrange, rearrangements_++));
    } else {
        world_.rearrange();
    }
    if (observer_) observer_->rearranged(world_);
    log("*** " + robot.getName() + " reached a 50-point threshold. World rearranged. ***");
}

void Game::fightNearby(Robot& attacker) {
    const UniformInt<int> damageDist(5, 25);
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        Robot* const target = robots_[i].get();
        if (target == &attacker || !target->isAlive()) continue;
        const int dx = std::abs(attacker.getX() - target->getX());
        const int dy = std::abs(attacker.getY() - target->getY());
        if (dx > 1 || dy > 1) continue;
        const int points = damageDist(combatRng());
        damage(static_cast<int>(i), points);
        if (observer_) {
            observer_->hit(indexOf(attacker), static_cast<int>(i), points, target->getHp());
        }
        // Built without a string stream: combat is the commonest event, and setting up a
        // stream costs more than the rest of the line.
        log(attacker.getName() + " attacked " + target->getName() + "for " +
            std::to_string(points) + " damage. HP=" + std::to_string(target->getHp()) +
            (target->isAlive() ? "" : " [DEAD]"));
    }
}

void Game::printScores() const {
    out_ << "\n--- Scores ---\n";
    for (const auto& robot : robots_) {
        out_ << robot->getName() << " score= " << robot->getScore() << " hp=" << robot->getHp()
             << (robot->isAlive() ? "" : "[DEAD]") << "\n";
    }
}

void Game::printResults() const {
    out_ << "\n--- Thread Timing ___\n";
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        const float ms = threadTimes_[i].count() * 1000.0f;
        out_ << "Thread " << i << " [" << robots_[i]->getName() << "]: " << ms << "ms\n";
    }
}

void Game::run() {
    out_ << "=== PARALLEL QUARLOW ===\n\n";
    setup();
    play();
}

void Game::run(const std::vector<int>& types) {
    out_ << "=== PARALLEL QUARLOW ===\n\n";
    robots_.reserve(types.size());
    for (int type : types) addRobot(type);
    play();
}

void Game::runWith(const std::vector<RobotFactory>& seats) {
    out_ << "=== PARALLEL QUARLOW ===\n\n";
    robots_.reserve(seats.size());
    for (const RobotFactory& make : seats) addRobot(make);
    play();
}

void Game::play() {
    const int initialSum = computeWorldSum();
    out_ << "Initial world sum: " << initialSum << "\n";
    world_.display(robots_, out_);
    if (observer_) observer_->gameStarted(world_, robots_);
    prepareTurns();
    if (order_ == TurnOrder::Rotation) {
        runRotation();
    } else {
        runThreads();
    }
    mark(-1);
    if (checker_) checker_->atEnd(robots_);
    printScores();
    printResults();
    printConservation(initialSum);
    if (observer_) observer_->gameEnded(outcome_);
}

void Game::prepareTurns() {
    const std::size_t count = robots_.size();
    threadTimes_.assign(count, Timer::Duration{});
    turns_.assign(count, 0);
    quietSinceChange_.assign(count, false);
    if (checker_) checker_->start(robots_);
    decisionTimes_.assign(count, TimeHistogram{});
    miningTimes_.assign(count, TimeHistogram{});
}

void Game::runThreads() {
    const std::size_t count = robots_.size();
    std::vector<std::thread> threads;
    threads.reserve(count);
    const auto joinAll = [&threads] {
        for (std::thread& t : threads) t.join();
    };
    try {
        for (std::size_t i = 0; i < count; ++i) {
            threads.push_back(startThread_(static_cast<int>(i)));
        }
    } catch (...) {
        // Threads already started must end before the failure leaves the game.
        stopAllThreads();
        joinAll();
        throw;
    }
    joinAll();
    if (failure_) std::rethrow_exception(failure_);
}

void Game::runRotation() {
    const std::size_t count = robots_.size();
    // Each robot's time runs, as its thread's would, from the start to the end of its turns.
    Timer timer;
    std::vector<bool> ended(count, false);
    for (std::size_t left = count; left > 0;) {
        for (std::size_t i = 0; i < count; ++i) {
            if (ended[i]) continue;
            if (lockedTurn(static_cast<int>(i))) {
                std::this_thread::sleep_for(pause_);
                continue;
            }
            ended[i] = true;
            threadTimes_[i] = timer.elapsed();
            --left;
        }
    }
    if (failure_) std::rethrow_exception(failure_);
}

void Game::stopAllThreads() {
    std::lock_guard<std::mutex> lock(turnMutex_);
    stopping_ = true;
}

void Game::robotLoop(int idx) {
    Timer timer;
    while (lockedTurn(idx)) std::this_thread::sleep_for(pause_);
    threadTimes_[idx] = timer.elapsed();
}

bool Game::lockedTurn(int idx) {
    const GameObserver::TimePoint asked =
        observer_ ? Timer::Clock::now() : GameObserver::TimePoint{};
    std::lock_guard<std::mutex> lock(turnMutex_);
    mark(idx);
    if (observer_) observer_->lockTaken(idx, asked, Timer::Clock::now());
    bool goOn = false;
    // The first failure is kept for the main thread and every other robot is stopped before
    // the failed turn releases the lock, so no robot can play between a failure and the stop.
    try {
        goOn = takeTurn(idx);
    } catch (...) {
        if (!failure_) failure_ = std::current_exception();
        stopping_ = true;
    }
    mark(-1);
    if (observer_) observer_->lockReleased(idx, Timer::Clock::now());
    return goOn;
}

bool Game::takeTurn(int idx) {
    if (stopping_) return false;
    Robot& robot = *robots_[idx];
    if (!robot.isAlive()) {
        deadRobotScores_.push_back(robot.getScore());
        if (observer_) observer_->died(idx);
        log("[DEAD] " + robot.getName() + " final score " + std::to_string(robot.getScore()) +
            " recorded.");
        return false;
    }
    if (stalled_ || isGameOver()) return false;
    ++round;
    ++turns_[idx];
    if (observer_) observer_->turnStarted(idx, round);

    // A turn is quiet when it changes no cell and no robot's position, hit points or score.
    // Every world change in a turn removes a cell, except a rearrangement, which follows a
    // score change; hit points only fall, so their sum shows any damage.
    const auto hpSum = [this] {
        return std::accumulate(robots_.begin(), robots_.end(), 0,
                               [](int sum, const auto& r) { return sum + r->getHp(); });
    };
    const int cellsBefore = world_.cellCount();
    const int hpBefore = hpSum();
    const int xBefore = robot.getX();
    const int yBefore = robot.getY();
    const int scoreBefore = robot.getScore();

    const bool watched = checker_ || timeRobots_;
    if (!(watched ? playTurn<true>(idx) : playTurn<false>(idx))) {
        noteTurnForStall(idx, false);
        return false;
    }
    const bool quiet = world_.cellCount() == cellsBefore && hpSum() == hpBefore &&
                       robot.getX() == xBefore && robot.getY() == yBefore &&
                       robot.getScore() == scoreBefore;
    noteTurnForStall(idx, quiet);
    return true;
}

// The same rules whether or not the robots are watched: the two forms differ only in the calls
// to the robot, which a watched turn wraps, so the program's turn has no cost of watching.
template <bool Watched>
bool Game::playTurn(int idx) {
    Robot& robot = *robots_[idx];
    int direction = DirStay;
    bool sample = false;
    if constexpr (Watched) {
        sample = timeRobots_ && turns_[idx] % TimingSample == 0;
        direction = watchedDecideAndMove(idx, sample);
    } else {
        direction = robot.decideNextMove(world_);
        robot.move(direction, world_);
    }
    if (observer_) observer_->moved(idx, direction, robot.getX(), robot.getY());
    const int effect = world_.checkEffects(robot.getX(), robot.getY());
    if (effect < 0) {
        applyEffect(robot, effect);
        if (observer_) observer_->hazardMet(idx, effect);
    }
    if (!robot.isAlive()) {
        deadRobotScores_.push_back(robot.getScore());
        if (observer_) observer_->died(idx);
        log("[DEAD] " + robot.getName() + " killed by  effect; score recorded.");
        return false;
    }
    fightNearby(robot);
    if (effect != -1) {
        int mined = 0;
        if constexpr (Watched) {
            mined = watchedMine(idx, sample);
        } else {
            mined = robot.mine(world_);
        }
        if (observer_) observer_->mined(idx, mined, world_);
        log(robot.getName() + " mined " + std::to_string(mined) + " points.");
    } else {
        log(robot.getName() + " is blocked and can't mine this turn.");
    }
    checkRearrange(robot);
    return true;
}

template <typename Call>
int Game::robotCall(int idx, const char* operation, TimeHistogram* times, Call call) {
    try {
        if (!times) return call();
        const Timer::Clock::time_point start = Timer::Clock::now();
        const int result = call();
        times->add(Timer::Clock::now() - start);
        return result;
    } catch (...) {
        if (!checker_) throw;
        checker_->threw(idx, *robots_[idx], operation, std::current_exception());
    }
}

int Game::watchedDecideAndMove(int idx, bool sample) {
    Robot& robot = *robots_[idx];
    const auto mark =
        checker_ ? checker_->beforeMove(idx, robot, world_) : RobotChecker::MoveMark{};
    TimeHistogram* const times = sample ? &decisionTimes_[idx] : nullptr;
    const int direction =
        robotCall(idx, "decideNextMove", times, [&] { return robot.decideNextMove(world_); });
    if (checker_) checker_->afterDecision(idx, robot, world_, mark);
    robotCall(idx, "move", nullptr, [&] {
        robot.move(direction, world_);
        return 0;
    });
    if (checker_) checker_->afterMove(idx, robot, world_, mark, direction);
    return direction;
}

int Game::watchedMine(int idx, bool sample) {
    Robot& robot = *robots_[idx];
    TimeHistogram* const times = sample ? &miningTimes_[idx] : nullptr;
    const auto call = [&] { return robot.mine(world_); };
    if (!checker_) return robotCall(idx, "mine", times, call);
    const RobotChecker::MiningMark mark = checker_->beforeMining(robot, world_);
    const int mined = robotCall(idx, "mine", times, call);
    checker_->afterMining(idx, robot, world_, mark, mined);
    return mined;
}

void Game::damage(int idx, int points) {
    Robot& robot = *robots_[idx];
    if (!checker_) {
        robot.takeDamage(points);
        return;
    }
    const int hp = robot.getHp();
    robot.takeDamage(points);
    checker_->afterDamage(idx, robot, hp, points);
}

void Game::noteTurnForStall(int idx, bool quiet) {
    if (!quiet) {
        std::fill(quietSinceChange_.begin(), quietSinceChange_.end(), false);
        return;
    }
    quietSinceChange_[idx] = true;
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        if (robots_[i]->isAlive() && !quietSinceChange_[i]) return;
    }
    if (!stalled_) {
        stalled_ = true;
        if (observer_) observer_->stalled();
        log("[STALL] No living robot can mine the remaining points. Game over.");
    }
}

void Game::printConservation(int initialSum) {
    GameOutcome& o = outcome_;
    o.initialSum = initialSum;
    o.livingScore = 0;
    for (const auto& robot : robots_) {
        if (robot->isAlive()) o.livingScore += robot->getScore();
    }
    o.deadScore = std::accumulate(deadRobotScores_.begin(), deadRobotScores_.end(), 0);
    o.remainingSum = computeWorldSum();
    const int conservedTotal = o.livingScore + o.deadScore + o.remainingSum;
    o.conserved = initialSum == conservedTotal;
    o.stalled = stalled_;
    o.robots.clear();
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        const Robot& r = *robots_[i];
        const auto [sx, sy] = Starts[i % StartCount];
        o.robots.push_back({r.getName(), sx, sy, r.getScore(), r.getHp(), r.isAlive(), turns_[i],
                            threadTimes_[i].count() * 1000.0f, std::move(decisionTimes_[i]),
                            std::move(miningTimes_[i])});
    }

    out_ << "\n--- Conservation Check ---\n"
         << "Initial world sum   :" << initialSum << "\n"
         << "Living robot scores :" << o.livingScore << "\n"
         << "Dead robot score    :" << o.deadScore << "\n"
         << "Remaining world sum :" << o.remainingSum << "\n"
         << "Conserved total     :" << conservedTotal << "\n"
         << "Conservation check: " << (o.conserved ? "OK" : "MISMATCH") << "\n";
}

}  // namespace quarlow
