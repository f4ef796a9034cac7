/*
 * Reads JSON text into a tree of values and writes strings back as JSON literals. Parsing is
 * recursive descent: one cursor moves forward over the text, the first character of a value
 * chooses the method that reads it, and objects and arrays call back for their contents one level
 * deeper. The first fault ends the parse with an exception that carries an offset, so a caller
 * gets a whole tree or none. Lookups on the finished tree report a wrong type or an absent member
 * by an empty result instead of throwing.
 */
#include "WireJson.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace quarlow::wire {

namespace {

// Each parse method starts with the cursor on the first character of its construct and leaves it
// just past the last one. The cursor never passes the end of the text, which substr in consume
// relies on.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Value document() {
        Value value = parseValue(0);
        skipSpace();
        // Without this check, input such as "1 2" would be accepted as 1.
        if (pos_ != text_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw ParseError(pos_, what); }

    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    bool consume(std::string_view word) {
        // Near the end substr yields a shorter piece, which simply doesn't match. On a mismatch
        // the cursor stays put, so alternatives can be tried in turn.
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    Value parseValue(int depth) {
        // The outermost value has depth 0. The limit bounds the recursion, so deeply nested input
        // ends in a ParseError rather than exhausting the stack.
        if (depth > MaxDepth) fail("nesting deeper than " + std::to_string(MaxDepth));
        skipSpace();
        if (pos_ >= text_.size()) fail("a value expected");
        const char c = text_[pos_];
        if (c == '{') return parseObject(depth);
        if (c == '[') return parseArray(depth);
        if (c == '"') return Value{parseString()};
        if (consume("true")) return Value{true};
        if (consume("false")) return Value{false};
        if (consume("null")) return Value{};
        if (c == '-' || (c >= '0' && c <= '9')) return Value{parseNumber()};
        fail("a value expected");
    }

    Value parseObject(int depth) {
        ++pos_;
        Object members;
        skipSpace();
        // The empty object is recognized only here. After a comma the loop insists on a name, so a
        // trailing comma is rejected.
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return Value{std::move(members)};
        }
        while (true) {
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"') fail("a member name expected");
            const std::size_t keyAt = pos_;
            std::string key = parseString();
            skipSpace();
            if (!consume(":")) fail("':' expected");
            Value value = parseValue(depth + 1);
            if (!members.emplace(std::move(key), std::move(value)).second) {
                throw ParseError(keyAt, "a duplicate member name");
            }
            skipSpace();
            if (consume(",")) continue;
            if (consume("}")) return Value{std::move(members)};
            fail("',' or '}' expected");
        }
    }

    Value parseArray(int depth) {
        ++pos_;
        Array items;
        skipSpace();
        // As with objects, only an empty array may close here; in "[1,]" parseValue meets the
        // bracket and fails.
        if (consume("]")) return Value{std::move(items)};
        while (true) {
            items.push_back(parseValue(depth + 1));
            skipSpace();
            if (consume(",")) continue;
            if (consume("]")) return Value{std::move(items)};
            fail("',' or ']' expected");
        }
    }

    unsigned hex4() {
        if (pos_ + 4 > text_.size()) fail("four hex digits expected");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                fail("a hex digit expected");
            }
        }
        return code;
    }

    // Splits the code into groups of six bits behind a lead byte that tells the length. 0x20AC
    // takes three bytes: E2, 82, AC. The caller has already joined or refused surrogates, so none
    // are encoded here.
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

    unsigned escapedCode() {
        unsigned code = hex4();
        if (code >= 0xDC00 && code <= 0xDFFF) fail("a lone low surrogate");
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (!consume("\\u")) fail("a lone high surrogate");
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a lone high surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        return code;
    }

    std::string parseString() {
        ++pos_;
        std::string out;
        while (true) {
            if (pos_ >= text_.size()) fail("an unterminated string");
            const char c = text_[pos_++];
            if (c == '"') return out;
            // The cast matters where char is signed: bytes from 0x80 up would be negative and be
            // taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("an unterminated string");
            switch (text_[pos_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': appendUtf8(out, escapedCode()); break;
                // Steps back so that the error offset points at the character after the backslash.
                default: --pos_; fail("a bad escape");
            }
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    Number parseNumber() {
        const std::size_t start = pos_;
        const auto digits = [this] {
            const std::size_t from = pos_;
            while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
            return pos_ - from;
        };
        bool integral = true;
        if (text_[pos_] == '-') ++pos_;
        // A zero must stand alone before the fraction or exponent: "0.5" passes, "05" fails.
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
            if (pos_ < text_.size() && isDigit(text_[pos_])) fail("a leading zero");
        } else if (digits() == 0) {
            fail("a digit expected");
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            integral = false;
            if (digits() == 0) fail("a digit expected after '.'");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            integral = false;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) fail("a digit expected in the exponent");
        }
        // strtod needs a terminated string, which a view into the text doesn't provide.
        const std::string literal(text_.substr(start, pos_ - start));
        Number number;
        number.real = std::strtod(literal.c_str(), nullptr);
        // The integer is set only for a literal without fraction or exponent that fits int64.
        // 9223372036854775808 is one too large, so it keeps only its real value, as does "1.0".
        if (integral) {
            std::int64_t value = 0;
            const auto [end, error] =
                std::from_chars(literal.data(), literal.data() + literal.size(), value);
            if (error == std::errc{} && end == literal.data() + literal.size()) {
                number.integer = value;
            }
        }
        return number;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Null means either that this is no object or that the member is absent. Otherwise the pointer
// refers into this value's own data and must not outlive it.
const Value* Value::find(std::string_view key) const {
    const Object* object = std::get_if<Object>(&data);
    if (!object) return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

std::optional<std::int64_t> Value::integer() const {
    const Number* number = std::get_if<Number>(&data);
    if (!number) return std::nullopt;
    return number->integer;
}

Value parse(std::string_view text) { return Parser(text).document(); }

// Escapes quotes, backslashes and bytes below 0x20; everything else is copied unchanged. The
// reserved size is exact when nothing needs escaping.
std::string quote(std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace quarlow::wire
