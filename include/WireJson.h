// WireJson: the strict JSON of the robot protocol, one value per line. parse() accepts exactly
// one value (objects, arrays, strings, numbers, true, false, null) with optional white space
// around it and refuses everything else: trailing text, duplicate keys, bad escapes, control
// characters in strings, leading zeros, nesting deeper than MaxDepth. quote() writes a string
// as a JSON string. Plain values and free functions; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarlow::wire {

// Why a text is not one JSON value, and the byte offset (from 0) where that was found.
class ParseError : public std::runtime_error {
public:
    ParseError(std::size_t offset, const std::string& what)
        : std::runtime_error(what + " at byte " + std::to_string(offset)), offset_(offset) {}
    std::size_t offset() const { return offset_; }

private:
    std::size_t offset_;
};

struct Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

struct Number {
    double real = 0;
    // Set when the text had no fraction or exponent and fits in 64 signed bits.
    std::optional<std::int64_t> integer;
};

struct Value {
    std::variant<std::monostate, bool, Number, std::string, Array, Object> data;

    bool isObject() const { return std::holds_alternative<Object>(data); }
    // The member `key` of an object, or null when this is no object or has no such member.
    const Value* find(std::string_view key) const;
    // The integer this value holds, when it is a number without fraction or exponent.
    std::optional<std::int64_t> integer() const;
    const std::string* string() const { return std::get_if<std::string>(&data); }
    const bool* boolean() const { return std::get_if<bool>(&data); }
    const Array* array() const { return std::get_if<Array>(&data); }
};

inline constexpr int MaxDepth = 32;

// The one value of `text`. Throws ParseError.
Value parse(std::string_view text);

// `text` as a JSON string, quotes included; bytes below 0x20, '"' and '\' escaped.
std::string quote(std::string_view text);

}  // namespace quarlow::wire
