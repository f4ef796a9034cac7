// The viewer page in a real headless Chromium: a recorded game played to the end through the
// page's own controls shows the game's own reports; a turn named in the address shows the
// world and the robots of that turn; stepping back and forth lands where jumping does; a
// damaged replay inside a page is refused whole. Skipped, with a message, without chromium.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Browser.h"
#include "Game.h"
#include "Page.h"
#include "Programs.h"
#include "Recorder.h"
#include "ReplayFile.h"
#include "ReplayReader.h"
#include "ReplayState.h"

namespace {

using namespace quarlow::replay;
using quarlow::JsonArray;
using quarlow::JsonValue;
using namespace quarlow::view::testing;
using quarlow::replay::testing::GameState;
using quarlow::replay::testing::RobotState;
using quarlow::replay::testing::stateAfter;
using quarlow::testing::linesOf;
using quarlow::testing::readFile;

// What the page shows of one turn, read from its elements.
struct PageState {
    int turn = -1;
    // One entry for each column, in the order the page's elements stand in the document.
    // expectedState() builds the same order, row by row with x running fastest, so comparing two
    // states also checks that order. An empty column is written as surface 0 and height 0.
    std::vector<std::vector<int>> cells;  // x, y, surface value, height
    std::vector<RobotState> robots;
    std::string log;

    // Compares the turn, the cells, the robots and the log, so one EXPECT_EQ on two states covers
    // all that the tests read of a turn.
    bool operator==(const PageState&) const = default;
};

// Lets a failed EXPECT_EQ print the states in words. The cells are not printed: two states that
// read alike in a failure message but compare unequal differ in what is left out here, such as the
// cells.
std::ostream& operator<<(std::ostream& out, const PageState& s) {
    out << "turn " << s.turn << "; robots";
    for (const RobotState& r : s.robots)
        out << " (" << r.x << "," << r.y << " score " << r.score << " hp " << r.hp
            << (r.alive ? "" : " dead") << ")";
    return out << "; log \"" << s.log << "\"";
}

// A function called on the spot, so that the whole expression has one object as its value. The
// data attributes are strings, hence Number(), and `alive` is compared with "true" because the
// string "false" would count as true in script. The robots come as arrays whose positions
// pageState() relies on.
const char* const ReadState = R"js((() => ({
  turn: Number(document.body.dataset.turn),
  cells: Array.from(document.querySelectorAll("#grid .cell"), (c) =>
    [Number(c.dataset.x), Number(c.dataset.y), Number(c.dataset.surface), Number(c.dataset.height)]),
  robots: Array.from(document.querySelectorAll("#robots tbody tr"), (r) =>
    [Number(r.dataset.x), Number(r.dataset.y), Number(r.dataset.score), Number(r.dataset.hp),
     r.dataset.alive === "true"]),
  log: document.getElementById("log").textContent,
}))())js";

int integer(const JsonValue& value) { return static_cast<int>(value.number().integer); }

// Reads everything with a single evaluate(): the script runs to its end before any timer of the
// page can fire, so the turn, cells, robots and log belong to the same moment even while the page
// is playing. The find() results are dereferenced unchecked because ReadState always writes those
// members.
PageState pageState(Browser& browser) {
    const JsonValue value = browser.evaluate(ReadState);
    PageState state;
    state.turn = integer(*value.find("turn"));
    for (const JsonValue& cell : value.find("cells")->array()) {
        std::vector<int> numbers;
        for (const JsonValue& n : cell.array()) numbers.push_back(integer(n));
        state.cells.push_back(numbers);
    }
    for (const JsonValue& r : value.find("robots")->array()) {
        const JsonArray& a = r.array();
        // The positions are those of the arrays in ReadState: x, y, score, hp, alive. A change to
        // the order there has to be made here too.
        state.robots.push_back(
            {integer(a[0]), integer(a[1]), integer(a[2]), integer(a[3]), a[4].boolean()});
    }
    state.log = value.find("log")->string();
    return state;
}

// What the page should show after `turns` turns, from the replay read in C++.
PageState expectedState(const Replay& replay, int turns) {
    // Zero turns is the state before the first turn, which is what the page shows when its address
    // names no turn.
    const GameState game = stateAfter(replay, turns);
    PageState state;
    state.turn = turns;
    // The outer loop is over y to match the page's order, although the world is indexed by x
    // first. With a width of 5, the column at x 2, y 1 is entry 1 * 5 + 2 = 7 of the cells.
    for (int y = 0; y < replay.header.sizeY; ++y) {
        for (int x = 0; x < replay.header.sizeX; ++x) {
            const Column& column = game.world[x][y];
            // A column holds its cells bottom first, so back() is the surface. It may not be
            // called on an empty column, which is why that case gives 0.
            state.cells.push_back(
                {x, y, column.empty() ? 0 : column.back(), static_cast<int>(column.size())});
        }
    }
    state.robots = game.robots;
    // The turn's lines and those of the threads that left the game after it.
    std::vector<std::string> lines;
    // Counts the turn records met so far. A record that is not a turn leaves the count alone and
    // so belongs to the turn before it: with turns 1 and 2 and another record between them, that
    // record is met while the count is 1, and its log is shown with turn 1.
    int seen = 0;
    for (const Record& record : replay.records) {
        const Turn* turn = std::get_if<Turn>(&record);
        if (turn) ++seen;
        if (seen > turns) break;
        // Records ahead of the first turn are met while the count is still 0. The second condition
        // keeps their lines out, because the log expected at turn 0 is empty.
        if (seen == turns && turns > 0) {
            // The generic lambda needs every kind of record to have a `log` of the same type. It
            // returns a copy, which the reference keeps alive to the end of the block.
            const auto& log = std::visit([](const auto& r) { return r.log; }, record);
            lines.insert(lines.end(), log.begin(), log.end());
        }
    }
    // Puts line feeds between the lines but none after the last: "a" and "b" become "a\nb", and no
    // lines give an empty text.
    for (std::size_t i = 0; i < lines.size(); ++i) state.log += (i ? "\n" : "") + lines[i];
    return state;
}

// The path must be absolute, since its leading slash ends the empty host part of the address. The
// hash is appended as given, so callers include the "#" themselves.
std::string pageUrl(const std::filesystem::path& page, const std::string& hash = "") {
    return "file://" + page.string() + hash;
}

// The body does not exist at the start of loading, hence the first half. Any non-empty value of
// the attribute ends the wait, be it "yes" or the "error" of a refused replay, so a caller still
// has to check which one it got.
const char* const Ready = "document.body && document.body.dataset.ready";

// Gives a promise that evaluate() awaits. The first look is immediate and later ones follow every
// 10 ms, until the turn is exactly the one asked for. A turn the page merely passes through could
// slip by between two looks, so ask for one where it comes to rest. Only the timeout of evaluate()
// bounds the wait.
std::string waitForTurn(int turn) {
    return "new Promise((resolve) => { const check = () => Number(document.body.dataset.turn) "
           "=== " +
           std::to_string(turn) + " ? resolve(true) : setTimeout(check, 10); check(); })";
}

// One real recorded game of ten robots and its page, shared by the tests of the suite.
class ViewInBrowser : public ::testing::Test {
protected:
    // Runs once, before the first test. Each step needs the one before it: the game writes the
    // replay, the viewer turns it into a page, and the C++ reader reads the same file for the
    // expected states. A failed ASSERT, or a missing chromium, leaves the later pointers null.
    static void SetUpTestSuite() {
        chromium_ = new std::optional<std::string>(Browser::find());
        if (!*chromium_) return;
        dir_ = new ScratchDir;
        // The input is the number of robots, then ten numbers, one for each. The file name is
        // relative because the command runs in the scratch directory. What the game prints is kept
        // as well, for comparison with the page's summary.
        const ProgramRun game = run(*dir_, quoted(QUARLOW_BINARY) + " --record game.jsonl",
                                    "10\n1 2 3 4 5 1 2 3 4 5\n");
        ASSERT_EQ(game.status, 0) << game.err;
        gameOut_ = new std::string(game.out);
        // This page comes from the built viewer program, so the tests on it cover the command line
        // and the file it writes. Pages made from fixtures call pageWithReplay() directly instead.
        const ProgramRun view =
            run(*dir_, quoted(QUARLOW_VIEW_BINARY) + " game.jsonl -o game.html");
        ASSERT_EQ(view.status, 0) << view.err;
        replay_ = new Replay(readReplayFile((*dir_ / "game.jsonl").string()));
        // Made last, so a browser that is there means that the directory, the game's output and
        // the replay are there too. SetUp() relies on this.
        browser_ = new Browser(**chromium_);
    }

    // Deleting a null pointer does nothing, so this also suits a suite that was skipped or whose
    // preparation stopped half way. The browser goes first, while the directory with the pages it
    // has open still exists.
    static void TearDownTestSuite() {
        delete browser_;
        delete replay_;
        delete gameOut_;
        delete dir_;
        delete chromium_;
    }

    void SetUp() override {
        // Skipping in SetUp() keeps the test's body from running, but TearDown() still runs, which
        // is why that one checks for a browser.
        if (!*chromium_)
            GTEST_SKIP() << "chromium is not installed: the browser tests are skipped "
                            "(.ci/run installs Debian's chromium)";
        // With chromium installed, a null browser means that SetUpTestSuite() stopped at a failed
        // step. Each test then fails here and does not go on to dereference null.
        ASSERT_NE(browser_, nullptr);
    }

    void TearDown() override {
        // Checked after every test of the suite. The list belongs to the shared browser and is not
        // emptied here, so a test that causes an error on purpose must clear it itself, or it
        // fails here and so do the tests after it.
        if (browser_) {
            EXPECT_EQ(browser_->scriptErrors(), std::vector<std::string>{});
        }
    }

    // These accessors dereference the suite's pointers without a check, so they may be used only
    // once SetUp() has passed.
    Browser& browser() { return *browser_; }
    const Replay& replay() { return *replay_; }
    std::filesystem::path page() { return *dir_ / "game.html"; }
    int turns() { return replay_->end.turns; }

    // Opens a new tab each time, so nothing picked or played in an earlier page carries over. A
    // failed ASSERT returns from this helper only; the test that called it goes on.
    void openAt(const std::filesystem::path& file, const std::string& hash) {
        browser().open(pageUrl(file, hash), Ready);
        ASSERT_EQ(browser().evaluate("document.body.dataset.ready").string(), "yes");
    }

    // A fixture object is made anew for each test, so what the tests share has to be static. The
    // pointer to the optional tells two things apart: null means the set-up has not run, while an
    // empty optional means that no chromium was found.
    static std::optional<std::string>* chromium_;
    static ScratchDir* dir_;
    static std::string* gameOut_;
    static Replay* replay_;
    static Browser* browser_;
};

std::optional<std::string>* ViewInBrowser::chromium_ = nullptr;
ScratchDir* ViewInBrowser::dir_ = nullptr;
std::string* ViewInBrowser::gameOut_ = nullptr;
Replay* ViewInBrowser::replay_ = nullptr;
Browser* ViewInBrowser::browser_ = nullptr;

TEST_F(ViewInBrowser, PlayedToTheEndThroughItsControlsItShowsTheGamesOwnReports) {
    // An address without a hash opens at turn 0, so the game is played from its very start.
    openAt(page(), "");
    EXPECT_EQ(pageState(browser()), expectedState(replay(), 0));
    // Setting a control's value from script fires no event, so the change event is sent by hand
    // for the page to take up the new speed.
    browser().evaluate(R"js((() => { const speed = document.getElementById("speed");
        speed.value = "1000"; speed.dispatchEvent(new Event("change")); })())js");
    browser().press(" ");  // Space plays
    // The key press only starts the playing, which goes on by itself, so the test has to wait for
    // the last turn before it reads the page.
    browser().evaluate(waitForTurn(turns()));
    EXPECT_EQ(pageState(browser()), expectedState(replay(), turns()));

    // The summary against what the program printed: each robot's score line, and the verdict.
    const JsonValue rows = browser().evaluate(R"js(Array.from(
        document.querySelectorAll("#final-scores tbody tr"), (r) =>
          r.querySelector(".name").textContent + " score= " + r.dataset.score + " hp=" +
          r.dataset.hp + (r.dataset.alive === "true" ? "" : "[DEAD]")))js");
    const std::vector<std::string> printed = linesOf(*gameOut_);
    // The score lines follow this heading directly, one for each robot in order of number, which
    // is what the index below counts on.
    const auto scores = std::find(printed.begin(), printed.end(), "--- Scores ---");
    ASSERT_NE(scores, printed.end());
    // An ASSERT, because the loop would prove nothing over an empty table and would index past the
    // score lines if there were rows too many.
    ASSERT_EQ(rows.array().size(), replay().header.robots.size());
    // The iterator points at the heading, so robot 0 is one line further on. The script has
    // already put each row into the printed form: score 12 and 100 hit points give the name
    // followed by " score= 12 hp=100", with "[DEAD]" added for a dead robot.
    for (std::size_t i = 0; i < rows.array().size(); ++i)
        EXPECT_EQ(rows.array()[i].string(), scores[1 + i]) << "robot " << i;
    const JsonValue verdict = browser().evaluate(
        "[document.getElementById('verdict').dataset.verdict, "
        "document.getElementById('summary').hidden,"
        " document.getElementById('reports').textContent]");
    EXPECT_EQ("Conservation check: " + verdict.array()[0].string(), printed.back());
    EXPECT_FALSE(verdict.array()[1].boolean());
    // The line feed added to the text makes the match end at the end of a printed line, so reports
    // cut off in the middle of their last line are not found.
    EXPECT_NE(gameOut_->find(verdict.array()[2].string() + "\n"), std::string::npos)
        << "the reports shown are not the reports printed";
    EXPECT_EQ(browser().evaluate("window.quarlowView.errors.length").number().integer, 0);
}

TEST_F(ViewInBrowser, ATurnNamedInTheAddressShowsThatTurn) {
    // The first turn, the last, the one before it and two in between. Both ends matter because a
    // count that is off by one shows there first.
    for (const int turn : {1, turns() / 3, turns() / 2, turns() - 1, turns()}) {
        openAt(page(), "#turn=" + std::to_string(turn));
        EXPECT_EQ(pageState(browser()), expectedState(replay(), turn)) << "#turn=" << turn;
    }
    openAt(page(), "#turn=999999");  // past the last turn: the end
    EXPECT_EQ(pageState(browser()), expectedState(replay(), turns()));
    EXPECT_FALSE(browser().evaluate("document.getElementById('summary').hidden").boolean());
    // Changing only the hash does not load the page again, and the page hears of it by an event
    // sent later. Reading at once could still find the last turn, hence the wait for turn 7.
    browser().evaluate("location.hash = '#turn=7'");  // a new address in the open page
    browser().evaluate(waitForTurn(7));
    EXPECT_EQ(pageState(browser()), expectedState(replay(), 7));
}

TEST_F(ViewInBrowser, SteppingBackAndForthLandsWhereJumpingDoes) {
    // Stepping on from the middle needs a game of at least 13 turns: 13 / 2 is 6, and 6 + 7 is
    // just the last turn. With 12 turns the steps would have to go beyond the end.
    const int start = turns() / 2;
    const int steps = 7;
    openAt(page(), "#turn=" + std::to_string(start));
    for (int i = 0; i < steps; ++i) browser().press("ArrowRight");
    const PageState stepped = pageState(browser());
    EXPECT_EQ(stepped, expectedState(replay(), start + steps));
    // Stepping also has to write the turn into the address, so that the address of the page always
    // names the turn it shows.
    EXPECT_EQ(browser().evaluate("location.hash").string(),
              "#turn=" + std::to_string(start + steps));
    // Goes back by the button where the way forward used the key, so both controls are covered.
    for (int i = 0; i < steps; ++i) browser().evaluate("document.getElementById('back').click()");
    EXPECT_EQ(pageState(browser()), expectedState(replay(), start));

    // The slider jumps there in one go, and back to the start.
    browser().evaluate("(() => { const s = document.getElementById('slider'); s.value = " +
                       std::to_string(start + steps) +
                       "; s.dispatchEvent(new Event('input')); })()");
    // Setting the slider reaches the turn without showing those between, yet the state must equal
    // the one reached step by step.
    EXPECT_EQ(pageState(browser()), stepped);
    browser().press("Home");
    EXPECT_EQ(pageState(browser()), expectedState(replay(), 0));
    browser().press("End");
    EXPECT_EQ(pageState(browser()), expectedState(replay(), turns()));
}

// The hand-made replay holds every kind of event: each hazard, a kill, a thread leaving, a
// rearrangement, the stall. Every turn of it is checked.
TEST_F(ViewInBrowser, EveryTurnOfTheHandMadeReplayShowsAsRead) {
    const std::string text = readFile(std::string(REPLAY_FIXTURES) + "/valid.jsonl");
    const Replay fixture = readReplay(text);
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before the browser opens it.
    std::ofstream(*dir_ / "fixture.html") << quarlow::view::pageWithReplay(text);
    openAt(*dir_ / "fixture.html", "");
    // Runs from turn 0 to the last turn inclusive, with one key press between turns. The press
    // after the last check has no further turn to go to, and the verdict is read after it.
    for (int turn = 0; turn <= fixture.end.turns; ++turn) {
        EXPECT_EQ(pageState(browser()), expectedState(fixture, turn)) << "turn " << turn;
        browser().press("ArrowRight");
    }
    EXPECT_EQ(browser().evaluate("document.getElementById('verdict').textContent").string(),
              "Conservation check: OK \u2014 the game ended by the stall rule");
}

// A forfeit shows at its turn and the game goes on; a fault shows at its turn as the end of
// the game, whose summary then names it instead of a conservation check.
TEST_F(ViewInBrowser, ForfeitsAndFaultsShowAtTheirTurns) {
    const struct {
        const char* file;
        int turn;
        const char* what;
        const char* verdict;
    } cases[] = {
        {"forfeit.jsonl", 7,
         "DigDeepBot (robot 1) stays to (3,4); then [FORFEIT] DigDeepBot (robot 1), call mine: "
         "DigDeepBot threw: <boom> \u2014 the game goes on without it.",
         "Conservation check: OK \u2014 the game ended by the stall rule"},
        {"fault.jsonl", 9,
         "[FAULT] SmartBot (robot 3), call decideNextMove: SmartBot threw: bad call \u2014 the "
         "game ends here.",
         "The game ended in a fault: [FAULT] SmartBot (robot 3), call decideNextMove: SmartBot "
         "threw: bad call \u2014 the game ends here"},
    };
    for (const auto& c : cases) {
        const std::string text = readFile(std::string(REPLAY_FIXTURES) + "/" + c.file);
        const Replay replay = readReplay(text);  // the strict reader takes it
        std::ofstream(*dir_ / "failure.html") << quarlow::view::pageWithReplay(text);
        openAt(*dir_ / "failure.html", "#turn=" + std::to_string(c.turn));
        EXPECT_EQ(browser().evaluate("document.body.dataset.turn").string(),
                  std::to_string(c.turn));
        EXPECT_EQ(browser().evaluate("document.getElementById('what').textContent").string(),
                  c.what);
        // The log ends with the failure, said as the page says it.
        const std::string what = c.what;
        // Cuts the failure out of the expected sentence: from the first "[" up to but not
        // including the last character, the full stop. "...; then [FORFEIT] ... without it."
        // leaves "[FORFEIT] ... without it". A new case therefore needs a "[" and a closing full
        // stop in its `what`.
        const std::string failure = what.substr(what.find('['), what.size() - what.find('[') - 1);
        EXPECT_TRUE(browser()
                        .evaluate("document.getElementById('log').textContent")
                        .string()
                        .ends_with(failure))
            << c.file;
        // The robot that failed is marked as out: the one the replay's fault names, 3 in the
        // second case, or robot 1 when there is no fault, as in the forfeit case.
        EXPECT_EQ(browser()
                      .evaluate("document.querySelector('#robots tr[data-robot=\"" +
                                std::to_string(replay.fault ? replay.fault->robot : 1) +
                                "\"] .state').textContent")
                      .string(),
                  "out");
        browser().press("End");
        EXPECT_EQ(browser().evaluate("document.getElementById('verdict').textContent").string(),
                  c.verdict);
    }
}

// The page's reader keeps the strict reader's rule: a carriage return is refused, never
// read as white space or as the end of a line.
TEST_F(ViewInBrowser, ThePagesReaderRefusesACarriageReturn) {
    // The page holds the replay as a JSON string, so the script decodes it first. It then puts a
    // carriage return behind the first comma of the second line and calls the page's parser
    // directly. JSON itself allows a carriage return between tokens, so JSON.parse alone would not
    // enforce the rule.
    openAt(page(), "");
    const JsonValue message = browser().evaluate(R"js((() => {
        const text = JSON.parse(document.getElementById("replay").textContent);
        const lines = text.split("\n");
        try { parseReplay(lines[0] + "\n" + lines[1].replace(",", ",\r") + "\n"); return ""; }
        catch (e) { return e.message; } })())js");
    EXPECT_EQ(message.string(),
              "line 2: a carriage return; replay lines end with a line feed alone");
}

TEST_F(ViewInBrowser, AGameInRotationHasNoTimelineAndShowsItsTurns) {
    std::ostringstream out;
    const std::string file = (*dir_ / "rotation.jsonl").string();
    {
        quarlow::GameOptions options{std::chrono::microseconds(0), 99, quarlow::TurnOrder::Rotation,
                                     nullptr};
        // The recorder is built from the options, and the options then point to the recorder, so
        // the observer can only be set afterwards. The game has to be made after both. Being
        // declared last, it is also destroyed first, while the recorder and the file still exist.
        Recorder recorder(options);
        options.observer = &recorder;
        ReplayFile replayFile(file);
        recorder.addSink(replayFile);
        // Left empty: the robots are passed to run() directly.
        std::istringstream in;
        quarlow::Game game(in, out, options);
        game.run({5, 4, 3, 2, 1});
    }
    const std::string text = readFile(file);
    const Replay rotation = readReplay(text);
    std::ofstream(*dir_ / "rotation.html") << quarlow::view::pageWithReplay(text);
    for (const int turn : {0, rotation.end.turns / 2, rotation.end.turns}) {
        openAt(*dir_ / "rotation.html", "#turn=" + std::to_string(turn));
        EXPECT_EQ(pageState(browser()), expectedState(rotation, turn));
    }
    EXPECT_TRUE(browser().evaluate("document.getElementById('timeline').hidden").boolean());
    EXPECT_NE(
        browser().evaluate("document.getElementById('about').textContent").string().find("seed 99"),
        std::string::npos);
}

// The check for script errors above sees one thrown by the page.
TEST_F(ViewInBrowser, AScriptErrorOfThePageIsSeen) {
    // The error is thrown from a timer, so it is uncaught and does not reject the promise that
    // evaluate() awaits. The second timer resolves that promise 50 ms later, after the throw.
    openAt(page(), "");
    browser().evaluate(
        "new Promise((resolve) => { setTimeout(() => { throw new Error('planted'); });"
        " setTimeout(resolve, 50); })");
    // Exactly one, which also relies on the earlier tests having left the shared list empty. It is
    // an ASSERT because the next line reads the first entry.
    ASSERT_EQ(browser().scriptErrors().size(), 1u);
    EXPECT_NE(browser().scriptErrors()[0].find("planted"), std::string::npos);
    // The page keeps a list of its own besides the one the driver keeps, and the error must be in
    // both.
    EXPECT_EQ(browser().evaluate("window.quarlowView.errors.length").number().integer, 1);
    // Without this, TearDown() would fail this test for the error it planted.
    browser().clearScriptErrors();
}

// A page edited by hand whose figures disagree with its turns says so in its verdict, never
// "OK".
TEST_F(ViewInBrowser, APageWhoseFiguresDisagreeSaysSo) {
    const std::vector<std::string> valid =
        quarlow::testing::linesOf(readFile(std::string(REPLAY_FIXTURES) + "/valid.jsonl"));
    struct Case {
        const char* what;
        std::size_t line;  // 0-based line of valid.jsonl to change
        // Must occur in the line. The comma at its end makes it match the whole figure: "mined":3,
        // is not found in "mined":35, for example.
        const char* from;
        const char* to;
        const char* said;
    };
    const Case cases[] = {
        {"mined 30 for 3", 1, R"("mined":3,)", R"("mined":30,)",
         "turn 1 mines 30 points, but its column lost 3"},
        {"a score the turns did not mine", 19, R"("score":12,)", R"("score":13,)",
         "SortBot ends with 13 points, but its turns mined 12"},
        {"a living score the robots did not make", 19, R"("living_score":19,)",
         R"("living_score":18,)", "the living robots scored 19, not 18"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that a page has one wrong figure and its verdict can only
        // be about that one.
        std::vector<std::string> lines = valid;
        std::string& line = lines.at(c.line);
        // Stops before the replace, which would throw on a position that was not found, if the
        // fixture no longer holds the figure.
        ASSERT_NE(line.find(c.from), std::string::npos) << c.what;
        line.replace(line.find(c.from), std::string(c.from).size(), c.to);
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        std::ofstream(*dir_ / "edited.html") << quarlow::view::pageWithReplay(text);
        openAt(*dir_ / "edited.html", "");
        // The verdict is part of the summary at the end of the game, so the page is taken there
        // first.
        browser().press("End");
        const JsonValue verdict = browser().evaluate(
            "[document.getElementById('verdict').dataset.verdict,"
            " document.getElementById('verdict').textContent]");
        EXPECT_EQ(verdict.array()[0].string(), "MISMATCH") << c.what;
        EXPECT_NE(verdict.array()[1].string().find(c.said), std::string::npos)
            << c.what << ": " << verdict.array()[1].string();
    }
}

TEST_F(ViewInBrowser, ADamagedReplayInsideAPageIsRefusedWhole) {
    const std::string valid = readFile(std::string(REPLAY_FIXTURES) + "/valid.jsonl");
    std::string noFinalRobots = valid;
    // Renames the member without changing its length: "robots" with its quotes is 8 characters.
    // The longer search text finds the list whose entries begin with a score, the one meant here,
    // and not another list of the same name.
    noFinalRobots.replace(noFinalRobots.find("\"robots\":[{\"score\""), 8, "\"robotz\"");
    std::string crlf;  // the carriage returns reach the page's reader as they are in the replay
    for (const std::string& line : quarlow::testing::linesOf(valid)) crlf += line + "\r\n";
    struct Case {
        std::string name;
        std::string text;
        // Only the start of the message is compared, so a case can leave open the details that
        // follow.
        std::string message;
    };
    const Case cases[] = {
        {"cut", readFile(std::string(REPLAY_FIXTURES) + "/cut.jsonl"),
         "This replay cannot be shown: line 7: "},
        {"version 2", readFile(std::string(REPLAY_FIXTURES) + "/version2.jsonl"),
         "This replay cannot be shown: line 1: replay format version 2 is not supported"},
        {"an end without its robots", noFinalRobots, "This replay cannot be shown: "},
        {"CRLF", crlf,
         "This replay cannot be shown: line 1: a carriage return; replay lines end with a line "
         "feed alone"},
    };
    for (const Case& c : cases) {
        // Goes through pageWithReplay() and not the viewer program, which reads the replay first
        // and would refuse it. Here the damage has to reach the page's own reader.
        std::ofstream(*dir_ / "damaged.html") << quarlow::view::pageWithReplay(c.text);
        // openAt() is of no use here, since it demands "yes" while a refused replay leaves the
        // page ready with "error".
        browser().open(pageUrl(*dir_ / "damaged.html"), Ready);
        const JsonValue shown = browser().evaluate(
            "[document.body.dataset.ready, document.getElementById('error').textContent,"
            " document.getElementById('viewer').hidden]");
        EXPECT_EQ(shown.array()[0].string(), "error") << c.name;
        EXPECT_TRUE(shown.array()[1].string().starts_with(c.message)) << shown.array()[1].string();
        // Refused whole means that the viewer stays hidden, with no turns shown up to the damaged
        // line.
        EXPECT_TRUE(shown.array()[2].boolean()) << c.name;
    }
}

// The turn record of the game's turn `number` (from 1).
const Turn& turnNumber(const Replay& replay, int number) {
    // Goes by the number written in the record, not by its position, since other kinds of record
    // may stand between the turns. The reference points into `replay`, which must outlive it.
    for (const Record& record : replay.records) {
        const Turn* turn = std::get_if<Turn>(&record);
        if (turn && turn->number == number) return *turn;
    }
    throw std::out_of_range("no turn " + std::to_string(number));
}

// The values a clicked column's list shows, in the order of the page (bottom first).
const char* const ColumnShown = R"js(Array.from(
    document.querySelectorAll("#column-detail li"), (li) => Number(li.dataset.value)))js";

std::vector<int> integers(const JsonValue& value) {
    std::vector<int> out;
    for (const JsonValue& n : value.array()) out.push_back(integer(n));
    return out;
}

// Clicking a column shows all of its cells, bottom first, not only the surface; the column
// stays picked and follows the turns shown.
TEST_F(ViewInBrowser, AClickedColumnShowsAllItsCellsBottomToTop) {
    const struct {
        int turn;
        int x;
        int y;
    } cases[] = {{0, 0, 0}, {0, 4, 4}, {turns() / 2, 2, 2}, {turns() / 2, 1, 3}, {turns(), 3, 1}};
    for (const auto& c : cases) {
        openAt(page(), "#turn=" + std::to_string(c.turn));
        browser().evaluate("document.querySelector('#grid .cell[data-x=\"" + std::to_string(c.x) +
                           "\"][data-y=\"" + std::to_string(c.y) + "\"]').click()");
        // A copy, not a reference: the state it is taken from is a temporary that ends with this
        // statement.
        const Column expected = stateAfter(replay(), c.turn).world[c.x][c.y];
        EXPECT_EQ(integers(browser().evaluate(ColumnShown)), expected)
            << "turn " << c.turn << ", column (" << c.x << "," << c.y << ")";
        // The last turn has no next one to step to. In the other cases the step is made without a
        // second click, so a column that lost its pick would show here.
        if (c.turn < turns()) {
            browser().press("ArrowRight");
            EXPECT_EQ(integers(browser().evaluate(ColumnShown)),
                      stateAfter(replay(), c.turn + 1).world[c.x][c.y])
                << "one turn after " << c.turn << ", column (" << c.x << "," << c.y << ")";
        }
    }
}

// The robot panel shows, at a turn, the request its robot got as the game sent it: where it
// stood, its hit points and score, and the world, as the turns before left them; and its move
// by name.
TEST_F(ViewInBrowser, TheRobotPanelShowsTheRequestOfTheTurnShown) {
    // Starts at 1 because turn 0 has no record and no request. The request of turn n is checked
    // against the state after turn n - 1.
    for (const int turn : {1, 2, turns() / 2, turns()}) {
        openAt(page(), "#turn=" + std::to_string(turn));
        const Turn& played = turnNumber(replay(), turn);
        const GameState before = stateAfter(replay(), turn - 1);
        const RobotState& me = before.robots[played.robot];
        const JsonValue shown = browser().evaluate(R"js((() => {
            const request = robotTurn(window.quarlowView.viewer.game, Number(document.body.dataset.turn)).decide.request;
            return [Number(document.getElementById("robot-panel").dataset.robot),
                    document.getElementById("rp-you").textContent,
                    request.columns, document.getElementById("rp-reply").textContent,
                    Array.from(document.querySelectorAll("#rp-world tr"), (tr) =>
                      Array.from(tr.cells, (td) => td.querySelector("b, span").textContent))];
          })())js");
        const JsonArray& a = shown.array();
        const std::string where = "turn " + std::to_string(turn);
        EXPECT_EQ(integer(a[0]), played.robot) << where;
        EXPECT_NE(a[1].string().find("at (" + std::to_string(me.x) + "," + std::to_string(me.y) +
                                     "), hit points " + std::to_string(me.hp) + ", score " +
                                     std::to_string(me.score)),
                  std::string::npos)
            << where << ": " << a[1].string();
        // Rebuilds the world out of the request as nested lists, x first, then y, then the cells
        // bottom first. That is the layout of the C++ world, so the two can be compared as wholes.
        Grid columns;
        for (const JsonValue& row : a[2].array()) {
            columns.emplace_back();
            for (const JsonValue& column : row.array()) columns.back().push_back(integers(column));
        }
        EXPECT_EQ(columns, before.world) << where;
        // Indexed by the direction in the turn record, which must be 0 to 4: direction 4 is
        // expected as "move 4 (up)".
        const char* const names[] = {"stay", "right", "left", "down", "up"};
        EXPECT_NE(a[3].string().find("move " + std::to_string(played.direction) + " (" +
                                     names[played.direction] + ")"),
                  std::string::npos)
            << where << ": " << a[3].string();
        // Each column of the drawn world starts with its surface, as the request holds it.
        const JsonArray& drawn = a[4].array();
        // The drawn table has a row for each y, while the world has x first, so the indices swap
        // below. The size is asserted because the rows are then indexed unchecked.
        ASSERT_EQ(drawn.size(), static_cast<std::size_t>(replay().header.sizeY)) << where;
        for (int y = 0; y < replay().header.sizeY; ++y) {
            for (int x = 0; x < replay().header.sizeX; ++x) {
                const Column& column = before.world[x][y];
                EXPECT_EQ(drawn[y].array().at(x).string(),
                          column.empty() ? "--" : std::to_string(column.back()))
                    << where << ", column (" << x << "," << y << ")";
            }
        }
    }
}

// A program robot's debug lines show in its panel at the turn they were written, as text (a
// line that looks like markup stays text); a fault shows its reason and the request it could
// not answer. A replay without debug lines shows the panel without them.
TEST_F(ViewInBrowser, ARobotsDebugLinesAndFaultShowAtTheirTurn) {
    std::vector<std::string> lines =
        quarlow::testing::linesOf(readFile(std::string(REPLAY_FIXTURES) + "/fault.jsonl"));
    // Inserts a member just ahead of the line's last "log" member, searching from the end so that
    // the same text earlier in the line is not taken. If there is none, insert() throws. In this
    // fixture the index of a line equals the number of its turn: index 0 is the header and index 4
    // is turn 4.
    const auto plant = [&lines](std::size_t line, const std::string& member) {
        std::string& at = lines.at(line);
        at.insert(at.rfind(",\"log\":"), "," + member);
    };
    // Turn 4: both calls, with what the robot wrote; the fault of turn 9: a decide with no reply.
    plant(
        4,
        R"j("calls":[{"request":"decide","sent":["{\"type\":\"decide\",\"turn\":2,\"you\":{\"seat\":3,\"x\":4,\"y\":1,\"hp\":100,\"score\":0},\"others\":[],\"columns\":[]}"],"reply":"{\"move\":4}","stderr":["looking at (2,3)","<b id=\"planted\">not bold</b>"]},{"request":"mine","sent":["{\"type\":\"mine\"}"],"reply":"{\"action\":\"dig\",\"limit\":3}"}])j");
    plant(
        9,
        R"j("calls":[{"request":"decide","sent":["{\"type\":\"decide\"}"],"stderr":["cannot decide: giving up"],"stderr_cut":12}])j");
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    std::ofstream(*dir_ / "debug.html") << quarlow::view::pageWithReplay(text);

    // The order of these nine values is the order of the indices checked below. The fault's text
    // counts only while its element is visible, so a hidden one gives an empty string. The element
    // "planted" can exist only if the debug line was taken as markup.
    const char* const Panel = R"js([document.getElementById("robot-panel").dataset.robot,
        document.getElementById("robot-panel").dataset.at,
        document.getElementById("rp-debug").textContent,
        document.getElementById("rp-fault").hidden ? "" : document.getElementById("rp-fault").textContent,
        document.getElementById("rp-request-title").textContent,
        document.getElementById("rp-debug-part").hidden,
        document.getElementById("planted") === null,
        document.getElementById("rp-you").textContent,
        document.getElementById("rp-reply").textContent])js";
    const struct {
        const char* hash;
        const char* robot;  // "turn", or the robot chosen in the panel
        const char* shownRobot;
        // The turn the panel speaks of, which need not be the turn shown: at turn 7 with robot 3
        // chosen it is 4, the turn that robot last played.
        const char* at;
        const char* debug;
        const char* fault;
        const char* requestTitle;
        // Counts the robot's own turns, not the game's: turn 4 of the game is the second turn of
        // robot 3.
        const char* you;    // the start of what the request says of the robot
        const char* reply;  // a part of what the reply says
    } cases[] = {
        {"#turn=4", "turn", "3", "4", "looking at (2,3)\n<b id=\"planted\">not bold</b>", "",
         "Its decide request", "decide, its turn 2: at (4,1)", "action dig, limit 3: mined 0"},
        {"#turn=5", "turn", "4", "5", "(no lines in this turn)", "", "Its decide request",
         "decide, its turn 1: at (2,2)", "the action itself is not in this replay: mined 4"},
        {"#turn=7", "3", "3", "4", "looking at (2,3)\n<b id=\"planted\">not bold</b>", "",
         "Its decide request", "decide, its turn 2: at (4,1)", "as written: {\"move\":4}"},
        {"#turn=9", "turn", "3", "9",
         "cannot decide: giving up\n(12 more bytes of standard error in this call not kept)",
         "[FAULT] SmartBot (robot 3), call decideNextMove: SmartBot threw: bad call \u2014 the "
         "game ends here",
         "Its decide request: the request it could not answer", "decide, its turn 2: at (2,3)",
         "no mine request: it did not get as far as mining"},
    };
    for (const auto& c : cases) {
        // A new page for each case, so the choice made in the panel for one case does not affect
        // the next.
        openAt(*dir_ / "debug.html", c.hash);
        browser().evaluate(
            std::string("(() => { const s = document.getElementById('rp-choice'); s.value = '") +
            c.robot + "'; s.dispatchEvent(new Event('change')); })()");
        const JsonArray shown = browser().evaluate(Panel).array();
        EXPECT_EQ(shown[0].string(), c.shownRobot) << c.hash;
        EXPECT_EQ(shown[1].string(), c.at) << c.hash;
        EXPECT_EQ(shown[2].string(), c.debug) << c.hash;
        EXPECT_EQ(shown[3].string(), c.fault) << c.hash;
        EXPECT_EQ(shown[4].string(), c.requestTitle) << c.hash;
        EXPECT_FALSE(shown[5].boolean()) << c.hash << ": the debug lines are hidden";
        EXPECT_TRUE(shown[6].boolean()) << c.hash << ": a debug line became markup";
        EXPECT_TRUE(shown[7].string().starts_with(c.you)) << c.hash << ": " << shown[7].string();
        EXPECT_NE(shown[8].string().find(c.reply), std::string::npos)
            << c.hash << ": " << shown[8].string();
    }
    openAt(page(), "#turn=3");  // a recorded game of built-ins: no debug lines to show
    EXPECT_TRUE(browser().evaluate(Panel).array()[5].boolean());
}

// A real program robot that writes a debug line at each decide request and forfeits at its
// third: recorded in a seeded arena game, its page shows each turn's lines in its panel at that
// turn, and at the forfeit the lines, the reason and the reply as written.
TEST_F(ViewInBrowser, AFaultingProgramsDebugLinesShowAtTheRightTurn) {
    if (run(*dir_, "python3 -c pass").status != 0)
        GTEST_SKIP() << "python3 is not installed: no Python robot program can play";
    const std::string program = "python3 " + std::string(VIEW_TESTS_DIR) + "/stumbler.py";
    const ProgramRun arena =
        run(*dir_, quoted(QUARLOW_ARENA_BINARY) +
                       " --replay 3 --robots Stumbler,1,2,4,5 --unsandboxed --program " +
                       quoted("Stumbler=" + program) + " --record stumbler.jsonl > /dev/null");
    ASSERT_EQ(arena.status, 0) << arena.err;
    const ProgramRun view =
        run(*dir_, quoted(QUARLOW_VIEW_BINARY) + " stumbler.jsonl -o stumbler.html");
    ASSERT_EQ(view.status, 0) << view.err;
    const Replay game = readReplayFile((*dir_ / "stumbler.jsonl").string());
    std::vector<int> turnsOfStumbler;  // its turns, and the forfeit last
    for (const Record& record : game.records) {
        // The program comes first in the --robots list, so it is robot 0.
        if (const Turn* turn = std::get_if<Turn>(&record); turn && turn->robot == 0)
            turnsOfStumbler.push_back(turn->number);
        // A failure need not belong to a turn, so only one that names a turn is added. The forfeit
        // comes after the robot's played turns in the replay and so ends up last.
        if (const Failure* failure = std::get_if<Failure>(&record); failure && failure->turn)
            turnsOfStumbler.push_back(*failure->turn);
    }
    // The loop takes the third entry for the forfeit, so any other count has to stop the test
    // here.
    ASSERT_EQ(turnsOfStumbler.size(), 3u) << "two turns, then the forfeit in its third";

    for (std::size_t own = 0; own < turnsOfStumbler.size(); ++own) {
        const int turn = turnsOfStumbler[own];
        // The robot as its request found it, before the turn was played. It is copied because the
        // state is a temporary.
        const RobotState me = stateAfter(game, turn - 1).robots[0];
        // The text the program is expected to write, numbered by its own turns from 1: its first
        // turn at x 2, y 3 gives "decide 1: at (2,3)". The position comes from the replay, so a
        // line shown at the wrong turn does not match.
        std::string debug = "decide " + std::to_string(own + 1) + ": at (" + std::to_string(me.x) +
                            "," + std::to_string(me.y) + ")";
        if (own == 2) debug += "\n<b id=\"planted\">giving up</b>";
        openAt(*dir_ / "stumbler.html", "#turn=" + std::to_string(turn));
        const JsonArray shown = browser()
                                    .evaluate(R"js([
            document.getElementById("robot-panel").dataset.robot,
            document.getElementById("rp-debug").textContent,
            document.getElementById("rp-fault").hidden ? "" : document.getElementById("rp-fault").textContent,
            document.getElementById("rp-reply").textContent,
            document.getElementById("planted") === null])js")
                                    .array();
        const std::string where = "its turn " + std::to_string(own + 1) + ", turn " +
                                  std::to_string(turn) + " of the game";
        EXPECT_EQ(shown[0].string(), "0") << where;
        EXPECT_EQ(shown[1].string(), debug) << where;
        EXPECT_TRUE(shown[4].boolean()) << where << ": a debug line became markup";
        if (own < 2) {
            EXPECT_EQ(shown[2].string(), "") << where;
            // Compared as the program wrote it, with the space after the colon, which a reply
            // parsed and written again by the page would not have.
            EXPECT_NE(shown[3].string().find("as written: {\"move\": 0}"), std::string::npos)
                << where << ": " << shown[3].string();
        } else {
            EXPECT_NE(shown[2].string().find("[FORFEIT] Stumbler (robot 0), call decideNextMove: "
                                             "threw from decideNextMove: answered a decide "
                                             "request with 'not a reply'"),
                      std::string::npos)
                << where << ": " << shown[2].string();
            EXPECT_NE(shown[3].string().find("as written: not a reply"), std::string::npos)
                << where << ": " << shown[3].string();
        }
    }
}

// Where a replay holds no calls, the panel rebuilds a robot's requests from the turns before:
// each rebuilt decide and mine request of the Python starter's seeded game is the line the game
// sent it (its moves, hazards, hits and clamps included).
TEST_F(ViewInBrowser, TheRequestsThePanelRebuildsAreTheOnesTheGameSent) {
    if (run(*dir_, "python3 -c pass").status != 0)
        GTEST_SKIP() << "python3 is not installed: no Python robot program can play";
    const std::string starter =
        "python3 " + std::string(QUARLOW_ROBOTS_SOURCE_DIR) + "/python/starter.py";
    const ProgramRun arena =
        run(*dir_, quoted(QUARLOW_ARENA_BINARY) +
                       " --replay 1 --robots Py,1,2,3,4 --unsandboxed --program " +
                       quoted("Py=" + starter) + " --record starter.jsonl > /dev/null");
    ASSERT_EQ(arena.status, 0) << arena.err;
    const ProgramRun view =
        run(*dir_, quoted(QUARLOW_VIEW_BINARY) + " starter.jsonl -o starter.html");
    ASSERT_EQ(view.status, 0) << view.err;
    openAt(*dir_ / "starter.html", "");
    // For each recorded call the script rebuilds the request from the state one turn earlier. A
    // mine request is sent after the move, so a copy of that state is first brought forward to the
    // mining. The sent line is parsed and written again before comparing, which removes
    // differences in spacing but keeps the order of the members significant.
    const JsonArray result = browser()
                                 .evaluate(R"js((() => {
        const game = window.quarlowView.viewer.game;
        const wrong = [];
        let checked = 0;
        for (let p = 1; p <= game.count; ++p) {
          const turn = game.turns[p - 1];
          if (!Array.isArray(turn.calls)) continue;
          const before = stateAt(game, p - 1);
          const own = game.turnsOf[turn.robot].indexOf(p) + 1;
          for (const call of turn.calls) {
            const sent = call.sent[call.sent.length - 1];
            let state = before;
            if (call.request === "mine") { state = copyState(before); applyUpToMining(state, turn); }
            const rebuilt = JSON.stringify(requestFrom(call.request, state, turn.robot, own));
            ++checked;
            if (rebuilt !== JSON.stringify(JSON.parse(sent))) wrong.push("turn " + p + " " + call.request + ": rebuilt " + rebuilt + ", sent " + sent);
          }
        }
        return [checked, wrong.slice(0, 2).join("\n")];
      })())js")
                                 .array();
    // A replay without recorded calls would give no mismatches either, so the number of requests
    // compared is checked too.
    EXPECT_GT(integer(result[0]), 20) << "the replay holds the starter's calls";
    // Holds at most the first two mismatches, each with both texts, to keep a failure message
    // readable.
    EXPECT_EQ(result[1].string(), "");
}

}  // namespace
