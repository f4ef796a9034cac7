// Page: the viewer page (view/page.html, built into the program) and the self-contained page
// of one replay made from it, with the game's rules put in. Plain functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quarlow::view {

// The page as it stands in view/page.html.
std::string_view pageSource();

// The element of the page the replay goes into, empty in the source. The replay goes in as one
// JSON string, so that the page's reader sees its exact characters: an HTML parser turns every
// carriage return of an element's raw text into a line feed.
inline constexpr std::string_view ReplaySlot =
    "<script id=\"replay\" type=\"application/json\"></script>";

// The element of the page the game's rules go into, empty in the source.
inline constexpr std::string_view RulesSlot =
    "<script id=\"rules\" type=\"application/json\"></script>";

// What the page needs of the game's rules (Rules.h), as the JSON text of its rules element:
// {"hazards":{"-1":"block",...}}, the word for what each hazard code does.
std::string rulesJson();

// The page with the game's rules and `replay` (the text of a replay file, already read and
// checked) inside it, as a JSON string: '"' and '\\' escaped, every control character and
// every '<' written as \u00XX, so that no carriage return reaches the HTML parser and nothing
// in it can close the script element. Throws std::logic_error if the source has no single slot
// for each.
std::string pageWithReplay(std::string_view replay);

}  // namespace quarlow::view
