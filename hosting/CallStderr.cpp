/*
 * Trims standard error to the room left as it arrives, then hands it over call by call.
 */
#include "CallStderr.h"

#include <algorithm>
#include <utility>

namespace quarlow {

void CallStderr::add(std::string_view bytes) {
    // The inner min keeps the unsigned subtraction from wrapping; early in a game, with 4000 bytes
    // pending, 200 more keep 96 and cut 104.
    const std::size_t room = std::min(CallBytes - std::min(CallBytes, text_.text.size()),
                                      GameBytes - std::min(GameBytes, gameKept_));
    const std::size_t kept = std::min(room, bytes.size());
    text_.text.append(bytes.substr(0, kept));
    gameKept_ += kept;
    text_.cut += bytes.size() - kept;
}

CallStderrText CallStderr::take() {
    // gameKept_ stays as it is, so taking text frees no game budget.
    return std::exchange(text_, {});
}

std::vector<std::string> stderrLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        lines.emplace_back(text.substr(0, newline));
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    }
    return lines;
}

}  // namespace quarlow
