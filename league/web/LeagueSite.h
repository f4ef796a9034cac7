// LeagueSite: the league's pages and their data as answers to requests, apart from any
// transport: a path and its decoded parameters in, a status, a type and a body out. The pages
// are fixed files built into the program (league/web/pages); everything a user named reaches
// them only as JSON data, which the pages put in as text, never as markup. Every parameter is
// checked before the league is asked: an unknown path is 404, an unknown, repeated or
// malformed parameter 400. Holds a reference to the league it reads (the caller owns it) and
// no state of its own: safe from any thread when the league is.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LeagueData.h"

namespace quarlow::league::web {

struct SiteResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond the type
};

using Parameters = std::vector<std::pair<std::string, std::string>>;

// The games a page of the games list holds.
inline constexpr int GamesPerPage = 50;

class LeagueSite {
public:
    explicit LeagueSite(LeagueData& league) : league_(league) {}

    // The answer to a GET of `path` (decoded, without its query) with `parameters`.
    SiteResponse answer(std::string_view path, const Parameters& parameters) const;

private:
    LeagueData& league_;
};

// The built-in file at `name` (as "leaderboard.html"), empty when there is none.
std::string_view pageFile(std::string_view name);

}  // namespace quarlow::league::web
