// quarlow-view: writes a replay as a self-contained page (see viewUsage()).
// Exit status: 0 when the page is written; 64 for a bad command line; 65 for a replay that
// cannot be read; 1 when the page cannot be written.
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "Page.h"
#include "ReplayReader.h"
#include "ViewOptions.h"

namespace {

using namespace quarlow::view;

std::string readAll(const std::string& path) {
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>());
    std::ifstream in(path, std::ios::binary);
    if (!in) throw quarlow::replay::ReplayError(0, "cannot open '" + path + "'");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int writePage(const ViewCommand& command) {
    std::string text;
    try {
        text = readAll(command.replayPath);
    } catch (const std::bad_alloc&) {
        std::cerr << "quarlow-view: " << command.replayPath
                  << ": out of memory while reading the replay\n";
        return DataStatus;
    }
    try {
        quarlow::replay::readReplay(text);  // refuses a cut or malformed replay whole
    } catch (const quarlow::replay::ReplayError& e) {
        std::cerr << "quarlow-view: " << command.replayPath << ": " << e.what() << "\n";
        return DataStatus;
    }
    quarlow::OutputFile page(command.outputPath);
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
    try {
        return writePage(command);
    } catch (const quarlow::replay::ReplayError& e) {
        std::cerr << "quarlow-view: " << e.what() << "\n";
        return DataStatus;
    } catch (const std::exception& e) {
        std::cerr << "quarlow-view: " << e.what() << "\n";
        return 1;
    }
}
