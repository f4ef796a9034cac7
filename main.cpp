// The quarlow program: one game on standard input and output.
// Exit status: 0 after a game whose conservation check holds, 2 after a game whose check
// fails, 1 after a fatal error (reported on standard error).
#include <exception>
#include <iostream>

#include "Game.h"

int main() {
    try {
        quarlow::Game game;
        game.run();
        return game.conserved() ? 0 : 2;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "Fatal Error: " << e.what() << "\n";
        return 1;
    }
}
