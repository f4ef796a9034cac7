// league_web_demo: the league's pages over an in-memory league of made-up entries, for looking
// at them in a browser; not a league of real games. Serves until SIGINT or SIGTERM.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FakeLeague.h"
#include "Serve.h"

int main(int argc, char** argv) {
    quarlow::league::web::testing::FakeLeague league(
        {"SortBot", "DigDeepBot", "SmartBot", "LookaheadBot", "RandomBot", "Py <digger>",
         "c-miner \"fast\""},
        12, 30);
    std::ifstream replay(REPLAY_FIXTURES "/valid.jsonl", std::ios::binary);
    std::ostringstream text;
    text << replay.rdbuf();
    league.setReplayText(text.str());
    return quarlow::league::web::serve(league, std::vector<std::string>(argv + 1, argv + argc),
                                       std::cout, std::cerr);
}
