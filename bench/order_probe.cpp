// order_probe: how the racing threads of a paced game really take their turns, beside the
// strict rotation in seat order (robots 0, 1, ..., n-1, skipping the dead) that the arena plays
// by default, and what the difference does to the strategies. A measuring tool for
// docs/turn-order-comparison.md: it plays the game's own turns through Game and watches them
// with a GameObserver, or reads what the arena and the program wrote, the CSV with the arena's
// own row reader and the logs through the log checker; it copies no rule and no reader.
//
//   order_probe [--games N] [--first-game K] [--seed S] [--robots LIST] [--pause-us P]
//               [--jobs J] [--hold-us H] [--csv FILE]
//       Plays games K to K+N-1 of the arena run with seed S and list LIST (the seeds and seats
//       of quarlow-arena --seed S --robots LIST --turn-order race --pause-us P) in race,
//       watched turn by turn, and each again in rotation (its twin). Prints how far race
//       leaves seat order and where, who gains places, what a turn costs each strategy, both
//       rankings, and the race - rotation differences of each strategy over the pairs.
//       J games run at once (default 1). --hold-us H holds the lock at least H us in every
//       race turn, so every strategy's turn costs the same. --csv writes the race games as
//       the arena's CSV: quarlow-arena --merge FILE ranks them as the arena would.
//   order_probe --pair FIRST.csv OTHER.csv...
//       For arena CSVs of the same run seed (so game g has the same seed in each): per
//       strategy and game, its mean score, turns and win share in FIRST minus their mean over
//       the OTHER files, with intervals over the games. With one OTHER of the same list, it
//       is race - rotation robot by robot; with OTHER files of other lists (orders of the same
//       types), FIRST beside the mean of those seatings.
//   order_probe --logs FILE...
//       The order figures and the ranking of logs of the program, one game per file; file k
//       is game k, its seats in the order of its score table. Each log must pass the log
//       checker. The log names a robot by its type, so each type may sit at most once per game.
//
// Exit status: 0 after a report, 1 after an error, 64 for a bad command line.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ArenaOptions.h"
#include "Game.h"
#include "GameObserver.h"
#include "GamePool.h"
#include "LogCheck.h"
#include "Merge.h"
#include "OutputFile.h"
#include "Report.h"
#include "Schedule.h"
#include "SeatedGame.h"
#include "Statistics.h"
#include "Tally.h"

namespace {

using namespace quarlow;
using namespace quarlow::arena;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr int UsageError = 64;

// ---------------------------------------------------------------------------------------------
// Turn order: what a game's sequence of turns and deaths says about its order.

// Where in a game a turn falls.
enum Phase { FirstRound, AfterDeath, Elsewhere, PhaseCount };
const char* const PhaseNames[PhaseCount] = {"the first round (first n turns)",
                                            "within a round after a death", "elsewhere"};

// A robot's own turn numbers, grouped: 1, 2-5, 6-10, 11-20, 21-40, 41 and more.
constexpr int BucketLast[] = {1, 5, 10, 20, 40, INT_MAX};
constexpr int BucketCount = static_cast<int>(std::size(BucketLast));
const char* const BucketNames[BucketCount] = {"1", "2-5", "6-10", "11-20", "21-40", "41+"};

int bucketOf(int turn) {
    return static_cast<int>(std::lower_bound(std::begin(BucketLast), std::end(BucketLast), turn) -
                            std::begin(BucketLast));
}

// One seat's share of a game's order figures.
struct SeatOrder {
    // Overtakes this robot made minus overtakes it suffered: each is one turn gained or lost
    // against another living robot, beside seat order.
    int placesGained = 0;
    // By bucket of its own turn number: the sum over its turns of its place in the round (how
    // many living robots played that round before it) minus its place in seat order (how
    // many living robots sit before it), and the number of those turns.
    std::array<std::int64_t, BucketCount> placeShift{};
    std::array<std::int64_t, BucketCount> placeTurns{};
};

// The order figures of one game.
struct GameOrder {
    int turns = 0;
    int first = -1;   // the seat that played the game's first turn
    int repeats = 0;  // a robot playing twice in a row while another one lives
    // Turns, and repeats among them, before the first death: while every robot plays.
    int turnsBeforeDeath = 0;
    int repeatsBeforeDeath = 0;
    std::array<int, PhaseCount> turnsIn{};     // turns per phase
    std::array<int, PhaseCount> outOfOrder{};  // turns not by the next living robot in seat order
    std::array<int, PhaseCount> overtakes{};   // pairs of living robots changing order
    std::vector<SeatOrder> seats;
};

// Follows one game's turns and deaths, in the order they happen, against seat order. A pair
// of living robots a < b starts in order "a before b": the difference of their turn counts
// turns[a] - turns[b] stays within {low, low + 1} with low = 0. When it leaves that window one
// of them has played twice while the other has not played: an overtake, and the window moves
// by one. One tracker per game, used by one thread (under the game's lock).
class OrderTracker {
public:
    explicit OrderTracker(int robots)
        : n_(robots), alive_(robots, true), turns_(robots, 0), low_(robots * robots, 0) {
        order_.seats.resize(robots);
    }

    // Robot `robot` plays a turn.
    void turn(int robot) {
        const Phase phase = phaseNow();
        if (order_.turns == 0) order_.first = robot;
        ++order_.turns;
        ++order_.turnsIn[phase];
        if (robot != nextInSeatOrder()) ++order_.outOfOrder[phase];
        const bool repeat = robot == last_ && living() > 1;
        if (repeat) ++order_.repeats;
        if (turnsSinceDeath_ < 0) {
            ++order_.turnsBeforeDeath;
            if (repeat) ++order_.repeatsBeforeDeath;
        }
        notePlace(robot);
        ++turns_[robot];
        updatePairs(robot, phase);
        last_ = robot;
        if (turnsSinceDeath_ >= 0) ++turnsSinceDeath_;
    }

    // Robot `robot` is dead; it plays no more. Repeated calls count once.
    void death(int robot) {
        if (!alive_[robot]) return;
        alive_[robot] = false;
        turnsSinceDeath_ = 0;
    }

    const GameOrder& order() const { return order_; }

private:
    int living() const { return static_cast<int>(std::count(alive_.begin(), alive_.end(), true)); }

    Phase phaseNow() const {
        if (order_.turns < n_) return FirstRound;
        if (turnsSinceDeath_ >= 0 && turnsSinceDeath_ < living()) return AfterDeath;
        return Elsewhere;
    }

    // The robot strict rotation would call now: the next living one after the last player.
    int nextInSeatOrder() const {
        for (int step = 1; step <= n_; ++step) {
            const int candidate = (last_ + step + n_) % n_;
            if (alive_[candidate]) return candidate;
        }
        return -1;
    }

    void notePlace(int robot) {
        const int round = turns_[robot] + 1;
        int place = 0;
        int seatPlace = 0;
        for (int other = 0; other < n_; ++other) {
            if (other == robot || !alive_[other]) continue;
            if (turns_[other] >= round) ++place;
            if (other < robot) ++seatPlace;
        }
        SeatOrder& seat = order_.seats[robot];
        const int bucket = bucketOf(round);
        seat.placeShift[bucket] += place - seatPlace;
        ++seat.placeTurns[bucket];
    }

    void updatePairs(int robot, Phase phase) {
        for (int other = 0; other < n_; ++other) {
            if (other == robot || !alive_[other]) continue;
            const int a = std::min(robot, other);
            const int b = std::max(robot, other);
            int& low = low_[a * n_ + b];
            const int difference = turns_[a] - turns_[b];
            if (difference >= low && difference <= low + 1) continue;
            // `robot` played twice since `other` last played: it gains a place on it.
            low += difference > low ? 1 : -1;
            ++order_.overtakes[phase];
            ++order_.seats[robot].placesGained;
            --order_.seats[other].placesGained;
        }
    }

    int n_;
    std::vector<bool> alive_;
    std::vector<int> turns_;
    std::vector<int> low_;  // n * n; entry a * n + b, a < b: the low end of the pair's window
    int last_ = -1;
    int turnsSinceDeath_ = -1;  // -1 before the first death
    GameOrder order_;
};

// ---------------------------------------------------------------------------------------------
// Watching a race game.

// What a seat's race turns cost, in microseconds, turn by turn.
struct SeatTiming {
    std::vector<float> hold;  // lock taken to lock released: the turn itself
    std::vector<float> wait;  // lock asked for to lock taken
    std::vector<float> late;  // lock asked for, minus the end of its last turn and the pause
    float start = -1.0f;      // its first lock asked for, after the start view; -1: none
};

// Feeds an OrderTracker from the game's observer calls and times every turn. Called under the
// game's lock only, so it needs no lock of its own. With a hold, every turn keeps the lock at
// least that long (spinning before the release), which makes all turns cost the same.
class ProbeObserver : public GameObserver {
public:
    ProbeObserver(int robots, microseconds pause, microseconds hold)
        : tracker_(robots), timing_(robots), lastEnd_(robots), pause_(pause), hold_(hold) {}

    void gameStarted(const World& /*world*/,
                     const std::vector<std::unique_ptr<Robot>>& /*robots*/) override {
        started_ = Clock::now();
    }
    void lockTaken(int robot, TimePoint asked, TimePoint got) override {
        if (timing_[robot].start < 0) timing_[robot].start = micro(asked - started_);
        asked_ = asked;
        got_ = got;
        inTurn_ = false;
    }
    void turnStarted(int robot, int /*turn*/) override {
        inTurn_ = true;
        tracker_.turn(robot);
    }
    void hit(int /*attacker*/, int target, int /*damage*/, int hpAfter) override {
        if (hpAfter <= 0) tracker_.death(target);
    }
    void died(int robot, int /*score*/) override { tracker_.death(robot); }
    void lockReleased(int robot, TimePoint released) override {
        if (inTurn_ && hold_.count() > 0) {
            while (Clock::now() - got_ < hold_) {
            }
            released = Clock::now();
        }
        if (inTurn_) {
            SeatTiming& t = timing_[robot];
            t.hold.push_back(micro(released - got_));
            t.wait.push_back(micro(got_ - asked_));
            if (lastEnd_[robot] != TimePoint{}) {
                t.late.push_back(micro(asked_ - lastEnd_[robot] - pause_));
            }
        }
        lastEnd_[robot] = released;
    }

    const GameOrder& order() const { return tracker_.order(); }
    const std::vector<SeatTiming>& timing() const { return timing_; }

private:
    static float micro(Clock::duration d) {
        return std::chrono::duration<float, std::micro>(d).count();
    }

    OrderTracker tracker_;
    std::vector<SeatTiming> timing_;
    std::vector<TimePoint> lastEnd_;  // per robot: when its last lock hold ended
    TimePoint started_{};             // when the start view was printed
    TimePoint asked_{};               // the lock hold under way
    TimePoint got_{};
    bool inTurn_ = false;
    microseconds pause_;
    microseconds hold_;
};

// A race game, its order and timing, and its rotation twin.
struct PlayedGame {
    GameOutcome race;
    GameOutcome twin;
    GameOrder order;
    std::vector<SeatTiming> timing;
};

PlayedGame playPair(const Plan& racePlan, int game, microseconds hold) {
    ProbeObserver observer(racePlan.size(), microseconds(racePlan.pauseUs), hold);
    GameOptions options = racePlan.gameOptions(game);
    options.observer = &observer;
    std::istringstream noInput;
    std::ostream discard(nullptr);  // as the arena plays: the log costs nothing
    Game race(noInput, discard, options);
    race.runWith(racePlan.factories(game));

    Plan twinPlan = racePlan;
    twinPlan.order = TurnOrder::Rotation;
    twinPlan.pauseUs = 0;
    return {race.outcome(), playSeatedGame(twinPlan, game), observer.order(), observer.timing()};
}

// Plays games first .. first+count-1, `jobs` at once, each on a thread of its own; the results
// in game order. The first failure is rethrown once every thread ended.
std::vector<PlayedGame> playAll(const Plan& plan, int first, int count, int jobs,
                                microseconds hold) {
    std::vector<PlayedGame> played(count);
    std::atomic<int> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (int i = next++; i < count; i = next++) played[i] = playPair(plan, first + i, hold);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < std::min(jobs, count); ++j) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return played;
}

// ---------------------------------------------------------------------------------------------
// Printing.

using Cells = std::vector<std::string>;

// Rows of cells, each column as wide as its widest cell, two spaces apart; the first column
// left-aligned, the others right-aligned.
void printTable(std::ostream& out, const std::vector<Cells>& rows) {
    std::vector<std::size_t> widths;
    for (const Cells& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (const Cells& row : rows) {
        std::string line = "  ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(widths[c] - row[c].size(), ' ');
            line += c == 0 ? row[c] + pad : "  " + pad + row[c];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

std::string fixed(double value, int decimals) { return formatFixed(value, decimals); }
std::string percent(double share) { return fixed(100.0 * share, 2) + "%"; }
std::string share(std::int64_t part, std::int64_t whole) {
    return whole == 0 ? "-" : percent(static_cast<double>(part) / static_cast<double>(whole));
}

// "mean [low, high]": the mean of the values and its 95% t interval.
std::string meanWithInterval(const IntegerStats& stats, int decimals) {
    const Interval i = meanInterval(stats);
    return fixed(stats.mean(), decimals) + " [" + fixed(i.low, decimals) + ", " +
           fixed(i.high, decimals) + "]";
}

// Strategy names in first-seen order, with a way to find a name's index.
class Strategies {
public:
    std::size_t indexOf(const std::string& name) {
        const auto found = std::find(names_.begin(), names_.end(), name);
        if (found != names_.end()) return static_cast<std::size_t>(found - names_.begin());
        names_.push_back(name);
        return names_.size() - 1;
    }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
};

// A group of robots' places (a strategy's or a seat's) over many games.
struct PlaceFigures {
    IntegerStats gained;  // places gained per game
    std::array<std::int64_t, BucketCount> shift{};
    std::array<std::int64_t, BucketCount> turns{};

    void add(const SeatOrder& seat) {
        gained.add(seat.placesGained);
        for (int b = 0; b < BucketCount; ++b) {
            shift[b] += seat.placeShift[b];
            turns[b] += seat.placeTurns[b];
        }
    }
};

void printPlaces(std::ostream& out, const std::string& title, const std::vector<std::string>& names,
                 const std::vector<PlaceFigures>& groups) {
    Cells header{title, "places gained per game [95% CI]"};
    for (const char* bucket : BucketNames) header.push_back(std::string("r ") + bucket);
    std::vector<Cells> rows{header};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const PlaceFigures& g = groups[i];
        Cells row{names[i], meanWithInterval(g.gained, 3)};
        for (int b = 0; b < BucketCount; ++b) {
            row.push_back(g.turns[b] == 0 ? "-"
                                          : fixed(static_cast<double>(g.shift[b]) / g.turns[b], 3));
        }
        rows.push_back(row);
    }
    printTable(out, rows);
}

// The order figures of many games; `names` holds each game's robot names in seat order.
void printOrder(std::ostream& out, const std::vector<GameOrder>& orders,
                const std::vector<std::vector<std::string>>& names) {
    GameOrder all;
    int strictGames = 0;
    for (const GameOrder& o : orders) {
        all.turns += o.turns;
        all.repeats += o.repeats;
        all.turnsBeforeDeath += o.turnsBeforeDeath;
        all.repeatsBeforeDeath += o.repeatsBeforeDeath;
        int outOfOrder = 0;
        for (int p = 0; p < PhaseCount; ++p) {
            all.turnsIn[p] += o.turnsIn[p];
            all.outOfOrder[p] += o.outOfOrder[p];
            all.overtakes[p] += o.overtakes[p];
            outOfOrder += o.outOfOrder[p];
        }
        if (outOfOrder == 0) ++strictGames;
    }
    const auto games = static_cast<std::int64_t>(orders.size());
    out << "Turn order beside strict rotation in seat order, " << games << " games, " << all.turns
        << " turns:\n"
        << "  games played wholly in seat order: " << strictGames << " ("
        << share(strictGames, games) << ")\n"
        << "  a robot playing twice in a row while another lives: " << share(all.repeats, all.turns)
        << " of turns; before the first death: "
        << share(all.repeatsBeforeDeath, all.turnsBeforeDeath) << " of " << all.turnsBeforeDeath
        << " turns\n\n";

    std::vector<Cells> rows{{"where", "turns", "out of seat order", "overtakes", "per game"}};
    std::array<std::int64_t, 3> sum{};
    for (int p = 0; p < PhaseCount; ++p) {
        rows.push_back({PhaseNames[p], std::to_string(all.turnsIn[p]),
                        share(all.outOfOrder[p], all.turnsIn[p]), std::to_string(all.overtakes[p]),
                        fixed(static_cast<double>(all.overtakes[p]) / games, 3)});
        sum[0] += all.turnsIn[p];
        sum[1] += all.outOfOrder[p];
        sum[2] += all.overtakes[p];
    }
    rows.push_back({"all", std::to_string(sum[0]), share(sum[1], sum[0]), std::to_string(sum[2]),
                    fixed(static_cast<double>(sum[2]) / games, 3)});
    printTable(out, rows);
    out << "out of seat order: not played by the next living robot after the last player;\n"
        << "overtake: a living robot plays twice while another living robot does not play.\n\n";

    // Per strategy and per seat: places gained per game, and the shift of its place by round.
    Strategies strategies;
    std::vector<PlaceFigures> byStrategy;
    std::vector<PlaceFigures> bySeat;
    for (std::size_t g = 0; g < orders.size(); ++g) {
        for (std::size_t s = 0; s < orders[g].seats.size(); ++s) {
            const std::size_t i = strategies.indexOf(names[g][s]);
            byStrategy.resize(strategies.names().size());
            bySeat.resize(std::max(bySeat.size(), s + 1));
            byStrategy[i].add(orders[g].seats[s]);
            bySeat[s].add(orders[g].seats[s]);
        }
    }
    std::vector<std::string> seatNumbers;
    for (std::size_t s = 0; s < bySeat.size(); ++s) seatNumbers.push_back(std::to_string(s));
    printPlaces(out, "strategy", strategies.names(), byStrategy);
    out << "\n";
    printPlaces(out, "seat", seatNumbers, bySeat);
    std::vector<std::int64_t> firsts(bySeat.size(), 0);
    for (const GameOrder& o : orders) {
        if (o.first >= 0) ++firsts[o.first];
    }
    out << "the game's first turn, by seat:";
    for (std::size_t s = 0; s < firsts.size(); ++s) {
        out << (s == 0 ? " " : ", ") << s << " " << share(firsts[s], games);
    }
    out << "\n";
    out << "places gained: overtakes made minus suffered; r K: mean place in the round minus\n"
        << "place in seat order over the robot's own turns K (negative: earlier than its "
           "seat).\n\n";
}

// Count, sum and sum of squares of real values: the differences of per-game means, which
// need not be integers.
class RealStats {
public:
    void add(double value) {
        ++count_;
        sum_ += value;
        squares_ += value * value;
    }
    double mean() const { return count_ == 0 ? 0.0 : sum_ / count_; }
    // "mean [low, high]": the 95% Student t interval of the mean.
    std::string text(int decimals) const {
        double half = 0.0;
        if (count_ > 1) {
            const double variance = (squares_ - sum_ * mean()) / (count_ - 1);
            half = studentT975(count_ - 1) * std::sqrt(std::max(variance, 0.0) / count_);
        }
        return fixed(mean(), decimals) + " [" + fixed(mean() - half, decimals) + ", " +
               fixed(mean() + half, decimals) + "]";
    }

private:
    std::int64_t count_ = 0;
    double sum_ = 0.0;
    double squares_ = 0.0;
};

// The q-quantile of the values (nearest rank), with one decimal; "-" when there are none.
std::string quantile(std::vector<double> values, double q) {
    if (values.empty()) return "-";
    const auto rank = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + rank, values.end());
    return fixed(values[rank], 1);
}

// What a race turn costs each strategy, mean microseconds over its turns.
void printTiming(std::ostream& out, const std::vector<PlayedGame>& played) {
    Strategies strategies;
    std::vector<std::array<std::vector<double>, 3>> by;  // per strategy: turn, wait, wake
    for (const PlayedGame& game : played) {
        for (std::size_t s = 0; s < game.race.robots.size(); ++s) {
            const std::size_t i = strategies.indexOf(game.race.robots[s].name);
            by.resize(strategies.names().size());
            const SeatTiming& t = game.timing[s];
            by[i][0].insert(by[i][0].end(), t.hold.begin(), t.hold.end());
            by[i][1].insert(by[i][1].end(), t.wait.begin(), t.wait.end());
            by[i][2].insert(by[i][2].end(), t.late.begin(), t.late.end());
        }
    }
    std::vector<Cells> rows{
        {"strategy", "turn (lock held)", "wait for the lock", "wake after pause"}};
    for (std::size_t i = 0; i < strategies.names().size(); ++i) {
        Cells row{strategies.names()[i]};
        for (const std::vector<double>& values : by[i]) {
            row.push_back(quantile(values, 0.5) + " [" + quantile(values, 0.1) + ", " +
                          quantile(values, 0.9) + "] us");
        }
        rows.push_back(row);
    }
    out << "Race turns, median [10th, 90th percentile] over each strategy's turns:\n";
    printTable(out, rows);
    out << "wake after pause: the lock asked for, minus the end of the robot's last turn and "
           "the pause.\n\n";

    // When each seat's thread first asks for the lock: the threads are started in seat order.
    std::vector<std::vector<double>> start;
    for (const PlayedGame& game : played) {
        start.resize(std::max(start.size(), game.timing.size()));
        for (std::size_t s = 0; s < game.timing.size(); ++s) {
            if (game.timing[s].start >= 0) start[s].push_back(game.timing[s].start);
        }
    }
    rows = {{"seat", "median", "90th percentile"}};
    for (std::size_t s = 0; s < start.size(); ++s) {
        rows.push_back(
            {std::to_string(s), quantile(start[s], 0.5) + " us", quantile(start[s], 0.9) + " us"});
    }
    out << "Thread start: its first lock asked for, after the start view was printed:\n";
    printTable(out, rows);
    out << "\n";
}

// The ranking of games by mean score, as the arena ranks them.
void printRanking(std::ostream& out, const std::string& title, const Tally& tally) {
    std::vector<Cells> rows{
        {"strategy", "games", "win rate [95% CI]", "mean score [95% CI]", "survival", "turns"}};
    for (const StrategyRow& r : tally.ranking()) {
        rows.push_back({r.name, std::to_string(r.games),
                        fixed(100.0 * r.winRate, 1) + "% [" + fixed(100.0 * r.winInterval.low, 1) +
                            "%, " + fixed(100.0 * r.winInterval.high, 1) + "%]",
                        fixed(r.meanScore, 1) + " [" + fixed(r.scoreInterval.low, 1) + ", " +
                            fixed(r.scoreInterval.high, 1) + "]",
                        fixed(100.0 * r.survivalRate, 1) + "%", fixed(r.meanTurns, 2)});
    }
    out << title << "\n";
    printTable(out, rows);
    const Totals& totals = tally.totals();
    out << "games " << totals.played << ", ended by stall " << totals.stalled
        << ", conservation failures " << totals.conservationFailures << "\n\n";
}

bool sameOutcome(const GameOutcome& a, const GameOutcome& b) {
    if (a.robots.size() != b.robots.size() || a.remainingSum != b.remainingSum) return false;
    for (std::size_t s = 0; s < a.robots.size(); ++s) {
        const RobotOutcome& x = a.robots[s];
        const RobotOutcome& y = b.robots[s];
        if (x.name != y.name || x.score != y.score || x.hp != y.hp || x.turns != y.turns) {
            return false;
        }
    }
    return true;
}

// A strategy's figures in one game, averaged over its robots: score, turns and its share of
// the win in percent (a tie of k top scores gives each 100/k).
using Figures = std::array<double, 3>;

std::map<std::string, Figures> figuresOf(const GameOutcome& game) {
    std::map<std::string, Figures> sums;
    std::map<std::string, int> robots;
    const std::vector<int> wins = winUnits(game);
    for (std::size_t s = 0; s < game.robots.size(); ++s) {
        Figures& f = sums[game.robots[s].name];
        f[0] += game.robots[s].score;
        f[1] += game.robots[s].turns;
        f[2] += 100.0 * wins[s] / WinUnits;
        ++robots[game.robots[s].name];
    }
    for (auto& [name, f] : sums) {
        for (double& value : f) value /= robots[name];
    }
    return sums;
}

// A game and the same game (same seed) played in other ways or seatings.
struct Comparison {
    GameOutcome game;
    std::vector<GameOutcome> others;
};

// The score difference of a game and its one other play, seat by seat (seat s starts on the
// s-th start cell and plays s-th in rotation), per strategy and for all robots.
void printPairedBySeat(std::ostream& out, const std::vector<Comparison>& comparisons) {
    Strategies strategies;
    std::vector<std::vector<RealStats>> by;  // [strategy][seat]
    std::vector<RealStats> all;
    for (const Comparison& c : comparisons) {
        const GameOutcome& other = c.others.front();
        for (std::size_t s = 0; s < c.game.robots.size() && s < other.robots.size(); ++s) {
            if (c.game.robots[s].name != other.robots[s].name) return;  // seated differently
            const std::size_t i = strategies.indexOf(c.game.robots[s].name);
            by.resize(strategies.names().size());
            by[i].resize(std::max(by[i].size(), s + 1));
            all.resize(std::max(all.size(), s + 1));
            const double difference = c.game.robots[s].score - other.robots[s].score;
            by[i][s].add(difference);
            all[s].add(difference);
        }
    }
    Cells header{"strategy"};
    for (std::size_t s = 0; s < all.size(); ++s) header.push_back("seat " + std::to_string(s));
    std::vector<Cells> rows{header};
    const auto rowOf = [](const std::string& name, const std::vector<RealStats>& seats) {
        Cells row{name};
        for (const RealStats& seat : seats) row.push_back(seat.text(1));
        return row;
    };
    for (std::size_t i = 0; i < by.size(); ++i) rows.push_back(rowOf(strategies.names()[i], by[i]));
    rows.push_back(rowOf("all", all));
    out << "Score difference by seat, [95% CI]:\n";
    printTable(out, rows);
    out << "seat s starts on the s-th start cell and plays s-th in each round of rotation.\n\n";
}

// Per strategy, over the games: its figures in the game minus their mean over the other
// plays of that game, with 95% intervals over the games. With one other play seated alike
// this is the difference robot by robot, and the count of games whose outcomes differ too.
void printPaired(std::ostream& out, const std::string& title,
                 const std::vector<Comparison>& comparisons) {
    Strategies strategies;
    std::vector<std::array<RealStats, 3>> by;
    int differing = 0;
    bool oneOther = true;
    for (const Comparison& c : comparisons) {
        oneOther = oneOther && c.others.size() == 1;
        if (c.others.size() == 1 && !sameOutcome(c.game, c.others.front())) ++differing;
        std::map<std::string, Figures> mean;
        for (const GameOutcome& other : c.others) {
            for (const auto& [name, f] : figuresOf(other)) {
                for (int k = 0; k < 3; ++k) mean[name][k] += f[k] / c.others.size();
            }
        }
        for (const auto& [name, f] : figuresOf(c.game)) {
            const auto found = mean.find(name);
            if (found == mean.end()) throw std::runtime_error(name + " is missing in a game");
            const std::size_t i = strategies.indexOf(name);
            by.resize(strategies.names().size());
            for (int k = 0; k < 3; ++k) by[i][k].add(f[k] - found->second[k]);
        }
    }
    out << title << ", " << comparisons.size() << " games";
    if (oneOther) {
        out << "; outcomes differ in " << differing << " ("
            << share(differing, static_cast<std::int64_t>(comparisons.size())) << ")";
    }
    out << ":\n";
    std::vector<Cells> rows{{"strategy", "score [95% CI]", "turns [95% CI]", "win rate [95% CI]"}};
    for (std::size_t i = 0; i < strategies.names().size(); ++i) {
        rows.push_back(
            {strategies.names()[i], by[i][0].text(1), by[i][1].text(2), by[i][2].text(1) + " pts"});
    }
    printTable(out, rows);
    if (oneOther) out << "differ: some robot's score, hit points or turns, or the points left.\n";
    out << "win rate: difference in percentage points (a tie of k top scores gives each 1/k).\n\n";
    if (oneOther) printPairedBySeat(out, comparisons);
}

// ---------------------------------------------------------------------------------------------
// Reading the arena's CSV and the program's logs.

// The games of an arena CSV with a result, by game number, robots in seat order. Rows are read
// as the arena's merge reads them.
std::map<int, GameOutcome> readCsv(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read '" + path + "'");
    std::string line;
    if (!std::getline(in, line) || line != CsvHeader) {
        throw std::runtime_error(path + ": not an arena CSV of this version");
    }
    std::map<int, GameOutcome> games;
    for (int number = 2; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number) + ": ";
        CsvRow row;
        try {
            row = parseCsvRow(line);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(where + e.what());
        }
        if (row.lost) continue;
        GameOutcome& game = games[row.game];
        if (static_cast<std::size_t>(row.seat) != game.robots.size()) {
            throw std::runtime_error(where + "seats out of order");
        }
        game.initialSum = row.initialSum;
        game.remainingSum = row.remainingSum;
        game.stalled = row.stalled;
        game.conserved = row.conserved;
        game.robots.push_back(row.robot);
    }
    return games;
}

// One game of the program, read from its log.
struct LoggedGame {
    GameOutcome outcome{};
    GameOrder order;
};

// Follows a log as the log checker reads it: the seats are the robots' places in the log's
// score table, which the checker holds to the order of its world view.
class LogFollower : public LogReader {
public:
    explicit LogFollower(const std::string& path) : path_(path) {}

    void turnEnded(const std::string& robot) override {
        turns_.push_back(robot);
        deaths_.emplace_back();
    }
    void died(const std::string& robot) override {
        if (deaths_.empty()) deaths_.emplace_back();
        deaths_.back().push_back(robot);
    }
    void stalled() override { game_.outcome.stalled = true; }
    void reported(const std::vector<Row>& rows, int initialSum, int remainingSum) override {
        for (const Row& row : rows) {
            game_.outcome.robots.push_back({row.name, 0, 0, row.score, row.hp, !row.dead, 0, 0.0f});
        }
        game_.outcome.initialSum = initialSum;
        game_.outcome.remainingSum = remainingSum;
        game_.outcome.conserved = true;  // the checker passes only a conserved game
    }

    // The game, once the whole log has passed the check.
    LoggedGame game() {
        std::map<std::string, int> seatOf;
        for (std::size_t s = 0; s < game_.outcome.robots.size(); ++s) {
            if (!seatOf.emplace(game_.outcome.robots[s].name, static_cast<int>(s)).second) {
                throw std::runtime_error(path_ + ": the type " + game_.outcome.robots[s].name +
                                         " sits twice; the log cannot tell its robots apart");
            }
        }
        OrderTracker tracker(static_cast<int>(seatOf.size()));
        for (std::size_t t = 0; t < turns_.size(); ++t) {
            const int seat = seatOf.at(turns_[t]);
            tracker.turn(seat);
            ++game_.outcome.robots[seat].turns;
            for (const std::string& dead : deaths_[t]) tracker.death(seatOf.at(dead));
        }
        game_.order = tracker.order();
        return game_;
    }

private:
    std::string path_;
    LoggedGame game_;
    std::vector<std::string> turns_;                // who played each turn, in order
    std::vector<std::vector<std::string>> deaths_;  // who died in each turn
};

// Reads one log of the program, which must pass the log checker.
LoggedGame readLog(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read '" + path + "'");
    LogFollower follower(path);
    if (const auto problem = checkGameLog(in, follower)) {
        throw std::runtime_error(describe(path, *problem));
    }
    return follower.game();
}

// ---------------------------------------------------------------------------------------------
// The three commands.

struct ProbeOptions {
    int games = 200;
    int firstGame = 0;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    LineUp robots{"1", "2", "3", "4", "5"};
    int pauseUs = 10'000;
    int jobs = 1;
    int holdUs = 0;
    std::string csvPath;
};

std::vector<std::string> seatNames(const GameOutcome& outcome) {
    std::vector<std::string> names;
    for (const RobotOutcome& r : outcome.robots) names.push_back(r.name);
    return names;
}

int playCommand(const ProbeOptions& options) {
    Plan plan{options.robots, options.seedGiven ? options.seed : drawRunSeed(), TurnOrder::Race,
              options.pauseUs};
    const auto start = Clock::now();
    const std::vector<PlayedGame> played =
        playAll(plan, options.firstGame, options.games, options.jobs, microseconds(options.holdUs));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::cout << "order_probe: games " << options.firstGame << " to "
              << options.firstGame + options.games - 1 << " of robots " << listText(plan.robots)
              << ", seed " << plan.seed << ", race with a pause of " << plan.pauseUs << " us"
              << (options.holdUs > 0
                      ? ", every turn holding the lock " + std::to_string(options.holdUs) + " us"
                      : std::string())
              << ", " << options.jobs << " at once, " << fixed(seconds, 1) << " s\n\n";

    std::vector<GameOrder> orders;
    std::vector<std::vector<std::string>> names;
    std::vector<Comparison> pairs;
    Tally raceTally(plan.size());
    Tally twinTally(plan.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        orders.push_back(played[i].order);
        names.push_back(seatNames(played[i].race));
        pairs.push_back({played[i].race, {played[i].twin}});
        raceTally.add(options.firstGame + static_cast<int>(i), played[i].race);
        twinTally.add(options.firstGame + static_cast<int>(i), played[i].twin);
    }
    printOrder(std::cout, orders, names);
    printTiming(std::cout, played);
    printRanking(std::cout, "Race:", raceTally);
    printRanking(std::cout, "Rotation twins (the same games in strict rotation):", twinTally);
    printPaired(std::cout, "Race minus its rotation twin, game by game", pairs);

    if (!options.csvPath.empty()) {
        OutputFile csv(options.csvPath);
        writeCsvHeader(csv.stream());
        for (std::size_t i = 0; i < played.size(); ++i) {
            writeCsvRows(csv.stream(), plan, options.firstGame + static_cast<int>(i),
                         &played[i].race);
        }
        csv.commit();
    }
    return 0;
}

int pairCommand(const std::string& firstPath, const std::vector<std::string>& otherPaths) {
    const std::map<int, GameOutcome> first = readCsv(firstPath);
    std::vector<std::map<int, GameOutcome>> others;
    for (const std::string& path : otherPaths) others.push_back(readCsv(path));
    std::vector<Comparison> comparisons;
    for (const auto& [game, outcome] : first) {
        Comparison c{outcome, {}};
        for (const auto& other : others) {
            const auto found = other.find(game);
            if (found != other.end()) c.others.push_back(found->second);
        }
        if (c.others.size() == others.size()) comparisons.push_back(std::move(c));
    }
    if (comparisons.empty()) throw std::runtime_error("the files share no game");
    std::cout << "order_probe --pair " << firstPath;
    for (const std::string& path : otherPaths) std::cout << " " << path;
    std::cout << "\n\n";
    printPaired(std::cout,
                otherPaths.size() == 1
                    ? "The first file minus the second, game by game"
                    : "The first file minus the mean of the others, game by game",
                comparisons);
    return 0;
}

int logsCommand(const std::vector<std::string>& paths) {
    std::vector<GameOrder> orders;
    std::vector<std::vector<std::string>> names;
    std::unique_ptr<Tally> tally;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const LoggedGame game = readLog(paths[k]);
        if (!tally) tally = std::make_unique<Tally>(static_cast<int>(game.outcome.robots.size()));
        orders.push_back(game.order);
        names.push_back(seatNames(game.outcome));
        tally->add(static_cast<int>(k), game.outcome);
    }
    std::cout << "order_probe --logs: " << paths.size() << " logs of the program\n\n";
    printOrder(std::cout, orders, names);
    printRanking(std::cout, "The program's games:", *tally);
    return 0;
}

LineUp parseList(const std::string& text) {
    LineUp list;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const int type = std::stoi(item);
        if (type < 1 || type > 5) throw std::invalid_argument("robot type " + item);
        list.push_back(std::to_string(type));
    }
    if (list.size() < 5 || list.size() > 10) throw std::invalid_argument("5 to 10 robots");
    return list;
}

int bounded(const std::string& text, int low, int high) {
    const int value = std::stoi(text);
    if (value < low || value > high) throw std::invalid_argument(text + " out of range");
    return value;
}

ProbeOptions parsePlay(const std::vector<std::string>& args) {
    ProbeOptions options;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " needs a value");
        const std::string& name = args[i];
        const std::string& value = args[i + 1];
        if (name == "--games") {
            options.games = bounded(value, 1, 10'000'000);
        } else if (name == "--first-game") {
            options.firstGame = bounded(value, 0, INT_MAX / 2);
        } else if (name == "--seed") {
            options.seed = std::stoull(value);
            options.seedGiven = true;
        } else if (name == "--robots") {
            options.robots = parseList(value);
        } else if (name == "--pause-us") {
            options.pauseUs = bounded(value, 0, 1'000'000);
        } else if (name == "--jobs") {
            options.jobs = bounded(value, 1, 256);
        } else if (name == "--hold-us") {
            options.holdUs = bounded(value, 0, 100'000);
        } else if (name == "--csv") {
            options.csvPath = value;
        } else {
            throw std::invalid_argument("unknown option " + name);
        }
    }
    return options;
}

const char* const Usage =
    "Usage: order_probe [--games N] [--first-game K] [--seed S] [--robots LIST]\n"
    "                   [--pause-us P] [--jobs J] [--hold-us H] [--csv FILE]\n"
    "       order_probe --pair FIRST.csv OTHER.csv...\n"
    "       order_probe --logs FILE...\n"
    "See the comment at the top of bench/order_probe.cpp.\n";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (!args.empty() && args[0] == "--pair") {
            if (args.size() < 3) throw std::invalid_argument("--pair takes two files or more");
            return pairCommand(args[1], {args.begin() + 2, args.end()});
        }
        if (!args.empty() && args[0] == "--logs") {
            if (args.size() < 2) throw std::invalid_argument("--logs takes files");
            return logsCommand({args.begin() + 1, args.end()});
        }
        ProbeOptions options;
        try {
            options = parsePlay(args);
        } catch (const std::exception& e) {
            std::cerr << "order_probe: " << e.what() << "\n" << Usage;
            return UsageError;
        }
        return playCommand(options);
    } catch (const std::invalid_argument& e) {
        std::cerr << "order_probe: " << e.what() << "\n" << Usage;
        return UsageError;
    } catch (const std::exception& e) {
        std::cerr << "order_probe: " << e.what() << "\n";
        return 1;
    }
}
