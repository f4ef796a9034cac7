#include "LostGames.h"

#include <ostream>
#include <sstream>
#include <utility>

namespace quarlow::arena {

namespace {

std::string namesOf(const LineUp& seats) {
    std::string text;
    for (const std::string& word : seats) {
        if (!text.empty()) text += ", ";
        text += strategyOf(word).name;
    }
    return text;
}

// A word as a POSIX shell reads it back: as it is when it is plain, else in single quotes.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-./=:,+@%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string seconds(double value) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << value << " s";
    return text.str();
}

}  // namespace

const char* lossName(Loss loss) {
    switch (loss) {
        case Loss::Threw: return "threw";
        case Loss::Cheated: return "cheated";
        case Loss::Crashed: return "crashed";
        case Loss::TimedOut: return "timed out";
        default: return "failed";
    }
}

LostGames::LostGames(std::string program, ArenaOptions run)
    : program_(std::move(program)), run_(std::move(run)) {}

std::string LostGames::describe(const Plan& plan, int game, const GameResult& result) {
    const LineUp seats = plan.seats(game);
    std::string text = "game " + std::to_string(game) + " (seed " +
                       std::to_string(plan.seedOf(game)) + "; " + namesOf(seats) + "): ";
    if (result.seat >= 0 && static_cast<std::size_t>(result.seat) < seats.size()) {
        text += "seat " + std::to_string(result.seat) + " " +
                strategyOf(seats[static_cast<std::size_t>(result.seat)]).name + " ";
    }
    return text + result.error;
}

void LostGames::add(const Plan& plan, int game, const GameResult& result) {
    ++count_;
    const LineUp seats = plan.seats(game);
    if (result.seat >= 0 && static_cast<std::size_t>(result.seat) < seats.size()) {
        ++blamed_[strategyOf(seats[static_cast<std::size_t>(result.seat)]).name][result.loss];
    }
    if (listed_.size() >= Listed) return;
    listed_.push_back({describe(plan, game, result), replayCommand(plan, game)});
}

std::string LostGames::describe(const Plan& plan, const Waiting& waiting) {
    const LineUp seats = plan.seats(waiting.game);
    std::string text = "game " + std::to_string(waiting.game) + " (seed " +
                       std::to_string(plan.seedOf(waiting.game)) + "; " + namesOf(seats) + "): ";
    if (waiting.seat < 0 || static_cast<std::size_t>(waiting.seat) >= seats.size()) {
        return text + "running the game's own code, no robot's, for " +
               seconds(waiting.gameSeconds);
    }
    text += "seat " + std::to_string(waiting.seat) + " " +
            strategyOf(seats[static_cast<std::size_t>(waiting.seat)]).name;
    if (waiting.call == RobotCall::None) {
        return text + " in its turn, between its calls, after " + seconds(waiting.gameSeconds);
    }
    return text + " in " + callName(waiting.call) + " for " + seconds(waiting.callSeconds);
}

void LostGames::addUnfinished(const Plan& plan, int first, const Waiting& waiting) {
    Waiting inRun = waiting;
    inRun.game = first + waiting.game;
    unfinished_.push_back({describe(plan, inRun), replayCommand(plan, inRun.game)});
}

std::string LostGames::replayCommand(const Plan& plan, std::int64_t game) const {
    const int index = static_cast<int>(game);
    std::string replay = shellWord(program_);
    for (const std::string& word : replayArguments(run_, plan.seedOf(index), plan.seats(index))) {
        replay += ' ';  // apart: GCC 12 warns wrongly of an overlapping copy in " " + string
        replay += shellWord(word);
    }
    return replay;
}

void LostGames::print(std::ostream& out) const {
    if (!unfinished_.empty()) {
        out << "\nGames unfinished when the run stopped: " << unfinished_.size()
            << ". Each was waiting on:\n";
        for (const Entry& entry : unfinished_) {
            out << "  " << entry.description << "\n    replay: " << entry.replay << "\n";
        }
    }
    if (count_ == 0) return;
    out << "\nGames without a result: " << count_
        << ". They count in no figure above; each is named on standard error.\n";
    for (const Entry& entry : listed_) {
        out << "  " << entry.description << "\n    replay: " << entry.replay << "\n";
    }
    if (count_ > static_cast<int>(listed_.size())) {
        out << "  and " << count_ - static_cast<int>(listed_.size()) << " more.\n";
    }
    for (const auto& [name, losses] : blamed_) {
        int games = 0;
        std::string kinds;
        for (const auto& [loss, count] : losses) {
            games += count;
            if (!kinds.empty()) kinds += ", ";
            kinds += std::string(lossName(loss)) + " " + std::to_string(count);
        }
        out << "  " << name << " was to blame for " << games << (games == 1 ? " game" : " games")
            << " (" << kinds << ").\n";
    }
}

}  // namespace quarlow::arena
