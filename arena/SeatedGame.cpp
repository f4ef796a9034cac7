#include "SeatedGame.h"

#include <algorithm>
#include <array>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>

#include "GamePool.h"
#include "ProgramCalls.h"
#include "Programs.h"
#include "Seating.h"
#include "Seedable.h"
#include "Seeds.h"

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

// The games told ahead to the process's engines: this one and a few after it, about as many
// as one batch of engines serves.
constexpr int GamesTold = 10;

// Whether the robots of each strategy of a list take a seed, by its place in the list: the
// program's own strategies as one robot of each says (made once per process), and any other
// as if it did, since its robots are made only in their games, watched.
class SeededStrategies {
public:
    const std::vector<bool>& of(const LineUp& list) {
        if (list != list_) {
            list_ = list;
            seeded_.clear();
            for (const std::string& word : list) seeded_.push_back(takesSeed(strategyOf(word)));
        }
        return seeded_;
    }

private:
    static bool takesSeed(const Strategy& strategy) {
        if (strategy.number <= 0) return true;
        const std::unique_ptr<Robot> robot = strategy.create(0, 0);
        return dynamic_cast<const Seedable*>(robot.get()) != nullptr;
    }

    LineUp list_;
    std::vector<bool> seeded_;
};

// Tells the process's engines game `game` of `plan` and the few after it, so that the
// engines of several games are made side by side.
void tellGamesAhead(const Plan& plan, int game) {
    if (plan.size() > 32) return;
    static SeededStrategies seeded;
    const std::vector<bool>& byPlace = seeded.of(plan.robots);
    std::array<ExpectedGame, GamesTold> games;
    // No game is numbered past the largest int.
    const int told = static_cast<int>(std::min<long long>(
        GamesTold, static_cast<long long>(std::numeric_limits<int>::max()) - game + 1));
    for (int i = 0; i < told; ++i) {
        const int next = game + i;
        std::uint32_t robots = 0;
        for (int seat = 0; seat < plan.size(); ++seat) {
            if (byPlace[static_cast<std::size_t>((seat + static_cast<long long>(next)) %
                                                 plan.size())])
                robots |= 1u << seat;
        }
        games[static_cast<std::size_t>(i)] = {plan.seedOf(next), robots};
    }
    expectGames(std::span(games).first(static_cast<std::size_t>(told)));
}

// What one place of a line-up's rotation seats, the same for every game at that place: its
// factories and which of its seats are trusted.
struct SeatsOfPlace {
    std::vector<RobotFactory> factories;
    std::vector<bool> trusted;
};

// The seats of every place of a line-up's rotation, made once per process for a line-up
// without robot programs: its factories hold nothing of a game. A line-up with programs, whose
// factories keep the game's roster, is seated anew for every game.
class SeatsOfPlaces {
public:
    // What game `game` of `plan` seats, or nullptr when it is seated anew.
    const SeatsOfPlace* of(const Plan& plan, int game) {
        if (plan.robots != list_) make(plan);
        if (places_.empty()) return nullptr;
        return &places_[static_cast<std::size_t>(game % plan.size())];
    }

private:
    void make(const Plan& plan) {
        places_.clear();
        list_.clear();
        const bool programs = std::any_of(plan.robots.begin(), plan.robots.end(), isProgram);
        std::vector<SeatsOfPlace> places;
        for (int place = 0; place < plan.size() && !programs; ++place) {
            places.push_back({plan.factories(place), plan.trustedSeats(place)});
        }
        places_ = std::move(places);  // only once every place is made: a strategy may be unknown
        list_ = plan.robots;
    }

    LineUp list_;
    std::vector<SeatsOfPlace> places_;
};

}  // namespace

GameOutcome playSeatedGame(const Plan& plan, int game) {
    // Neither is read nor written by a game seated by factories; made once per thread, as
    // setting up a stream costs more than some of the game.
    thread_local std::istringstream noInput;
    thread_local std::ostream discard(nullptr);  // no buffer: every write fails quietly
    // What the programs of the game before wrote is no part of this one's loss.
    StderrTail* const tail = childStderrTail();
    if (tail) tail->clear();
    // Made before the seats and gone after the robots: their calls are told to it.
    ProgramCalls calls(CallOutputs{nullptr, programStderrFile(), game, -1, {}, tail});
    listenToCalls(&calls);
    tellGamesAhead(plan, game);
    static SeatsOfPlaces places;
    std::optional<Seating> seating;
    if (const SeatsOfPlace* same = places.of(plan, game)) {
        seating.emplace(plan.gameOptions(game), same->factories,
                        SeatWatch{plan.timed(game), childCallMarker(), same->trusted, {}});
    } else {
        // It follows the turns only where a program plays: an observer more costs every event.
        const LineUp seats = plan.seats(game);
        const bool programs = std::any_of(seats.begin(), seats.end(), isProgram);
        seating.emplace(plan, game, plan.gameOptions(game), childCallMarker(),
                        programs ? &calls : nullptr);
    }
    // The robots end with the game, their destructors watched, before the outcome leaves.
    Game played(noInput, discard, seating->options());
    played.runWith(seating->factories());
    GameOutcome outcome = played.releaseOutcome();
    seating->addTimes(outcome);
    addLastWords(outcome, calls);
    listenToCalls(nullptr);
    return outcome;
}

}  // namespace quarlow::arena
