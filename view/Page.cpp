#include "Page.h"

#include <stdexcept>

#include "Json.h"
#include "Rules.h"

namespace quarlow::view {

namespace {

// The word the page shows for what a hazard does.
const char* wordOf(HazardCode code) {
    switch (code) {
        case HazardCode::Block: return "block";
        case HazardCode::Teleport: return "teleport";
        case HazardCode::Damage: return "damage";
    }
    // Reached when the enum has a value with no case above, so a new hazard code needs its word
    // there before a page can be built.
    throw std::logic_error("a hazard code without a word");
}

// Where the text of the one `slot` of the source goes in: right after its opening tag.
std::size_t insidePlace(std::string_view source, std::string_view slot, const char* what) {
    const std::size_t at = source.find(slot);
    if (at == std::string_view::npos || source.find(slot, at + 1) != std::string_view::npos)
        throw std::logic_error(std::string("the viewer page has no single ") + what + " slot");
    // The offset counts from the start of `source`. For RulesSlot the '>' is at 42 within the
    // slot, so text goes in at `at` + 43.
    return at + slot.find("></script>") + 1;
}

// Appends `text` as a JSON string that HTML leaves as it is inside a script element.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || c == '<') {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string rulesJson() {
    JsonWriter json;
    json.beginObject().key("hazards").beginObject();
    for (const HazardCode code : HazardCodes) {
        json.key(std::to_string(static_cast<int>(code))).value(wordOf(code));
    }
    return json.endObject().endObject().take();
}

std::string pageWithReplay(std::string_view replay) {
    const std::string_view source = pageSource();
    const std::size_t rules = insidePlace(source, RulesSlot, "rules");
    const std::size_t inside = insidePlace(source, ReplaySlot, "replay");
    if (rules > inside) throw std::logic_error("the viewer page has its rules after its replay");

    std::string page;
    page.reserve(source.size() + replay.size() + replay.size() / 10 + 64);
    page.append(source.substr(0, rules));
    page += rulesJson();
    page.append(source.substr(rules, inside - rules));
    appendJsonString(page, replay);
    page.append(source.substr(inside));
    return page;
}

}  // namespace quarlow::view
