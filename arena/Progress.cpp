/*
 * Formats how far a run is and redraws it in place on one terminal line. update measures the time
 * since construction, lets formatProgress turn it into a rate and a time left, and appends the
 * caller's note, which formatStuck can build; finish wipes the line. drawn_ and lastDraw_ carry
 * the throttling from one update to the next.
 */
#include "Progress.h"

#include <cmath>
#include <ostream>
#include <sstream>

namespace quarlow::arena {

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// Carriage return, then erase to the end of the line.
const char* const ClearLine = "\r\033[K";

}  // namespace

std::string formatProgress(int done, int total, double seconds) {
    std::ostringstream line;
    line << done << '/' << total << " games, ";
    // Without a finished game or any elapsed time there is no usable rate, and the time left below
    // divides by it.
    if (done == 0 || seconds <= 0.0) {
        line << "-- games/s, -- s left";
        return line.str();
    }
    const double rate = done / seconds;
    line.setf(std::ios::fixed);
    line.precision(1);
    line << rate << " games/s, ";
    // Rounded up, so unfinished games do not show as 0 s: 30 of 100 games in 20 s make 1.5
    // games/s, and 70 / 1.5 = 46.7 gives "47 s left".
    line << formatTimeLeft(std::ceil((total - done) / rate)) << " left";
    return line.str();
}

std::string formatTimeLeft(double seconds) {
    const auto whole = static_cast<long long>(seconds);
    if (whole < 60) return std::to_string(whole) + " s";
    const auto twoDigits = [](long long value) {
        return std::string(value < 10 ? "0" : "") + std::to_string(value);
    };
    return std::to_string(whole / 3600) + ":" + twoDigits(whole / 60 % 60) + ":" +
           twoDigits(whole % 60);
}

ProgressLine::ProgressLine(std::ostream& out, bool enabled, int total)
    : out_(out), enabled_(enabled), total_(total), start_(Clock::now()), lastDraw_(start_) {}

std::string formatStuck(const std::vector<StuckGame>& stuck) {
    constexpr std::size_t Named = 2;  // the line stays short enough for a terminal
    if (stuck.empty()) return {};
    std::string text = "stuck: ";
    for (std::size_t i = 0; i < stuck.size() && i < Named; ++i) {
        if (i > 0) text += ", ";
        text += "game " + std::to_string(stuck[i].game) + " " + stuck[i].what;
    }
    if (stuck.size() > Named) text += " and " + std::to_string(stuck.size() - Named) + " more";
    return text;
}

void ProgressLine::update(int done, const std::string& note) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    // The first draw and the final count pass the throttle, so even a very short run shows its
    // line.
    if (drawn_ && done < total_ && now - lastDraw_ < RedrawInterval) return;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    out_ << ClearLine << formatProgress(done, total_, seconds) << (note.empty() ? "" : "; ") << note
         << std::flush;
    lastDraw_ = now;
    drawn_ = true;
}

void ProgressLine::finish() {
    if (enabled_ && drawn_) out_ << ClearLine << std::flush;
    // The next update, if one comes, then draws at once whatever lastDraw_ holds.
    drawn_ = false;
}

}  // namespace quarlow::arena
