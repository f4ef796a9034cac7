// The log checker must accept a consistent game and name the first wrong line of each kind of
// inconsistent one. Each case edits a consistent log in one place.
#include "LogCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace quarlow {
namespace {

using Lines = std::vector<std::string>;

// This text ends without a line break, and the log holds no typed answers, so whatever is printed
// next continues the same log line. The edits that change the initial sum must therefore search
// for this prompt with the sum behind it.
const char* const TypePrompt =
    "  Type (1=SortBot  2=DigDeepBot  3=RandomBot  4=SmartBot  5=LookaheadBot): ";

// Builds the log from its title to the last start line. `initialSum` goes into the text as given
// and is not worked out from the view below: the visible cells there add up to 115, while the two
// games pass 240 and 80.
Lines header(const Lines& roster, int initialSum) {
    Lines lines{"=== PARALLEL QUARLOW ===", "", "Number of robots (5-10): Robot 1:"};
    // Starts at 2 because the prompt for robot 1 already stands on the line that asks for the
    // number of robots. A roster of five gives four lines here, for robots 2 to 5.
    for (std::size_t i = 2; i <= roster.size(); ++i) {
        // The std::string in the middle is needed: TypePrompt is a plain pointer, and two
        // character pointers cannot be added.
        lines.push_back(TypePrompt + std::string("Robot ") + std::to_string(i) + ":");
    }
    // The type prompt of the last robot has no further robot prompt after it, so the initial sum
    // ends up on its line.
    lines.push_back(TypePrompt + std::string("Initial world sum: ") + std::to_string(initialSum));
    // Five rows of five columns, the WorldSize of the rules, with a blank line before the title
    // and none after the last row.
    const Lines view{"",
                     "World surface values",
                     "   5   4  --   4  -1",
                     "   9   9   5   7   8",
                     "  -3   7   4   5   3",
                     "   1   9   9   7   5",
                     "   3   4   8  -2   5"};
    lines.insert(lines.end(), view.begin(), view.end());
    // The start lines follow the view directly, in seat order. The score report and the thread
    // lines of both games list the robots in this same order.
    lines.insert(lines.end(), roster.begin(), roster.end());
    return lines;
}

// Takes the first list by value so that the temporary from header() can be extended and handed
// back without touching a shared constant.
Lines append(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// A game of five distinct robots with every kind of event: both deaths, a blocked turn, a
// teleport, two rearrangements and a later score of 50 that rearranges nothing, then a stall.
const Lines DistinctGame =
    append(header({" SortBot @ (0,0) score=0 hp=100", " DigDeepBot @ (4,4) score=0 hp=100",
                   " RandomBot @ (0,4) score=0 hp=100", " SmartBot @ (4,0) score=0 hp=100",
                   " LookaheadBot @ (2,2) score=0 hp=100"},
                  240),
           {"DigDeepBot mined 20 points.",
            "[EFFECT -1]RandomBot is blocked this turn.",
            "RandomBot attacked LookaheadBotfor 25 damage. HP=75",
            "RandomBot is blocked and can't mine this turn.",
            "SmartBot mined 51 points.",
            "*** SmartBot reached a 50-point threshold. World rearranged. ***",
            "[EFFECT -3] SortBot takes 30 HP damage. HP=70",
            "SortBot mined 9 points.",
            "[EFFECT -2] LookaheadBot teleported to (0,0).",
            "LookaheadBot attacked SortBotfor 25 damage. HP=45",
            "LookaheadBot mined 27 points.",
            "DigDeepBot mined 27 points.",
            "SmartBot mined 60 points.",
            "*** SmartBot reached a 50-point threshold. World rearranged. ***",
            "RandomBot attacked LookaheadBotfor 25 damage. HP=50",
            "RandomBot mined 30 points.",
            "LookaheadBot attacked SortBotfor 20 damage. HP=25",
            "LookaheadBot mined 0 points.",
            "[EFFECT -3] SortBot takes 30 HP damage. HP=0",
            "[DEAD] SortBot killed by  effect; score recorded.",
            "DigDeepBot attacked RandomBotfor 25 damage. HP=75",
            "DigDeepBot attacked LookaheadBotfor 25 damage. HP=25",
            "DigDeepBot mined 3 points.",
            "SmartBot attacked LookaheadBotfor 25 damage. HP=0 [DEAD]",
            "SmartBot mined 0 points.",
            "[DEAD] LookaheadBot final score 27 recorded.",
            "RandomBot mined 0 points.",
            "[STALL] No living robot can mine the remaining points. Game over.",
            "",
            "--- Scores ---",
            "SortBot score= 9 hp=0[DEAD]",
            "DigDeepBot score= 50 hp=100",
            "RandomBot score= 30 hp=75",
            "SmartBot score= 111 hp=100",
            "LookaheadBot score= 27 hp=0[DEAD]",
            "",
            "--- Thread Timing ___",
            "Thread 0 [SortBot]: 120.5ms",
            "Thread 1 [DigDeepBot]: 300ms",
            "Thread 2 [RandomBot]: 301.25ms",
            "Thread 3 [SmartBot]: 299.9ms",
            "Thread 4 [LookaheadBot]: 200.125ms",
            "",
            "--- Conservation Check ---",
            "Initial world sum   :240",
            "Living robot scores :191",
            "Dead robot score    :36",
            "Remaining world sum :13",
            "Conserved total     :240",
            "Conservation check: OK"});

// Two robots share each name, so no line tells which of them acted; the world is emptied.
const Lines SharedNameGame =
    append(header({" SortBot @ (0,0) score=0 hp=100", " SortBot @ (4,4) score=0 hp=100",
                   " SmartBot @ (0,4) score=0 hp=100", " SmartBot @ (4,0) score=0 hp=100",
                   " SortBot @ (2,2) score=0 hp=100"},
                  80),
           {"SortBot mined 9 points.",
            "SmartBot mined 55 points.",
            "*** SmartBot reached a 50-point threshold. World rearranged. ***",
            "SortBot attacked SortBotfor 5 damage. HP=95",
            "SortBot mined 9 points.",
            "SmartBot mined 7 points.",
            "",
            "--- Scores ---",
            "SortBot score= 9 hp=100",
            "SortBot score= 9 hp=95",
            "SmartBot score= 55 hp=100",
            "SmartBot score= 7 hp=100",
            "SortBot score= 0 hp=100",
            "",
            "--- Thread Timing ___",
            "Thread 0 [SortBot]: 10ms",
            "Thread 1 [SortBot]: 10ms",
            "Thread 2 [SmartBot]: 10ms",
            "Thread 3 [SmartBot]: 10ms",
            "Thread 4 [SortBot]: 10ms",
            "",
            "--- Conservation Check ---",
            "Initial world sum   :80",
            "Living robot scores :80",
            "Dead robot score    :0",
            "Remaining world sum :0",
            "Conserved total     :80",
            "Conservation check: OK"});

// Replaces the first line equal to `find` by `with` (nothing deletes it; {find, new} inserts
// after it).
struct Edit {
    // Compared with the whole line, leading blanks included, so an edit of a start line has to
    // begin with the space that the roster has.
    std::string find;
    // May hold more or fewer lines than the one it replaces, which moves all later lines. The
    // expected line number is therefore looked up after the edits and not written into the cases.
    Lines with;
};

// One way to spoil a consistent game, with what the checker must answer. expectNamed() applies the
// edits to a base game and compares the problem's line number, text and message with the last two
// fields.
struct BrokenLog {
    // Only labels the failure messages; nothing is compared with it.
    const char* fault;
    // Several edits are used where one alone would break another rule first. The stall with no
    // point left changes the initial sum in both places, the remainder and the total, so that 191
    // + 36 + 0 = 227 still adds up and only the stall is wrong.
    std::vector<Edit> edits;
    // This may be a later line than the edited one, because a contradiction shows only where two
    // statements meet: 31 mined points instead of 30 are noticed at the robot's score line.
    std::string at;  // the line the checker must name; empty for the end of the log
    // A fragment that must occur somewhere in the message. It carries the telling part, such as
    // the expected value, and leaves the rest of the wording free.
    std::string says;
};

// Works on its own copy, so the base games stay as they are for the next case. Each edit sees the
// result of the one before: giving the same `find` twice removes the first two lines with that
// text, as the case without rearrangements does.
Lines edited(Lines lines, const std::vector<Edit>& edits) {
    for (const Edit& edit : edits) {
        const auto it = std::find(lines.begin(), lines.end(), edit.find);
        if (it == lines.end()) {
            // A misspelt `find` would otherwise leave the log consistent and blame the checker.
            // ADD_FAILURE is used because the ASSERT macros return without a value and so cannot
            // stand in a function that returns one.
            ADD_FAILURE() << "no line \"" << edit.find << "\" to edit";
            // Erasing at end() would be undefined behaviour, so this edit is skipped and the
            // others still apply.
            continue;
        }
        // erase() makes `it` invalid and returns the position of the following line, which is
        // where the replacement belongs. After the last line is removed this is end(), and the
        // insertion below appends.
        const auto at = lines.erase(it);
        lines.insert(at, edit.with.begin(), edit.with.end());
    }
    return lines;
}

// Joins the lines into one text, each closed by a line break, and runs the overload without a
// reader. A problem's line number is thus the index in `lines` plus one.
std::optional<LogProblem> check(const Lines& lines) {
    std::ostringstream text;
    for (const std::string& line : lines) text << line << "\n";
    std::istringstream in(text.str());
    return checkGameLog(in);
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function, so
// the caller's loop goes on with the next case.
void expectNamed(const BrokenLog& c, const Lines& base) {
    const Lines lines = edited(base, c.edits);
    const auto problem = check(lines);
    // Must be fatal: the checks below dereference `problem`.
    ASSERT_TRUE(problem.has_value()) << c.fault << ": not found";
    int line = 0;  // the first line with that text: each case names a line it makes unique
    if (!c.at.empty()) {
        // Turns the zero-based index into the log's 1-based numbering. If the text is not in the
        // edited log, the result lies one past the last line.
        line = static_cast<int>(std::find(lines.begin(), lines.end(), c.at) - lines.begin()) + 1;
    }
    // Checks that do not stop the function, so a wrong line, a wrong text and a wrong message are
    // all reported together for one case.
    EXPECT_EQ(problem->line, line) << c.fault << ": " << problem->message;
    // For a log that is cut short both sides are empty, since the problem then has no line to
    // quote.
    EXPECT_EQ(problem->text, c.at) << c.fault;
    EXPECT_NE(problem->message.find(c.says), std::string::npos)
        << c.fault << ": message \"" << problem->message << "\"";
}

// In the first game the living hold 50 + 30 + 111 = 191 points and the dead 9 + 27 = 36; with 13
// remaining that makes 240. SortBot's last hazard takes 30 from 25 hit points and leaves 0, not
// -5. The second game mines all 80 points, so it ends without a stall line.
TEST(LogCheck, AcceptsConsistentGames) {
    for (const Lines* game : {&DistinctGame, &SharedNameGame}) {
        const auto problem = check(*game);
        // The streamed part is evaluated only when the expectation fails, which is when `problem`
        // holds a value, so the dereference is never reached on an empty one.
        EXPECT_FALSE(problem.has_value()) << describe("sample", *problem);
    }
}

// A reader that writes down what it is told, one line per event.
class EventList : public LogReader {
public:
    void turnEnded(const std::string& robot) override { events.push_back("turn " + robot); }
    void died(const std::string& robot) override { events.push_back("died " + robot); }
    void stalled() override { events.push_back("stall"); }
    // Packs the whole report into one entry, so that a single comparison covers row order, scores,
    // hit points, death marks and both sums. A dead robot reads like "LookaheadBot=27/0dead".
    void reported(const std::vector<Row>& rows, int initialSum, int remainingSum) override {
        std::string report = "report";
        for (const Row& row : rows) {
            report += " " + row.name + "=" + std::to_string(row.score) + "/" +
                      std::to_string(row.hp) + (row.dead ? "dead" : "");
        }
        events.push_back(report + " sums " + std::to_string(initialSum) + "," +
                         std::to_string(remainingSum));
    }
    // Filled in the order of the calls, which is what the test compares.
    Lines events;
};

// A blocked turn, a hazard death and a death in combat each end their turn once; a robot
// killed in combat dies after the turn of its killer, and its later final-score line is no
// second death.
TEST(LogCheck, TellsAReaderEachTurnAndDeathInTheOrderPlayed) {
    // Builds the stream itself because check() uses the overload that takes no reader.
    std::ostringstream text;
    for (const std::string& line : DistinctGame) text << line << "\n";
    std::istringstream in(text.str());
    EventList reader;
    const auto problem = checkGameLog(in, reader);
    // Stops here on a problem, since the events would then cover only part of the game.
    ASSERT_FALSE(problem.has_value()) << describe("sample", *problem);
    // Compares the full sequence, so a missing, extra or misplaced event fails. Attacks, teleports
    // and rearrangements add no entry. LookaheadBot falls to HP=0 before SmartBot's mined line,
    // yet its death is listed after that turn.
    EXPECT_EQ(reader.events,
              (Lines{"turn DigDeepBot", "turn RandomBot", "turn SmartBot", "turn SortBot",
                     "turn LookaheadBot", "turn DigDeepBot", "turn SmartBot", "turn RandomBot",
                     "turn LookaheadBot", "turn SortBot", "died SortBot", "turn DigDeepBot",
                     "turn SmartBot", "died LookaheadBot", "turn RandomBot", "stall",
                     "report SortBot=9/0dead DigDeepBot=50/100 RandomBot=30/75 "
                     "SmartBot=111/100 LookaheadBot=27/0dead sums 240,13"}));
}

// With distinct names each line can be tied to one robot, so many faults are caught at the line
// itself or the one after it. Faults that leave the events plausible, such as a killed robot that
// is never recorded, surface only at the score report or the conservation check.
TEST(LogCheck, NamesTheFirstInconsistentLineOfADistinctNameGame) {
    // The number in the name is the line's place among the game's events, counted from "DigDeepBot
    // mined 20 points." as 1. This is the second hit on LookaheadBot, 75 - 25 = 50.
    const std::string attack15 = "RandomBot attacked LookaheadBotfor 25 damage. HP=50";
    // The only hit on RandomBot, 100 - 25 = 75. Its variants keep the subtraction right, 26 with
    // HP=74 and 4 with HP=96, so that the damage range is the one rule they break. The repeated
    // attack likewise has a correct HP=50.
    const std::string attack21 = "DigDeepBot attacked RandomBotfor 25 damage. HP=75";
    // A missing line is reported at the line that stands in its place: without SortBot's death
    // line, that is the attack after it. Limits are tried just past the edge: LookaheadBot may
    // mine 27 points in one turn in the base game, while 28 is refused.
    const BrokenLog cases[] = {
        {"mined lines disagree with the score",
         {{"RandomBot mined 30 points.", {"RandomBot mined 31 points."}}},
         "RandomBot score= 30 hp=75",
         "add up to 31"},
        {"attack leaves the wrong hit points",
         {{attack15, {"RandomBot attacked LookaheadBotfor 25 damage. HP=55"}}},
         "RandomBot attacked LookaheadBotfor 25 damage. HP=55",
         "HP=50"},
        {"hazard leaves the wrong hit points",
         {{"[EFFECT -3] SortBot takes 30 HP damage. HP=70",
           {"[EFFECT -3] SortBot takes 30 HP damage. HP=80"}}},
         "[EFFECT -3] SortBot takes 30 HP damage. HP=80",
         "HP=70"},
        {"damage above 25",
         {{attack21, {"DigDeepBot attacked RandomBotfor 26 damage. HP=74"}}},
         "DigDeepBot attacked RandomBotfor 26 damage. HP=74",
         "outside 5 to 25"},
        {"damage below 5",
         {{attack21, {"DigDeepBot attacked RandomBotfor 4 damage. HP=96"}}},
         "DigDeepBot attacked RandomBotfor 4 damage. HP=96",
         "outside 5 to 25"},
        {"the same target attacked twice in a turn",
         {{attack21, {attack21, "DigDeepBot attacked RandomBotfor 25 damage. HP=50"}}},
         "DigDeepBot attacked RandomBotfor 25 damage. HP=50",
         "twice"},
        {"a dead robot attacked",
         {{attack21, {"DigDeepBot attacked SortBotfor 5 damage. HP=0 [DEAD]", attack21}}},
         "DigDeepBot attacked SortBotfor 5 damage. HP=0 [DEAD]",
         "already dead"},
        {"[DEAD] mark without HP=0",
         {{"SmartBot attacked LookaheadBotfor 25 damage. HP=0 [DEAD]",
           {"SmartBot attacked LookaheadBotfor 25 damage. HP=0"}}},
         "SmartBot attacked LookaheadBotfor 25 damage. HP=0",
         "[DEAD]"},
        {"a score passes a new multiple of 50 without a rearrangement",
         {{"*** SmartBot reached a 50-point threshold. World rearranged. ***", {}},
          {"*** SmartBot reached a 50-point threshold. World rearranged. ***", {}}},
         "[EFFECT -3] SortBot takes 30 HP damage. HP=70",
         "expected \"*** SmartBot"},
        {"a rearrangement for a multiple already passed",
         {{"DigDeepBot mined 3 points.",
           {"DigDeepBot mined 3 points.",
            "*** DigDeepBot reached a 50-point threshold. World rearranged. ***"}}},
         "*** DigDeepBot reached a 50-point threshold. World rearranged. ***",
         "no score passed"},
        {"a rearrangement in another robot's turn",
         {{"*** SmartBot reached a 50-point threshold. World rearranged. ***",
           {"*** SortBot reached a 50-point threshold. World rearranged. ***"}}},
         "*** SortBot reached a 50-point threshold. World rearranged. ***",
         "must end the turn"},
        {"a robot killed in combat is never recorded",
         {{"[DEAD] LookaheadBot final score 27 recorded.", {}}},
         "--- Scores ---",
         "1 \"[DEAD] \" lines, but 2"},
        {"a recorded final score differs from the mined lines",
         {{"[DEAD] LookaheadBot final score 27 recorded.",
           {"[DEAD] LookaheadBot final score 28 recorded."}}},
         "[DEAD] LookaheadBot final score 28 recorded.",
         "add up to 27"},
        {"a robot acts after its death",
         {{"RandomBot mined 0 points.", {"LookaheadBot mined 5 points."}}},
         "LookaheadBot mined 5 points.",
         "after its death"},
        {"a hazard death without its line",
         {{"[DEAD] SortBot killed by  effect; score recorded.", {}}},
         attack21,
         "killed by  effect"},
        {"a hazard death line without the hazard",
         {{"[EFFECT -3] SortBot takes 30 HP damage. HP=0", {}}},
         "[DEAD] SortBot killed by  effect; score recorded.",
         "[EFFECT -3] SortBot"},
        {"a blocked robot mines",
         {{"RandomBot is blocked and can't mine this turn.", {"RandomBot mined 0 points."}}},
         "RandomBot mined 0 points.",
         "blocked"},
        {"a robot cannot mine without being blocked",
         {{"[EFFECT -1]RandomBot is blocked this turn.", {}}},
         "RandomBot is blocked and can't mine this turn.",
         "[EFFECT -1]RandomBot"},
        {"another robot acts inside a turn",
         {{attack15, {attack15, "SmartBot mined 5 points."}}},
         "SmartBot mined 5 points.",
         "during the turn of RandomBot"},
        {"a turn without a mined line",
         {{"SortBot mined 9 points.", {}}},
         "[EFFECT -2] LookaheadBot teleported to (0,0).",
         "the turn of SortBot ended without a mined or blocked line"},
        {"more than one turn of the type can mine",
         {{"LookaheadBot mined 0 points.", {"LookaheadBot mined 28 points."}}},
         "LookaheadBot mined 28 points.",
         "more than one turn"},
        {"a robot acts after the stall",
         {{"[STALL] No living robot can mine the remaining points. Game over.",
           {"[STALL] No living robot can mine the remaining points. Game over.",
            "SmartBot mined 1 points."}}},
         "SmartBot mined 1 points.",
         "after the stall"},
        {"points remain and robots live without a stall",
         {{"[STALL] No living robot can mine the remaining points. Game over.", {}}},
         "Remaining world sum :13",
         "without a stall"},
        {"a stall with no point left",
         {{"Initial world sum   :240", {"Initial world sum   :227"}},
          {"Remaining world sum :13", {"Remaining world sum :0"}},
          {"Conserved total     :240", {"Conserved total     :227"}},
          {TypePrompt + std::string("Initial world sum: 240"),
           {TypePrompt + std::string("Initial world sum: 227")}}},
         "Remaining world sum :0",
         "stalled with no point left"},
        {"an unknown event", {{attack15, {"SortBot sings."}}}, "SortBot sings.", "unexpected"},
        {"hit points in the report disagree with the damage lines",
         {{"RandomBot score= 30 hp=75", {"RandomBot score= 30 hp=70"}}},
         "RandomBot score= 30 hp=70",
         "hp=75"},
        {"robot not on its start cell",
         {{" RandomBot @ (0,4) score=0 hp=100", {" RandomBot @ (0,3) score=0 hp=100"}}},
         " RandomBot @ (0,3) score=0 hp=100",
         "start cell (0,4)"},
        {"threads numbered out of order",
         {{"Thread 1 [DigDeepBot]: 300ms", {"Thread 2 [DigDeepBot]: 300ms"}}},
         "Thread 2 [DigDeepBot]: 300ms",
         "number the threads"},
        {"initial sum differs from the one printed first",
         {{"Initial world sum   :240", {"Initial world sum   :241"}}},
         "Initial world sum   :241",
         "expected 240"},
        {"living scores differ from the report",
         {{"Living robot scores :191", {"Living robot scores :190"}}},
         "Living robot scores :190",
         "expected 191"},
        {"dead scores differ from the report",
         {{"Dead robot score    :36", {"Dead robot score    :37"}}},
         "Dead robot score    :37",
         "expected 36"},
        {"total is not the sum",
         {{"Conserved total     :240", {"Conserved total     :239"}}},
         "Conserved total     :239",
         "expected 240"},
        {"check says MISMATCH",
         {{"Conservation check: OK", {"Conservation check: MISMATCH"}}},
         "Conservation check: MISMATCH",
         "failed"},
        {"log cut before the check",
         {{"Conserved total     :240", {}}, {"Conservation check: OK", {}}},
         "",
         "ends before"},
        {"text after the check",
         {{"Conservation check: OK", {"Conservation check: OK", "more"}}},
         "more",
         "after the conservation check"},
    };
    // Each case starts again from the unchanged game, so the order of the table does not matter
    // and cases can be added anywhere.
    for (const BrokenLog& c : cases) expectNamed(c, DistinctGame);
}

// With a shared name the checker can compare only what holds for the name as a whole: SortBot's
// mined lines give 9 + 9 = 18, to be matched by the three report rows 9 + 9 + 0. The number of
// rearrangements is judged at the score report, when all mined lines are known.
TEST(LogCheck, ChecksWhatSharedNamesStillTell) {
    // The first case raises the sums to 81 throughout, leaving mined lines against report as the
    // only conflict; it is named at the first SortBot row, not the edited one. In the second,
    // SmartBot's points total 62, so however they are shared out only one multiple of 50 is
    // passed. The last needs no identity: HP=0 from a hazard calls for a death line next.
    const BrokenLog cases[] = {
        {"mined lines disagree with the scores of the name",
         {{"SortBot score= 0 hp=100", {"SortBot score= 1 hp=100"}},
          {"Living robot scores :80", {"Living robot scores :81"}},
          {"Conserved total     :80", {"Conserved total     :81"}},
          {"Initial world sum   :80", {"Initial world sum   :81"}},
          {TypePrompt + std::string("Initial world sum: 80"),
           {TypePrompt + std::string("Initial world sum: 81")}}},
         "SortBot score= 9 hp=100",
         "add up to 18, but the report says 19"},
        {"more rearrangements than multiples of 50",
         {{"SmartBot mined 7 points.",
           {"SmartBot mined 7 points.",
            "*** SmartBot reached a 50-point threshold. World rearranged. ***"}}},
         "--- Scores ---",
         "2 rearrangements"},
        {"no rearrangement although a score reached 50",
         {{"*** SmartBot reached a 50-point threshold. World rearranged. ***", {}}},
         "--- Scores ---",
         "0 rearrangements"},
        {"a hazard death without its line",
         {{"SmartBot mined 55 points.",
           {"[EFFECT -3] SmartBot takes 30 HP damage. HP=0", "SmartBot mined 55 points."}}},
         "SmartBot mined 55 points.",
         "killed by  effect"},
    };
    for (const BrokenLog& c : cases) expectNamed(c, SharedNameGame);
}

// Pins the exact text, since the logcheck program prints it as its error message. The result has
// no line break at its end; the program adds one.
TEST(LogCheck, DescribeNamesTheGameAndTheLine) {
    // The braces fill LogProblem in the order line, text, message, while the output puts the
    // message first and the quoted line below it.
    EXPECT_EQ(describe("17", {42, "SortBot sings.", "unexpected line"}),
              "game 17, line 42: unexpected line\n    > SortBot sings.");
    EXPECT_EQ(describe("mix-3", {0, "", "the log ends before \"Conservation check: OK\""}),
              "game mix-3, end of log: the log ends before \"Conservation check: OK\"");
}

}  // namespace
}  // namespace quarlow
