// The JSON parser accepts exactly RFC 8259 and says where it stopped; the writer's text reads
// back as what was written.
#include "Json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using quarlow::JsonError;
using quarlow::jsonQuote;
using quarlow::JsonValue;
using quarlow::JsonWriter;
using quarlow::parseJson;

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
    // 2.5e1 has the whole value 25 and still does not count as an integer, so a caller that wants
    // a whole number cannot go by the value alone.
    EXPECT_FALSE(value.find("r")->number().isInteger);
    EXPECT_EQ(value.find("r")->number().real, 25.0);
    EXPECT_EQ(value.find("s")->string(), "a\"\\/\b\f\n\r\tz");
    EXPECT_EQ(value.find("u")->string(), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(value.find("a")->array().size(), 3u);
    // This value needs more than 32 bits, so integer must be a wider type.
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
    // Columns count from 1. A text that ends inside an object, array or string is reported one
    // past its last character, so the six characters of {"a":1 give 7, but a word cut short is
    // reported at its start. A repeated name is reported at its opening quote, a bad hex digit at
    // the digit itself, and a lone surrogate at the backslash of its escape. Of the byte cases, c0
    // af is an overlong form of '/' and ed a0 80 encodes a surrogate; UTF-8 forbids both.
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
            // Reason and column are checked together, since a text refused for another fault would
            // also throw JsonError.
            EXPECT_EQ(std::string(e.what()), c.reason) << c.text;
            EXPECT_EQ(e.column(), c.column) << c.text;
        }
    }
}

TEST(Json, RefusesNestingDeeperThanTheLimit) {
    // The limit itself is still accepted and one level more is not. Both texts close every bracket
    // they open, so depth is the only thing that can be refused.
    const std::string ok(quarlow::MaxDepth, '[');
    EXPECT_NO_THROW(parseJson(ok + std::string(quarlow::MaxDepth, ']')));
    const std::string deep(quarlow::MaxDepth + 1, '[');
    EXPECT_THROW(parseJson(deep + std::string(quarlow::MaxDepth + 1, ']')), JsonError);
}

TEST(Json, TakesALowerLimitOfNestingFromTheCaller) {
    // Builds depth arrays around one object, which is a level too: nested(4) has five levels and
    // nested(5) has six.
    const auto nested = [](int depth) {
        return std::string(depth, '[') + "{\"a\":1}" + std::string(depth, ']');
    };
    EXPECT_NO_THROW(parseJson(nested(4), 5));
    try {
        parseJson(nested(5), 5);
        ADD_FAILURE() << "six levels accepted under a limit of five";
    } catch (const JsonError& e) {
        EXPECT_EQ(std::string(e.what()), "nested deeper than 5 levels");
        // The five '[' fill columns 1 to 5, so the error stands at the '{' that would open the
        // sixth level.
        EXPECT_EQ(e.column(), 6u);
    }
}

// Objects long enough that their names are checked through a sorted copy still refuse a name
// given twice, written plainly or escaped, and still accept distinct ones.
TEST(Json, FindsDuplicateMembersInLongObjects) {
    // The last name is passed with its quotes and escapes as JSON text, so a test can spell it in
    // escaped form. The object holds members + 1 names.
    const auto object = [](int members, const std::string& last) {
        std::string text = "{";
        for (int i = 0; i < members; ++i) text += "\"k" + std::to_string(i) + "\":" + "0,";
        return text + last + ":1}";
    };
    for (const int members : {15, 16, 17, 200}) {
        EXPECT_NO_THROW(parseJson(object(members, "\"new\""))) << members;
        EXPECT_THROW(parseJson(object(members, "\"k0\"")), JsonError) << members;
        EXPECT_THROW(parseJson(object(members, "\"k\\u0031\"")), JsonError) << members;
        const std::string last = "\"k" + std::to_string(members - 1) + "\"";
        EXPECT_THROW(parseJson(object(members, last)), JsonError) << members;
    }
    const JsonValue big = parseJson(object(200, "\"new\""));
    EXPECT_EQ(big.object().size(), 201u);
    // In sorted order k10 and k100 would come before k2, so index 16 would not hold k16. The check
    // for duplicates must leave the member list itself alone.
    EXPECT_EQ(big.object()[16].first, "k16");  // members keep the order of the text
}

// One rule at both ends of the range: a number is read only when a double holds it at full
// precision. A nonzero literal below the smallest normal double (underflowing to zero or to a
// subnormal) is refused as one beyond the largest is; a zero is a zero however it is written.
TEST(Json, ANumberADoubleCannotHoldInFullIsOutOfRange) {
    const struct {
        const char* text;
        bool read;
    } cases[] = {
        {"1e-400", false},
        {"-1e-400", false},
        {"2.5e-324", false},
        {"4.9e-324", false},
        {"1e-310", false},
        {"2.225073858507201e-308", false},  // the largest subnormal
        {"2.2250738585072014e-308", true},  // the smallest normal double
        {"-2.2250738585072014e-308", true},
        {"1e-307", true},
        {"1.7976931348623157e308", true},
        {"1.8e308", false},
        {"1e999", false},
        {"0e-400", true},
        {"-0.0", true},
        {"0.000000", true},
    };
    for (const auto& c : cases) {
        // Inside the array the number starts at column 2, which is the column expected for each
        // refusal, whatever the length of the literal.
        const std::string text = std::string("[") + c.text + "]";
        if (c.read) {
            EXPECT_NO_THROW(parseJson(text)) << c.text;
            continue;
        }
        try {
            parseJson(text);
            ADD_FAILURE() << c.text << " was read";
        } catch (const JsonError& e) {
            EXPECT_STREQ(e.what(), "number out of range") << c.text;
            EXPECT_EQ(e.column(), 2u) << c.text;
        }
    }
    // What the writer writes the parser reads: a subnormal is written as the zero it is nearest.
    JsonWriter json;
    // The sign is kept, so the negative subnormal becomes -0. Written out with its own digits,
    // either value would be text that parseJson refuses as out of range.
    json.beginArray().value(std::numeric_limits<double>::denorm_min()).value(-1e-310).endArray();
    EXPECT_EQ(json.text(), "[0,-0]");
    EXPECT_NO_THROW(parseJson(json.text()));
}

TEST(Json, WriterTextReadsBackAsWritten) {
    JsonWriter json;
    // The calls carry no commas or colons; the writer puts them in from the order of the calls. An
    // empty list and an empty object must still produce their brackets.
    json.beginObject().key("a").value(1).key("b").beginArray().value(true).null();
    json.value(-0.125).value(387.826f).value("x<y\n").endArray();
    json.key("c").integers({}).key("d").beginObject().endObject().endObject();
    EXPECT_EQ(json.text(), R"({"a":1,"b":[true,null,-0.125,387.826,"x\u003cy\n"],"c":[],"d":{}})");
    const JsonValue back = parseJson(json.text());
    EXPECT_EQ(back.find("b")->array()[4].string(), "x<y\n");
    // The float is written with the short digits 387.826, not those of its value widened to
    // double. The parser reads a double from them, and narrowing it must give back the very same
    // float.
    EXPECT_EQ(static_cast<float>(back.find("b")->array()[3].number().real), 387.826f);
}

TEST(Json, QuoteEscapesControlCharactersAndTheScriptEnd) {
    EXPECT_EQ(jsonQuote("</script>"), "\"\\u003c/script>\"");
    EXPECT_EQ(jsonQuote(std::string("a\x01\"\\", 4)), "\"a\\u0001\\\"\\\\\"");
    EXPECT_EQ(parseJson(jsonQuote("\x1f tab\t")).string(), "\x1f tab\t");
}

TEST(Json, MinimalQuotingEscapesOnlyWhatJsonRequires) {
    struct Case {
        std::string text;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain </b> \xc3\xa9", "\"plain </b> \xc3\xa9\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n\t\r", "\"\\u000a\\u0009\\u000d\""},
        {std::string("\0\x1f", 2), "\"\\u0000\\u001f\""},
        {"\x7f", "\"\x7f\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonQuote(c.text, quarlow::JsonQuoting::Minimal), c.quoted) << c.text;
        // The expected text is parsed as well, which shows that the table itself holds valid JSON
        // for each string.
        EXPECT_EQ(parseJson(c.quoted).string(), c.text) << c.text;
    }
}

}  // namespace
