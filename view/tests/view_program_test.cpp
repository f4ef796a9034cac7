// quarlow-view run as a process: the page of a good replay, and one line with the line number
// for every replay it refuses, writing no page then; --help and usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Page.h"
#include "Programs.h"
#include "ViewOptions.h"

namespace {

namespace fs = std::filesystem;
using namespace quarlow::view;
using namespace quarlow::view::testing;
using quarlow::DataStatus;
using quarlow::UsageStatus;
using quarlow::testing::readFile;

// Both values are pasted into shell command lines, so uses in a command pass through quoted();
// readFile and the expected messages take the Fixtures path bare.
const std::string View = QUARLOW_VIEW_BINARY;
const std::string Fixtures = REPLAY_FIXTURES;

TEST(ViewProgram, WritesThePageOfAReplay) {
    ScratchDir dir;
    const ProgramRun view =
        run(dir, quoted(View) + " " + quoted(Fixtures + "/valid.jsonl") + " -o game.html");
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(view.out, "");
    EXPECT_EQ(view.err, "");
    // The expected page comes from pageWithReplay itself, so this shows that the program hands
    // over the replay's bytes unchanged; it would not notice an error inside pageWithReplay.
    EXPECT_EQ(readFile(dir / "game.html"), pageWithReplay(readFile(Fixtures + "/valid.jsonl")));
    // The iterator lists the directory's direct entries, those of the run included, so a helper
    // that leaves one more file there changes this number too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4)
        << "game.html, stdin, stdout and stderr; no temporary file left";
}

TEST(ViewProgram, ReadsTheReplayFromStandardInput) {
    ScratchDir dir;
    const std::string replay = readFile(Fixtures + "/valid.jsonl");
    // The lone - takes the place of the replay's path, and --output= carries its value in the same
    // word, so this run also covers the long spelling of -o.
    const ProgramRun view = run(dir, quoted(View) + " - --output=game.html", replay);
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(readFile(dir / "game.html"), pageWithReplay(replay));
}

TEST(ViewProgram, RefusesABadReplayWithItsLineAndWritesNoPage) {
    struct Case {
        const char* fixture;
        const char* error;
    };
    // Each text starts at the line number; the loop puts the program's name and the path before
    // it. In malformed.jsonl the value 12 lies within 5 to 25 but is refused because it is a
    // string, not an integer.
    const Case cases[] = {
        {"cut.jsonl", "line 7: the replay is cut: this line has no newline at its end"},
        {"malformed.jsonl",
         "line 5: \"hits[0].damage\": expected an integer from 5 to 25, found \"12\""},
        {"version2.jsonl",
         "line 1: replay format version 2 is not supported; this reader reads version 1"},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps a page written by one case from failing the check of
        // the next.
        ScratchDir dir;
        const std::string path = Fixtures + "/" + c.fixture;
        const ProgramRun view = run(dir, quoted(View) + " " + quoted(path) + " -o game.html");
        EXPECT_EQ(view.status, DataStatus) << c.fixture;
        EXPECT_EQ(view.err, "quarlow-view: " + path + ": " + c.error + "\n");
        EXPECT_FALSE(fs::exists(dir / "game.html")) << c.fixture;
    }
}

// A line that never ends (here an endless stream without a newline) is refused once it passes
// the longest line a game writes, not read to its end; timeout bounds a view that reads on.
TEST(ViewProgram, AnEndlessLineIsRefusedOnceItPassesTheCap) {
    ScratchDir dir;
    // The inner quoted() serves the shell that sh starts, the outer one the shell that starts sh.
    // A pipeline's status is that of its last command, here timeout, which passes on the view's
    // own status, or gives 124 if the 60 seconds run out.
    const ProgramRun view = run(dir, "sh -c " + quoted("yes x | tr -d '\\n' | timeout 60 " +
                                                       quoted(View) + " - -o game.html"));
    EXPECT_EQ(view.status, DataStatus) << view.err;
    // Only the start of the message is compared, so the cap can change without a change here.
    EXPECT_NE(view.err.find("line 1: the line is longer than"), std::string::npos) << view.err;
    EXPECT_FALSE(fs::exists(dir / "game.html"));
}

TEST(ViewProgram, AMissingReplayIsAnErrorOfTheData) {
    ScratchDir dir;
    const ProgramRun view = run(dir, quoted(View) + " absent.jsonl -o game.html");
    EXPECT_EQ(view.status, DataStatus);
    EXPECT_EQ(view.err, "quarlow-view: cannot open 'absent.jsonl'\n");
}

TEST(ViewProgram, HelpAndUsageErrors) {
    ScratchDir dir;
    const ProgramRun help = run(dir, quoted(View) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, viewUsage());

    // args is raw shell text that may hold several words, so it is appended without quoted(); the
    // empty one runs the program with no arguments.
    struct Case {
        const char* args;
        const char* error;
    };
    // A refused word is worded as in the other two programs (CommandLine.h's refusal): a
    // missing value reads "option 'X' needs a value", with the hint to --help.
    const Case cases[] = {
        {"", "quarlow-view: no replay given; try 'quarlow-view --help'"},
        {"game.jsonl", "quarlow-view: no page to write: give -o FILE; try 'quarlow-view --help'"},
        {"game.jsonl -o", "quarlow-view: option '-o' needs a value; try 'quarlow-view --help'"},
        {"a.jsonl b.jsonl -o x.html",
         "quarlow-view: one replay at a time, got 'a.jsonl' and 'b.jsonl'"},
        {"a.jsonl -o x.html -o y.html", "quarlow-view: -o is given twice"},
        {"a.jsonl --open -o x.html",
         "quarlow-view: unknown option '--open'; try 'quarlow-view --help'"},
        {"r.jsonl -o --help",
         "quarlow-view: option '-o' needs a value, got the option '--help'"
         "; try 'quarlow-view --help'"},
        {"r.jsonl --output -o",
         "quarlow-view: option '--output' needs a value, got the option '-o'"
         "; try 'quarlow-view --help'"},
        {"r.jsonl -o--help",
         "quarlow-view: option '-o' needs a value, got the option '--help'"
         "; try 'quarlow-view --help'"},
        {"r.jsonl --output=-h",
         "quarlow-view: option '--output' needs a value, got the option '-h'"
         "; try 'quarlow-view --help'"},
        {"r.jsonl -o r.jsonl", "quarlow-view: -o 'r.jsonl' is the replay to read"},
        {"r.jsonl -o ./r.jsonl", "quarlow-view: -o './r.jsonl' is the replay to read"},
    };
    // No case creates its replay, so these errors must come before the program tries to open one;
    // otherwise the message would be "cannot open". For the same reason r.jsonl and ./r.jsonl must
    // be recognised as one file although neither exists.
    for (const Case& c : cases) {
        const ProgramRun bad = run(dir, quoted(View) + " " + c.args);
        EXPECT_EQ(bad.status, UsageStatus) << c.args;
        EXPECT_EQ(bad.out, "") << c.args;
        // Comparing the whole text also proves that nothing follows the one line, such as a second
        // error or the usage.
        EXPECT_EQ(bad.err, std::string(c.error) + "\n") << c.args;
    }
}

}  // namespace
