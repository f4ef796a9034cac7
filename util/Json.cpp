/*
 * Turns JSON text into a tree of JsonValue and writes JSON text piece by piece. Reading is one
 * pass from left to right: parseJson runs a Parser whose methods call each other along the nesting
 * and share one position, and the first mistake throws a JsonError, so no partial value comes out.
 * Writing appends to one string, with a stack that has one entry per open array or object;
 * separate() uses it to decide whether a comma is due before a key or a value. The writer's calls
 * must follow the structure of the text: a close for each open, and one value after each key.
 */
#include "Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>

namespace quarlow {

namespace {

// A recursive-descent parser over one text; `pos_` is the byte offset of the next character.
class Parser {
public:
    Parser(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

    // Accepts exactly one value with optional space around it: "1 2" fails at the '2'. An empty
    // text fails in parseValue.
    JsonValue parseDocument() {
        skipSpace();
        JsonValue value = parseValue(0);
        skipSpace();
        if (pos_ < text_.size()) fail("text after the end of the value");
        return value;
    }

private:
    // Offsets are counted from 0 inside the parser and from 1 in the error. fail() reports the
    // current position, so a method that has already moved past the mistake uses failAt() with a
    // position it saved.
    [[noreturn]] void fail(const std::string& what) const { throw JsonError(pos_ + 1, what); }
    [[noreturn]] void failAt(std::size_t pos, const std::string& what) const {
        throw JsonError(pos + 1, what);
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    // Must not be called at the end of the text; callers test atEnd() first.
    char peek() const { return text_[pos_]; }

    void skipSpace() {
        // These four are the only space characters JSON has. std::isspace would also let vertical
        // tabs and form feeds through.
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++pos_;
    }

    void expect(char c, const char* context) {
        if (atEnd()) fail(std::string("the text ends ") + context);
        if (peek() != c) fail(std::string("expected '") + c + "' " + context);
        ++pos_;
    }

    // Expects pos_ on the first character of the value, with space already skipped, and leaves it
    // just behind the value. Only arrays and objects raise the depth, so plain values are accepted
    // at any limit.
    JsonValue parseValue(int depth) {
        if (atEnd()) fail("the text ends where a value should start");
        switch (peek()) {
            case '{': return parseObject(depth + 1);
            case '[': return parseArray(depth + 1);
            case '"': return JsonValue(parseString());
            case 't': return parseWord("true", JsonValue(true));
            case 'f': return parseWord("false", JsonValue(false));
            case 'n': return parseWord("null", JsonValue());
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parseNumber();
                fail(std::string("unexpected character '") + peek() + "'");
        }
    }

    JsonValue parseWord(std::string_view word, JsonValue value) {
        // substr stops at the end of the text, so a short rest simply compares unequal. "tru" at
        // the end is then reported as a text that ends too early, but "trux" as an unexpected
        // character at its 't'.
        if (text_.substr(pos_, word.size()) != word) {
            if (text_.size() - pos_ < word.size() && word.starts_with(text_.substr(pos_)))
                fail("the text ends inside '" + std::string(word) + "'");
            fail("unexpected character '" + std::string(1, peek()) + "'");
        }
        pos_ += word.size();
        return value;
    }

    // Bounds the recursion, so that a text of many brackets cannot exhaust the call stack. With a
    // limit of 2, [[1]] passes and [[[1]]] fails at its third bracket.
    void checkDepth(int depth) const {
        if (depth > maxDepth_) fail("nested deeper than " + std::to_string(maxDepth_) + " levels");
    }

    // Whether `key` names a member already: a scan while the object is small, then a sorted
    // copy of the names (filled once, `names`), so that a long object is still read in n log n.
    static bool isDuplicate(const JsonObject& members, std::set<std::string, std::less<>>& names,
                            const std::string& key) {
        constexpr std::size_t ScannedMembers = 16;
        if (members.size() < ScannedMembers) {
            return std::any_of(members.begin(), members.end(),
                               [&key](const auto& member) { return member.first == key; });
        }
        // Reached first at the 17th key, when 16 members are stored. The insert below adds the new
        // key as well, so the set keeps up with the members without being filled again.
        if (names.empty()) {
            for (const auto& member : members) names.insert(member.first);
        }
        return !names.insert(key).second;
    }

    JsonValue parseObject(int depth) {
        checkDepth(depth);
        ++pos_;  // '{'
        JsonObject members;
        std::set<std::string, std::less<>> names;
        skipSpace();
        if (!atEnd() && peek() == '}') {
            ++pos_;
            return JsonValue(std::move(members));
        }
        while (true) {
            skipSpace();
            if (atEnd()) fail("the text ends inside an object");
            if (peek() != '"') fail("expected a member name in quotes");
            // Kept because parseString moves on: a duplicate is reported at the opening quote of
            // its name.
            const std::size_t keyPos = pos_;
            std::string key = parseString();
            if (isDuplicate(members, names, key)) {
                failAt(keyPos, "duplicate member \"" + key + "\"");
            }
            skipSpace();
            expect(':', "after a member name");
            skipSpace();
            JsonValue value = parseValue(depth);
            members.emplace_back(std::move(key), std::move(value));
            skipSpace();
            if (atEnd()) fail("the text ends inside an object");
            if (peek() == '}') {
                ++pos_;
                return JsonValue(std::move(members));
            }
            if (peek() != ',') fail("expected ',' or '}' in an object");
            // After a comma the loop demands a quoted name, so {"a":1,} is refused. The empty
            // object is handled before the loop for the same reason.
            ++pos_;
        }
    }

    JsonValue parseArray(int depth) {
        checkDepth(depth);
        ++pos_;  // '['
        JsonArray items;
        skipSpace();
        if (!atEnd() && peek() == ']') {
            ++pos_;
            return JsonValue(std::move(items));
        }
        while (true) {
            skipSpace();
            // A ']' here can only follow a comma, and parseValue refuses it, so [1,] is an error.
            items.push_back(parseValue(depth));
            skipSpace();
            if (atEnd()) fail("the text ends inside an array");
            if (peek() == ']') {
                ++pos_;
                return JsonValue(std::move(items));
            }
            if (peek() != ',') fail("expected ',' or ']' in an array");
            ++pos_;
        }
    }

    unsigned parseHex4() {
        // pos_ never exceeds the size, so the subtraction cannot wrap around. Moving to the end
        // first makes the error point to where the text stops.
        if (text_.size() - pos_ < 4) {
            pos_ = text_.size();
            fail("the text ends inside a \\u escape");
        }
        unsigned code = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            const char c = peek();
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= c - '0';
            else if (c >= 'a' && c <= 'f')
                code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                code |= c - 'A' + 10;
            else
                fail("bad hex digit in a \\u escape");
        }
        return code;
    }

    // Takes a code point up to 0x10FFFF that is no surrogate; parseUnicodeEscape sees to both.
    // Each trailing byte carries six bits: 0x20AC becomes E2 82 AC.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // A \u escape, with its second half when it opens a surrogate pair.
    void parseUnicodeEscape(std::string& out) {
        // pos_ is already past the 'u', so this is the backslash, where surrogate errors are
        // reported.
        const std::size_t start = pos_ - 2;
        unsigned code = parseHex4();
        if (code >= 0xDC00 && code <= 0xDFFF) failAt(start, "lone low surrogate in a \\u escape");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u")
                failAt(start, "lone high surrogate in a \\u escape");
            pos_ += 2;
            const unsigned low = parseHex4();
            if (low < 0xDC00 || low > 0xDFFF) failAt(start, "lone high surrogate in a \\u escape");
            // Each half carries ten bits, counted from 0x10000. For D83D and DE00 that is 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }

    // One multi-byte UTF-8 sequence at pos_, checked (no overlong forms, no surrogates).
    void copyUtf8Sequence(std::string& out) {
        const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
        const unsigned lead = byte(pos_);
        // Continuation bytes (0x80 to 0xBF) cannot start a sequence, and C0 and C1 could only
        // start overlong ones, so these get length 0. The size check below must come before the
        // loop reads the following bytes.
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || lead > 0xF4) fail("invalid UTF-8 in a string");
        if (text_.size() - pos_ < static_cast<std::size_t>(length))
            fail("invalid UTF-8 in a string");
        // Keeps the payload bits of the lead byte: five, four or three for a length of 2, 3 or 4.
        unsigned code = lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            const unsigned next = byte(pos_ + i);
            if ((next & 0xC0) != 0x80) fail("invalid UTF-8 in a string");
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code point that needs this length; anything less is an overlong form. E0 80
        // 80 decodes to 0, below 0x800, and is refused.
        const unsigned least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail("invalid UTF-8 in a string");
        out.append(text_.substr(pos_, length));
        pos_ += length;
    }

    // Returns the decoded text, without quotes and with escapes replaced. The casts to unsigned
    // char matter: where char is signed, a UTF-8 byte is negative and would pass for a control
    // character.
    std::string parseString() {
        ++pos_;  // '"'
        std::string out;
        while (true) {
            if (atEnd()) fail("the text ends inside a string");
            const char c = peek();
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) fail("control character inside a string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                copyUtf8Sequence(out);
                continue;
            }
            ++pos_;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd()) fail("the text ends inside a string");
            const char e = peek();
            ++pos_;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': parseUnicodeEscape(out); break;
                // Both the backslash and the letter have been passed, so the error goes back two
                // bytes to the backslash.
                default: failAt(pos_ - 2, std::string("bad escape '\\") + e + "' in a string");
            }
        }
    }

    bool digitAt(std::size_t pos) const {
        return pos < text_.size() && text_[pos] >= '0' && text_[pos] <= '9';
    }

    // Whether the digits of a number literal, before any exponent, are not all zeros.
    static bool hasNonzeroDigit(std::string_view literal) {
        // The exponent is cut off because its digits say nothing about zero: 0e5 is a true zero,
        // while 1e-400 is a nonzero number that a double cannot hold.
        const std::string_view digits = literal.substr(0, literal.find_first_of("eE"));
        return digits.find_first_of("123456789") != std::string_view::npos;
    }

    // The number grammar of RFC 8259: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    JsonValue parseNumber() {
        const std::size_t start = pos_;
        if (peek() == '-') ++pos_;
        if (!digitAt(pos_)) fail(atEnd() ? "the text ends inside a number" : "bad number");
        // Refuses 01 and -01; 0, -0 and 0.5 pass, since no digit follows their zero.
        if (peek() == '0' && digitAt(pos_ + 1)) fail("a number may not have a leading zero");
        while (digitAt(pos_)) ++pos_;
        bool integral = true;
        if (!atEnd() && peek() == '.') {
            integral = false;
            ++pos_;
            if (!digitAt(pos_)) fail("a number needs digits after its '.'");
            while (digitAt(pos_)) ++pos_;
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++pos_;
            if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos_;
            if (!digitAt(pos_)) fail("a number needs digits in its exponent");
            while (digitAt(pos_)) ++pos_;
        }
        // The grammar is checked by now, so from_chars only converts. It ignores the locale, so
        // '.' is the decimal point everywhere.
        const std::string literal(text_.substr(start, pos_ - start));
        JsonValue::Number number;
        const auto [realEnd, realEc] =
            std::from_chars(literal.data(), literal.data() + literal.size(), number.real);
        // A double must hold the number at full precision: beyond the largest double or,
        // nonzero, below the smallest normal one (rounding to zero or to a subnormal) is out of
        // range alike.
        if (realEc != std::errc{} || !std::isfinite(number.real) ||
            (number.real != 0 && !std::isnormal(number.real)) ||
            (number.real == 0 && hasNonzeroDigit(literal)))
            failAt(start, "number out of range");
        // A literal without fraction or exponent is also converted exactly, because a double
        // cannot hold every integer beyond 2^53. If it does not fit the integer type, isInteger is
        // false and the real value still stands.
        if (integral) {
            const auto [end, ec] =
                std::from_chars(literal.data(), literal.data() + literal.size(), number.integer);
            number.isInteger = ec == std::errc{} && end == literal.data() + literal.size();
        }
        return JsonValue(number);
    }

    // Only a view: the caller's text must stay alive while the parser runs.
    std::string_view text_;
    int maxDepth_;
    // Never more than text_.size(); the subtractions that measure the remaining text depend on it.
    std::size_t pos_ = 0;
};

}  // namespace

// Returns nullptr both for a missing key and for a value that is no object. A member that holds
// null still gives a pointer. The search is linear in the number of members.
const JsonValue* JsonValue::find(std::string_view key) const {
    if (!isObject()) return nullptr;
    for (const auto& [name, value] : object()) {
        if (name == key) return &value;
    }
    return nullptr;
}

std::string JsonValue::kindName() const {
    // The numbers are the positions of the alternatives in value_, so a change to their order must
    // be made here too.
    switch (value_.index()) {
        case 0: return "null";
        case 1: return "true or false";
        case 2: return "a number";
        case 3: return "a string";
        case 4: return "an array";
        default: return "an object";
    }
}

JsonValue parseJson(std::string_view text, int maxDepth) {
    return Parser(text, maxDepth).parseDocument();
}

// A value after its key takes no comma, and neither does the first element of a container or a
// value at top level. For {"a":1,"b":2} the key "a" clears the object's flag, 1 only uses up
// afterKey_, and the key "b" gets the comma.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (empty_.empty()) return;
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
}

JsonWriter& JsonWriter::open(char bracket) {
    // Must come before the push: the bracket is an element of the enclosing container, whose flag
    // decides about the comma.
    separate();
    out_ += bracket;
    empty_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    out_ += bracket;
    // Needs an open container, since pop_back on an empty vector is undefined. Whether the bracket
    // matches the opening one is not checked.
    empty_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    out_ += jsonQuote(name, quoting_);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    separate();
    // The longest 64-bit integer has 20 characters with its sign, and to_chars adds no terminator,
    // so the conversion cannot fail.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out_.append(digits, result.ptr);
    return *this;
}

namespace {

// A template so that to_chars sees the caller's own type and writes the shortest digits that read
// back to it: 0.1f gives 0.1, where the same number widened to double would give
// 0.10000000149011612.
template <typename Real>
void appendReal(std::string& out, Real number) {
    if (!std::isfinite(number)) {
        out += "null";  // JSON has no infinities; the recorder never writes one
        return;
    }
    // A double subnormal is written as the zero of its sign, which the parser reads; it refuses
    // the subnormal. (A float's subnormals are normal doubles.)
    const double wide = number;
    if (wide != 0 && !std::isnormal(wide)) number = std::copysign(Real{0}, number);
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

}  // namespace

JsonWriter& JsonWriter::value(double number) {
    separate();
    appendReal(out_, number);
    return *this;
}

JsonWriter& JsonWriter::value(float number) {
    separate();
    appendReal(out_, number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    out_ += jsonQuote(text, quoting_);
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

// Written in place, without a call per number: the cells of the world's columns are most of a
// robot program's request. A cell is one digit with its sign; any other int is converted.
JsonWriter& JsonWriter::integers(const std::vector<int>& numbers) {
    beginArray();
    constexpr std::size_t MostChars = 12;  // a comma, a sign and ten digits
    const std::size_t start = out_.size();
    // Makes room for the longest case once, so that `end` stays valid during the loop. The numbers
    // 3 and -12 get 24 bytes and use 5, "3,-12".
    out_.resize(start + numbers.size() * MostChars);
    char* end = out_.data() + start;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) *end++ = ',';
        const int n = numbers[i];
        if (n >= -9 && n <= 9) {
            if (n < 0) *end++ = '-';
            *end++ = static_cast<char>('0' + (n < 0 ? -n : n));
        } else {
            // The limit leaves 11 characters, just enough for -2147483648; the twelfth is the
            // comma written above.
            end = std::to_chars(end, end + MostChars - 1, n).ptr;
        }
    }
    // Cuts off the unused room, which would otherwise stay in the text as zero bytes.
    out_.resize(static_cast<std::size_t>(end - out_.data()));
    if (!numbers.empty()) empty_.back() = false;
    return endArray();
}

// Inserts the text as it is, as one element. It must be exactly one complete JSON value, because
// nothing here checks it.
JsonWriter& JsonWriter::json(std::string_view text) {
    separate();
    out_ += text;
    return *this;
}

// Hands over the text and resets the writer for a new document; the quoting mode stays. Containers
// still open are not closed, so the caller ends them first. The clear() is needed because a
// moved-from string has no specified content.
std::string JsonWriter::take() {
    std::string text = std::move(out_);
    out_.clear();
    empty_.clear();
    afterKey_ = false;
    return text;
}

std::string jsonQuote(std::string_view text, JsonQuoting quoting) {
    static const char Hex[] = "0123456789abcdef";
    const bool forScript = quoting == JsonQuoting::ForScript;
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and be
        // escaped as control characters. As it is, UTF-8 is copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (forScript && (c == '\n' || c == '\t' || c == '\r')) {
            out += '\\';
            out += c == '\n' ? 'n' : c == '\t' ? 't' : 'r';
        } else if (u < 0x20 || (forScript && c == '<')) {
            out += "\\u00";
            out += Hex[u >> 4];
            out += Hex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace quarlow
