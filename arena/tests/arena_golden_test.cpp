// Golden games: a seed names the same game in every version of the program. Each row of the
// table is a game played again with --replay, as an old CSV's replay command would play it, and
// its whole log (thread times masked) must hash to the digest it had when the row was written;
// a seeded tournament's CSV rows must equal the stored ones. These figures are never updated:
// a change that alters them changes what every stored seed means, and is a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Game.h"
#include "RunProgram.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {
namespace {

using testing::readFile;
using testing::runArena;
using testing::ScratchDir;

// FNV-1a, 64 bits, as sixteen hex digits: a stable digest that needs no library.
std::string digest(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// The log with each thread's run time masked: the one figure a seeded game does not fix.
std::string withoutTimes(const std::string& log) {
    static const std::regex time(R"((Thread \d+ \[\w+\]: )[^\n]*ms)");
    return std::regex_replace(log, time, "$1<time>");
}

struct GoldenGame {
    const char* seed;
    const char* robots;
    const char* digest;  // of the whole log, thread times masked
};

// 5 to 10 robots, every built-in type, seeds small and large, rearrangements and stalls among
// them.
const GoldenGame Games[] = {
    {"0", "1,2,3,4,5", "41c5382b074e00fd"},
    {"1", "5,4,3,2,1", "85cec31bad12aefd"},
    {"42", "1,2,3,4,5,3", "15e26d8a366c66d9"},
    {"2026", "SortBot,DigDeepBot,RandomBot,SmartBot,LookaheadBot,SortBot,DigDeepBot",
     "eb3df04c32df3f5c"},
    {"9615059052154291456", "1,2,3,4,5,1,2,3", "da90b6ed019fb7cd"},
    {"18446744073709551615", "3,3,3,3,3,3,3,3,3", "1745f38b036fa41a"},
    {"123456789", "1,2,3,4,5,1,2,3,4,5", "e42c7296be94f279"},
    {"77", "4,4,4,4,4", "eab23cbddf7d0c66"},
    {"5000", "2,5,2,5,2,5", "9d39f0c07d62636f"},
    {"31337", "1,1,1,1,1,1,1,1,1,1", "572ac71e86dba5d9"},
};

TEST(GoldenGames, EverySeedStillPlaysTheGameItNamed) {
    for (const GoldenGame& game : Games) {
        SCOPED_TRACE(std::string("--replay ") + game.seed + " --robots " + game.robots);
        const testing::ProgramRun run = runArena({"--replay", game.seed, "--robots", game.robots});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(digest(withoutTimes(run.out)), game.digest);
    }
}

// The same games played by the library's own game, unchecked, as the program plays its turns:
// the same logs.
TEST(GoldenGames, TheProgramsTurnPlaysTheSameGames) {
    for (const GoldenGame& game : Games) {
        SCOPED_TRACE(std::string("seed ") + game.seed + ", robots " + game.robots);
        std::vector<int> types;
        std::istringstream names(game.robots);
        for (std::string name; std::getline(names, name, ',');) {
            const Strategy* strategy = StrategyRegistry::instance().lookup(name);
            ASSERT_NE(strategy, nullptr) << name;
            types.push_back(strategy->number);
        }
        std::istringstream in;
        std::ostringstream out;
        GameOptions options;
        options.pause = {};
        options.seed = std::stoull(game.seed);
        options.order = TurnOrder::Rotation;
        Game played(in, out, options);
        played.run(types);
        EXPECT_EQ(digest(withoutTimes(out.str())), game.digest);
    }
}

// A tournament's rows, sorted (games reach the CSV in the order they finish), with the
// thread_ms column masked.
std::string stableRows(const std::string& csv) {
    std::istringstream in(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (fields.size() > 9 && fields[9] != "thread_ms") fields[9].assign(1, '-');
        std::string row;
        for (const std::string& field : fields) {
            if (!row.empty()) row += ',';
            row += field;
        }
        rows.push_back(row);
    }
    std::sort(rows.begin() + (rows.empty() ? 0 : 1), rows.end());
    std::string joined;
    for (const std::string& row : rows) joined += row + "\n";
    return joined;
}

TEST(GoldenGames, ASeededTournamentWritesTheSameRows) {
    ScratchDir dir;
    const std::string csv = dir.file("games.csv");
    const testing::ProgramRun run = runArena({"--seed", "20261220", "--games", "36", "--robots",
                                              "1,2,3,4,5,3", "--jobs", "2", "--csv", csv});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(stableRows(readFile(csv)),
              readFile(std::string(QUARLOW_GOLDEN_DIR) + "/golden_tournament.csv"));
}

}  // namespace
}  // namespace quarlow::arena
