// ReplayWriter: the text of each line of a replay file, one JSON object and a newline, in the
// form docs/replay-format.md gives. Plain functions; safe to call from any thread.
#pragma once

#include <string>

#include "Replay.h"

namespace quarlow::replay {

std::string headerLine(const Header& header);
// A turn, exit or forfeit line.
std::string recordLine(const Record& record);
std::string endLine(const End& end);
// The last line of a game that ended in a robot's fault, in place of the end line.
std::string faultLine(const Failure& fault);

// The whole replay, every line in order.
std::string replayText(const Replay& replay);

}  // namespace quarlow::replay
