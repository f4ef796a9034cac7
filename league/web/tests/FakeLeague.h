// FakeLeague: a league in memory for the server's tests, with the figures the tests check
// known in advance: entries with names that hold markup and escapes, games in blocks with a
// forfeit in every seventh, and blocks added while a server reads it. Guarded by its mutex;
// the server's threads read it while a test adds blocks. Tests only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LeagueData.h"

namespace quarlow::league::web::testing {

class FakeLeague : public LeagueData {
public:
    // Entries 1.. named `names`; `blocks` blocks of `gamesPerBlock` games each.
    FakeLeague(std::vector<std::string> names, int blocks, int gamesPerBlock)
        : names_(std::move(names)), perBlock_(gamesPerBlock) {
        for (int b = 0; b < blocks; ++b) addBlock();
    }

    // Plays one more block: every entry in each game, seated in turn.
    void addBlock() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++blocks_;
        for (int g = 0; g < perBlock_; ++g) {
            GameRow row;
            row.id = static_cast<std::int64_t>(games_.size()) + 1;
            row.block = blocks_;
            row.seed = 0xfeedface00000000ull + static_cast<std::uint64_t>(row.id);
            const std::size_t n = names_.size();
            for (std::size_t s = 0; s < n; ++s) {
                const std::size_t e = (s + static_cast<std::size_t>(row.id)) % n;
                Seat seat{static_cast<std::int64_t>(e) + 1, names_[e],
                          score(row.id, static_cast<std::int64_t>(e)),
                          row.id % 7 == 0 && s == 0};
                row.seats.push_back(seat);
            }
            games_.push_back(row);
        }
    }

    // Game `id` replays to `scores` from now on (scores differing from the stored ones).
    void replayTo(std::int64_t id, std::vector<int> scores) {
        std::lock_guard<std::mutex> lock(mutex_);
        replayed_.emplace_back(id, std::move(scores));
    }

    Leaderboard leaderboard() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Leaderboard board;
        board.blocks = blocks_;
        board.games = static_cast<std::int64_t>(games_.size());
        for (std::size_t e = 0; e < names_.size(); ++e) board.rows.push_back(standing(e + 1));
        std::sort(board.rows.begin(), board.rows.end(),
                  [](const Standing& a, const Standing& b) { return a.mean > b.mean; });
        return board;
    }

    std::optional<EntryDetail> entry(std::int64_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (id < 1 || id > static_cast<std::int64_t>(names_.size())) return std::nullopt;
        EntryDetail detail;
        detail.standing = standing(static_cast<std::size_t>(id));
        detail.versions = {{id, 1, names_[id - 1], "first <b>try</b>", "2027-01-02T10:00:00Z"},
                           {id, 2, names_[id - 1] + " v2", "./bot --fast", "2027-01-02T11:00:00Z"}};
        detail.evidence = {{"SortBot", 40, 1.5, 0.25, 2.75, "better"},
                           {"SmartBot", 40, -0.5, -1.5, 0.5, "not established"}};
        for (std::int64_t b = 1; b <= blocks_; ++b)
            detail.narrowing.push_back({b, 20.0 - 10.0 / static_cast<double>(b),
                                        20.0 + 10.0 / static_cast<double>(b)});
        return detail;
    }

    GamePage games(const GameFilter& filter) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lastFilter_ = filter;
        GamePage page;
        for (const GameRow& g : games_) {
            if (!matches(g, filter)) continue;
            if (page.total >= filter.offset &&
                page.rows.size() < static_cast<std::size_t>(filter.limit))
                page.rows.push_back(g);
            ++page.total;
        }
        return page;
    }

    std::optional<GameRow> game(std::int64_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (id < 1 || id > static_cast<std::int64_t>(games_.size())) return std::nullopt;
        return games_[static_cast<std::size_t>(id) - 1];
    }

    std::optional<ReplayedGame> replay(std::int64_t id, std::string& why) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (id < 1 || id > static_cast<std::int64_t>(games_.size())) {
            why = "no such game";
            return std::nullopt;
        }
        ReplayedGame replayed;
        replayed.replay = replayText_;
        for (const Seat& s : games_[static_cast<std::size_t>(id) - 1].seats)
            replayed.scores.push_back(s.score);
        for (const auto& [game, scores] : replayed_)
            if (game == id) replayed.scores = scores;
        return replayed;
    }

    // The replay every game plays back as (one real replay file's text).
    void setReplayText(std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        replayText_ = std::move(text);
    }

    GameFilter lastFilter() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastFilter_;
    }

    // The games the filter matches, counted here from the rows themselves.
    static bool matches(const GameRow& g, const GameFilter& f) {
        if (f.block && g.block != *f.block) return false;
        const bool forfeit =
            std::any_of(g.seats.begin(), g.seats.end(), [](const Seat& s) { return s.forfeit; });
        if (f.forfeits && forfeit != *f.forfeits) return false;
        for (std::size_t s = 0; s < g.seats.size(); ++s) {
            const Seat& seat = g.seats[s];
            if (f.entry && seat.entryId != *f.entry) continue;
            if (f.seat && static_cast<int>(s) != *f.seat) continue;
            if (f.minScore && seat.score < *f.minScore) continue;
            if (f.maxScore && seat.score > *f.maxScore) continue;
            return true;
        }
        return false;
    }

private:
    // Entry `e` (from 0) scores from 10 + 4e to 30 + 4e, spread over the games.
    static int score(std::int64_t game, std::int64_t e) {
        return static_cast<int>(10 + 4 * e + (game * 7919 + e * 104729) % 21);
    }

    Standing standing(std::size_t entry) const {
        Standing s;
        s.entryId = static_cast<std::int64_t>(entry);
        s.name = names_[entry - 1];
        s.version = 2;
        s.state = "running";
        double sum = 0;
        for (const GameRow& g : games_) {
            for (const Seat& seat : g.seats) {
                if (seat.entryId != s.entryId) continue;
                ++s.games;
                s.forfeits += seat.forfeit;
                sum += seat.score;
            }
        }
        s.mean = s.games ? sum / static_cast<double>(s.games) : 0;
        const double half = s.games ? 60.0 / std::sqrt(static_cast<double>(s.games)) : 30;
        s.low = s.mean - half;
        s.high = s.mean + half;
        return s;
    }

    std::mutex mutex_;
    std::vector<std::string> names_;
    int perBlock_;
    std::int64_t blocks_ = 0;
    std::vector<GameRow> games_;
    std::vector<std::pair<std::int64_t, std::vector<int>>> replayed_;
    std::string replayText_;
    GameFilter lastFilter_;
};

}  // namespace quarlow::league::web::testing
