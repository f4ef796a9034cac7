// OutcomeCodec: the text form in which a game's outcome crosses from the game process to the
// arena's parent, and its strict reading. The form is plain words on lines: an "outcome" line
// with the game's figures and its robot count, a "robot" line per robot (its figures and its
// two time histograms), and "end". Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Game.h"

namespace quarlow::arena {

// The text form of an outcome sent through the pipe (framed there with its game and length).
std::string encodeOutcome(const GameOutcome& outcome);
// The same text appended to `text`: a process that keeps its buffer across its games
// allocates nothing for it.
void encodeOutcomeTo(const GameOutcome& outcome, std::string& text);
// Its strict reading: nothing unless the whole text, up to its closing line, is there and
// well-formed; decodeOutcome(encodeOutcome(o)) gives o back.
std::optional<GameOutcome> decodeOutcome(std::string_view text);

}  // namespace quarlow::arena
