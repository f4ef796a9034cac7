// StrategyRegistry: every robot strategy a game can seat, by name and, for the program's five
// types, by number. Each strategy's own source file registers it before main through a static
// StrategyRegistrar; a robot library adds its strategies when it is loaded (RobotLibrary.h).
// One instance per process (instance()); others only in tests. It has no lock: fill it before
// the first game and only read it once games start.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Robot.h"

namespace quarlow {

struct Strategy {
    std::string name;    // as the robots it makes report it
    int number = 0;      // 1 to N for the program's types, in its dialogue; 0 for the others
    RobotFactory make;   // never empty
    std::string origin;  // "built in", or the path of the library it came from

    // A robot of this strategy on (x, y). Throws std::runtime_error when the factory makes
    // none, or one whose name is not the strategy's.
    std::unique_ptr<Robot> create(int x, int y) const;
};

class StrategyRegistry {
public:
    // The process's registry.
    static StrategyRegistry& instance();

    StrategyRegistry() = default;
    StrategyRegistry(const StrategyRegistry&) = delete;
    StrategyRegistry& operator=(const StrategyRegistry&) = delete;

    // Adds a strategy and returns it as kept. Throws std::invalid_argument when its name is
    // not a valid name (validName) or is taken, its number is negative or taken, or it has no
    // factory.
    const Strategy& add(Strategy strategy);

    // Nothing when no strategy has that name (names are case-sensitive) or number.
    const Strategy* find(std::string_view name) const;
    const Strategy* find(int number) const;
    // By name, or by number when `word` is a decimal number.
    const Strategy* lookup(std::string_view word) const;

    // Every strategy: the numbered ones by number, then the others by name.
    std::vector<const Strategy*> all() const;
    // The numbered ones, by number: the program's types.
    std::vector<const Strategy*> numbered() const;
    // Every name in the order of all(), separated by `separator`.
    std::string names(std::string_view separator = ", ") const;

    // Empty when `name` can name a strategy: a letter, then up to 39 letters, digits, '_' or
    // '-' (so it never reads as a number and fits a comma-separated list, a CSV field and a
    // file name); otherwise why not.
    static std::string nameProblem(std::string_view name);

private:
    std::vector<std::unique_ptr<Strategy>> strategies_;  // stable addresses, in order added
};

// Registers a strategy in the process's registry when it is constructed; define one at
// namespace scope in the strategy's own source file:
//     const quarlow::StrategyRegistrar registered{"Miser", [](int x, int y) {
//         return std::make_unique<Miser>(x, y);
//     }};
// A failed registration (a taken or invalid name) prints why and aborts before main.
class StrategyRegistrar {
public:
    StrategyRegistrar(std::string name, RobotFactory make);
    // For the program's types only: also the number the dialogue offers it by.
    StrategyRegistrar(int number, std::string name, RobotFactory make);
};

}  // namespace quarlow
