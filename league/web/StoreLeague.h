// StoreLeague: the league's pages read from its database, SQLite or PostgreSQL
// (league/LeagueRead.h and prepared statements of its own for the games list's filters), and a stored game played again
// by quarlow-arena from its seed and its entries' snapshots. It owns one connection, opened
// read-only, shared by the server's threads under its mutex (and opened again there when a
// PostgreSQL server went away); `run` may write beside it (WAL on SQLite).
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "LeagueData.h"
#include "Store.h"

namespace quarlow::league::web {

// The quarlow-arena beside the running program (installed together), or the build tree's
// (../arena/), or the name alone, looked up on the PATH.
std::string arenaBesideThisProgram();

class StoreLeague : public LeagueData {
public:
    // Opens the league at `path`; `arena` is the quarlow-arena program that replays a game, and
    // `replayLimit` bounds its run. Throws StoreError for a missing file, one that is not a
    // league, or one of another schema version than this build's.
    StoreLeague(const std::string& path, std::string arena,
                std::chrono::seconds replayLimit = std::chrono::seconds(120));

    // Where the replays' snapshots are copied to (Database::setSnapshotCache).
    void setSnapshotCache(std::string directory) {
        std::lock_guard<std::mutex> lock(mutex_);
        db_.setSnapshotCache(std::move(directory));
    }

    Leaderboard leaderboard() override;
    std::optional<EntryDetail> entry(std::int64_t id) override;
    GamePage games(const GameFilter& filter) override;
    std::optional<GameRow> game(std::int64_t id) override;
    std::optional<ReplayedGame> replay(std::int64_t id, std::string& why) override;

private:
    // Runs `read`; when the connection is lost (PostgreSQL), opens it again and runs it once
    // more.
    template <typename Read>
    auto reading(Read read) -> decltype(read());
    Leaderboard leaderboardNow();
    std::optional<EntryDetail> entryNow(std::int64_t id);
    GamePage gamesNow(const GameFilter& filter);
    std::optional<GameRow> gameNow(std::int64_t id);

    std::mutex mutex_;
    Database db_;
    std::string arena_;
    std::chrono::seconds replayLimit_;
    int replaying_ = 0;  // games being played again now, under mutex_
};

// Games played again at once: a client that asks for many game pages cannot start more
// arena processes than this.
inline constexpr int MaxReplaysAtOnce = 2;

}  // namespace quarlow::league::web
