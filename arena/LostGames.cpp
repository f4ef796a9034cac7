/*
 * Turns games that gave no result, and games still running at a stop, into stored data and later
 * into report text. add and addUnfinished take the plan and a game number, build the label from
 * them and store it with a replay command made at once, so print needs no plan. The static
 * describe overloads build the same data and word it with the same functions, but change no
 * counter or list, so a line printed during the run reads like the one in the report. Seats index
 * the line-up, and a seat outside it means that no robot is named.
 */
#include "LostGames.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <utility>

#include "ShownText.h"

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
    // An empty word is not plain: unquoted it would vanish from the command line, while '' stays
    // an argument.
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-./=:,+@%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
    // escaped quote and opens them again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Callers test a seat with this before they index the line-up; -1, the mark for no robot, fails
// here, as does a seat past the end.
bool inLineUp(const LineUp& seats, int seat) {
    return seat >= 0 && static_cast<std::size_t>(seat) < seats.size();
}

// "seat 2 Rogue", or nothing for no seat of the line-up.
std::string seatText(const LineUp& seats, int seat) {
    // The empty text is a signal: the callers test for it to choose their wording without a robot.
    if (!inLineUp(seats, seat)) return {};
    return "seat " + std::to_string(seat) + " " +
           strategyOf(seats[static_cast<std::size_t>(seat)]).name;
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

GameLabel labelOf(const Plan& plan, int game) {
    return {game, plan.seedOf(game), plan.seats(game)};
}

std::string labelText(const GameLabel& label) {
    return "game " + std::to_string(label.game) + " (seed " + std::to_string(label.seed) + "; " +
           namesOf(label.seats) + ")";
}

std::string lossText(const LostGame& lost) {
    const std::string robot = seatText(lost.label.seats, lost.seat);
    return robot.empty() ? lost.error : robot + " " + lost.error;
}

std::string waitText(const UnfinishedGame& game) {
    // Two clocks are in play: the game's own code and a robot between calls are timed by
    // gameSeconds, a robot inside a call by callSeconds.
    const Waiting& waiting = game.waiting;
    const std::string robot = seatText(game.label.seats, waiting.seat);
    if (robot.empty()) {
        return "running the game's own code, no robot's, for " + seconds(waiting.gameSeconds);
    }
    if (waiting.call == RobotCall::None) {
        return robot + " in its turn, between its calls, after " + seconds(waiting.gameSeconds);
    }
    return robot + " in " + callName(waiting.call) + " for " + seconds(waiting.callSeconds);
}

std::string lastWordsText(const LostGame& lost) {
    std::string text;
    for (const SeatWords& words : lost.lastWords) {
        const std::string robot = seatText(lost.label.seats, words.seat);
        // Unlike lossText, a seat outside the line-up still gets its number here, so the lines
        // below always have a heading.
        text += "    " + (robot.empty() ? "seat " + std::to_string(words.seat) : robot) +
                ": its standard error ended with:\n";
        for (const std::string& line : words.lines) text += "    | " + shownText(line) + "\n";
    }
    return text;
}

LostGames::LostGames(std::string program, ArenaOptions run)
    : program_(std::move(program)), run_(std::move(run)) {}

std::string LostGames::describe(const Plan& plan, int game, const GameResult& result) {
    // crashInPool and lastWords keep their defaults: the one-line text uses neither, and a static
    // function has no run options to look the library up in.
    const LostGame lost{labelOf(plan, game), result.seat, result.loss, result.error};
    return labelText(lost.label) + ": " + lossText(lost);
}

LostGame LostGames::lostGame(const Plan& plan, int game, const GameResult& result) const {
    LostGame lost{labelOf(plan, game), result.seat, result.loss, result.error, false,
                  result.lastWords};
    if (result.loss == Loss::Crashed && inLineUp(lost.label.seats, result.seat)) {
        const std::string& origin =
            strategyOf(lost.label.seats[static_cast<std::size_t>(result.seat)]).origin;
        // The origin must equal a library of the options character for character; the same file
        // written as another path would not match.
        lost.crashInPool =
            std::find(run_.libraries.begin(), run_.libraries.end(), origin) != run_.libraries.end();
    }
    return lost;
}

void LostGames::add(const Plan& plan, int game, const GameResult& result) {
    ++count_;
    const LineUp seats = plan.seats(game);
    if (inLineUp(seats, result.seat)) {
        // Keyed by strategy name, so seats playing the same strategy share one entry. A loss with
        // no seat to blame is in count_ alone, and the per-strategy figures may add up to less
        // than it.
        ++blamed_[strategyOf(seats[static_cast<std::size_t>(result.seat)]).name][result.loss];
    }
    // The cap comes after both tallies, so games beyond it still count: of 12 lost games, 10 are
    // listed and print adds "and 2 more".
    if (listed_.size() >= Listed) return;
    listed_.push_back({lostGame(plan, game, result), replayCommand(plan, game)});
}

std::string LostGames::describe(const Plan& plan, const Waiting& waiting) {
    const UnfinishedGame game{labelOf(plan, waiting.game), waiting};
    return labelText(game.label) + ": " + waitText(game);
}

void LostGames::addUnfinished(const Plan& plan, int first, const Waiting& waiting) {
    Waiting inRun = waiting;
    // waiting.game counts from first: with first 20 and waiting.game 3 this is game 23. Label,
    // stored waiting and replay must all use the sum, or they would name different games.
    inRun.game = first + waiting.game;
    unfinished_.push_back({{labelOf(plan, inRun.game), inRun}, replayCommand(plan, inRun.game)});
}

std::string LostGames::replayCommand(const Plan& plan, std::int64_t game) const {
    // The plan takes int game numbers, so game must fit an int.
    const int index = static_cast<int>(game);
    std::string replay = shellWord(program_);
    // The seed and seats passed are those of this one game, not the run's, and each word is quoted
    // separately so that spaces in it do not split it.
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
        for (const Unfinished& entry : unfinished_) {
            out << "  " << labelText(entry.game.label) << ": " << waitText(entry.game)
                << "\n    replay: " << entry.replay << "\n";
        }
    }
    // Only the lost games end here; the unfinished ones above are printed even when no game was
    // lost.
    if (count_ == 0) return;
    out << "\nGames without a result: " << count_
        << ". They count in no figure above; each is named on standard error.\n";
    for (const Lost& entry : listed_) {
        out << "  " << labelText(entry.game.label) << ": " << lossText(entry.game) << "\n"
            << lastWordsText(entry.game) << "    replay: " << entry.replay << "\n";
        if (entry.game.crashInPool) {
            out << "    the replay plays it in a fresh process: the arena plays many games "
                   "in one, and a crash\n    of a library robot that comes of what its "
                   "process did before may not happen there\n";
        }
    }
    if (count_ > static_cast<int>(listed_.size())) {
        out << "  and " << count_ - static_cast<int>(listed_.size()) << " more.\n";
    }
    // The total is summed from the kinds: threw 2 and crashed 1 give "3 games (threw 2, crashed
    // 1)", whatever order the map holds the kinds in.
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
