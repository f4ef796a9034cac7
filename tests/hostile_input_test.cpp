// The setup dialogue of the real program against hostile standard input. For every input of a
// fixed corpus the program either sets up valid robots, plays the whole game and exits 0, or
// stops at a prompt with exactly the input-ended fatal error and status 1. It never hangs and
// never crashes. Runs are bounded in time and run several at once, since games mostly sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogCheck.h"
#include "ProgramRun.h"
#include "TestText.h"

namespace quarlow {
namespace {

// Both prompts are compared with the very end of the program's output, so the trailing space is
// part of the match.
const std::string CountPrompt = "Number of robots (5-10): ";
const std::string TypePrompt =
    "  Type (1=SortBot  2=DigDeepBot  3=RandomBot  4=SmartBot  5=LookaheadBot): ";
// The whole of standard error must equal this text, newline included; one extra byte there fails
// the case.
const std::string InputEnded = "Fatal Error: Input ended before setup was complete.\n";
// The empty first entry lets a type number index the table directly: TypeNames[4] is "SmartBot".
const char* const TypeNames[] = {"",          "SortBot",  "DigDeepBot",
                                 "RandomBot", "SmartBot", "LookaheadBot"};
// Start cells in the order the robots are set up, one for each of the ten robots a game can have;
// the third robot stands on (0, 4).
constexpr std::pair<int, int> Starts[] = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2},
                                          {0, 2}, {4, 2}, {2, 0}, {2, 4}, {1, 1}};

// A hang fails the case instead of blocking the suite; a whole game takes about a second.
constexpr auto RunBound = std::chrono::seconds(60);
constexpr std::size_t RunsAtOnce = 16;

// What a case must end with: a game with these robot types, the fatal error after this
// many accepted answers, or either of the two.
struct Expect {
    // The kind decides which other field counts: types is read only for Game, answered only for
    // Fatal.
    enum Kind { Either, Game, Fatal } kind = Either;
    std::vector<int> types = {};
    // The robot count is itself an answer, so 0 means that not even the count was accepted.
    int answered = 0;
};
Expect game(std::vector<int> types) { return {Expect::Game, std::move(types)}; }
Expect fatalAfter(int answered) { return {Expect::Fatal, {}, answered}; }
Expect either() { return {}; }

struct Case {
    // Shown with every failure of the case, so it should be unique in its corpus.
    std::string name;
    std::string input;
    Expect expect;
};

using Outcome = testing::ProgramRun;

// Runs the program once per case, its standard input read from a file, at most RunsAtOnce
// at a time, each stopped after RunBound.
std::vector<Outcome> runAll(const std::vector<Case>& cases) {
    // The index ties a run to its case, since runs may end in any order. The process is held by
    // pointer, so it stays at one address while entries move within the vector.
    struct Running {
        std::size_t index;
        std::unique_ptr<testing::Process> process;
        std::chrono::steady_clock::time_point deadline;
    };
    // Sized up front so that each result lands at the index of its case, whatever the order of
    // ending; runCorpus relies on that pairing.
    std::vector<Outcome> outcomes(cases.size());
    std::vector<Running> running;
    std::size_t next = 0;
    // Both conditions are needed: once the last case has started, up to RunsAtOnce runs may still
    // be waiting to be collected.
    while (next < cases.size() || !running.empty()) {
        // Tops up the free slots on every pass. With 60 cases the first pass starts cases 0 to 15,
        // and case 16 starts once one of those has been collected.
        for (; next < cases.size() && running.size() < RunsAtOnce; ++next) {
            // Braced initializers are evaluated from left to right, so the clock is read after the
            // process has been created and each run gets its full bound.
            running.push_back({next,
                               std::make_unique<testing::Process>(
                                   std::vector<std::string>{QUARLOW_BINARY},
                                   testing::ProcessSetup{.input = cases[next].input}),
                               std::chrono::steady_clock::now() + RunBound});
        }
        // A run is collected once it has ended or overrun its bound (killed then).
        std::erase_if(running, [&](Running& r) {
            // Returning false keeps the entry for the next pass. The clock matters only for a run
            // that has not ended, so one that ended just past its deadline is still collected as
            // ended.
            if (!r.process->ended() && std::chrono::steady_clock::now() < r.deadline) return false;
            // The deadline has been applied above, so no further waiting time is granted here; a
            // longer wait would hold up the collection of the other runs.
            outcomes[r.index] = r.process->wait(std::chrono::seconds(0));
            return true;
        });
        // Without this pause the loop would spin on one core and take time from the games it is
        // waiting for.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return outcomes;
}

using testing::linesOf;

// Counts the headings by walking all matches of the pattern. The colon and newline keep other
// mentions of a robot out, and the repeated digit lets "Robot 10:" count as well.
int headings(const std::string& out) {
    static const std::regex heading(R"(Robot \d+:\n)");
    return static_cast<int>(std::distance(std::sregex_iterator(out.begin(), out.end(), heading),
                                          std::sregex_iterator()));
}

// The robots of the world view, which must stand on their start cells with full health.
std::vector<std::string> roster(const std::string& out) {
    // The match must cover the whole line, so only robots with no score and full health are found;
    // a line with score=3 or hp=90 is passed over.
    static const std::regex robotLine(R"( (\w+) @ \((\d),(\d)\) score=0 hp=100)");
    std::vector<std::string> names;
    for (const std::string& line : linesOf(out)) {
        std::smatch m;
        if (!std::regex_match(line, m, robotLine)) continue;
        // The number of names so far is the index of this robot. The remainder keeps an eleventh
        // line inside the table, at Starts[0], so that the size check in expectGame can report the
        // surplus.
        const auto [x, y] = Starts[names.size() % std::size(Starts)];
        // A fatal assertion cannot be used in a function that returns a value; this one records
        // the failure and the roster is still completed.
        EXPECT_EQ(m[2].str() + "," + m[3].str(), std::to_string(x) + "," + std::to_string(y))
            << "robot " << names.size() + 1 << " is not on its start cell";
        names.push_back(m[1]);
    }
    return names;
}

// Checks first what holds for every input that ran out, then the exact stopping point if the case
// names one.
void expectFatal(const Case& c, const Outcome& o) {
    EXPECT_NE(c.expect.kind, Expect::Game) << "expected a game, got the fatal error";
    EXPECT_EQ(o.err, InputEnded);
    EXPECT_EQ(o.out.find("Initial world sum"), std::string::npos) << "a game started";
    const bool atPrompt = o.out.ends_with(CountPrompt) || o.out.ends_with(TypePrompt);
    EXPECT_TRUE(atPrompt) << "the dialogue did not stop at a prompt:\n" << o.out;
    // An Either case does not say how many answers are accepted, so there is nothing to compare
    // below.
    if (c.expect.kind != Expect::Fatal) return;
    // The heading of a robot is printed before its type is asked, so headings equal accepted
    // answers. With "5\n1\n2\n3\n" the count and three types are accepted, and the fourth robot's
    // heading is already out: 4.
    EXPECT_EQ(headings(o.out), c.expect.answered) << "robot headings before the end";
    EXPECT_TRUE(o.out.ends_with(c.expect.answered == 0 ? CountPrompt : TypePrompt))
        << "the input ended at another prompt than expected";
}

// Every game is checked for a legal roster and a consistent log; only a Game case also fixes which
// robots it has.
void expectGame(const Case& c, const Outcome& o) {
    EXPECT_NE(c.expect.kind, Expect::Fatal) << "expected the fatal error, got a game";
    EXPECT_EQ(o.err, "");
    const std::vector<std::string> names = roster(o.out);
    EXPECT_GE(names.size(), 5u);
    EXPECT_LE(names.size(), 10u);
    // Ties the dialogue to the world: each robot asked for must also have been placed.
    EXPECT_EQ(headings(o.out), static_cast<int>(names.size()));
    for (const std::string& name : names) {
        // The search starts at index 1, leaving out the empty entry that only fills index 0.
        EXPECT_NE(std::find(std::begin(TypeNames) + 1, std::end(TypeNames), name),
                  std::end(TypeNames))
            << name;
    }
    // The vectors are compared in order, so the robots must stand in the order in which their
    // types were answered.
    if (c.expect.kind == Expect::Game) {
        std::vector<std::string> expected;
        for (int type : c.expect.types) expected.push_back(TypeNames[type]);
        EXPECT_EQ(names, expected);
    }
    std::istringstream log(o.out);
    const auto problem = checkGameLog(log);
    // The message is built only when the check fails, so the problem is dereferenced only when
    // there is one.
    EXPECT_FALSE(problem.has_value()) << describe(c.name, *problem);
}

// The exit status means something only for a program that ended by itself, so timeout and signal
// are ruled out first. A failed ASSERT leaves this function alone, and runCorpus goes on with the
// next case.
void expectOutcome(const Case& c, const Outcome& o) {
    SCOPED_TRACE("case \"" + c.name + "\"");
    ASSERT_FALSE(o.timedOut) << "did not end within the bound";
    ASSERT_EQ(o.signal, 0) << "ended by signal " << o.signal << "\n" << o.err;
    ASSERT_TRUE(o.status == 0 || o.status == 1) << "exit status " << o.status << "\n" << o.err;
    if (o.status == 1) {
        expectFatal(c, o);
    } else {
        expectGame(c, o);
    }
}

// Judges the results only after all runs are over, so failures are reported in corpus order and
// not in the order of ending.
void runCorpus(const std::vector<Case>& cases) {
    const std::vector<Outcome> outcomes = runAll(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) expectOutcome(cases[i], outcomes[i]);
}

// The ending also follows the last answer: "5" and "1" with a newline give "5\n1\n", and no
// answers give an empty text.
std::string joined(const std::vector<std::string>& answers, const std::string& end) {
    std::string text;
    for (const std::string& answer : answers) text += answer + end;
    return text;
}

// A NUL inside a literal would end its conversion to a string there, so it is added as a string of
// length one.
std::string withNul(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
}

// The table shows these rules: answers are separated by any white space, an answer that is no
// number discards the rest of its line up to the newline, and a rejected answer is asked again.
// Thus "5abc" gives the count 5, and "abc" is then refused as the first type. A lone CR separates
// answers but does not end a line.
TEST(HostileInput, NamedInputsEndAsTheDialogueRulesSay) {
    const std::vector<int> five = {1, 2, 3, 4, 5};
    const std::string fiveTypes = "1\n2\n3\n4\n5\n";
    // In the case of 10000 letters and a 7, the whole first line is discarded, 1 to 4 are refused
    // as counts, 5 is accepted, and 1 and 2 become types: three answers. Were the 7 taken as the
    // count, the seven numbers after it would set up a full game, so the case tells the two apart.
    runCorpus({
        {"empty input", "", fatalAfter(0)},
        {"only newlines", std::string(5000, '\n'), fatalAfter(0)},
        {"only white space", " \t \r\n\v\f \r\n", fatalAfter(0)},
        {"one answer a line", "5\n" + fiveTypes, game(five)},
        {"all answers on one line", "10 5 4 3 2 1 1 2 3 4 5\n",
         game({5, 4, 3, 2, 1, 1, 2, 3, 4, 5})},
        {"answers split by blank lines and blanks", "\n\n  5\n\n\t1\n \n2\n3\n\n4\n5", game(five)},
        {"CRLF line endings", "6\r\n1\r\n2\r\n3\r\n4\r\n5\r\n1\r\n", game({1, 2, 3, 4, 5, 1})},
        {"CR line endings", "5\r1\r2\r3\r4\r5\r", game(five)},
        {"a bad answer with CR line endings discards the rest", "x\r5\r1\r2\r3\r4\r5\r",
         fatalAfter(0)},
        {"a NUL line", withNul("5\n", "\n" + fiveTypes), game(five)},
        {"a NUL after an answer", withNul("5\n1", "2\n3\n4\n5\n2\n"), game({1, 3, 4, 5, 2})},
        {"negative numbers", "-5\n-1\n5\n-3\n" + fiveTypes, game(five)},
        {"numbers at the int limits", "2147483647\n-2147483648\n5\n1\n1\n1\n1\n1\n",
         game({1, 1, 1, 1, 1})},
        {"numbers past the int range",
         "2147483648\n-2147483649\n99999999999999999999999\n7\n4294967301\n1 1 1 1 1 1 1\n",
         game({1, 1, 1, 1, 1, 1, 1})},
        {"a number of 100000 digits", std::string(100000, '9') + "\n5\n" + fiveTypes, game(five)},
        {"a line of a million letters", std::string(1000000, 'x') + "\n8\n4 4 4 4 5 5 5 5\n",
         game({4, 4, 4, 4, 5, 5, 5, 5})},
        {"a long last line without newline", std::string(50000, 'a'), fatalAfter(0)},
        {"a 7 at the end of a rejected line of 10000 letters",
         std::string(10000, 'x') + "7\n1\n2\n3\n4\n5\n1\n2\n", fatalAfter(3)},
        {"a word discards the rest of its line", "five 5 6\n5\n1 2 3 4 5\n", game(five)},
        {"a number glued to a word", "5abc\n" + fiveTypes, game(five)},
        {"counts out of range", "4\n11\n0\n10\n1 2 3 4 5 5 4 3 2 1\n",
         game({1, 2, 3, 4, 5, 5, 4, 3, 2, 1})},
        {"types out of range", "5\n0\n6\n" + fiveTypes, game(five)},
        {"a plus sign and hex", "+5\n0x3\n" + fiveTypes, game(five)},
        {"a decimal point", "5.0\n" + fiveTypes, game(five)},
        {"too few types", "5\n1\n2\n3\n", fatalAfter(4)},
        {"only bad answers", "abc\n-1\nxyz\n", fatalAfter(0)},
        {"a bad last answer", "5\n1\n2\n3\n4\n9", fatalAfter(5)},
        {"the last answer without newline", "5\n1\n2\n3\n4\n5", game(five)},
        {"more answers than questions", "5 1 2 3 4 5 6 7 8 9\n", game(five)},
        {"bytes above 127 first", "\x80\xff\xfe\xc3\xa9\n5 1 2 3 4 5\n", game(five)},
    });
}

TEST(HostileInput, InputEndingAtEveryPromptIsTheFatalError) {
    const std::vector<std::string> answers = {"10", "1", "2", "3", "4", "5",
                                              "5",  "4", "3", "2", "1"};
    std::vector<Case> cases;
    // All given answers are valid, so k is also the number accepted. It runs from 0, an empty
    // input, to 10, where only the last type is missing.
    for (std::size_t k = 0; k < answers.size(); ++k) {
        const std::vector<std::string> given(answers.begin(), answers.begin() + k);
        cases.push_back({"ends after " + std::to_string(k) + " answers", joined(given, "\n"),
                         fatalAfter(static_cast<int>(k))});
    }
    cases.push_back(
        {"every answer given", joined(answers, "\n"), game({1, 2, 3, 4, 5, 5, 4, 3, 2, 1})});
    // Cut anywhere, also inside a number: "1" of "10" is a rejected count, "1" of a type is
    // the type 1.
    const std::string full = "10\n1\n2\n3\n4\n5\n5\n4\n3\n2\n1\n";
    // The text has 23 bytes. The cut at 22 drops just the final newline and leaves a complete
    // dialogue, so a game is possible here and no single outcome can be demanded.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        cases.push_back({"cut after byte " + std::to_string(cut), full.substr(0, cut), either()});
    }
    runCorpus(cases);
}

// Bytes from a fixed-seed generator, half of them from the characters numbers are made of.
std::string randomBytes(std::mt19937& rng) {
    static const std::string numberish = "0123456789 \n\t\r-+";
    std::uniform_int_distribution<int> length(0, 300);
    // Drawn as int because the standard does not allow a character type for this distribution; the
    // cast below turns it into a byte.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, numberish.size() - 1);
    std::string text(length(rng), '\0');
    // The coin decides which distribution is drawn from. An added or removed draw changes every
    // later input of the corpus.
    for (char& c : text) c = static_cast<char>(rng() % 2 ? byte(rng) : numberish[pick(rng)]);
    return text;
}

// Answers good and bad from a fixed-seed generator, half of them valid types, so that many of
// these inputs set up a game.
std::string randomAnswers(std::mt19937& rng) {
    // The literal "\xff" is kept apart from "3" because a hex escape would otherwise swallow the
    // digit.
    static const std::vector<std::string> tokens = {"1",
                                                    "2",
                                                    "3",
                                                    "4",
                                                    "5",
                                                    "6",
                                                    "7",
                                                    "8",
                                                    "9",
                                                    "10",
                                                    "0",
                                                    "11",
                                                    "-1",
                                                    "+3",
                                                    "abc",
                                                    "99999999999",
                                                    "5x",
                                                    "\x01",
                                                    "\xff"
                                                    "3",
                                                    "-2147483648"};
    // Every gap is white space, so neighbouring answers never run together into another number.
    static const std::vector<std::string> gaps = {" ", "\n", "\r\n", "\t", "\n\n"};
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_int_distribution<std::size_t> token(0, tokens.size() - 1);
    std::uniform_int_distribution<std::size_t> gap(0, gaps.size() - 1);
    std::string text;
    // The count is drawn once, before the loop. Fewer than six answers can never set up a game,
    // which needs a count and at least five types.
    for (int i = count(rng); i > 0; --i) {
        // A quarter of the tokens are also plain types, so about five answers in eight are a
        // number from 1 to 5.
        const std::string answer = rng() % 2 ? tokens[token(rng)] : std::to_string(1 + rng() % 5);
        text += answer + gaps[gap(rng)];
    }
    return text;
}

TEST(HostileInput, RandomInputNeverHangsOrCrashes) {
    // One generator feeds both loops, so changing the number of random byte cases also changes the
    // random answers. The distributions may differ between standard libraries, so a failing input
    // is best reproduced with the same one.
    std::mt19937 rng(20240611);
    std::vector<Case> cases;
    for (int i = 0; i < 60; ++i) {
        cases.push_back({"random bytes " + std::to_string(i), randomBytes(rng), either()});
    }
    for (int i = 0; i < 60; ++i) {
        cases.push_back({"random answers " + std::to_string(i), randomAnswers(rng), either()});
    }
    runCorpus(cases);
}

}  // namespace
}  // namespace quarlow
