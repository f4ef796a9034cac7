// The JSON parser accepts exactly RFC 8259 and says where it stopped; the writer's text reads
// back as what was written.
#include "Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quarlow::replay::JsonError;
using quarlow::replay::jsonQuote;
using quarlow::replay::JsonValue;
using quarlow::replay::JsonWriter;
using quarlow::replay::parseJson;

// Feeds fixed texts to parseJson and checks either the value tree or the exact column and reason
// of the JsonError, then sends JsonWriter and jsonQuote output back through the parser. The tests
// share no state and can run in any order. Error texts and columns are compared in full, so
// rewording a message or moving the place it reports breaks a row here.
TEST(Json, ParsesEveryKindOfValue) {
    const JsonValue value =
        parseJson(R"( {"n":null,"t":true,"f":false,"i":-42,"r":2.5e1,"s":"a\"\\\/\b\f\n\r\tz",)"
                  R"("u":"\u00e9\ud83d\ude00","a":[1,[2,[]],{}],"big":12345678901234} )");
    ASSERT_TRUE(value.isObject());
    EXPECT_TRUE(value.find("n")->isNull());
    EXPECT_TRUE(value.find("t")->boolean());
    EXPECT_FALSE(value.find("f")->boolean());
    EXPECT_TRUE(value.find("i")->number().isInteger);
    EXPECT_EQ(value.find("i")->number().integer, -42);
    // 2.5e1 equals 25 and still counts as a real: a fraction or exponent in the text decides, not
    // the value.
    EXPECT_FALSE(value.find("r")->number().isInteger);
    EXPECT_EQ(value.find("r")->number().real, 25.0);
    EXPECT_EQ(value.find("s")->string(), "a\"\\/\b\f\n\r\tz");
    // The first escape becomes two UTF-8 bytes; the surrogate pair after it joins into one code
    // point of four bytes.
    EXPECT_EQ(value.find("u")->string(), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(value.find("a")->array().size(), 3u);
    EXPECT_EQ(value.find("big")->number().integer, 12345678901234);
    EXPECT_EQ(value.find("missing"), nullptr);
    // Members keep the order of the text.
    EXPECT_EQ(value.object().front().first, "n");
    EXPECT_EQ(value.object().back().first, "big");
}

TEST(Json, RefusesWhatRfc8259Refuses) {
    struct Case {
        const char* text;
        std::size_t column;
        const char* reason;
    };
    // Columns count from 1. A text that ends inside an object or array is reported one past its
    // last byte, so the six bytes of {"a":1 give 7, while a cut literal or an out-of-range number
    // is reported where it starts. The three invalid UTF-8 rows hold a byte that can start no
    // sequence, an overlong form of '/', and an encoded surrogate.
    const Case cases[] = {
        {"", 1, "the text ends where a value should start"},
        {"{\"a\":1", 7, "the text ends inside an object"},
        {"{\"a\":1,", 8, "the text ends inside an object"},
        {"[1,2", 5, "the text ends inside an array"},
        {"\"abc", 5, "the text ends inside a string"},
        {"tru", 1, "the text ends inside 'true'"},
        {"{\"a\":1}x", 8, "text after the end of the value"},
        {"{\"a\":1,\"a\":2}", 8, "duplicate member \"a\""},
        {"{a:1}", 2, "expected a member name in quotes"},
        {"[1,]", 4, "unexpected character ']'"},
        {"[01]", 2, "a number may not have a leading zero"},
        {"[1.]", 4, "a number needs digits after its '.'"},
        {"[1e]", 4, "a number needs digits in its exponent"},
        {"[-]", 3, "bad number"},
        {"[1e999]", 2, "number out of range"},
        {"\"a\tb\"", 3, "control character inside a string"},
        {"\"\\x\"", 2, "bad escape '\\x' in a string"},
        {"\"\\u12g4\"", 6, "bad hex digit in a \\u escape"},
        {"\"\\ud800\"", 2, "lone high surrogate in a \\u escape"},
        {"\"\\udc00\"", 2, "lone low surrogate in a \\u escape"},
        {"\"\xff\"", 2, "invalid UTF-8 in a string"},
        {"\"\xc0\xaf\"", 2, "invalid UTF-8 in a string"},
        {"\"\xed\xa0\x80\"", 2, "invalid UTF-8 in a string"},
        {"nul", 1, "the text ends inside 'null'"},
        {"[true false]", 7, "expected ',' or ']' in an array"},
        {"'a'", 1, "unexpected character '''"},
    };
    for (const Case& c : cases) {
        try {
            parseJson(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const JsonError& e) {
            EXPECT_EQ(std::string(e.what()), c.reason) << c.text;
            EXPECT_EQ(e.column(), c.column) << c.text;
        }
    }
}

TEST(Json, RefusesNestingDeeperThanTheLimit) {
    // Both texts close every bracket, so the depth is the one thing that can get the second
    // refused; the limit itself still passes.
    const std::string ok(quarlow::replay::MaxDepth, '[');
    EXPECT_NO_THROW(parseJson(ok + std::string(quarlow::replay::MaxDepth, ']')));
    const std::string deep(quarlow::replay::MaxDepth + 1, '[');
    EXPECT_THROW(parseJson(deep + std::string(quarlow::replay::MaxDepth + 1, ']')), JsonError);
}

TEST(Json, WriterTextReadsBackAsWritten) {
    JsonWriter json;
    json.beginObject().key("a").value(1).key("b").beginArray().value(true).null();
    // The float must be written in its own short form, 387.826, not with the extra digits it shows
    // when widened to double.
    json.value(-0.125).value(387.826f).value("x<y\n").endArray();
    json.key("c").integers({}).key("d").beginObject().endObject().endObject();
    EXPECT_EQ(json.text(), R"({"a":1,"b":[true,null,-0.125,387.826,"x\u003cy\n"],"c":[],"d":{}})");
    const JsonValue back = parseJson(json.text());
    EXPECT_EQ(back.find("b")->array()[4].string(), "x<y\n");
    // The parser yields a double, which has to be narrowed again before it equals the float that
    // was written.
    EXPECT_EQ(static_cast<float>(back.find("b")->array()[3].number().real), 387.826f);
}

TEST(Json, QuoteEscapesControlCharactersAndTheScriptEnd) {
    // Escaping '<' alone is enough to keep the text from closing a script element, so the slash
    // stays as it is.
    EXPECT_EQ(jsonQuote("</script>"), "\"\\u003c/script>\"");
    EXPECT_EQ(jsonQuote(std::string("a\x01\"\\", 4)), "\"a\\u0001\\\"\\\\\"");
    EXPECT_EQ(parseJson(jsonQuote("\x1f tab\t")).string(), "\x1f tab\t");
}

}  // namespace
