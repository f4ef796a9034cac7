#include "Game.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>

// Every robot of the program derives from BaseRobot: with its inline getters in sight, the
// compiler calls them directly (behind a check of the type) instead of through the vtable.
#include "BaseRobot.h"
#include "Rules.h"
#include "Seedable.h"
#include "Seeds.h"
#include "StrategyRegistry.h"

namespace quarlow {

namespace {

// Passed to ignore(), this count means no limit: the rest of a line goes whatever its length.
constexpr std::streamsize WholeLine = std::numeric_limits<std::streamsize>::max();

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
    static Mt19937 rng(deviceSeed());
    return rng;
}

// The world a game starts on: from the random device, or from the seed's world key, so that
// games whose seeds share it share their world. The games of a block come one after the other
// and play the same world, so the last seeded world made is kept and copied: a copy costs a
// fraction of its generation, and is the world the key names all the same.
World startWorld(const std::optional<std::uint64_t>& seed) {
    if (!seed) return World(WorldX, WorldY, WorldZ);
    static std::mutex lastMutex;
    static std::optional<std::pair<std::uint64_t, World>> last;
    const std::uint64_t key = worldKey(*seed);
    const std::lock_guard<std::mutex> lock(lastMutex);
    if (!last || last->first != key) {
        last.reset();  // a world that cannot be made leaves none behind
        last.emplace(key, World(WorldX, WorldY, WorldZ, engineFor(key, SeedStream::World)));
    }
    return last->second;
}

}  // namespace

int validateInput(const std::string& prompt, int min, int max) {
    return validateInput(std::cin, std::cout, prompt, min, max);
}

// Reads one number and leaves the rest of its line unread, so "2 3 1" typed at once answers three
// questions in a row. A word, or a number too large for an int, makes the extraction fail and is
// answered with the range message.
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
        // A rejected answer sets the fail state but not bad(); bad() means that the stream itself
        // broke, and asking again could then loop forever.
        if (in.bad()) inputEnded();
        out << "Please enter a valid number between " << min << " and " << max << ".\n";
        // The fail state has to go first: ignore() extracts nothing from a failed stream, so the
        // same wrong answer would be met again.
        in.clear();
        in.ignore(WholeLine, '\n');
    }
}

Game::Game() : Game(std::cin, std::cout, DefaultPause) {}

Game::Game(std::istream& in, std::ostream& out, Pause pause)
    : Game(in, out, GameOptions{pause, {}, TurnOrder::Race, nullptr}) {}

// Members are initialized in the order the class declares them, not the order written here.
// lockTimes_ and lines_ are computed from observer_ and out_, so those two must stay declared
// ahead of them. lines_ is true when the stream has a buffer or the observer wants lines;
// otherwise most event messages are not even built.
Game::Game(std::istream& in, std::ostream& out, const GameOptions& options)
    : world_(startWorld(options.seed)),
      in_(in),
      out_(out),
      pause_(options.pause),
      seed_(options.seed),
      order_(options.order),
      observer_(options.observer),
      lockTimes_(observer_ && observer_->wantsLockTimes()),
      lines_(out_.rdbuf() != nullptr || (observer_ && observer_->wantsLines())) {
    // Without a seed combatRng_ stays empty, and combatRng() then falls back to the generator
    // shared by the process.
    if (seed_) combatRng_ = engineFor(*seed_, SeedStream::Combat);
}

Mt19937& Game::combatRng() { return combatRng_ ? *combatRng_ : combatEngine(); }

// Finds the seat by address, not by name, since two robots of one type may well share a name. A
// robot that is not seated gives -1.
int Game::indexOf(const Robot& robot) const {
    const auto found = std::find_if(robots_.begin(), robots_.end(),
                                    [&robot](const auto& r) { return r.get() == &robot; });
    return found == robots_.end() ? -1 : static_cast<int>(found - robots_.begin());
}

int Game::computeWorldSum() const { return world_.remainingPositiveSum(); }

bool Game::isGameOver() const { return !world_.hasPositiveValues(); }

void Game::log(const std::string& message) const {
    out_ << message << "\n";
    if (observer_) observer_->logged(message);
}

void Game::setup() {
    const std::string count =
        "Number of robots (" + std::to_string(MinRobots) + "-" + std::to_string(MaxRobots) + "): ";
    // The answers accepted for a type run from 1 to the number of types listed. If a number in
    // that range is not registered, createRobot throws.
    const int n = validateInput(in_, out_, count, MinRobots, MaxRobots);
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
    // The seat number is the count of robots before this one is added. It picks the start cell
    // here, and takeOutcome works out the same cell again from the same index, so robots_ must
    // keep its order for the whole game.
    const int seat = static_cast<int>(robots_.size());
    const auto [x, y] = startCell(seat);
    std::unique_ptr<Robot> robot = make(x, y);
    if (!robot) {
        throw std::invalid_argument("The factory of seat " + std::to_string(seat) +
                                    " made no robot.");
    }
    // Seeding happens before push_back, while robots_.size() still equals the seat. A robot that
    // is not Seedable, or one in a game without a seed, is left as the factory made it.
    if (auto* seedable = dynamic_cast<Seedable*>(robot.get()); seedable && seed_) {
        seedable->seed(deriveSeed(*seed_, SeedStream::Robot, robots_.size()));
    }
    robots_.push_back(std::move(robot));
}

std::unique_ptr<Robot> Game::createRobot(int choice, int x, int y) const {
    const Strategy* type = StrategyRegistry::instance().find(choice);
    if (!type) throw std::invalid_argument("Unknown robot type.");
    return type->create(x, y);
}

HazardMet Game::applyEffect(Robot& robot, int effect) {
    // The cell noted here is where the hazard was met; a teleport replaces it below with the
    // destination.
    HazardMet met{static_cast<HazardCode>(effect), {robot.getX(), robot.getY()}, 0, 0};
    std::string line;  // made only when lines are
    if (effect == static_cast<int>(HazardCode::Block)) {
        if (lines_) line = "[EFFECT -1]" + robot.getName() + " is blocked this turn.";
    } else if (effect == static_cast<int>(HazardCode::Teleport)) {
        int bestX = robot.getX();
        int bestY = robot.getY();
        // Starting from the largest int lets the first lower cell win. The strict comparison keeps
        // the earliest of equal cells, with x as the outer loop: if (0,1) and (1,0) both hold -3
        // and nothing is lower, the robot lands on (0,1).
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
        met.at = {bestX, bestY};
        if (lines_) {
            line = "[EFFECT -2] " + robot.getName() + " teleported to (" + std::to_string(bestX) +
                   "," + std::to_string(bestY) + ").";
        }
    } else if (effect == static_cast<int>(HazardCode::Damage)) {
        // The loss is measured around the call instead of taken from HazardDamage, so hpLost and
        // hpTaken_ hold what the robot really lost.
        const int hpBefore = robot.getHp();
        robot.takeDamage(HazardDamage);
        met.hpLost = hpBefore - robot.getHp();
        hpTaken_ += met.hpLost;
        if (lines_) {
            line = "[EFFECT -3] " + robot.getName() + " takes " + std::to_string(HazardDamage) +
                   " HP damage. HP=" + std::to_string(robot.getHp());
        }
    } else {
        return met;  // not a hazard code: nothing happens and nothing is logged
    }
    met.hpAfter = robot.getHp();
    if (lines_) log(line);
    return met;
}

// lastThreshold_ is shared by all robots, so a level reached by one is used up for the others. If
// PointsPerRearrange were 100, a robot going from 90 to 230 would cause one rearrangement and set
// the level to 2; another robot reaching 210 would then cause none, and 300 would cause the next.
void Game::checkRearrange(Robot& robot) {
    const int threshold = robot.getScore() / PointsPerRearrange;
    if (threshold <= lastThreshold_) return;
    lastThreshold_ = threshold;
    if (seed_) {
        // Each rearrangement gets its own engine, made from the seed and a running number, so its
        // shuffle does not depend on how many random numbers combat has drawn.
        world_.rearrange(engineFor(*seed_, SeedStream::Rearrange, rearrangements_++));
    } else {
        world_.rearrange();
    }
    if (observer_) observer_->rearranged(world_);
    static const std::string reached = " reached a " + std::to_string(PointsPerRearrange) +
                                       "-point threshold. World rearranged. ***";
    if (lines_) log("*** " + robot.getName() + reached);
}

void Game::fightNearby(Robot& attacker) {
    const UniformInt<int> damageDist(MinCombatDamage, MaxCombatDamage);
    // Nothing in the fight moves the attacker: its cell is read once.
    const int x = attacker.getX();
    const int y = attacker.getY();
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        Robot* const target = robots_[i].get();
        // Dead robots stay in robots_ because seats are indices, so they have to be skipped here,
        // as do the attacker itself and robots that have left.
        if (target == &attacker || !target->isAlive() || hasLeft(i)) continue;
        const int dx = std::abs(x - target->getX());
        const int dy = std::abs(y - target->getY());
        // Both distances are tested separately, which makes the reach a square. With a reach of 1,
        // a target one step away diagonally is hit and one two steps along x is not.
        if (dx > CombatReach || dy > CombatReach) continue;
        // A number is drawn only for a target that is really hit. Drawing before the tests above
        // would shift the sequence and change the course of a seeded game.
        const int points = damageDist(combatRng());
        const int hpBefore = target->getHp();
        target->takeDamage(points);
        hpTaken_ += hpBefore - target->getHp();
        if (observer_) {
            observer_->hit(indexOf(attacker), static_cast<int>(i), points, target->getHp());
        }
        // Built without a string stream: combat is the commonest event, and setting up a
        // stream costs more than the rest of the line.
        if (!lines_) continue;
        log(attacker.getName() + " attacked " + target->getName() + "for " +
            std::to_string(points) + " damage. HP=" + std::to_string(target->getHp()) +
            (target->isAlive() ? "" : " [DEAD]"));
    }
}

std::vector<std::string> Game::scoreLines() const {
    std::vector<std::string> lines{"", "--- Scores ---"};
    for (const auto& robot : robots_) {
        lines.push_back(robot->getName() + " score= " + std::to_string(robot->getScore()) + " hp=" +
                        std::to_string(robot->getHp()) + (robot->isAlive() ? "" : "[DEAD]"));
    }
    return lines;
}

std::vector<std::string> Game::timingLines() const {
    std::vector<std::string> lines{"", "--- Thread Timing ___"};
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        // A stream's default form of a float, as printf's %g: at most six significant digits.
        const double ms = threadTimes_[i].count() * 1000.0f;
        // Six significant digits with sign, point and exponent need at most 13 characters, as in
        // -1.23457e-100, so the conversion fits and its error code is not looked at. A time of
        // 12.3456789 ms is written as 12.3457.
        char text[32];
        const auto written =
            std::to_chars(text, text + sizeof text, ms, std::chars_format::general, 6);
        lines.push_back("Thread " + std::to_string(i) + " [" + robots_[i]->getName() +
                        "]: " + std::string(text, written.ptr) + "ms");
    }
    return lines;
}

std::vector<std::string> Game::conservationLines(const GameOutcome& o) {
    // The total is added up again for display; the verdict printed below it comes from
    // takeOutcome, which compares the same three parts with the initial sum.
    const int conservedTotal = o.livingScore + o.deadScore + o.remainingSum;
    return {"",
            "--- Conservation Check ---",
            "Initial world sum   :" + std::to_string(o.initialSum),
            "Living robot scores :" + std::to_string(o.livingScore),
            "Dead robot score    :" + std::to_string(o.deadScore),
            "Remaining world sum :" + std::to_string(o.remainingSum),
            "Conserved total     :" + std::to_string(conservedTotal),
            std::string("Conservation check: ") + (o.conserved ? "OK" : "MISMATCH")};
}

void Game::printLines(const std::vector<std::string>& lines) const {
    for (const std::string& line : lines) out_ << line << "\n";
}

void Game::printScores() const { printLines(scoreLines()); }

void Game::printResults() const { printLines(timingLines()); }

void Game::run() {
    out_ << "=== PARALLEL QUARLOW ===\n\n";
    setup();
    play();
}

// Replaces the dialogue with a list: entry i takes seat i, and an unknown number throws before any
// turn is played.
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
    // Must be read before the first turn, as mining changes the world's sum and the conservation
    // check compares against this value.
    const int initialSum = computeWorldSum();
    // A stream without a buffer takes nothing: the view is not drawn for it.
    if (out_.rdbuf()) {
        out_ << "Initial world sum: " << initialSum << "\n";
        world_.display(robots_, out_);
    }
    if (observer_) observer_->gameStarted(world_, robots_);
    prepareTurns();
    if (order_ == TurnOrder::Rotation) {
        runRotation();
    } else {
        runThreads();
    }
    // Reached only when the turns ended without a failure. Otherwise runRotation or runThreads has
    // rethrown it, and no outcome or report is made.
    if (observer_) observer_->turnsEnded();
    finish(initialSum);
}

void Game::finish(int initialSum) {
    takeOutcome(initialSum);
    // Like the log, the reports are made only for someone who reads them.
    if (lines_) report_ = {scoreLines(), timingLines(), conservationLines(outcome_)};
    if (out_.rdbuf()) {
        printLines(report_.scores);
        printLines(report_.timing);
        printLines(report_.conservation);
    }
    if (observer_) observer_->gameEnded(outcome_, report_);
}

// Gives the per-seat vectors their full size before any thread starts. robotLoop writes its own
// element of threadTimes_ without holding the lock, so that vector must not be resized while the
// threads run.
void Game::prepareTurns() {
    const std::size_t count = robots_.size();
    threadTimes_.assign(count, Timer::Duration{});
    turns_.assign(count, 0);
    forfeits_.assign(count, std::string());
    quietSinceChange_.assign(count, false);
}

void Game::runThreads() {
    const std::size_t count = robots_.size();
    std::vector<std::thread> threads;
    // With the room reserved, push_back does not allocate. An allocation that failed there would
    // destroy a running thread object that nobody had joined, which ends the program.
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
        // The stop has to be set before this join; without it the call would wait until the
        // started robots had played the game to its end.
        joinAll();
        throw;
    }
    joinAll();
    // failure_ is read without the lock, which works because all threads have been joined by now.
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
            if (guardedTurn(static_cast<int>(i))) {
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
    // The pause between turns is slept after lockedTurn has returned and released the lock, so
    // other robots can play meanwhile. The measured time therefore includes pauses and waits for
    // the lock.
    Timer timer;
    while (lockedTurn(idx)) std::this_thread::sleep_for(pause_);
    threadTimes_[idx] = timer.elapsed();
}

bool Game::lockedTurn(int idx) {
    const std::lock_guard<std::mutex> lock(turnMutex_);
    return guardedTurn(idx);
}

bool Game::guardedTurn(int idx) {
    using TimePoint = GameObserver::TimePoint;
    const TimePoint asked = lockTimes_ ? Timer::Clock::now() : TimePoint{};
    if (observer_) observer_->lockTaken(idx, asked, lockTimes_ ? Timer::Clock::now() : TimePoint{});
    bool goOn = false;
    // The first failure is kept for the main thread and every other robot is stopped before
    // the failed turn releases the lock, so no robot can play between a failure and the stop.
    try {
        goOn = takeTurn(idx);
    } catch (...) {
        if (!failure_) {
            failure_ = std::current_exception();
            if (observer_) observer_->holdFailed(idx, failure_);
        }
        stopping_ = true;
    }
    if (observer_) observer_->lockReleased(idx, lockTimes_ ? Timer::Clock::now() : TimePoint{});
    return goOn;
}

bool Game::takeTurn(int idx) {
    if (stopping_) return false;
    Robot& robot = *robots_[idx];
    // A robot killed during another's turn has its score recorded here, when its own next turn
    // comes. The test precedes the one for the end of the game, so the score is still counted when
    // the last points are already gone.
    if (!robot.isAlive()) {
        const int score = robot.getScore();
        deadRobotScores_.push_back(score);
        if (observer_) observer_->died(idx, score);
        if (lines_) {
            log("[DEAD] " + robot.getName() + " final score " + std::to_string(score) +
                " recorded.");
        }
        return false;
    }
    if (stalled_ || isGameOver()) return false;
    // round counts the turns of all robots together, while turns_ counts those of one seat.
    ++round;
    ++turns_[idx];
    if (observer_) observer_->turnStarted(idx, round);

    // A turn is quiet when it changes no cell and no robot's position, hit points or score.
    // Every world change in a turn removes a cell, except a rearrangement, which follows a
    // score change; hit points change only by the damage the turn deals, which it counts.
    const int cellsBefore = world_.cellCount();
    hpTaken_ = 0;
    const int xBefore = robot.getX();
    const int yBefore = robot.getY();
    const int scoreBefore = robot.getScore();

    bool played = false;
    try {
        played = playTurn(idx);
    } catch (const RobotForfeit& forfeit) {
        // A forfeit ends only this robot's play. Other exceptions pass through to lockedTurn,
        // which stops the game.
        leave(idx, forfeit);
    }
    if (!played) {
        // A death or a forfeit counts as a change, so the robots that go on must each have a new
        // quiet turn before a stall is declared.
        noteTurnForStall(idx, false);
        return false;
    }
    const bool quiet = world_.cellCount() == cellsBefore && hpTaken_ == 0 &&
                       robot.getX() == xBefore && robot.getY() == yBefore &&
                       robot.getScore() == scoreBefore;
    noteTurnForStall(idx, quiet);
    return true;
}

// The order within a turn matters: the hazard is looked up at the cell moved to, and fighting and
// mining then use the robot's position after the effect. A teleported robot thus fights and mines
// at its destination, where no second hazard is looked up in that turn.
bool Game::playTurn(int idx) {
    Robot& robot = *robots_[idx];
    const int direction = robot.decideNextMove(world_);
    robot.move(direction, world_);
    if (observer_) observer_->moved(idx, direction, robot.getX(), robot.getY());
    const int effect = world_.checkEffects(robot.getX(), robot.getY());
    if (effect < 0) {
        const HazardMet met = applyEffect(robot, effect);
        if (observer_) observer_->hazardMet(idx, met);
    }
    if (!robot.isAlive()) {
        const int score = robot.getScore();
        // Returning false ends this robot's turns, so the branch in takeTurn for dead robots will
        // not record the same score again.
        deadRobotScores_.push_back(score);
        if (observer_) observer_->died(idx, score);
        if (lines_) log("[DEAD] " + robot.getName() + " killed by  effect; score recorded.");
        return false;
    }
    fightNearby(robot);
    // A block prevents mining only; the robot has already moved and fought.
    if (effect != static_cast<int>(HazardCode::Block)) {
        const int mined = robot.mine(world_);
        if (observer_) observer_->mined(idx, mined, {robot.getX(), robot.getY()}, world_);
        if (lines_) log(robot.getName() + " mined " + std::to_string(mined) + " points.");
    } else if (lines_) {
        log(robot.getName() + " is blocked and can't mine this turn.");
    }
    // Comes after mining, so that points scored in this turn can already reach a threshold.
    checkRearrange(robot);
    return true;
}

// Leaving does not touch the robot's hit points, so if it is alive its score is counted with the
// living ones in takeOutcome.
void Game::leave(int idx, const RobotForfeit& forfeit) {
    forfeits_[idx] = forfeit.reason();
    if (observer_) observer_->forfeited(idx, forfeit.call(), forfeit.reason());
    log("[FORFEIT] " + robots_[idx]->getName() + " left the game: " + forfeit.reason());
}

// Declares a stall once every robot still playing has had a quiet turn since the last change. With
// robots A, B and C, quiet turns of A and B followed by a turn in which C mines clear all three
// marks; quiet turns of A, B and C after that end the game.
void Game::noteTurnForStall(int idx, bool quiet) {
    if (!quiet) {
        std::fill(quietSinceChange_.begin(), quietSinceChange_.end(), false);
        return;
    }
    quietSinceChange_[idx] = true;
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        if (robots_[i]->isAlive() && !hasLeft(i) && !quietSinceChange_[i]) return;
    }
    if (!stalled_) {
        stalled_ = true;
        if (observer_) observer_->stalled();
        if (lines_) log("[STALL] No living robot can mine the remaining points. Game over.");
    }
}

void Game::takeOutcome(int initialSum) {
    GameOutcome& o = outcome_;
    o.initialSum = initialSum;
    o.livingScore = 0;
    for (const auto& robot : robots_) {
        if (robot->isAlive()) o.livingScore += robot->getScore();
    }
    o.deadScore = std::accumulate(deadRobotScores_.begin(), deadRobotScores_.end(), 0);
    o.remainingSum = computeWorldSum();
    o.conserved = initialSum == o.livingScore + o.deadScore + o.remainingSum;
    o.stalled = stalled_;
    o.robots.clear();
    o.robots.reserve(robots_.size());
    for (std::size_t i = 0; i < robots_.size(); ++i) {
        const Robot& r = *robots_[i];
        const auto [sx, sy] = startCell(static_cast<int>(i));
        o.robots.push_back({r.getName(), sx, sy, r.getScore(), r.getHp(), r.isAlive(), turns_[i],
                            threadTimes_[i].count() * 1000.0f});
        o.robots.back().forfeit = forfeits_[i];
    }
}

}  // namespace quarlow
