// CallStderr: what a robot program wrote to its standard error, kept for the call it belongs
// to (what it wrote while a call ran, and since the call before it), within caps a call and a
// game, the rest only counted, so that a program that floods cannot grow what the arena holds.
// Owned by one ProgramProcess, which feeds it what its drain reads; used by one thread at a
// time, no lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarlow {

// The standard error of one call: the bytes kept and how many more were cut.
struct CallStderrText {
    std::string text;
    std::size_t cut = 0;

    bool operator==(const CallStderrText&) const = default;
};

class CallStderr {
public:
    static constexpr std::size_t CallBytes = 4096;
    static constexpr std::size_t GameBytes = 64 * 1024;

    // Keeps what fits of `bytes` in both caps and counts the rest.
    void add(std::string_view bytes);
    // The current call's text, after which the next call's begins.
    CallStderrText take();
    // A new game: its own budget of GameBytes (what is pending stays with the next call).
    void newGame() { gameKept_ = text_.text.size(); }

private:
    CallStderrText text_;
    std::size_t gameKept_ = 0;  // bytes kept in this game so far, the pending call's included
};

// `text` split at its newlines, without them; a last piece without a newline is a line too.
std::vector<std::string> stderrLines(std::string_view text);

}  // namespace quarlow
