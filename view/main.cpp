// quarlow-view: writes a replay as a self-contained page (see viewUsage()).
// Exit status: 0 when the page is written; 64 for a bad command line; 65 for a replay that
// cannot be read; 1 when the page cannot be written.
#include <unistd.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "FilePaths.h"
#include "OutputFile.h"
#include "Page.h"
#include "ReplayReader.h"
#include "ViewOptions.h"

namespace {

using namespace quarlow::view;
using quarlow::DataStatus;
using quarlow::ErrorStatus;
using quarlow::UsageStatus;

// The replay's stream: standard input for "-", else the file, opened before the page so that
// a replay that is not there is reported first.
std::istream& openReplay(const std::string& path, std::ifstream& file) {
    if (path == "-") return std::cin;
    if (quarlow::isDirectory(path))
        throw quarlow::replay::ReplayError(0, "cannot open '" + path + "': Is a directory");
    file.open(path, std::ios::binary);
    if (!file) throw quarlow::replay::ReplayError(0, "cannot open '" + path + "'");
    return file;
}

// The page is made before the replay is read, so a page that cannot be written fails before a
// long read, and a signal meanwhile finds its temporary file to remove.
int writePage(const ViewCommand& command) {
    std::ifstream file;
    std::istream& in = openReplay(command.replayPath, file);
    quarlow::OutputFile page(command.outputPath);
    // Read and checked line by line, so a line longer than any game writes is refused before
    // more of it is held; a cut or malformed replay is refused whole.
    std::string text;
    try {
        quarlow::replay::readReplay(in, &text);
    } catch (const quarlow::replay::ReplayError& e) {
        std::cerr << "quarlow-view: " << command.replayPath << ": " << e.what() << "\n";
        return DataStatus;
    } catch (const std::bad_alloc&) {
        std::cerr << "quarlow-view: " << command.replayPath
                  << ": out of memory while reading the replay\n";
        return DataStatus;
    }
    page.stream() << pageWithReplay(text);
    page.commit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const ViewCommand command = parseViewArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (command.action == ViewCommand::Action::Error) {
        std::cerr << command.error << "\n";
        return UsageStatus;
    }
    if (command.action == ViewCommand::Action::Help) {
        std::cout << viewUsage();
        return 0;
    }
    // A replay on standard input redirected from the page's own file would be replaced by it.
    if (command.replayPath == "-" && command.outputPath != "-" &&
        quarlow::isFileOf(STDIN_FILENO, command.outputPath)) {
        std::cerr << "quarlow-view: -o '" << command.outputPath << "' is the replay to read\n";
        return UsageStatus;
    }
    try {
        return writePage(command);
    } catch (const quarlow::replay::ReplayError& e) {
        std::cerr << "quarlow-view: " << e.what() << "\n";
        return DataStatus;
    } catch (const std::exception& e) {
        std::cerr << "quarlow-view: " << e.what() << "\n";
        return ErrorStatus;
    }
}
