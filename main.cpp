// The quarlow program: one game on standard input and output.
// Exit status: 0 after a game whose conservation check holds, 2 after a game whose check
// fails, 1 after a fatal error (reported on standard error). Standard output that could not be
// written is a fatal error of its own, found once the game has ended and its threads are
// joined: its line follows the game's fatal error if there was one, and it replaces status 2,
// since the report of the failed check was lost with the output.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <system_error>

#include "DescriptorBuffer.h"
#include "Game.h"

namespace {

void reportFatal(const std::string& message) { std::cerr << "Fatal Error: " << message << "\n"; }

// Plays the game and returns its exit status, after reporting a fatal error.
int playGame() {
    try {
        quarlow::Game game;
        game.run();
        return game.conserved() ? 0 : 2;
    } catch (const std::exception& e) {
        std::cout.flush();
        reportFatal(e.what());
        return 1;
    }
}

std::string outputFailure(int error) {
    std::string message = "Standard output could not be written";
    if (error != 0) message += ": " + std::generic_category().message(error);
    return message + ".";
}

}  // namespace

int main() {
    // Standard output keeps the reason of a failed write this way. A terminal still gets each
    // line as soon as it ends, anything else a block at a time, as with the C library's buffer.
    quarlow::DescriptorBuffer output(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
    std::streambuf* const standard = std::cout.rdbuf(&output);
    const int status = playGame();
    const bool written = static_cast<bool>(std::cout.flush());
    std::cout.rdbuf(standard);
    if (!written || output.error() != 0) {
        reportFatal(outputFailure(output.error()));
        return 1;
    }
    return status;
}
