#include "Programs.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "ProgramFault.h"
#include "ProgramRobot.h"
#include "Report.h"
#include "ShownText.h"
#include "StrategyRegistry.h"

namespace quarlow::arena {

namespace {

const std::string Prefix = "quarlow-arena: ";

// A program of this process and the name it greeted with when it was declared.
struct Declared {
    ProgramSetup setup;
    std::string greeting;
};

// The programs of this process, in the order declared.
std::vector<Declared>& declared() {
    static std::vector<Declared> programs;
    return programs;
}

// This process's running programs, by program name and the robot's place among that
// program's robots in a game.
std::map<std::pair<std::string, int>, std::shared_ptr<ProgramSeat>>& running() {
    static std::map<std::pair<std::string, int>, std::shared_ptr<ProgramSeat>> seats;
    return seats;
}

CallListener*& callListener() {
    static CallListener* listener = nullptr;
    return listener;
}

std::shared_ptr<ProgramSeat> runningSeat(const ProgramSetup& setup, int occurrence) {
    std::shared_ptr<ProgramSeat>& seat = running()[{setup.name, occurrence}];
    if (!seat) seat = std::make_shared<ProgramSeat>(setup);
    return seat;
}

// Starts the program once and waits for its greeting, whose name it sets in `greeting`; the
// error line when it fails.
std::string tryStart(const ProgramSetup& setup, std::string& greeting) {
    try {
        ProgramSeat seat(setup);
        seat.process();
        greeting = seat.greetedName();
    } catch (const ProgramFault& fault) {
        return Prefix + "robot program " + setup.name + " cannot play: it " +
               shownText(fault.detail());
    } catch (const std::exception& e) {  // the sandbox cannot start here
        return Prefix + e.what() + "; --unsandboxed runs robot programs without it";
    }
    return {};
}

}  // namespace

std::string declarePrograms(const std::vector<ProgramSetup>& programs) {
    StrategyRegistry& registry = StrategyRegistry::instance();
    for (const ProgramSetup& setup : programs) {
        if (const Strategy* taken = registry.find(setup.name)) {
            return Prefix + "--program " + setup.name + ": the name is taken by the strategy " +
                   taken->name + " (" + taken->origin + ")";
        }
        std::string greeting;
        if (std::string error = tryStart(setup, greeting); !error.empty()) return error;
        // A robot made through the registry alone has a program and a roster of its own.
        registry.add({setup.name, 0,
                      [setup](int x, int y) -> std::unique_ptr<Robot> {
                          auto roster = std::make_shared<SeatRoster>();
                          return programFactory(std::make_shared<ProgramSeat>(setup), roster)(x, y);
                      },
                      "robot program"});
        declared().push_back({setup, std::move(greeting)});
    }
    return {};
}

void endPrograms() {
    running().clear();
    // A game process killed in the run (lost, or stopped) could not remove its sandboxes'
    // groups; whichever process ends next does.
    if (!declared().empty()) sweepStaleSandboxGroups();
}

std::string programsNote(bool unsandboxed) {
    if (unsandboxed) return ", robot programs UNSANDBOXED";
    if (declared().empty()) return {};
    if (sandboxGroupProblem().empty()) {
        return ", robot programs in sandboxes with processes, memory and CPU of their own (" +
               SandboxGroup::support().how + ")";
    }
    return ", robot programs sandboxed, but " + sandboxGroupProblem();
}

const ProgramSetup* programNamed(std::string_view name) {
    for (const Declared& program : declared()) {
        if (program.setup.name == name) return &program.setup;
    }
    return nullptr;
}

std::vector<GreetedProgram> greetedPrograms() {
    std::vector<GreetedProgram> programs;
    for (const Declared& program : declared()) {
        programs.push_back({program.setup.name, program.greeting});
    }
    return programs;
}

void listenToCalls(CallListener* listener) { callListener() = listener; }

namespace {
int stderrFile = -1;
}  // namespace

void writeProgramStderrTo(int fd) { stderrFile = fd; }
int programStderrFile() { return stderrFile; }

bool isProgram(const std::string& word) {
    return !declared().empty() && programNamed(strategyOf(word).name) != nullptr;
}

std::vector<RobotFactory> seatFactories(const LineUp& seats) {
    std::vector<RobotFactory> made;
    std::vector<const Strategy*> strategies;
    bool anyProgram = false;
    for (const std::string& word : seats) {
        strategies.push_back(&strategyOf(word));
        anyProgram = anyProgram || programNamed(strategies.back()->name);
    }
    if (!anyProgram) {
        for (const Strategy* strategy : strategies) {
            made.push_back([strategy](int x, int y) { return strategy->create(x, y); });
        }
        return made;
    }
    auto roster = std::make_shared<SeatRoster>();
    roster->listen(callListener());
    std::map<std::string, int> robotsOf;  // per program: its robots seated so far
    for (const Strategy* strategy : strategies) {
        if (const ProgramSetup* setup = programNamed(strategy->name)) {
            made.push_back(programFactory(runningSeat(*setup, robotsOf[setup->name]++), roster));
            continue;
        }
        made.push_back([roster, seated = roster->seated([strategy](int x, int y) {
            return strategy->create(x, y);
        })](int x, int y) { return seated(x, y); });
    }
    return made;
}

}  // namespace quarlow::arena
