// The setup dialogue and the robot factory, driven through the stream seam.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "Game.h"
#include "GameTestAccess.h"
#include "TestWorlds.h"

namespace quarlow {
namespace {

// Feeds typed answers through string streams to validateInput and to a Game, then compares the
// whole printed text, the exception or the robots that result. The expected text is built from
// these constants and rangeMessage, so a change of wording in the dialogue has to be repeated here
// to the letter. Tests that may loop on bad answers write to a DialogueOutput, which stops a
// runaway dialogue. SetupTest runs the setup step by itself, SetupEndOfInput goes through
// Game::run, and the last tests look at a fresh Game and its createRobot without any dialogue.
const std::string CountPrompt = "Number of robots (5-10): ";
const std::string TypePrompt =
    "  Type (1=SortBot  2=DigDeepBot  3=RandomBot  4=SmartBot  5=LookaheadBot): ";
const std::string EndMessage = "Input ended before setup was complete.";

// The newline belongs to the message, so the prompt that follows a rejection starts on a line of
// its own.
std::string rangeMessage(int min, int max) {
    return "Please enter a valid number between " + std::to_string(min) + " and " +
           std::to_string(max) + ".\n";
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The dialogue text for robots whose type prompts were each answered at the first try.
std::string typeDialogue(int robots) {
    std::string text;
    // Typed answers go to the input stream and are not echoed, so one type prompt is followed
    // directly by the next "Robot" line, with no newline between them.
    for (int i = 1; i <= robots; ++i) text += "Robot " + std::to_string(i) + ":\n" + TypePrompt;
    return text;
}

// The output of a dialogue, bounded: a dialogue that would prompt for ever throws
// std::length_error once it has written a megabyte, so the test fails at once instead of
// filling the memory.
class DialogueOutput : public std::ostream {
public:
    DialogueOutput() : std::ostream(nullptr) {
        // The base is built before buffer_ exists, hence the null buffer above, which leaves the
        // stream in the bad state. Setting the real buffer clears that state. It has to come
        // before exceptions(), which throws at once on a stream that is already bad.
        rdbuf(&buffer_);
        // Output operators catch what a stream buffer throws and set badbit. With badbit in the
        // exception mask they rethrow it, so the length_error reaches the test instead of being
        // swallowed while the dialogue goes on.
        exceptions(std::ios::badbit);
    }
    std::string str() const { return buffer_.text; }

private:
    // No put area is ever set, so each character written arrives in overflow() and text is
    // complete at any time without a flush.
    struct Buffer : std::streambuf {
        int_type overflow(int_type c) override {
            // Checked before the append, so text never grows beyond Limit characters; the next one
            // throws.
            if (text.size() >= Limit) throw std::length_error("the dialogue never ended");
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                text.push_back(traits_type::to_char_type(c));
            }
            // Returning eof would report a failed write, so an eof argument, which carries no
            // character to store, is turned into some other value.
            return traits_type::not_eof(c);
        }
        // 1 << 20 is 1,048,576 characters. A rejection in the range 5 to 10 with the prompt "P: "
        // writes 49, so a dialogue stuck there stops after some 21,000 rounds.
        static constexpr std::size_t Limit = 1 << 20;
        std::string text;
    };
    Buffer buffer_;
};

struct ValidCase {
    const char* name;
    const char* input;
    int min;
    int max;
    int expected;
    int rejections;  // range messages printed before the answer was taken
};

TEST(ValidateInput, AcceptsOnlyNumbersInRangeAndRepeatsThePrompt) {
    // The 7 after a rejected word or number is itself within 5 to 10. If the rest of the line were
    // kept, the call would return 7 instead of the 6 or 9 on the next line.
    const ValidCase cases[] = {
        {"lower bound", "5\n", 5, 10, 5, 0},
        {"upper bound", "10\n", 5, 10, 10, 0},
        {"below the range", "4\n7\n", 5, 10, 7, 1},
        {"above the range", "11\n8\n", 5, 10, 8, 1},
        {"type 0 and 6", "0\n6\n3\n", 1, 5, 3, 2},
        {"word discards the rest of its line", "abc 7\n6\n", 5, 10, 6, 1},
        {"too large for an int", "99999999999 7\n9\n", 5, 10, 9, 1},
        {"blank lines and blanks skipped", "\n\n   6\n", 5, 10, 6, 0},
        {"negative number", "-5\n2\n", 1, 5, 2, 1},
    };
    for (const ValidCase& c : cases) {
        std::istringstream in(c.input);
        DialogueOutput out;
        EXPECT_EQ(validateInput(in, out, "P: ", c.min, c.max), c.expected) << c.name;
        // One prompt comes first, then a message and a prompt for each rejection. Skipped blank
        // lines add nothing: "\n\n   6\n" still gives a single "P: ".
        std::string expected = "P: ";
        for (int i = 0; i < c.rejections; ++i) expected += rangeMessage(c.min, c.max) + "P: ";
        EXPECT_EQ(out.str(), expected) << c.name;
    }
}

TEST(ValidateInput, LeavesTheRestOfAnAcceptedLineForTheNextPrompt) {
    std::istringstream in("6 8 2\n");
    DialogueOutput out;
    EXPECT_EQ(validateInput(in, out, "A: ", 5, 10), 6);
    EXPECT_EQ(validateInput(in, out, "B: ", 5, 10), 8);
    // The 2 is valid just for this call's range of 1 to 5, so the three answers must be taken in
    // the order they were typed.
    EXPECT_EQ(validateInput(in, out, "C: ", 1, 5), 2);
    // A prompt is printed even when its answer is already waiting in the stream.
    EXPECT_EQ(out.str(), "A: B: C: ");
}

// After a rejected answer the rest of its line is gone, however long: the next answer is read
// from the next line, and the rejection is answered once.
TEST(ValidateInput, DiscardsTheWholeLineOfARejectedAnswer) {
    // The lengths lie on both sides of 10,000. A discard that stopped after 10,000 characters
    // would still remove the 7 behind 9,999 letters, but would leave the one behind 10,000 letters
    // to be read as the next answer.
    const std::pair<const char*, std::string> lines[] = {
        {"a word", "x"},
        {"9,999 letters and a 7", std::string(9999, 'x') + "7"},
        {"10,000 letters and a 7", std::string(10000, 'x') + "7"},
        {"10,001 letters and a 7", std::string(10001, 'x') + "7"},
        {"a number out of range, 20,000 blanks and a 7", "4" + std::string(20000, ' ') + "7"},
        {"10 MB of letters and a 7", std::string(10'000'000, 'x') + "7"},
    };
    for (const auto& [name, line] : lines) {
        std::istringstream in(line + "\n6\n");
        DialogueOutput out;
        EXPECT_EQ(validateInput(in, out, "P: ", 5, 10), 6) << name;
        // Counted first, so that a dialogue that answers a thousand times fails in one line.
        const std::string text = out.str();
        EXPECT_EQ(occurrences(text, rangeMessage(5, 10)), 1u) << name;
        // Compared with EXPECT_TRUE because EXPECT_EQ would print both texts on failure, and the
        // actual one can be up to a megabyte long.
        EXPECT_TRUE(text == "P: " + rangeMessage(5, 10) + "P: ") << name;
    }
}

struct EndCase {
    const char* name;
    const char* input;
    int rejections;  // range messages printed before the input ran out
};

TEST(ValidateInput, ThrowsWhenTheInputEndsBeforeAValidAnswer) {
    // An answer such as "11" or "99999999999" without a newline reaches the end of the input in
    // the same read that yields it. The end-of-file state alone therefore can't tell a bad answer,
    // which gets its message, from no answer at all, as in "\n \n", which gets none.
    const EndCase cases[] = {
        {"nothing at all", "", 0},
        {"only blank lines", "\n \n", 0},
        {"out of range, then the end", "4\n", 1},
        {"out of range without a newline", "11", 1},
        {"a word, then the end", "abc", 1},
        {"two bad answers, then the end", "3\nxyz\n", 2},
        // A rejected answer that ends exactly at the end of the input is still answered.
        {"too large for an int at the very end", "99999999999", 1},
        {"a lone minus at the very end", "-", 1},
        {"a lone plus at the very end", "+", 1},
        {"out of range twice, the last at the very end", "4\n11", 2},
        {"out of range, then a word at the very end", "4\nabc", 2},
        {"out of range, then too large at the very end", "4\n99999999999", 2},
        {"out of range, then a lone minus at the very end", "4\n-", 2},
    };
    for (const EndCase& c : cases) {
        std::istringstream in(c.input);
        DialogueOutput out;
        // The length_error from DialogueOutput is a logic_error, not a runtime_error, so an
        // endless dialogue isn't mistaken here for the expected exception.
        try {
            validateInput(in, out, "P: ", 5, 10);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), EndMessage.c_str()) << c.name;
        }
        // The prompt is repeated after the last rejection as well, before the end of the input is
        // noticed: "3\nxyz\n" gives three prompts and two messages.
        std::string expected = "P: ";
        for (int i = 0; i < c.rejections; ++i) expected += rangeMessage(5, 10) + "P: ";
        EXPECT_EQ(out.str(), expected) << c.name;
    }
}

// A game whose dialogue reads `input`; its robots are read back through GameTestAccess.
class SetupTest : public ::testing::Test {
protected:
    void runSetup(const std::string& input) {
        // str() replaces the text but leaves the stream's state flags alone. After a run that
        // reached the end of its input, a second call would still find the stream ended, so each
        // test calls runSetup once.
        in_.str(input);
        GameTestAccess::setup(game_);
    }
    const std::vector<std::unique_ptr<Robot>>& robots() const {
        return GameTestAccess::robots(game_);
    }
    // Keeps the order of the game's robots, so the comparisons below also check which robot got
    // which cell.
    std::vector<std::pair<int, int>> cells() const {
        std::vector<std::pair<int, int>> result;
        for (const auto& robot : robots()) result.emplace_back(robot->getX(), robot->getY());
        return result;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& robot : robots()) result.push_back(robot->getName());
        return result;
    }

    std::istringstream in_;
    DialogueOutput out_;
    // Declared after both streams, so that they exist when the game is built and outlive it.
    Game game_{in_, out_, Game::Pause{0}};
};

TEST_F(SetupTest, FiveRobotsStandOnTheCornersAndTheCentre) {
    runSetup("5\n1\n2\n3\n4\n5\n");
    EXPECT_EQ(out_.str(), CountPrompt + typeDialogue(5));
    // On the five by five surface the second robot starts in the corner opposite the first; the
    // centre is filled last.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2}};
    EXPECT_EQ(cells(), expected);
    const std::vector<std::string> expectedNames = {"SortBot", "DigDeepBot", "RandomBot",
                                                    "SmartBot", "LookaheadBot"};
    EXPECT_EQ(names(), expectedNames);
}

TEST_F(SetupTest, TenRobotsEachGetTheirOwnStartCell) {
    runSetup("10\n1 1 2 2 3 3 4 4 5 5\n");
    EXPECT_EQ(out_.str(), CountPrompt + typeDialogue(10));
    // The first five cells are those of a five-robot game. The middles of the four edges follow,
    // then (1, 1).
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2},
                                                       {0, 2}, {4, 2}, {2, 0}, {2, 4}, {1, 1}};
    EXPECT_EQ(cells(), expected);
    const std::vector<std::string> expectedNames = {
        "SortBot",   "SortBot",  "DigDeepBot", "DigDeepBot",   "RandomBot",
        "RandomBot", "SmartBot", "SmartBot",   "LookaheadBot", "LookaheadBot"};
    EXPECT_EQ(names(), expectedNames);
    // Two robots of one type are two robots.
    EXPECT_NE(robots()[0].get(), robots()[1].get());
}

TEST_F(SetupTest, SeveralAnswersOnOneLineAnswerSeveralPrompts) {
    // The first 5 is the count and the five 4s are the types. The transcript must equal that of
    // answers typed on separate lines.
    runSetup("5 4 4 4 4 4\n");
    EXPECT_EQ(out_.str(), CountPrompt + typeDialogue(5));
    EXPECT_EQ(names(), std::vector<std::string>(5, "SmartBot"));
}

TEST_F(SetupTest, RejectedAnswersAreAnsweredWithTheirRangeAndThePromptAgain) {
    // Count 4 and 11 rejected, a word on the count line rejected with the 7 after it
    // discarded; type 0, 6 and a word with the 3 after it rejected at the first type prompt.
    runSetup("4\n11\nmany 7\n5\n0\n6\nx 3\n2\n1\n1\n1\n1\n");
    // The two questions have different ranges, so a retry must name its own: 5 to 10 for the
    // count, 1 to 5 for a type.
    const std::string countRetry = rangeMessage(5, 10) + CountPrompt;
    const std::string typeRetry = rangeMessage(1, 5) + TypePrompt;
    const std::string expected = CountPrompt + countRetry + countRetry + countRetry + "Robot 1:\n" +
                                 TypePrompt + typeRetry + typeRetry + typeRetry + "Robot 2:\n" +
                                 TypePrompt + "Robot 3:\n" + TypePrompt + "Robot 4:\n" +
                                 TypePrompt + "Robot 5:\n" + TypePrompt;
    EXPECT_EQ(out_.str(), expected);
    // Stops the test here if the count is wrong, since indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(robots().size(), 5u);
    EXPECT_EQ(robots()[0]->getName(), "DigDeepBot");
}

// Were the 7 taken as the count, the seven numbers after it would answer seven type prompts and
// setup would finish without throwing. The same input thus separates both behaviours.
TEST_F(SetupTest, TheTailOfALongRejectedLineIsNoAnswer) {
    // The 7 ends a rejected line of 10,000 letters: it is not the robot count. The count is
    // the 5 after four more rejections, and the input ends at the third type prompt.
    EXPECT_THROW(runSetup(std::string(10000, 'x') + "7\n1\n2\n3\n4\n5\n1\n2\n"),
                 std::runtime_error);
    std::string countRetries;
    // Five rejections: the long line, then 1, 2, 3 and 4, which are below the minimum count of 5.
    for (int i = 0; i < 5; ++i) countRetries += rangeMessage(5, 10) + CountPrompt;
    EXPECT_EQ(out_.str(), CountPrompt + countRetries + typeDialogue(3));
    // Three type prompts were shown but two were answered; the robots made before the exception
    // stay in the game.
    EXPECT_EQ(robots().size(), 2u);
}

// The input ends at a prompt: the count prompt, or the type prompt of robot `robot`.
struct EndAtPromptCase {
    const char* input;
    int robot;  // 0 for the count prompt
};

TEST(SetupEndOfInput, EveryPromptThrowsWhenTheInputEnds) {
    const EndAtPromptCase cases[] = {
        {"", 0},
        {"5\n", 1},
        {"5\n1\n", 2},
        {"5\n1 2\n", 3},
        {"5\n1 2 3\n", 4},
        {"5\n1 2 3 4\n", 5},
        {"7\n1 2 3 4 5 1\n", 7},
        {"10\n1 2 3 4 5 1 2 3 4\n", 10},
    };
    for (const EndAtPromptCase& c : cases) {
        std::istringstream in(c.input);
        DialogueOutput out;
        Game game(in, out, Game::Pause{0});
        try {
            // Goes through run() rather than the setup step, so the exception also has to pass out
            // of the whole game.
            game.run();
            ADD_FAILURE() << "input \"" << c.input << "\": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), EndMessage.c_str()) << "input \"" << c.input << "\"";
        }
        const std::string lastPrompt =
            c.robot == 0 ? CountPrompt : "Robot " + std::to_string(c.robot) + ":\n" + TypePrompt;
        const std::string text = out.str();
        EXPECT_TRUE(text.ends_with(lastPrompt)) << "input \"" << c.input << "\":\n" << text;
        // A robot is added as soon as its type is answered, so an end at the prompt of robot 7
        // leaves 6. The count prompt is handled apart, because 0 - 1 cast to size_t would be a
        // huge number.
        EXPECT_TRUE(GameTestAccess::robots(game).size() ==
                    static_cast<std::size_t>(c.robot == 0 ? 0 : c.robot - 1))
            << "input \"" << c.input << "\"";
    }
}

TEST(NewGame, HasAFiveByFiveByTenWorldAndNothingElse) {
    std::istringstream in;
    std::ostringstream out;
    Game game(in, out, Game::Pause{0});
    World& world = GameTestAccess::world(game);
    EXPECT_EQ(world.getSizeX(), 5);
    EXPECT_EQ(world.getSizeY(), 5);
    EXPECT_EQ(world.getSizeZ(), 10);
    EXPECT_TRUE(GameTestAccess::robots(game).empty());
    EXPECT_EQ(GameTestAccess::lastThreshold(game), 0);
    EXPECT_EQ(GameTestAccess::round(game), 0);
    // Building a game prints nothing; the dialogue waits until the game is run.
    EXPECT_EQ(out.str(), "");
}

TEST(NewGame, ByDefaultTalksOnTheStandardStreamsAndPausesTenMilliseconds) {
    const Game game;
    // Addresses are compared because the game must use the standard streams themselves. It is
    // never run here, so the test doesn't wait for typed input.
    EXPECT_EQ(&GameTestAccess::input(game), &std::cin);
    EXPECT_EQ(&GameTestAccess::output(game), &std::cout);
    EXPECT_EQ(GameTestAccess::pause(game), std::chrono::milliseconds(10));
}

TEST(CreateRobot, MakesEachTypeOnTheGivenCell) {
    const std::pair<int, const char*> types[] = {
        {1, "SortBot"}, {2, "DigDeepBot"}, {3, "RandomBot"}, {4, "SmartBot"}, {5, "LookaheadBot"}};
    std::istringstream in;
    std::ostringstream out;
    const Game game(in, out, Game::Pause{0});
    for (const auto& [choice, name] : types) {
        // x and y differ, so a factory that swapped them would fail the checks below.
        const auto robot = GameTestAccess::createRobot(game, choice, 3, 1);
        ASSERT_NE(robot, nullptr) << name;
        EXPECT_EQ(robot->getName(), name) << "choice " << choice;
        EXPECT_EQ(robot->getX(), 3) << name;
        EXPECT_EQ(robot->getY(), 1) << name;
        EXPECT_EQ(robot->getScore(), 0) << name;
        EXPECT_EQ(robot->getHp(), 100) << name;
    }
}

TEST(CreateRobot, RejectsUnknownTypes) {
    std::istringstream in;
    std::ostringstream out;
    const Game game(in, out, Game::Pause{0});
    // 0 and 6 are the nearest numbers outside 1 to 5. The dialogue would reject them at the
    // prompt, but createRobot has to refuse them on its own.
    for (int choice : {0, 6, -1}) {
        try {
            GameTestAccess::createRobot(game, choice, 0, 0);
            ADD_FAILURE() << "choice " << choice << ": no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unknown robot type.") << "choice " << choice;
        }
    }
}

// The factory's SmartBot mines a column only when its points average above 5.
TEST(CreateRobot, SmartBotUsesTheThresholdFive) {
    // 5 and 5 average exactly 5, which is not above the threshold, so nothing is mined. 5 and 6
    // average 5.5 and yield 11; an average cut to a whole number would be 5 and refuse them. 9 and
    // 1 average 5 again, so one high cell doesn't help.
    const std::pair<World::Column, int> columns[] = {{{5, 5}, 0}, {{5, 6}, 11}, {{9, 1}, 0}};
    std::istringstream in;
    std::ostringstream out;
    const Game game(in, out, Game::Pause{0});
    for (const auto& [cells, gain] : columns) {
        // Built anew for each column, as mine() takes the world by non-const reference and may
        // change it. The robot starts at the column's own coordinates.
        World world = testing::worldOf({{1, 1, cells}});
        const auto robot = GameTestAccess::createRobot(game, 4, 1, 1);
        EXPECT_EQ(robot->mine(world), gain)
            << "column of " << cells.size() << " cells from " << cells.front();
    }
}

}  // namespace
}  // namespace quarlow
