// Serve: the `serve` command of quarlow-league: the league's pages on one address until
// SIGINT or SIGTERM. Plain function; it owns the server and the thread that waits for the
// signal, and reads the league its caller owns.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "LeagueData.h"

namespace quarlow::league::web {

// `arguments` are those after "serve": nothing, or --listen HOST:PORT. Prints the address it
// serves on to `out` ("serving http://127.0.0.1:8080/"), a refusal to `err`. Returns the exit
// status: as the shell reports the signal that ended it (130 for SIGINT, 143 for SIGTERM), 64
// for a bad command line, 1 when it cannot listen.
int serve(LeagueData& league, const std::vector<std::string>& arguments, std::ostream& out,
          std::ostream& err);

}  // namespace quarlow::league::web
