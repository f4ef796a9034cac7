#include "ShownText.h"

namespace quarlow {

namespace {

constexpr std::string_view Cut = "...";

bool continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// The length of the valid UTF-8 sequence of two or more bytes that starts `text`, or 0 when
// it does not start one: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte, narrower after some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!continuation(byte(i))) return 0;
    }
    return length;
}

void appendEscaped(std::string& out, std::string_view bytes) {
    constexpr const char* Hex = "0123456789abcdef";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += {'\\', 'x', Hex[byte >> 4], Hex[byte & 0xF]};
    }
}

// The next unit of `text` as it is shown: a character as it is, or the escapes of its bytes.
// `used` is set to the bytes of `text` it stands for.
std::string nextUnit(std::string_view text, std::size_t& used) {
    std::string unit;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        used = 1;
        if (lead >= 0x20 && lead < 0x7F) {
            unit += text[0];
        } else {
            appendEscaped(unit, text.substr(0, 1));
        }
        return unit;
    }
    const std::size_t length = sequenceLength(text);
    used = length == 0 ? 1 : length;
    // U+0080 to U+009F, the C1 controls, are the two-byte sequences that begin with 0xC2 and
    // continue below 0xA0: a terminal may act on them as on their raw bytes.
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
    if (length == 0 || c1) {
        appendEscaped(unit, text.substr(0, used));
    } else {
        unit += text.substr(0, used);
    }
    return unit;
}

}  // namespace

std::string shownText(std::string_view text, std::size_t most) {
    if (most < Cut.size()) most = Cut.size();
    // Every byte shows as one byte or more, so beyond this the text is cut in any case; the
    // margin keeps the character at the cut whole.
    if (most != std::string::npos && text.size() > most + 4) text = text.substr(0, most + 4);
    std::string out;
    std::size_t uncut = 0;  // where the text is cut if it does not fit: room for "..." after it
    while (!text.empty()) {
        std::size_t used = 0;
        const std::string unit = nextUnit(text, used);
        if (out.size() + unit.size() > most) {
            out.resize(uncut);
            return out += Cut;
        }
        out += unit;
        if (out.size() + Cut.size() <= most) uncut = out.size();
        text.remove_prefix(used);
    }
    return out;
}

}  // namespace quarlow
