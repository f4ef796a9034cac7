// The league's pages in a real headless Chromium, served by the real server on the loopback:
// the leaderboard, an entry page, a filtered games page and a game page load without a script
// or console error and show the league's own figures, names with markup shown as text; the
// leaderboard follows blocks added while it is open; a game page says whether the game played
// again ends with the stored scores, and opens the replay in the viewer. One browser and one
// server for the program. Skipped, with a message, without chromium.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Browser.h"
#include "FakeLeague.h"
#include "LeagueServer.h"

namespace {

using namespace quarlow::league::web;
using namespace quarlow::league::web::testing;
using quarlow::JsonValue;
using quarlow::view::testing::Browser;

// Entry ids start at 1, so id 2 is the img name. Two of the names would throw if they ran as
// markup, and TearDown turns a thrown script error into a failure of whichever test opened the
// page.
const std::vector<std::string> Names = {"SortBot", "<img src=x onerror=\"throw 1\">",
                                        "a\"b\\c </td>&amp;", "<script>throw 2</script>"};

// A file that cannot be opened gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::int64_t integer(const JsonValue& v) { return v.number().integer; }

// The suite shares one league, so blocks added by one test are still there in the next. Expected
// figures are therefore asked of the league inside each test, not written down as constants.
class Pages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        chromium_ = new std::optional<std::string>(Browser::find());
        // Leaves the other pointers null, which TearDown and TearDownTestSuite rely on.
        if (!*chromium_) return;
        // 3 blocks of 40 games make 120 games, each with all four entries seated.
        league_ = new FakeLeague(Names, 3, 40);
        league_->setReplayText(readAll(REPLAY_FIXTURES "/valid.jsonl"));
        server_ = new LeagueServer(*league_);
        // Port 0 lets the system pick a free port; the number returned is what open() builds its
        // addresses from.
        port_ = server_->bind({"127.0.0.1", 0});
        thread_ = new std::thread([] { server_->run(); });
        browser_ = new Browser(**chromium_);
        browser_->keepConsoleErrors();
    }
    // The order matters: the browser goes while the server still runs, the thread is joined before
    // its object is deleted (destroying a joinable std::thread ends the program), and the server
    // goes before the league it reads. After a skipped setup the deletes act on null pointers and
    // do nothing.
    static void TearDownTestSuite() {
        delete browser_;
        if (server_) {
            server_->stop();
            thread_->join();
        }
        delete thread_;
        delete server_;
        delete league_;
        delete chromium_;
    }

    void SetUp() override {
        if (!*chromium_)
            GTEST_SKIP() << "chromium is not installed: the browser tests are skipped "
                            "(.ci/run installs Debian's chromium)";
    }
    void TearDown() override {
        // TearDown runs even when SetUp skipped the test, and then there is no browser.
        if (!browser_) return;
        EXPECT_EQ(browser_->scriptErrors(), std::vector<std::string>{});
        EXPECT_EQ(browser_->consoleErrors(), std::vector<std::string>{});
        // The browser outlives the test, so its errors are cleared lest the next test be blamed
        // for them.
        browser_->clearScriptErrors();
        browser_->clearConsoleErrors();
    }

    // Opens `path` of the server and waits until its data is shown.
    void open(const std::string& path) {
        // The wait ends on any non-empty `ready`, so a page that reports a failure stops it too;
        // the check below then tells "yes" from the rest and prints the page's own error text.
        browser().open("http://127.0.0.1:" + std::to_string(port_) + path,
                       "document.body && document.body.dataset.ready");
        ASSERT_EQ(browser().evaluate("document.body.dataset.ready").string(), "yes")
            << path << ": " << browser().evaluate("document.getElementById('error').textContent").string();
    }

    JsonValue eval(const std::string& script) { return browser().evaluate(script); }
    static Browser& browser() { return *browser_; }
    static FakeLeague& league() { return *league_; }

    // Static because googletest makes a new Pages object for each test, while the browser and
    // server must last for the whole suite.
    static std::optional<std::string>* chromium_;
    static FakeLeague* league_;
    static LeagueServer* server_;
    static std::thread* thread_;
    static Browser* browser_;
    static int port_;
};

std::optional<std::string>* Pages::chromium_ = nullptr;
FakeLeague* Pages::league_ = nullptr;
LeagueServer* Pages::server_ = nullptr;
std::thread* Pages::thread_ = nullptr;
Browser* Pages::browser_ = nullptr;
int Pages::port_ = 0;

// The mean is read as text, so that its rounding to two decimals is checked as well.
const char* const ReadBoard = R"js(Array.from(document.querySelectorAll("#board tbody tr"), (r) => ({
  id: Number(r.dataset.entry), name: r.querySelector(".name").textContent,
  games: Number(r.querySelector(".games").textContent), mean: r.querySelector(".mean").textContent,
})))js";

TEST_F(Pages, TheLeaderboardShowsEachEntryAndFollowsTheBlocksARunAdds) {
    open("/");
    // Compares row by row, so the order by falling mean is checked too. An ASSERT here leaves only
    // the lambda, before a row that is missing could be indexed.
    const auto expectBoard = [&](const Leaderboard& board) {
        const JsonValue rows = eval(ReadBoard);
        ASSERT_EQ(rows.array().size(), board.rows.size());
        for (std::size_t i = 0; i < board.rows.size(); ++i) {
            const JsonValue& row = rows.array()[i];
            const Standing& s = board.rows[i];
            EXPECT_EQ(integer(*row.find("id")), s.entryId) << "row " << i;
            EXPECT_EQ(row.find("name")->string(), s.name) << "row " << i;
            EXPECT_EQ(integer(*row.find("games")), s.games) << "row " << i;
            char mean[32];
            std::snprintf(mean, sizeof mean, "%.2f", s.mean);
            EXPECT_EQ(row.find("mean")->string(), mean) << "row " << i;
        }
    };
    expectBoard(league().leaderboard());
    // Markup in a name stays text: no element was made of it.
    EXPECT_EQ(integer(eval("document.querySelectorAll('#board img, #board tbody script').length")), 0);

    league().addBlock();
    league().addBlock();
    // The page is not reloaded: the promise polls every 50 ms until the open page itself shows 3 +
    // 2 = 5 blocks. Dataset values are strings, hence '5'.
    ASSERT_TRUE(eval("new Promise((done) => { const check = () => document.body.dataset.blocks "
                     "=== '5' ? done(true) : setTimeout(check, 50); check(); })")
                    .boolean());
    expectBoard(league().leaderboard());
}

TEST_F(Pages, AnEntryPageShowsItsVersionsEvidenceAndNarrowingInterval) {
    open("/entry?id=2");
    const EntryDetail entry = *league().entry(2);
    EXPECT_EQ(eval("document.getElementById('name').textContent").string(), Names[1]);
    EXPECT_EQ(integer(eval("document.querySelectorAll('#name *').length")), 0);
    EXPECT_EQ(integer(eval("document.querySelectorAll('#versions tbody tr').length")),
              static_cast<std::int64_t>(entry.versions.size()));
    // The source is "first <b>try</b>"; parsed as markup, its text would read "first try" and fail
    // here.
    EXPECT_EQ(eval("document.querySelector('#versions tbody tr .source').textContent").string(),
              entry.versions[0].source);
    const JsonValue evidence = eval(R"js(Array.from(document.querySelectorAll("#evidence tbody tr"),
        (r) => [r.querySelector(".benchmark").textContent, r.querySelector(".difference").textContent,
                r.querySelector(".verdict").textContent]))js");
    ASSERT_EQ(evidence.array().size(), 2u);
    EXPECT_EQ(evidence.array()[0].array()[0].string(), "SortBot");
    EXPECT_EQ(evidence.array()[0].array()[1].string(), "1.50");
    EXPECT_EQ(evidence.array()[0].array()[2].string(), "better");
    EXPECT_EQ(evidence.array()[1].array()[2].string(), "not established");
    // One point for each block played: 3, or 5 once the leaderboard test has added its two.
    EXPECT_EQ(eval("document.getElementById('narrowing').dataset.points").string(),
              std::to_string(entry.narrowing.size()));
    EXPECT_EQ(integer(eval("document.querySelectorAll('#narrowing polygon').length")), 1);
}

TEST_F(Pages, AFilteredGamesPageListsTheGamesTheFilterNamesAPageAtATime) {
    GameFilter filter;
    filter.entry = 3;
    filter.forfeits = false;
    filter.minScore = 10;
    filter.maxScore = 45;
    // A limit above the number of games puts every match in `all.rows`, from which both pages' ids
    // are cut below.
    filter.limit = 1'000'000;
    const GamePage all = league().games(filter);
    // Entry 3 scores 18 to 38, so the score bounds drop nothing; of 120 games the 17 with a
    // forfeit go, leaving 103. The assertion also keeps the indexing of the first 50 rows in
    // range.
    ASSERT_GT(all.total, 50) << "the fixture must fill more than one page";

    open("/games?entry=3&forfeits=no&min=10&max=45");
    EXPECT_EQ(eval("document.body.dataset.total").string(), std::to_string(all.total));
    EXPECT_EQ(eval("document.querySelector('#filters [name=min]').value").string(), "10");
    const auto shownIds = [&] {
        std::vector<std::int64_t> ids;
        const JsonValue shown = eval(
            "Array.from(document.querySelectorAll('#games tbody tr'), (r) => Number(r.dataset.game))");
        for (const JsonValue& id : shown.array()) ids.push_back(integer(id));
        return ids;
    };
    std::vector<std::int64_t> expected;
    for (std::size_t i = 0; i < 50; ++i) expected.push_back(all.rows[i].id);
    EXPECT_EQ(shownIds(), expected);

    // The next page, through the page's own link.
    const std::string next = eval("document.querySelector('#pager a').href").string();
    browser().open(next, "document.body && document.body.dataset.ready");
    expected.clear();
    // The second page may be short, so the end is capped at the rows there are.
    for (std::size_t i = 50; i < std::min<std::size_t>(100, all.rows.size()); ++i)
        expected.push_back(all.rows[i].id);
    EXPECT_EQ(shownIds(), expected);

    // The form: a seat added to the filter.
    eval("document.querySelector('#filters [name=seat]').value = '1';"
         "document.querySelector('#filters button').click(); true");
    // The page navigates: the old page's script context goes, so the new one is polled.
    bool loaded = false;
    // At least 20 ms a try, so about ten seconds or more before giving up.
    for (int tries = 0; tries < 500 && !loaded; ++tries) {
        try {
            // The old page is ready as well; only `seat=1` in the address tells the new one apart.
            // While the body is still missing the expression is null, hence the isBool test.
            const JsonValue ready = eval("location.search.includes('seat=1') && document.body && "
                                         "document.body.dataset.ready === 'yes'");
            loaded = ready.isBool() && ready.boolean();
        } catch (const quarlow::view::testing::BrowserError&) {
        }
        if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(loaded) << "the form's filter did not load";
    // Entry and seat must hold for the same seat: entry 3 sits in seat 1 when id % 4 is 1, which
    // is 30 of 120 games, 26 without a forfeit.
    filter.seat = 1;
    EXPECT_EQ(eval("document.body.dataset.total").string(), std::to_string(league().games(filter).total));
}

TEST_F(Pages, AGamePageSaysPlainlyWhetherItsReplayEndsWithTheStoredScores) {
    open("/game?id=7");
    const GameRow game = *league().game(7);
    EXPECT_EQ(eval("document.body.dataset.check").string(), "matches");
    EXPECT_EQ(integer(eval("document.querySelectorAll('#seats tbody tr').length")),
              static_cast<std::int64_t>(game.seats.size()));
    // The first match is seat 0, held in game 7 by entry 4 with a score of 42.
    EXPECT_EQ(eval("document.querySelector('#seats .stored').textContent").string(),
              std::to_string(game.seats[0].score));

    // Every score is moved by 3, so no seat agrees with the stored game. The replay must be set
    // before the page opens, and it stays set for game 8 afterwards.
    std::vector<int> other;
    for (const Seat& s : game.seats) other.push_back(s.score + 3);
    league().replayTo(8, other);
    open("/game?id=8");
    EXPECT_EQ(eval("document.body.dataset.check").string(), "differs");
    EXPECT_NE(eval("document.getElementById('check').textContent").string().find("does NOT end"),
              std::string::npos);

    // The viewer, from the page's link.
    const std::string viewer = eval("document.getElementById('viewer').href").string();
    browser().open(viewer, "document.body && document.body.dataset.ready");
    EXPECT_EQ(eval("document.body.dataset.ready").string(), "yes");
}

}  // namespace
