// The quarlow program run as a process with its recording options: --help, a bad command
// line, and a recorded game whose replay holds what the program printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Json.h"
#include "ProgramOptions.h"
#include "ProgramRun.h"
#include "ReplayReader.h"
#include "ScratchDir.h"
#include "TestText.h"

namespace {

namespace fs = std::filesystem;
using namespace quarlow::replay;
using quarlow::JsonValue;
using quarlow::parseJson;
using quarlow::UsageStatus;
using quarlow::testing::linesOf;
using quarlow::testing::readFile;

using quarlow::testing::ProgramRun;
using quarlow::testing::quoted;
using quarlow::testing::ScratchDir;

class RecordProgram : public ::testing::Test {
protected:
    // Runs quarlow with `args` (each quoted for the shell) and `input` on standard input,
    // stopped after five minutes.
    ProgramRun run(const std::string& args, const std::string& input) {
        return quarlow::testing::runShell(dir_, quoted(QUARLOW_BINARY) + " " + args, input);
    }

    ScratchDir dir_{"quarlow_record"};
};

TEST_F(RecordProgram, HelpPrintsTheUsageAndPlaysNoGame) {
    const ProgramRun help = run("--help", "5\n1 2 3 4 5\n");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, programUsage());
    EXPECT_EQ(help.err, "");
}

TEST_F(RecordProgram, ABadCommandLineIsOneLineAndStatus64) {
    const ProgramRun bad = run("--replay 3", "5\n1 2 3 4 5\n");
    EXPECT_EQ(bad.status, UsageStatus);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "quarlow: unknown option '--replay'; try 'quarlow --help'\n");
}

TEST_F(RecordProgram, AnUnwritableFileFailsBeforeTheDialogue) {
    const ProgramRun bad = run("--record missing/game.jsonl", "5\n1 2 3 4 5\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "Fatal Error: cannot write 'missing/game.jsonl': No such file or directory\n");
}

TEST_F(RecordProgram, TheReplayHoldsTheGameAsPrinted) {
    const ProgramRun game = run("--record game.jsonl --trace=game.trace.json", "5\n1 2 3 4 5\n");
    ASSERT_EQ(game.status, 0) << game.err;
    EXPECT_EQ(game.err, "");
    const Replay replay = readReplayFile((dir_ / "game.jsonl").string());
    const std::vector<std::string> printed = linesOf(game.out);
    EXPECT_TRUE(replay.header.timed);
    EXPECT_EQ(replay.header.pauseUs, 10000);
    EXPECT_NE(
        game.out.find("Initial world sum: " + std::to_string(replay.header.initialSum) + "\n"),
        std::string::npos);
    EXPECT_EQ(replay.end.conservationReport.back(), printed.back());
    // Every event line of the program is in the replay, in the order printed.
    std::size_t next = 0;
    for (const Record& record : replay.records) {
        for (const std::string& line : std::visit([](const auto& r) { return r.log; }, record)) {
            while (next < printed.size() && printed[next] != line) ++next;
            ASSERT_LT(next, printed.size()) << "not printed in this order: " << line;
            ++next;
        }
    }
    const JsonValue trace = parseJson(readFile(dir_ / "game.trace.json"));
    EXPECT_GT(trace.find("traceEvents")->array().size(), 5u * 3u);
}

}  // namespace
