/*
 * Splits the standard error of each robot call into lines once and hands the same lines to three
 * places: the echo stream, the run's file and a short queue per seat that lastLines copies out.
 * The turn in both prefixes is whatever the observer events last stored, so events and calls have
 * to arrive in game order. Lines are shortened only where they are shown; the queues keep them
 * whole.
 */
#include "ProgramCalls.h"

#include "ShownText.h"
#include "WriteAll.h"

namespace quarlow::arena {

namespace {

// The most of one line of standard error a terminal or the file is shown.
constexpr std::size_t ShownLineBytes = 1000;

std::string cutMark(std::size_t cut) {
    return "... " + std::to_string(cut) + " more bytes of standard error cut";
}

}  // namespace

void ProgramCalls::called(const ProgramCall& call) {
    const std::vector<std::string> lines = stderrLines(call.stderrText.text);
    echo(call.seat, lines, call.stderrText.cut);
    writeFile(call.seat, lines, call.stderrText.cut);
    if (call.seat == outputs_.dumpSeat) {
        for (const std::string& line : call.sent) {
            dumped_ += line;
            dumped_ += '\n';
        }
    }
    if (call.seat >= 0) {
        // Queues are made on demand: if the first call comes from seat 3, the vector grows to 4
        // and seats 0 to 2 stay empty.
        if (last_.size() <= static_cast<std::size_t>(call.seat)) last_.resize(call.seat + 1);
        std::deque<std::string>& last = last_[static_cast<std::size_t>(call.seat)];
        for (const std::string& line : lines) {
            last.push_back(line);
            // One line in, at most one out: 25 lines leave the 6th to the 25th.
            if (last.size() > LastLines) last.pop_front();
        }
    }
    if (outputs_.also) outputs_.also(call);
}

std::vector<std::string> ProgramCalls::lastLines(int seat) const {
    if (seat < 0 || static_cast<std::size_t>(seat) >= last_.size()) return {};
    const std::deque<std::string>& last = last_[static_cast<std::size_t>(seat)];
    return {last.begin(), last.end()};
}

void ProgramCalls::echo(int seat, const std::vector<std::string>& lines, std::size_t cut) const {
    if (!outputs_.echo) return;
    const std::string prefix =
        "[turn " + std::to_string(turn_) + " seat " + std::to_string(seat) + "] ";
    for (const std::string& line : lines) {
        *outputs_.echo << prefix << shownText(line, ShownLineBytes) << '\n';
    }
    if (cut > 0) *outputs_.echo << prefix << cutMark(cut) << '\n';
    outputs_.echo->flush();
}

void ProgramCalls::writeFile(int seat, const std::vector<std::string>& lines,
                             std::size_t cut) const {
    // A silent call writes nothing, but one with bytes cut and no lines still gets its cut mark.
    if (outputs_.stderrFile < 0 || (lines.empty() && cut == 0)) return;
    const std::string prefix = "game " + std::to_string(outputs_.game) + " seat " +
                               std::to_string(seat) + " turn " + std::to_string(turn_) + ": ";
    std::string text;
    for (const std::string& line : lines) {
        text += prefix + shownText(line, ShownLineBytes) + '\n';
    }
    if (cut > 0) text += prefix + cutMark(cut) + '\n';
    // One write of the whole call: the games of a run append to one file at once.
    writeAll(outputs_.stderrFile, text);
}

}  // namespace quarlow::arena
