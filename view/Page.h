// Page: the viewer page (view/page.html, built into the program) and the self-contained page
// of one replay made from it. Plain functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quarlow::view {

// The page as it stands in view/page.html.
std::string_view pageSource();

// The element of the page the replay goes into, empty in the source.
inline constexpr std::string_view ReplaySlot =
    "<script id=\"replay\" type=\"application/x-ndjson\"></script>";

// The page with `replay` (the text of a replay file, already read and checked) inside it.
// Every '<' of the replay is written as \u003c, which JSON reads as the same character, so
// nothing in it can close the script element. Throws std::logic_error if the source has no
// slot.
std::string pageWithReplay(std::string_view replay);

}  // namespace quarlow::view
