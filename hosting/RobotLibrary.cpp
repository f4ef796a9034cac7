/*
 * Opens shared libraries of robots with dlopen, checks what their entry point describes and
 * registers the strategies, at once or on demand. load runs openLibrary, then strategiesOf, which
 * checks the whole list and tries each strategy, and touches the registry last. declare opens
 * nothing: the factories it registers run openLibrary when first called. Both ways share one table
 * of opened libraries for the process, which has no lock, so two threads must not open at the same
 * time.
 */
#include "RobotLibrary.h"

#include <dlfcn.h>

#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include "RobotFault.h"

namespace quarlow {

namespace {

// Bounds a count that comes from the library before its array is walked: 100 passes, 0 and 101 are
// refused.
constexpr int MaxStrategies = 100;

using EntryFunction = const RobotLibraryInfo* (*)();

std::string quoted(const std::string& text) { return "'" + text + "'"; }

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw std::runtime_error("robot library " + quoted(path) + " " + why);
}

// The library at `path`, opened and its entry point read and checked; once per process, so
// the later calls return what the first one read.
const RobotLibraryInfo& openLibrary(const std::string& path) {
    // Keyed by the path as spelled, so two spellings of one file have their entry points read
    // separately. The pointers lead into the library's own memory and rely on its staying loaded.
    static std::map<std::string, const RobotLibraryInfo*> opened;
    if (const auto found = opened.find(path); found != opened.end()) return *found->second;
    // RTLD_NOW: a library built against other headers usually misses a symbol; say so now.
    void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Fetched once into a variable because dlerror clears the error it reports: a second call
        // would return null, which std::string cannot take.
        const char* why = dlerror();
        refuse(path, "cannot be loaded: " + std::string(why ? why : "unknown error"));
    }
    // The handle is never closed: the strategies' code and their robots' vtables live in it.
    void* const symbol = dlsym(handle, RobotLibrary::EntryPoint);
    if (!symbol) {
        refuse(path, "is not a Quarlow robot library: it exports no " +
                         std::string(RobotLibrary::EntryPoint) +
                         "() (define it with QUARLOW_ROBOT_LIBRARY)");
    }
    // The symbol's name is the sole evidence of its signature, as dlsym carries no type.
    const auto entry = reinterpret_cast<EntryFunction>(symbol);
    const RobotLibraryInfo* info = nullptr;
    try {
        info = entry();
    } catch (...) {
        refuse(path, "threw from " + std::string(RobotLibrary::EntryPoint) +
                         "(): " + describeCurrentException());
    }
    if (!info) {
        refuse(path,
               "returned no description from " + std::string(RobotLibrary::EntryPoint) + "()");
    }
    // Must come before any read of count or strategies, whose layout is known for this version
    // alone.
    if (info->version != RobotLibraryVersion) {
        refuse(path, "is built for robot interface version " + std::to_string(info->version) +
                         "; this program loads version " + std::to_string(RobotLibraryVersion) +
                         " (rebuild the library with this program's headers)");
    }
    // Reached when every check has passed: a refused library is not remembered, and the next call
    // tries it again from dlopen.
    opened.emplace(path, info);
    return *info;
}

// A factory that calls the library's `make` and lets out only std::exceptions: anything else
// it throws becomes a std::runtime_error naming its type.
RobotFactory factoryOf(Robot* (*make)(int, int)) {
    return [make](int x, int y) {
        try {
            return std::unique_ptr<Robot>(make(x, y));
        } catch (const std::exception&) {
            // Passed on unchanged, so its type and message survive; this handler has to stand
            // before the catch-all.
            throw;
        } catch (...) {
            throw std::runtime_error(describeCurrentException());
        }
    };
}

// The strategies `info` lists, checked one by one and against `registry`, none added yet.
std::vector<Strategy> strategiesOf(const std::string& path, const RobotLibraryInfo& info,
                                   const StrategyRegistry& registry,
                                   const std::function<void(const std::string&)>& beforeMaking) {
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
        // The registry cannot notice a repeat within the library, since none of this batch is in
        // it yet. With A, B, A the third name is compared with both earlier ones and refused.
        for (const Strategy& before : strategies) {
            if (before.name == name) refuse(path, "lists strategy " + name + " twice");
        }
        strategies.push_back(Strategy{name, 0, factoryOf(entry.make), path});
        // Told before the library's robot code runs, so the caller knows which strategy was being
        // tried even if making its robot ends the process.
        if (beforeMaking) beforeMaking(name);
        // Catching std::exception is enough for what the library throws, because factoryOf has
        // already turned anything else into a std::runtime_error.
        try {
            strategies.back().create(0, 0);
        } catch (const std::exception& e) {
            refuse(path, "cannot make a robot: " + std::string(e.what()));
        }
    }
    return strategies;
}

// The factory of strategy `name` of the library at `path`, found when it is first called.
RobotFactory declaredFactory(const std::string& path, const std::string& name) {
    // `make` is a cache that starts empty and is filled by the first successful call. Each copy of
    // this factory has its own, but openLibrary's table keeps the library from being opened again
    // for each.
    return [path, name, make = RobotFactory{}](int x, int y) mutable {
        if (!make) {
            const RobotLibraryInfo& info = openLibrary(path);
            // The list is tested here once more because openLibrary checks just the version, and
            // strategiesOf has not run on this path. A null list or entry is skipped over and ends
            // in the refusal below.
            for (int i = 0; i < info.count && info.strategies; ++i) {
                const RobotLibraryStrategy& entry = info.strategies[i];
                if (entry.name && entry.make && name == entry.name) make = factoryOf(entry.make);
            }
            if (!make) refuse(path, "no longer lists strategy " + name);
        }
        return make(x, y);
    };
}

}  // namespace

std::vector<const Strategy*> RobotLibrary::load(
    const std::string& path, StrategyRegistry& registry,
    const std::function<void(const std::string& name)>& beforeMaking) {
    const RobotLibraryInfo& info = openLibrary(path);
    std::vector<const Strategy*> added;
    // strategiesOf returns its complete vector before the first add, so a refusal of the last
    // strategy leaves the registry without the earlier ones too. The pointers returned are to the
    // registry's strategies, not to the moved-from ones here.
    for (Strategy& strategy : strategiesOf(path, info, registry, beforeMaking)) {
        added.push_back(&registry.add(std::move(strategy)));
    }
    return added;
}

std::vector<const Strategy*> RobotLibrary::declare(const std::string& path,
                                                   const std::vector<std::string>& names,
                                                   StrategyRegistry& registry) {
    std::vector<const Strategy*> added;
    for (const std::string& name : names) {
        // Neither the path nor the name is looked up in the library here: a wrong one shows when
        // the first robot is made.
        added.push_back(&registry.add(Strategy{name, 0, declaredFactory(path, name), path}));
    }
    return added;
}

}  // namespace quarlow
