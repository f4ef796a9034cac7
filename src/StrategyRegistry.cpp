/*
 * Keeps the process's strategies and finds them by name or number. Built-in ones arrive before
 * main through static StrategyRegistrar objects, which stop the program on failure; other callers
 * use add() and get an exception. Each strategy is checked before it is stored and none is
 * removed, so the pointers handed out stay valid as long as the registry. Listings are sorted on
 * each request, while storage keeps the order of registration.
 */
#include "StrategyRegistry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace quarlow {

namespace {

// nameProblem's message spells this number out, so change both together.
constexpr std::size_t MaxNameLength = 40;

// The cast matters: passing a negative char to the <cctype> functions is undefined.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
}

// Numbered strategies first, by number; then the others, by name.
bool listedBefore(const Strategy* a, const Strategy* b) {
    // Exactly one of the two is unnumbered, and the numbered one goes first. Numbers 0, 3 and 1
    // are thus listed as 1, 3, 0.
    if ((a->number == 0) != (b->number == 0)) return a->number != 0;
    if (a->number != b->number) return a->number < b->number;
    return a->name < b->name;
}

void registerOrAbort(Strategy strategy) {
    try {
        StrategyRegistry::instance().add(std::move(strategy));
    } catch (const std::exception& e) {
        // Before main nobody can catch it: say why and stop. C's stderr, since the standard
        // streams may not be set up yet while static objects are being made.
        std::fprintf(stderr, "quarlow: cannot register a strategy: %s\n", e.what());
        std::abort();
    }
}

}  // namespace

// Use this rather than calling `make` directly, as it guarantees a robot that exists and carries
// the strategy's name.
std::unique_ptr<Robot> Strategy::create(int x, int y) const {
    std::unique_ptr<Robot> robot = make(x, y);
    if (!robot) throw std::runtime_error("strategy " + name + " made no robot");
    if (robot->getName() != name) {
        throw std::runtime_error("strategy " + name + " made a robot named '" + robot->getName() +
                                 "'");
    }
    return robot;
}

StrategyRegistry& StrategyRegistry::instance() {
    // Made on first use, so registrars in other files can use it before main.
    static StrategyRegistry registry;
    return registry;
}

// Returns the problem as text, or an empty string when the name is acceptable.
std::string StrategyRegistry::nameProblem(std::string_view name) {
    if (name.empty()) return "a strategy name cannot be empty";
    if (name.size() > MaxNameLength) {
        return "strategy name '" + std::string(name) + "' is longer than 40 characters";
    }
    // front() needs the emptiness check above. Requiring a letter first also keeps names distinct
    // from the numbers that lookup() accepts.
    if (!isLetter(name.front()) || !std::all_of(name.begin(), name.end(), isNameChar)) {
        return "strategy name '" + std::string(name) +
               "' must be a letter followed by letters, digits, '_' or '-'";
    }
    return {};
}

// All checks come before the strategy is stored, so a refused one leaves the registry as it was.
const Strategy& StrategyRegistry::add(Strategy strategy) {
    if (std::string problem = nameProblem(strategy.name); !problem.empty()) {
        throw std::invalid_argument(problem);
    }
    if (!strategy.make)
        throw std::invalid_argument("strategy " + strategy.name + " has no factory");
    if (const Strategy* taken = find(strategy.name)) {
        throw std::invalid_argument("strategy name " + strategy.name + " (" + strategy.origin +
                                    ") is taken by the one " + taken->origin);
    }
    if (strategy.number < 0) {
        throw std::invalid_argument("strategy " + strategy.name + " has a negative number");
    }
    // Zero means unnumbered and may be shared by many strategies; positive numbers are unique.
    if (strategy.number > 0 && find(strategy.number)) {
        throw std::invalid_argument("strategy number " + std::to_string(strategy.number) +
                                    " is taken by " + find(strategy.number)->name);
    }
    // Held through a pointer so that the strategy keeps its address when the vector grows.
    strategies_.push_back(std::make_unique<Strategy>(std::move(strategy)));
    return *strategies_.back();
}

const Strategy* StrategyRegistry::find(std::string_view name) const {
    const auto found = std::find_if(strategies_.begin(), strategies_.end(),
                                    [name](const auto& s) { return s->name == name; });
    return found == strategies_.end() ? nullptr : found->get();
}

const Strategy* StrategyRegistry::find(int number) const {
    // Without this, 0 would match the first unnumbered strategy.
    if (number <= 0) return nullptr;
    const auto found = std::find_if(strategies_.begin(), strategies_.end(),
                                    [number](const auto& s) { return s->number == number; });
    return found == strategies_.end() ? nullptr : found->get();
}

const Strategy* StrategyRegistry::lookup(std::string_view word) const {
    int number = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), number);
    // The whole word must be a number that fits an int: "4" is looked up by number, while "4x" is
    // left partly unread and "99999999999" overflows, so both are tried as names.
    if (!word.empty() && ec == std::errc{} && end == word.data() + word.size()) {
        return find(number);
    }
    return find(word);
}

std::vector<const Strategy*> StrategyRegistry::all() const {
    std::vector<const Strategy*> list;
    list.reserve(strategies_.size());
    for (const auto& s : strategies_) list.push_back(s.get());
    std::sort(list.begin(), list.end(), listedBefore);
    return list;
}

std::vector<const Strategy*> StrategyRegistry::numbered() const {
    std::vector<const Strategy*> list = all();
    // Relies on all() putting unnumbered strategies last: everything from the first one on is cut.
    list.erase(
        std::find_if(list.begin(), list.end(), [](const Strategy* s) { return s->number == 0; }),
        list.end());
    return list;
}

std::string StrategyRegistry::names(std::string_view separator) const {
    std::string text;
    for (const Strategy* s : all()) {
        // Separators go only between names, so an empty registry gives an empty string.
        if (!text.empty()) text += separator;
        text += s->name;
    }
    return text;
}

StrategyRegistrar::StrategyRegistrar(std::string name, RobotFactory make)
    : StrategyRegistrar(0, std::move(name), std::move(make)) {}

// Meant for static objects, so a refused strategy aborts the program instead of throwing.
StrategyRegistrar::StrategyRegistrar(int number, std::string name, RobotFactory make) {
    registerOrAbort(Strategy{std::move(name), number, std::move(make), "built in"});
}

}  // namespace quarlow
