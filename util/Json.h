// Json: the one strict JSON of the game (RFC 8259), read by the robot protocol and by the
// replay files, and the writer and string quoting they share. The parser accepts exactly one
// value with optional white space around it, refuses everything else (trailing text, duplicate
// keys, bad escapes, lone surrogates, invalid UTF-8, control characters in strings, leading
// zeros, numbers beyond a double, nesting deeper than its limit) and says where and why. Plain
// values and functions without shared state; safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarlow {

// A parse failure: `column` is the 1-based byte position in the text where it was found.
class JsonError : public std::runtime_error {
public:
    JsonError(std::size_t column, const std::string& what)
        : std::runtime_error(what), column_(column) {}
    std::size_t column() const { return column_; }

private:
    std::size_t column_;
};

class JsonValue;
using JsonArray = std::vector<JsonValue>;
// Members in the order of the text; keys are unique.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

class JsonValue {
public:
    // A number keeps its integer value exactly when the text had no fraction or exponent and
    // fits in 64 bits; `real` always holds its value as a double.
    struct Number {
        double real = 0;
        bool isInteger = false;
        std::int64_t integer = 0;
    };

    JsonValue() = default;  // null
    explicit JsonValue(bool value) : value_(value) {}
    explicit JsonValue(Number value) : value_(value) {}
    explicit JsonValue(std::string value) : value_(std::move(value)) {}
    explicit JsonValue(JsonArray value) : value_(std::move(value)) {}
    explicit JsonValue(JsonObject value) : value_(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isNumber() const { return std::holds_alternative<Number>(value_); }
    bool isString() const { return std::holds_alternative<std::string>(value_); }
    bool isArray() const { return std::holds_alternative<JsonArray>(value_); }
    bool isObject() const { return std::holds_alternative<JsonObject>(value_); }

    // The accessors require the matching kind (std::bad_variant_access otherwise).
    bool boolean() const { return std::get<bool>(value_); }
    const Number& number() const { return std::get<Number>(value_); }
    const std::string& string() const { return std::get<std::string>(value_); }
    const JsonArray& array() const { return std::get<JsonArray>(value_); }
    const JsonObject& object() const { return std::get<JsonObject>(value_); }

    // The member `key` of an object, or nullptr when there is none (or this is no object).
    const JsonValue* find(std::string_view key) const;

    // "null", "true or false", "a number", "a string", "an array" or "an object".
    std::string kindName() const;

private:
    std::variant<std::monostate, bool, Number, std::string, JsonArray, JsonObject> value_;
};

inline constexpr int MaxDepth = 64;

// Parses `text` as one JSON value nested at most `maxDepth` arrays and objects deep. Throws
// JsonError.
JsonValue parseJson(std::string_view text, int maxDepth = MaxDepth);

// How jsonQuote escapes. ForScript writes \n, \t and \r short and escapes '<' as well, so the
// result can stand inside an HTML script element; Minimal escapes only '"', '\' and the bytes
// below 0x20, these as \u00XX.
enum class JsonQuoting { ForScript, Minimal };

// Builds JSON text in one string, putting the commas and colons where they belong: every
// piece of JSON the programs write (the replay, the trace, the robot protocol's messages, the
// page's data) is made with it. The caller pairs begin and end calls and gives a key before
// every value inside an object.
class JsonWriter {
public:
    // Strings and keys are quoted as `quoting` says (jsonQuote).
    explicit JsonWriter(JsonQuoting quoting = JsonQuoting::ForScript) : quoting_(quoting) {}

    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    // The shortest text that reads back as the same double (or float).
    JsonWriter& value(double number);
    JsonWriter& value(float number);
    JsonWriter& value(bool flag);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& null();
    // A whole array of integers.
    JsonWriter& integers(const std::vector<int>& numbers);
    // A value that is JSON text already (a document made elsewhere, embedded whole), written
    // as it is; the caller answers for it being one value.
    JsonWriter& json(std::string_view text);
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

    const std::string& text() const { return out_; }
    // Hands over the text and starts afresh.
    std::string take();

private:
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    void separate();

    JsonQuoting quoting_;
    std::string out_;
    std::vector<bool> empty_;  // per open bracket: nothing written inside it yet
    bool afterKey_ = false;
};

// `text` as a JSON string literal, quotes included, escaped as `quoting` says.
std::string jsonQuote(std::string_view text, JsonQuoting quoting = JsonQuoting::ForScript);

}  // namespace quarlow
