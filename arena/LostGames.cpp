#include "LostGames.h"

#include <ostream>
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

LostGames::LostGames(std::vector<std::string> libraries) : libraries_(std::move(libraries)) {}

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
    std::string replay = "quarlow-arena --replay " + std::to_string(plan.seedOf(game)) +
                         " --robots " + listText(seats);
    for (const std::string& library : libraries_) replay += " --load " + library;
    listed_.push_back({describe(plan, game, result), replay});
}

void LostGames::print(std::ostream& out) const {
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
