/*
 * Turns a shared library on disk into strategies in a registry. The path is opened, its entry
 * point looked up and called, and the description it returns is checked for version and then entry
 * by entry. Strategies are added only after the whole list has passed, so a library refused by
 * these checks leaves the registry as it was. Every refusal is a std::runtime_error that names the
 * path.
 */
#include "RobotLibrary.h"

#include <dlfcn.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace quarlow {

namespace {

constexpr int MaxStrategies = 100;

using EntryFunction = const RobotLibraryInfo* (*)();

std::string quoted(const std::string& text) { return "'" + text + "'"; }

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw std::runtime_error("robot library " + quoted(path) + " " + why);
}

// The strategies `info` lists, checked one by one and against `registry`, none added yet.
std::vector<Strategy> strategiesOf(const std::string& path, const RobotLibraryInfo& info,
                                   const StrategyRegistry& registry) {
    // Bounds the loop below before an entry is read: a count of 0 or 101 is refused, 1 and 100
    // pass.
    if (info.count <= 0 || info.count > MaxStrategies || !info.strategies) {
        refuse(path, "lists " + std::to_string(info.count) + " strategies; it must list 1 to " +
                         std::to_string(MaxStrategies));
    }
    std::vector<Strategy> strategies;
    for (int i = 0; i < info.count; ++i) {
        const RobotLibraryStrategy& entry = info.strategies[i];
        if (!entry.name || !entry.make) {
            refuse(path, "has strategy " + std::to_string(i) + " without a name or a factory");
        }
        const std::string name = entry.name;
        if (std::string problem = StrategyRegistry::nameProblem(name); !problem.empty()) {
            refuse(path, "is refused: " + problem);
        }
        if (const Strategy* taken = registry.find(name)) {
            refuse(path, "has strategy " + name + ", a name taken by the one " + taken->origin);
        }
        // The registry cannot reveal a repeat within this list, as nothing is added to it yet. A
        // full list of 100 costs at most 4950 comparisons.
        for (const Strategy& before : strategies) {
            if (before.name == name) refuse(path, "lists strategy " + name + " twice");
        }
        // The pointer is copied out so that the lambda holds it by value, not a reference to the
        // library's entry.
        Robot* (*const make)(int, int) = entry.make;
        strategies.push_back(Strategy{
            name, 0, [make](int x, int y) { return std::unique_ptr<Robot>(make(x, y)); }, path});
        try {
            // A trial robot, dropped at once: a factory that throws a std::exception is refused
            // now rather than in a game.
            strategies.back().create(0, 0);
        } catch (const std::exception& e) {
            refuse(path, "cannot make a robot: " + std::string(e.what()));
        }
    }
    return strategies;
}

}  // namespace

std::vector<const Strategy*> RobotLibrary::load(const std::string& path,
                                                StrategyRegistry& registry) {
    // RTLD_NOW: a library built against other headers usually misses a symbol; say so now.
    void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once and kept, because dlerror clears its message when called; it may return null,
        // which std::string must not be given.
        const char* why = dlerror();
        refuse(path, "cannot be loaded: " + std::string(why ? why : "unknown error"));
    }
    // The handle is never closed: the strategies' code and their robots' vtables live in it.
    void* const symbol = dlsym(handle, EntryPoint);
    if (!symbol) {
        refuse(path, "is not a Quarlow robot library: it exports no " + std::string(EntryPoint) +
                         "() (define it with QUARLOW_ROBOT_LIBRARY)");
    }
    const auto entry = reinterpret_cast<EntryFunction>(symbol);
    const RobotLibraryInfo* const info = entry();
    if (!info) refuse(path, "returned no description from " + std::string(EntryPoint) + "()");
    // Checked before the count and the list are read, as their layout is only known to match when
    // the versions do.
    if (info->version != RobotLibraryVersion) {
        refuse(path, "is built for robot interface version " + std::to_string(info->version) +
                         "; this program loads version " + std::to_string(RobotLibraryVersion) +
                         " (rebuild the library with this program's headers)");
    }
    std::vector<const Strategy*> added;
    for (Strategy& strategy : strategiesOf(path, *info, registry)) {
        added.push_back(&registry.add(std::move(strategy)));
    }
    return added;
}

}  // namespace quarlow
