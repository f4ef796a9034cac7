// Programs: the robot programs of a run (--program) as strategies of the process's registry,
// and the factories that seat them. Each process that plays games keeps one running program
// per robot of each program in its games (the first robot of Harvester in a game, the second,
// ...), started on its first game, kept across the games it plays and started anew after a
// fault (ProgramSeat). The parent declares them once before any game and runs none itself
// while games are played; a game process inherits the list by fork. Used by one thread per
// process: the one that seats the robots.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ProgramProcess.h"
#include "ProgramRobot.h"
#include "Robot.h"
#include "Schedule.h"

namespace quarlow::arena {

struct GreetedProgram;  // Report.h

// Declares each program as a strategy of the process's registry, after starting it once to
// see it greet (then ending it). Returns the error line of the first that fails, empty when
// all are declared: a name another strategy has, a sandbox that cannot start here (unless the
// setup is unsandboxed), a program that cannot start or greets wrongly.
std::string declarePrograms(const std::vector<ProgramSetup>& programs);

// The programs declared, in order, each with the name it greeted with (as the program wrote
// it: shownText before it is shown).
std::vector<GreetedProgram> greetedPrograms();

// The program of strategy `name`, or nullptr for a strategy that is not a program.
const ProgramSetup* programNamed(std::string_view name);

// The factories of a game whose seats hold `seats` (strategy words, seat order): the
// registry's for every strategy when none is a program; otherwise each program's robots
// speak to this process's running programs and see the others through one roster of the game.
std::vector<RobotFactory> seatFactories(const LineUp& seats);

// What the report's first line says of the run's robot programs after its time: that they run
// unsandboxed (`unsandboxed`, with or without programs), else, when programs are declared,
// which of each sandbox's limits are its own here and which only its user's; else nothing.
std::string programsNote(bool unsandboxed);

// Ends this process's running programs and reaps every process of their sandboxes, and removes
// the sandbox groups of processes that ended without (sweepStaleSandboxGroups). A game process
// calls it before it ends, since it ends without running destructors; the parent after the
// run.
void endPrograms();

// The calls of the program robots seated from here on are told to `listener` (nullptr: to
// nobody), which must outlive their games.
void listenToCalls(CallListener* listener);

// The descriptor of the run's file of the programs' standard error (--program-stderr), which
// every game process appends to; -1 for none.
void writeProgramStderrTo(int fd);
int programStderrFile();

// Whether the strategy of seat word `word` is a program.
bool isProgram(const std::string& word);

}  // namespace quarlow::arena
