/*
 * Turns a path and its decoded parameters into a finished response: a built-in page, a script or
 * style, JSON, or a plain-text error. route() matches the path and has a Query check the
 * parameters before it asks the league for anything. The league's answer then goes through one of
 * the JSON builders, or into the viewer's page for a replay. A rejected parameter travels as a
 * BadParameter up to answer(), which makes it a 400. The functions share no mutable state, so one
 * request leaves nothing behind for the next.
 */
#include "LeagueSite.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include "Json.h"
#include "Page.h"

namespace quarlow::league::web {

namespace {

// A parameter that is not what its route takes; its text becomes the 400's body.
class BadParameter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parameters of one request by name, each checked as it is read. A name the route does
// not take, or one given twice, is refused before anything is read.
class Query {
public:
    // An empty `allowed` list refuses any parameter at all, which is why routes without parameters
    // still build a Query they never read. Neither message repeats the client's text.
    Query(const Parameters& parameters, std::initializer_list<std::string_view> allowed) {
        for (const auto& [name, value] : parameters) {
            bool known = false;
            for (std::string_view a : allowed) known = known || a == name;
            if (!known) throw BadParameter("unknown parameter");
            // emplace() keeps the first value and reports false for a name already there, so
            // "id=1&id=1" is refused even though both values agree.
            if (!values_.emplace(name, value).second) throw BadParameter("repeated parameter");
        }
    }

    // An integer in [low, high], or nothing when absent or empty (a form's blank field).
    std::optional<std::int64_t> integer(const std::string& name, std::int64_t low,
                                        std::int64_t high) const {
        const auto found = values_.find(name);
        if (found == values_.end() || found->second.empty()) return std::nullopt;
        const std::string& text = found->second;
        std::int64_t value = 0;
        const char* end = text.data() + text.size();
        const bool sign = text[0] == '-';
        // `sign` doubles as the index of the first digit, 0 or 1. The size test must come first:
        // for "-" it is 1 > 1, false, so text[1] is not taken for a digit.
        const bool digitFirst = text.size() > (sign ? 1u : 0u) && text[sign] >= '0' && text[sign] <= '9';
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        // from_chars stops at the first character it cannot use, so the whole text counts only
        // when `stop` is the end: "12x" stops early and is refused. "+5" and " 5" fail on the
        // first character, and twenty nines set `error` because they do not fit in 64 bits. "007"
        // passes as 7.
        if (!digitFirst || error != std::errc() || stop != end || value < low || value > high)
            throw BadParameter("parameter '" + name + "' is not a whole number in range");
        return value;
    }

    // An empty value counts as missing here, so "id=" and no id at all give the same message; a
    // malformed or out-of-range one has already thrown in integer().
    std::int64_t required(const std::string& name, std::int64_t low, std::int64_t high) const {
        const auto value = integer(name, low, high);
        if (!value) throw BadParameter("parameter '" + name + "' is missing");
        return *value;
    }

    // "yes" or "no", or nothing when absent or empty.
    std::optional<bool> choice(const std::string& name) const {
        const auto found = values_.find(name);
        if (found == values_.end() || found->second.empty()) return std::nullopt;
        // The match is exact: "Yes", "1" and "true" all end in the throw below.
        if (found->second == "yes") return true;
        if (found->second == "no") return false;
        throw BadParameter("parameter '" + name + "' is neither yes nor no");
    }

private:
    // Filled by the constructor alone and holding copies, so a Query does not depend on the
    // request's parameters once it is built.
    std::map<std::string, std::string, std::less<>> values_;
};

// Leaves the whole positive range open; a larger number is already refused by from_chars as not
// fitting.
constexpr std::int64_t MaxId = std::numeric_limits<std::int64_t>::max();
// Keeps the offset computed from a page number far inside 64 bits: a billion pages of 50 games is
// 5e10.
constexpr std::int64_t MaxPage = 1'000'000'000;
// Far beyond any game's score, small enough that no sum of them overflows.
constexpr std::int64_t ScoreBound = 1'000'000'000;

// Adds the closing newline itself, so callers pass the message without one.
SiteResponse text(int status, std::string body) {
    return {status, "text/plain; charset=utf-8", std::move(body) + "\n", {}};
}

// Its status is fixed at 200; the API routes report their errors through text() instead, so a
// client must look at the status before it parses the body.
SiteResponse json(std::string body) { return {200, "application/json", std::move(body), {}}; }

// The pages load only their own script and style; the viewer's page is one file with both
// inside.
SiteResponse file(std::string_view name, std::string_view type) {
    // An unknown name would give a 200 with an empty body, so `name` must be that of a built-in
    // file. The routes pass fixed names, except for scripts and styles, whose names staticType()
    // has looked up first.
    SiteResponse response{200, std::string(type), std::string(pageFile(name)), {}};
    // With default-src 'none', whatever is not listed is blocked: an inline script or a font in
    // one of these pages would not work until this policy names it. connect-src 'self' is what
    // lets the scripts fetch the /api/ routes.
    response.headers.emplace_back("Content-Security-Policy",
                                  "default-src 'none'; script-src 'self'; style-src 'self'; "
                                  "connect-src 'self'; img-src 'self' data:");
    return response;
}

// Shared by the leaderboard and the entry's answer, so a key changed here changes in both.
void writeStanding(JsonWriter& out, const Standing& s) {
    out.beginObject()
        .key("id").value(s.entryId)
        .key("name").value(s.name)
        .key("version").value(s.version)
        .key("state").value(s.state)
        .key("games").value(s.games)
        .key("forfeits").value(s.forfeits)
        .key("mean").value(s.mean)
        .key("low").value(s.low)
        .key("high").value(s.high)
        .endObject();
}

// Shared by the games list and the single game. The seed goes out as a string because a reader
// that keeps numbers as doubles would turn 9007199254740993 into 9007199254740992.
void writeGame(JsonWriter& out, const GameRow& g) {
    out.beginObject()
        .key("id").value(g.id)
        .key("block").value(g.block)
        .key("seed").value(std::to_string(g.seed))  // beyond a double's exact integers
        .key("seats").beginArray();
    for (const Seat& s : g.seats) {
        out.beginObject()
            .key("entry").value(s.entryId)
            .key("name").value(s.name)
            .key("score").value(s.score)
            .key("forfeit").value(s.forfeit)
            .endObject();
    }
    out.endArray().endObject();
}

std::string leaderboardJson(const Leaderboard& board) {
    JsonWriter out;
    out.beginObject().key("blocks").value(board.blocks).key("games").value(board.games);
    out.key("rows").beginArray();
    for (const Standing& s : board.rows) writeStanding(out, s);
    out.endArray().endObject();
    return out.take();
}

// The three arrays are opened and closed whether or not they have elements, so a new entry without
// evidence still has all its keys.
std::string entryJson(const EntryDetail& e) {
    JsonWriter out;
    out.beginObject().key("standing");
    writeStanding(out, e.standing);
    out.key("versions").beginArray();
    for (const EntryVersion& v : e.versions) {
        out.beginObject().key("id").value(v.entryId).key("number").value(v.number)
            .key("label").value(v.label).key("source").value(v.source)
            .key("addedAt").value(v.addedAt).endObject();
    }
    out.endArray().key("evidence").beginArray();
    for (const Evidence& v : e.evidence) {
        out.beginObject().key("benchmark").value(v.benchmark).key("blocks").value(v.blocks)
            .key("difference").value(v.difference).key("low").value(v.low)
            .key("high").value(v.high).key("verdict").value(v.verdict).endObject();
    }
    out.endArray().key("narrowing").beginArray();
    for (const IntervalAfter& i : e.narrowing) {
        out.beginObject().key("block").value(i.block).key("low").value(i.low)
            .key("high").value(i.high).endObject();
    }
    out.endArray().endObject();
    return out.take();
}

// Conditions left out or blank stay unset in the filter and do not narrow the list. The /games
// page calls this for its checks alone; /api/games also uses the result.
GameFilter gameFilter(const Query& q) {
    GameFilter filter;
    filter.entry = q.integer("entry", 1, MaxId);
    filter.block = q.integer("block", 0, MaxId);
    filter.forfeits = q.choice("forfeits");
    // The bounds on seat and scores also make the casts exact: a billion fits in a 32-bit int,
    // whose limit is 2147483647.
    if (const auto seat = q.integer("seat", 0, 1000)) filter.seat = static_cast<int>(*seat);
    if (const auto v = q.integer("min", -ScoreBound, ScoreBound)) filter.minScore = static_cast<int>(*v);
    if (const auto v = q.integer("max", -ScoreBound, ScoreBound)) filter.maxScore = static_cast<int>(*v);
    // Equal bounds are allowed: min=5 and max=5 ask for a score of exactly 5.
    if (filter.minScore && filter.maxScore && *filter.minScore > *filter.maxScore)
        throw BadParameter("parameter 'min' is above 'max'");
    // Pages count from 1, offsets from 0: page 3 skips (3 - 1) * 50 = 100 games. No page given
    // means the first.
    const std::int64_t page = q.integer("page", 1, MaxPage).value_or(1);
    filter.offset = (page - 1) * GamesPerPage;
    filter.limit = GamesPerPage;
    return filter;
}

// Recovers the page number from the offset, 100 / 50 + 1 = 3, which is exact because gameFilter()
// makes only multiples of GamesPerPage. `total` counts all the games that match, not just the rows
// sent.
std::string gamesJson(const GamePage& page, const GameFilter& filter) {
    JsonWriter out;
    out.beginObject().key("total").value(page.total)
        .key("page").value(filter.offset / GamesPerPage + 1)
        .key("perPage").value(GamesPerPage).key("rows").beginArray();
    for (const GameRow& g : page.rows) writeGame(out, g);
    out.endArray().endObject();
    return out.take();
}

// The stored game and what playing it again from its seed showed.
std::string gameJson(const GameRow& game, const std::optional<ReplayedGame>& replayed,
                     const std::string& why) {
    JsonWriter out;
    out.beginObject().key("game");
    writeGame(out, game);
    out.key("replayed").value(replayed.has_value());
    // The answer has two shapes: "why" when the game could not be played again, "replayScores" and
    // "matches" when it could. A reader must test "replayed" first.
    if (!replayed) {
        out.key("why").value(why);
        return out.endObject().take();
    }
    std::vector<int> stored;
    for (const Seat& s : game.seats) stored.push_back(s.score);
    // Vector equality compares length and order as well as values, so both lists must be in seat
    // order: {3, 1} against {1, 3} is no match.
    out.key("replayScores").integers(replayed->scores)
        .key("matches").value(replayed->scores == stored);
    return out.endObject().take();
}

// The replay runs while the request waits. A game that does not exist and one that cannot be
// played again both end as a 404, told apart by `why`.
SiteResponse viewerPage(LeagueData& league, std::int64_t id) {
    std::string why;
    const std::optional<ReplayedGame> replayed = league.replay(id, why);
    if (!replayed) return text(404, "no replay of this game: " + why);
    SiteResponse page{200, "text/html; charset=utf-8", view::pageWithReplay(replayed->replay), {}};
    // 'unsafe-inline' is needed because script and style sit inside the page. No connect-src or
    // img-src is given, so default-src 'none' keeps the page from fetching anything.
    page.headers.emplace_back("Content-Security-Policy",
                              "default-src 'none'; script-src 'unsafe-inline'; "
                              "style-src 'unsafe-inline'");
    return page;
}

// The type of the built-in script or style at `path`, nothing when there is none.
std::optional<std::string_view> staticType(std::string_view path) {
    // The length test comes first so that path[0] and substr(1) are valid. A built-in .html file
    // asked for by its own name falls through to the last return, so "/leaderboard.html" is a 404
    // while "/" shows it.
    if (path.size() < 2 || path[0] != '/' || pageFile(path.substr(1)).empty()) return std::nullopt;
    if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (path.ends_with(".css")) return "text/css; charset=utf-8";
    return std::nullopt;
}

// Paths match exactly, so "/games/" is not "/games". League failures are not caught here: they
// pass through answer() to its caller.
SiteResponse route(LeagueData& league, std::string_view path, const Parameters& p) {
    if (path == "/" || path == "/index.html") {
        Query q(p, {});
        return file("leaderboard.html", "text/html; charset=utf-8");
    }
    if (path == "/entry") {
        // The id is checked for form only: the page comes back with 200 even for an id no entry
        // has, and /api/entry is what answers 404.
        Query(p, {"id"}).required("id", 1, MaxId);
        return file("entry.html", "text/html; charset=utf-8");
    }
    if (path == "/games") {
        // The filter is thrown away; building it makes a bad one a 400 here just as it is in
        // /api/games.
        gameFilter(Query(p, {"entry", "block", "forfeits", "seat", "min", "max", "page"}));
        return file("games.html", "text/html; charset=utf-8");
    }
    if (path == "/game") {
        Query(p, {"id"}).required("id", 1, MaxId);
        return file("game.html", "text/html; charset=utf-8");
    }
    if (const auto type = staticType(path)) {
        Query q(p, {});
        return file(path.substr(1), *type);
    }
    if (path == "/api/leaderboard") {
        Query q(p, {});
        return json(leaderboardJson(league.leaderboard()));
    }
    if (path == "/api/entry") {
        const auto entry = league.entry(Query(p, {"id"}).required("id", 1, MaxId));
        return entry ? json(entryJson(*entry)) : text(404, "no such entry");
    }
    if (path == "/api/games") {
        // Kept in a variable because gamesJson() needs the same filter again to state the page
        // number.
        const GameFilter filter =
            gameFilter(Query(p, {"entry", "block", "forfeits", "seat", "min", "max", "page"}));
        return json(gamesJson(league.games(filter), filter));
    }
    if (path == "/api/game") {
        const std::int64_t id = Query(p, {"id"}).required("id", 1, MaxId);
        const auto game = league.game(id);
        // Looked up before the replay, so an unknown id costs no arena run. A game that exists but
        // cannot be played again is still a 200, with the reason in its JSON.
        if (!game) return text(404, "no such game");
        std::string why;
        const auto replayed = league.replay(id, why);
        return json(gameJson(*game, replayed, why));
    }
    if (path == "/replay") return viewerPage(league, Query(p, {"id"}).required("id", 1, MaxId));
    return text(404, "not found");
}

}  // namespace

SiteResponse LeagueSite::answer(std::string_view path, const Parameters& parameters) const {
    try {
        // Catches BadParameter and not its base runtime_error: a league failure caught here would
        // be blamed on the client as a 400 instead of reaching the server's exception handler.
        return route(league_, path, parameters);
    } catch (const BadParameter& bad) {
        return text(400, bad.what());
    }
}

}  // namespace quarlow::league::web
