// OutcomeCodec: the binary form in which a game's outcome crosses from the game process to the
// arena's parent, and its strict reading. Both ends are the same program image after fork, so
// the form is fixed-width fields in the machine's byte order and never leaves the machine: a
// tag byte that no text message of the pipe starts with, the game's figures and its robot
// count, each robot (its name, figures and two time histograms), then the forfeits and the
// lines of standard error, each naming its seat. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Game.h"

namespace quarlow::arena {

// The first byte of every encoded outcome: the pipe's other bodies are "error ..." and
// "fault ..." texts.
inline constexpr char OutcomeTag = '\x01';

// The binary form of an outcome sent through the pipe (framed there with its game and length).
std::string encodeOutcome(const GameOutcome& outcome);
// The same bytes appended to `bytes`: a process that keeps its buffer across its games
// allocates nothing for it.
void encodeOutcomeTo(const GameOutcome& outcome, std::string& bytes);
// Its strict reading: nothing unless the whole body is there and well-formed and nothing
// follows it; decodeOutcome(encodeOutcome(o)) gives o back, every field exactly.
std::optional<GameOutcome> decodeOutcome(std::string_view bytes);

}  // namespace quarlow::arena
