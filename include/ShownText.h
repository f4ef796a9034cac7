// ShownText: text that came from outside the program (a robot program's lines, its standard
// error, what a robot's exception says) made safe to show on a terminal and to keep in a report
// or a file. Every place that shows such text goes through shownText, so that a robot cannot
// move the cursor, clear the screen or start an escape sequence anywhere it is shown. A free
// function over plain values; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarlow {

// `text` as one line that can be shown anywhere: printable ASCII and valid UTF-8 stay as they
// are, while every C0 control (newline and tab too), DEL, C1 control (a raw byte 0x80 to 0x9f
// or the UTF-8 encoding of U+0080 to U+009F) and byte of invalid UTF-8 appears as \xNN, one for
// each byte. A backslash stays as it is, so cleaning text again changes nothing. At most `most`
// bytes (3 or more), "..." included when it is cut; a character or an escape is never cut in two.
std::string shownText(std::string_view text, std::size_t most = std::string::npos);

}  // namespace quarlow
