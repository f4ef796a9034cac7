// The league's pages over a large league: the leaderboard's data and a filtered games page's
// data answered by the site over the real database (league/web/StoreLeague), everything but
// the socket. The league is made once per run in a directory of its own: 200 entries and
// 10^6 stored games of five seats, in 2,000 blocks of 500 games, a forfeit in one game of 40,
// as `run` would store them (the totals kept by the schema's triggers).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "LeagueSite.h"
#include "Schema.h"
#include "ScratchDir.h"
#include "Sqlite.h"
#include "StoreLeague.h"

namespace {

using namespace quarlow::league;
using namespace quarlow::league::web;

constexpr std::int64_t Entries = 200;
constexpr std::int64_t Games = 1'000'000;
constexpr std::int64_t GamesPerBlock = 500;

std::string makeLeague(const quarlow::testing::ScratchDir& dir) {
    const std::string path = dir.file("league.db");
    Database db(path, Database::Mode::CreateIfMissing);
    migrate(db);
    db.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;");
    Transaction transaction(db);
    db.execute("INSERT INTO league VALUES (1, 42, 5, 5000, NULL, 't')");
    Statement entry = db.prepare(
        "INSERT INTO entries (id, name, version, kind, source, benchmark, added_at) "
        "VALUES (?, ?, 1, 'program', 'python3 bot.py', ?, 't')");
    Statement evaluation = db.prepare("INSERT INTO evaluations (id, entry_id, started_at) VALUES (?, ?, 't')");
    for (std::int64_t e = 1; e <= Entries; ++e) {
        entry.bind(1, e).bind(2, "entry " + std::to_string(e)).bind(3, std::int64_t{e <= 5}).run();
        if (e > 5) evaluation.bind(1, e).bind(2, e).run();
    }
    Statement block = db.prepare("INSERT INTO blocks VALUES (?, ?, 7, 't')");
    Statement game = db.prepare("INSERT INTO games VALUES (?, ?, ?, ?, ?, 0, 0)");
    Statement seat = db.prepare("INSERT INTO game_seats VALUES (?, ?, ?, ?, 100, 1, 400, ?)");
    std::uint64_t noise = 12345;
    for (std::int64_t id = 1; id <= Games; ++id) {
        const std::int64_t blockNumber = (id - 1) / GamesPerBlock;
        const std::int64_t candidate = 6 + blockNumber % (Entries - 5);
        const std::int64_t blockOfCandidate = blockNumber / (Entries - 5);
        if ((id - 1) % GamesPerBlock == 0) block.bind(1, candidate).bind(2, blockOfCandidate).run();
        const std::int64_t candidateSeat = (id - 1) % GamesPerBlock % 5;
        game.bind(1, id).bind(2, candidate).bind(3, blockOfCandidate)
            .bind(4, std::int64_t{(id - 1) % GamesPerBlock})  // unique within the block
            .bind(5, id * 7919).run();
        for (std::int64_t s = 0; s < 5; ++s) {
            noise = noise * 6364136223846793005ull + 1442695040888963407ull;
            const std::int64_t who = s == candidateSeat ? candidate : 1 + (s + id) % 5;
            const bool forfeit = id % 40 == 0 && s == 4;
            seat.bind(1, id).bind(2, s).bind(3, who)
                .bind(4, static_cast<std::int64_t>((noise >> 33) % 400))
                .bind(5, std::string_view(forfeit ? "timeout" : "")).run();
        }
    }
    transaction.commit();
    db.execute("ANALYZE");
    return path;
}

struct Fixture {
    quarlow::testing::ScratchDir dir{"quarlow_league_bench"};
    std::string path = makeLeague(dir);
    StoreLeague league{path, "quarlow-arena"};
    LeagueSite site{league};
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

void answer(benchmark::State& state, const std::string& path, const Parameters& parameters) {
    Fixture& f = fixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const SiteResponse response = f.site.answer(path, parameters);
        if (response.status != 200) state.SkipWithError(response.body.c_str());
        bytes = response.body.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void Leaderboard(benchmark::State& state) { answer(state, "/api/leaderboard", {}); }
// One entry's games without a forfeit and with a score of 100 or more, a page in the middle.
void GamesOfAnEntryFiltered(benchmark::State& state) {
    answer(state, "/api/games", {{"entry", "42"}, {"forfeits", "no"}, {"min", "100"}, {"page", "20"}});
}
// A block and a seat across every candidate's evaluation.
void GamesOfABlockAndSeat(benchmark::State& state) {
    answer(state, "/api/games", {{"block", "3"}, {"seat", "2"}, {"max", "200"}});
}
// The games with a forfeit, the first page.
void GamesWithAForfeit(benchmark::State& state) {
    answer(state, "/api/games", {{"forfeits", "yes"}});
}

BENCHMARK(Leaderboard)->Unit(benchmark::kMillisecond);
BENCHMARK(GamesOfAnEntryFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(GamesOfABlockAndSeat)->Unit(benchmark::kMillisecond);
BENCHMARK(GamesWithAForfeit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
