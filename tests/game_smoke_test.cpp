/*
 * Plays one whole game from piped setup answers with a zero pause, then checks conservation in
 * both the game and its log.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Game.h"

namespace quarlow {
namespace {

TEST(GameSmoke, PipedGameEndsConserved) {
    std::istringstream in("5\n1\n2\n3\n4\n5\n");
    std::ostringstream out;
    Game game(in, out, Game::Pause{0});
    game.run();
    EXPECT_TRUE(game.conserved()) << out.str();
    EXPECT_NE(out.str().find("Conservation check: OK"), std::string::npos);
}

}  // namespace
}  // namespace quarlow
