// The league's site without a transport: each path and its parameters give the page or the
// data they name, every malformed, unknown or repeated parameter is a 400 before the league is
// read, an unknown path a 404, and every name a user gave reaches the client as JSON text that
// no HTML parser can read as markup.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeLeague.h"
#include "Json.h"
#include "LeagueSite.h"

namespace {

using namespace quarlow::league::web;
using quarlow::league::web::testing::FakeLeague;

// Each name carries characters that JSON or HTML treats specially: angle brackets, a quote, a
// backslash, an entity, a tab and a line break. A name that comes through unchanged shows that the
// escaping loses nothing.
const std::vector<std::string> Names = {"SortBot", "<script>alert(1)</script>",
                                        "quote\" back\\slash </tag> &amp;", "tab\there\nline"};

// The test framework builds a new fixture for each test, so a filter recorded or a replay altered
// in one test cannot reach another.
class Site : public ::testing::Test {
protected:
    // Must stay declared before the site: members are built in declaration order, and the site is
    // constructed from this object. The tests then look into the same object to see what the site
    // asked of it.
    FakeLeague league{Names, 3, 20};
    LeagueSite site{league};
};

// A request and the status it must get. The parameters can hold one name twice, which the case of
// an id given twice relies on.
struct BadRequest {
    const char* what;
    std::string path;
    Parameters parameters;
    int status;
};

// The statuses split by cause: 400 for a parameter that is missing, malformed, repeated or not
// taken by the route, 404 for an unknown path or a well-formed id that names nothing, such as
// entry 99.
TEST_F(Site, RefusesWhatItDoesNotServeBeforeReadingTheLeague) {
    // A million digits fit no integer type, so the id must be refused rather than wrapped or cut
    // short. The case of 9223372036854775808 tests the exact edge: it is 2^63, one more than a
    // signed 64-bit integer holds.
    const std::string huge(1'000'000, '7');
    const std::vector<BadRequest> cases = {
        {"unknown path", "/nothing", {}, 404},
        {"a path with ..", "/../../../etc/passwd", {}, 404},
        {"a page's source under another name", "/pages/leaderboard.html", {}, 404},
        {"a script that is not built in", "/secret.js", {}, 404},
        {"unknown parameter", "/api/leaderboard", {{"x", "1"}}, 400},
        {"entry without its id", "/api/entry", {}, 400},
        {"entry id not a number", "/api/entry", {{"id", "1x"}}, 400},
        {"entry id with a plus", "/api/entry", {{"id", "+1"}}, 400},
        {"entry id zero", "/api/entry", {{"id", "0"}}, 400},
        {"entry id past 64 bits", "/api/entry", {{"id", "9223372036854775808"}}, 400},
        {"entry id of a million digits", "/api/entry", {{"id", huge}}, 400},
        {"entry id given twice", "/api/entry", {{"id", "1"}, {"id", "2"}}, 400},
        {"no such entry", "/api/entry", {{"id", "99"}}, 404},
        {"no such game", "/api/game", {{"id", "99999"}}, 404},
        {"forfeits neither yes nor no", "/api/games", {{"forfeits", "maybe"}}, 400},
        {"negative seat", "/api/games", {{"seat", "-1"}}, 400},
        {"min above max", "/api/games", {{"min", "10"}, {"max", "9"}}, 400},
        {"page zero", "/api/games", {{"page", "0"}}, 400},
        {"a page of the list with a bad filter", "/games", {{"block", "one"}}, 400},
        {"an entry page without its id", "/entry", {}, 400},
        {"a game page with a stray parameter", "/game", {{"id", "1"}, {"id2", "1"}}, 400},
        {"a viewer page of no game", "/replay", {{"id", "99999"}}, 404},
    };
    for (const BadRequest& c : cases) {
        const SiteResponse answer = site.answer(c.path, c.parameters);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        // As plain text, a message that repeats part of the request is not rendered as a page.
        EXPECT_EQ(answer.contentType, "text/plain; charset=utf-8") << c.what;
    }
}

TEST_F(Site, ServesEachPageAndItsScriptsFromTheBuiltInFiles) {
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"/", "leaderboard.html"}, {"/entry", "entry.html"},   {"/games", "games.html"},
        {"/game", "game.html"},    {"/league.js", "league.js"}, {"/league.css", "league.css"},
        {"/games.js", "games.js"}};
    for (const auto& [path, name] : pages) {
        Parameters parameters;
        // These two pages answer 400 without an id, so they alone are given one.
        if (path == "/entry" || path == "/game") parameters = {{"id", "1"}};
        const SiteResponse answer = site.answer(path, parameters);
        EXPECT_EQ(answer.status, 200) << path;
        // Two empty strings would pass the comparison below, so an empty file has to be caught
        // here.
        EXPECT_FALSE(answer.body.empty()) << path;
        EXPECT_EQ(answer.body, pageFile(name)) << path;
    }
}

TEST_F(Site, ThePagesRefuseEveryScriptButTheirOwnFiles) {
    const SiteResponse answer = site.answer("/", {});
    // Without this flag a missing header would leave the loop with nothing to check, and the test
    // would pass.
    bool policy = false;
    for (const auto& [name, value] : answer.headers) {
        if (name != "Content-Security-Policy") continue;
        policy = true;
        EXPECT_NE(value.find("script-src 'self'"), std::string::npos) << value;
        EXPECT_EQ(value.find("unsafe-inline"), std::string::npos) << value;
    }
    EXPECT_TRUE(policy);
}

TEST_F(Site, GivesTheLeagueTheFilterTheParametersName) {
    const SiteResponse answer = site.answer(
        "/api/games", {{"entry", "2"}, {"block", "3"}, {"forfeits", "no"}, {"seat", "1"},
                       {"min", "-5"}, {"max", "40"}, {"page", "3"}, {"", ""}});
    // A blank name is a parameter the route does not take.
    EXPECT_EQ(answer.status, 400);

    const SiteResponse filtered = site.answer(
        "/api/games", {{"entry", "2"}, {"block", "3"}, {"forfeits", "no"}, {"seat", "1"},
                       {"min", "-5"}, {"max", "40"}, {"page", "3"}});
    ASSERT_EQ(filtered.status, 200) << filtered.body;
    // The values differ from one another where they can, so a parameter stored in the wrong field
    // shows up in the comparison.
    GameFilter expected;
    expected.entry = 2;
    expected.block = 3;
    // False is a choice of its own, games without forfeits, and differs from leaving the field
    // unset.
    expected.forfeits = false;
    expected.seat = 1;
    expected.minScore = -5;
    expected.maxScore = 40;
    // Pages count from 1, so page 3 skips the two pages before it.
    expected.offset = 2 * GamesPerPage;
    expected.limit = GamesPerPage;
    EXPECT_EQ(league.lastFilter(), expected);

    // Blank fields of the page's form name no filter.
    ASSERT_EQ(site.answer("/api/games", {{"entry", ""}, {"forfeits", ""}}).status, 200);
    // Only the page size is set: a blank field must leave its filter unset, not turn into zero or
    // false.
    GameFilter everything;
    everything.limit = GamesPerPage;
    EXPECT_EQ(league.lastFilter(), everything);
}

TEST_F(Site, NamesReachTheClientAsJsonTextThatHoldsNoMarkup) {
    const SiteResponse answer = site.answer("/api/leaderboard", {});
    ASSERT_EQ(answer.status, 200);
    // Not even an escaped name may leave this character in the body; parsing the JSON below must
    // bring it back.
    EXPECT_EQ(answer.body.find('<'), std::string::npos) << answer.body;
    const quarlow::JsonValue board = quarlow::parseJson(answer.body);
    std::vector<std::string> names;
    for (const quarlow::JsonValue& row : board.find("rows")->array())
        names.push_back(row.find("name")->string());
    // Both lists are sorted because the order of the rows is not what is tested here.
    std::sort(names.begin(), names.end());
    std::vector<std::string> given = Names;
    std::sort(given.begin(), given.end());
    EXPECT_EQ(names, given);
}

TEST_F(Site, SaysWhetherAGamePlayedAgainEndsWithItsStoredScores) {
    const auto stored = league.game(5);
    ASSERT_TRUE(stored);
    const auto check = [&] {
        const SiteResponse answer = site.answer("/api/game", {{"id", "5"}});
        EXPECT_EQ(answer.status, 200) << answer.body;
        return quarlow::parseJson(answer.body);
    };
    EXPECT_TRUE(check().find("matches")->boolean());

    // One point more at each seat gives a replay that disagrees with the stored game everywhere.
    std::vector<int> other;
    for (const Seat& s : stored->seats) other.push_back(s.score + 1);
    league.replayTo(5, other);
    const quarlow::JsonValue differs = check();
    EXPECT_FALSE(differs.find("matches")->boolean());
    // The answer still lists a replayed score for each seat when the two disagree.
    EXPECT_EQ(differs.find("replayScores")->array().size(), stored->seats.size());
}

}  // namespace
