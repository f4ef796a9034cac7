// logcheck: checks the log of one whole quarlow game (its standard output) against its own
// reports. Usage: logcheck GAME [LOG]; without LOG it reads standard input. GAME names the
// game in the message. Exit status 0 when the log is consistent, 1 with a message naming the
// game and the line when it is not, 2 when the log cannot be read.
#include "LogCheck.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: logcheck GAME [LOG]\n";
        return 2;
    }
    std::ifstream file;
    if (argc == 3) {
        file.open(argv[2]);
        if (!file) {
            std::cerr << "logcheck: game " << argv[1] << ": cannot read " << argv[2] << "\n";
            return 2;
        }
    }
    std::istream& log = argc == 3 ? static_cast<std::istream&>(file) : std::cin;
    if (const auto problem = quarlow::checkGameLog(log)) {
        std::cerr << "logcheck: " << quarlow::describe(argv[1], *problem) << "\n";
        return 1;
    }
    return 0;
}
