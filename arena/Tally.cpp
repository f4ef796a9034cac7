#include "Tally.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace quarlow::arena {

std::vector<int> seatOrder(const std::vector<int>& list, int game) {
    std::vector<int> seats = list;
    if (seats.empty()) return seats;
    const auto shift = static_cast<std::ptrdiff_t>(game % static_cast<int>(seats.size()));
    std::rotate(seats.begin(), seats.begin() + shift, seats.end());
    return seats;
}

std::vector<double> winShares(const GameOutcome& game) {
    std::vector<double> shares(game.robots.size(), 0.0);
    if (game.robots.empty()) return shares;
    const auto byScore = [](const RobotOutcome& a, const RobotOutcome& b) {
        return a.score < b.score;
    };
    const int best = std::max_element(game.robots.begin(), game.robots.end(), byScore)->score;
    const auto winners = std::count_if(game.robots.begin(), game.robots.end(),
                                       [best](const RobotOutcome& r) { return r.score == best; });
    for (std::size_t i = 0; i < shares.size(); ++i) {
        if (game.robots[i].score == best) shares[i] = 1.0 / static_cast<double>(winners);
    }
    return shares;
}

bool pointsConserved(const GameOutcome& game) {
    const int scores =
        std::accumulate(game.robots.begin(), game.robots.end(), 0,
                        [](int sum, const RobotOutcome& r) { return sum + r.score; });
    return game.conserved && scores + game.remainingSum == game.initialSum;
}

void Tally::add(const GameOutcome& game) {
    ++totals_.played;
    if (game.stalled) ++totals_.stalled;
    if (!pointsConserved(game)) ++totals_.conservationFailures;

    const std::vector<double> shares = winShares(game);
    std::set<std::string> present;
    for (std::size_t i = 0; i < game.robots.size(); ++i) {
        const RobotOutcome& robot = game.robots[i];
        Strategy& s = strategy(robot.name);
        if (present.insert(robot.name).second) ++s.games;
        s.wins += shares[i];
        s.score.add(robot.score);
        if (robot.alive) ++s.alive;
        s.turns += robot.turns;
    }
}

Tally::Strategy& Tally::strategy(const std::string& name) {
    const auto found = std::find_if(strategies_.begin(), strategies_.end(),
                                    [&name](const Strategy& s) { return s.name == name; });
    if (found != strategies_.end()) return *found;
    strategies_.emplace_back();
    strategies_.back().name = name;
    return strategies_.back();
}

StrategyRow Tally::row(const Strategy& s) {
    const int robots = s.score.count();
    return StrategyRow{s.name,
                       s.games,
                       robots,
                       s.wins,
                       s.wins / s.games,
                       wilsonInterval(s.wins, s.games),
                       s.score.mean(),
                       meanInterval(s.score),
                       static_cast<double>(s.alive) / robots,
                       static_cast<double>(s.turns) / robots,
                       false};
}

bool anyNotSeparated(const std::vector<StrategyRow>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const StrategyRow& row) { return row.notSeparated; });
}

std::vector<StrategyRow> Tally::ranking() const {
    std::vector<StrategyRow> rows;
    std::transform(strategies_.begin(), strategies_.end(), std::back_inserter(rows),
                   [](const Strategy& s) { return row(s); });
    std::sort(rows.begin(), rows.end(), [](const StrategyRow& a, const StrategyRow& b) {
        if (a.meanScore != b.meanScore) return a.meanScore > b.meanScore;
        return a.name < b.name;
    });
    for (std::size_t i = 1; i < rows.size(); ++i) {
        rows[i].notSeparated = rows[i].scoreInterval.overlaps(rows[i - 1].scoreInterval);
    }
    return rows;
}

}  // namespace quarlow::arena
