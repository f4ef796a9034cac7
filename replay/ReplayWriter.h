// ReplayWriter: the text of each line of a replay file, one JSON object and a newline, in the
// form docs/replay-format.md gives. Plain functions; safe to call from any thread.
#pragma once

#include <string>

#include "Replay.h"

namespace quarlow::replay {

std::string headerLine(const Header& header);
// A turn or exit line.
std::string recordLine(const Record& record);
std::string endLine(const End& end);

// The whole replay, every line in order.
std::string replayText(const Replay& replay);

}  // namespace quarlow::replay
