// The leaderboard of a real league in headless Chromium while `quarlow-league run` plays its
// blocks in another process: the page follows the blocks as they are committed, without a
// script or console error, and ends showing the league's own figures. One browser and one
// server for the program. Skipped, with a message, without chromium.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "Browser.h"
#include "LeagueServer.h"
#include "ProgramRun.h"
#include "ScratchDir.h"
#include "Serving.h"
#include "StoreLeague.h"

namespace {

using namespace quarlow::league::web;
using quarlow::JsonValue;
using quarlow::testing::ProgramRun;
using quarlow::testing::quoted;
using quarlow::testing::ScratchDir;
using quarlow::view::testing::Browser;

TEST(LivePages, TheLeaderboardFollowsARunInAnotherProcess) {
    const std::optional<std::string> chromium = Browser::find();
    if (!chromium)
        GTEST_SKIP() << "chromium is not installed: the browser tests are skipped "
                        "(.ci/run installs Debian's chromium)";
    ScratchDir dir("quarlow_league_live");
    const std::string league = quoted(QUARLOW_LEAGUE_BINARY);
    ProgramRun made = quarlow::testing::runShell(
        dir, league + " init --seed 7 --max-blocks 1500 && " + league +
                 " add Deep --strategy DigDeepBot && " + league + " add Look --strategy LookaheadBot");
    ASSERT_EQ(made.status, 0) << made.err;

    StoreLeague store(dir.file("quarlow-league.db"), QUARLOW_ARENA_BINARY);
    LeagueServer server(store);
    const int port = server.bind({"127.0.0.1", 0});
    const quarlow::league::web::testing::Serving serving(server);

    Browser browser(*chromium);
    browser.keepConsoleErrors();
    browser.open("http://127.0.0.1:" + std::to_string(port) + "/#refresh=200",
                 "document.body && document.body.dataset.ready");
    EXPECT_EQ(browser.evaluate("document.body.dataset.blocks").string(), "0");

    // The run, in another process; the page is read while it plays.
    ProgramRun played;
    std::atomic<bool> done{false};
    std::thread running([&] {
        played = quarlow::testing::runShell(dir, league + " run --jobs 1");
        done = true;
    });
    std::vector<int> seen;
    const auto look = [&] {
        const int blocks = std::stoi(browser.evaluate("document.body.dataset.blocks").string());
        if (seen.empty() || seen.back() != blocks) seen.push_back(blocks);
        return blocks;
    };
    while (!done) {
        look();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    running.join();
    ASSERT_EQ(played.status, 0) << played.err;
    const Leaderboard board = store.leaderboard();
    // The page's next refresh shows the run's end.
    for (int tries = 0; tries < 200 && look() != board.blocks; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.back(), board.blocks) << "the page never showed the run's last block";
    EXPECT_GE(seen.size(), 3u) << "the page showed no block between none and the last";

    const JsonValue games = browser.evaluate(
        "Array.from(document.querySelectorAll('#board tbody tr'), (r) => "
        "[Number(r.dataset.entry), Number(r.querySelector('.games').textContent)])");
    ASSERT_EQ(games.array().size(), board.rows.size());
    for (std::size_t i = 0; i < board.rows.size(); ++i) {
        EXPECT_EQ(games.array()[i].array()[0].number().integer, board.rows[i].entryId) << i;
        EXPECT_EQ(games.array()[i].array()[1].number().integer, board.rows[i].games) << i;
    }
    EXPECT_EQ(browser.scriptErrors(), std::vector<std::string>{});
    EXPECT_EQ(browser.consoleErrors(), std::vector<std::string>{});
}

}  // namespace
