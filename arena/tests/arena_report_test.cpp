#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "GamePool.h"
#include "Outcomes.h"
#include "Progress.h"
#include "Report.h"
#include "XmlCheck.h"

namespace quarlow::arena {
namespace {

using testing::gameOf;
using testing::robot;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Three strategies over a few games: A and B not separated, C clearly below.
std::vector<StrategyRow> sampleRows() {
    Tally tally;
    const int scores[][3] = {{100, 90, 10}, {110, 110, 20}, {120, 85, 30}};
    for (const auto& s : scores) {
        tally.add(gameOf({robot("A", s[0], true, 9), robot("B", s[1]), robot("C", s[2])}));
    }
    return tally.ranking();
}

TEST(ArenaReport, TableRanksStrategiesAndMarksThePairsNotSeparated) {
    std::ostringstream out;
    printReport(out, {3, {1, 2, 3, 4, 5}, 200, 2, 1.25}, sampleRows(), {3, 1, 0, 0});
    const std::vector<std::string> lines = linesOf(out.str());
    ASSERT_GE(lines.size(), 6u) << out.str();
    EXPECT_EQ(lines[0],
              "Quarlow arena: 3 games of robots 1,2,3,4,5 (seats rotate each game), pause 200 us, "
              "2 jobs, 1.2 s");
    EXPECT_EQ(lines[2],
              "rank  strategy      games  win rate [95% CI]      mean score [95% CI]    survival  "
              "turns");
    EXPECT_EQ(
        lines[3],
        "   1  A                 3  83.3% [31.0%, 98.2%]   110.0 [85.2, 134.8]      100.0%    "
        "9.0");
    EXPECT_EQ(
        lines[4],
        "   2  B                 3  16.7% [1.8%, 69.0%]    95.0 [62.1, 127.9]         0.0%    "
        "0.0   not separated from rank 1");
    EXPECT_EQ(lines[5].find("   3  C "), 0u);
    EXPECT_EQ(lines[5].find("not separated"), std::string::npos);
    EXPECT_NE(out.str().find("\nnot separated: "), std::string::npos);
    EXPECT_EQ(lines.back(), "Games played: 3, ended by stall: 1, conservation failures: 0");
}

TEST(ArenaReport, LastLineNamesLostGamesOnlyWhenThereAreSome) {
    const struct {
        Totals totals;
        const char* last;
    } cases[] = {
        {{200, 41, 0, 0}, "Games played: 200, ended by stall: 41, conservation failures: 0"},
        {{199, 41, 2, 1},
         "Games played: 199, ended by stall: 41, conservation failures: 2, games without a "
         "result: 1"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        printReport(out, {200, {1, 2, 3, 4, 5}, 200, 2, 1.0}, sampleRows(), c.totals);
        EXPECT_EQ(linesOf(out.str()).back(), c.last);
    }
}

// A run a signal stopped says so first, with the games done and the games asked for.
TEST(ArenaReport, AnInterruptedRunIsHeadedWithTheGamesDoneOfTheGamesAsked) {
    std::ostringstream out;
    RunInfo info{1000, {1, 2, 3, 4, 5}, 200, 2, 1.25};
    info.interruptedAfter = 3;
    printReport(out, info, sampleRows(), {3, 1, 0, 0});
    EXPECT_EQ(linesOf(out.str()).front(),
              "Quarlow arena: interrupted after 3 of 1000 games of robots 1,2,3,4,5 (seats rotate "
              "each game), pause 200 us, 2 jobs, 1.2 s");
}

TEST(ArenaReport, NoNoteWhenEveryRankIsSeparated) {
    std::vector<StrategyRow> rows = sampleRows();
    for (StrategyRow& row : rows) row.notSeparated = false;
    std::ostringstream out;
    printReport(out, {3, {1, 2, 3, 4, 5}, 200, 2, 1.0}, rows, {3, 0, 0, 0});
    EXPECT_EQ(out.str().find("not separated"), std::string::npos) << out.str();
}

TEST(ArenaCsv, OneRowPerRobotWithTheGamesSums) {
    GameOutcome game = gameOf({robot("SortBot", 12, true, 7), robot("RandomBot", 30, false, 3)}, 8);
    game.robots[1].startX = 4;
    game.robots[1].startY = 4;
    game.robots[1].milliseconds = 2.25f;
    std::ostringstream out;
    writeCsvHeader(out);
    writeCsvRows(out, 17, game);
    EXPECT_EQ(out.str(),
              "game,seat,strategy,start_x,start_y,score,hp,alive,turns,thread_ms,initial_sum,"
              "remaining_sum\n"
              "17,0,SortBot,0,0,12,40,1,7,1.500,50,8\n"
              "17,1,RandomBot,4,4,30,0,0,3,2.250,50,8\n");
}

TEST(ArenaXmlCheck, RejectsWhatIsNotWellFormed) {
    const struct {
        const char* text;
        bool wellFormed;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<svg a=\"1\"><g><rect/></g><!-- c --></svg>\n", true},
        {"<svg><text>a &amp; b &#38;</text></svg>", true},
        {"<svg><g></svg>", false},
        {"<svg><g></g>", false},
        {"<svg a=1/>", false},
        {"<svg a=\"1\" a=\"2\"/>", false},
        {"<svg><text>a & b</text></svg>", false},
        {"<svg/><svg/>", false},
        {"<svg a=\"<\"/>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testing::checkXml(c.text).error.empty(), c.wellFormed) << c.text;
    }
}

std::vector<testing::XmlElement> barsOf(const testing::XmlDocument& doc) {
    std::vector<testing::XmlElement> bars;
    std::copy_if(doc.elements.begin(), doc.elements.end(), std::back_inserter(bars),
                 [](const testing::XmlElement& e) {
                     const auto found = e.attributes.find("class");
                     return e.name == "rect" && found != e.attributes.end() &&
                            found->second == "bar";
                 });
    return bars;
}

TEST(ArenaSvg, WellFormedWithOneBarPerStrategyTallestFirst) {
    std::ostringstream out;
    writeSvg(out, sampleRows(), 3);
    const testing::XmlDocument doc = testing::checkXml(out.str());
    ASSERT_EQ(doc.error, "") << out.str();
    ASSERT_FALSE(doc.elements.empty());
    EXPECT_EQ(doc.elements[0].name, "svg");
    EXPECT_EQ(doc.elements[0].attributes.at("xmlns"), "http://www.w3.org/2000/svg");

    const std::vector<testing::XmlElement> bars = barsOf(doc);
    ASSERT_EQ(bars.size(), 3u);
    std::vector<double> heights;
    for (const auto& bar : bars) heights.push_back(std::stod(bar.attributes.at("height")));
    EXPECT_TRUE(std::is_sorted(heights.rbegin(), heights.rend())) << out.str();
    EXPECT_GT(heights.back(), 0.0);
    for (const char* words : {">1. A<", ">2. B<", ">3. C<", "wins 83.3%", "overlaps rank 1"}) {
        EXPECT_NE(out.str().find(words), std::string::npos) << words;
    }
}

TEST(ArenaSvg, UnboundedIntervalsAndOddNamesStayDrawable) {
    Tally tally;  // one game: every interval is the whole line
    tally.add(gameOf({robot("A&<B>", 5), robot("Plain", 0)}));
    std::ostringstream out;
    writeSvg(out, tally.ranking(), 1);
    const testing::XmlDocument doc = testing::checkXml(out.str());
    EXPECT_EQ(doc.error, "") << out.str();
    EXPECT_EQ(barsOf(doc).size(), 2u);
    for (const auto& element : doc.elements) {
        for (const auto& [key, value] : element.attributes) {
            EXPECT_EQ(value.find("inf"), std::string::npos) << key << "=" << value;
            EXPECT_EQ(value.find("nan"), std::string::npos) << key << "=" << value;
        }
    }
}

TEST(ArenaProgress, LineShowsDoneRateAndTimeLeft) {
    const struct {
        int done, total;
        double seconds;
        const char* line;
    } cases[] = {
        {0, 10, 0.0, "0/10 games, -- games/s, -- s left"},
        {0, 10, 3.0, "0/10 games, -- games/s, -- s left"},
        {5, 10, 2.0, "5/10 games, 2.5 games/s, 2 s left"},
        {3, 10, 1.0, "3/10 games, 3.0 games/s, 3 s left"},  // 7 / 3 s, rounded up
        {10, 10, 4.0, "10/10 games, 2.5 games/s, 0 s left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatProgress(c.done, c.total, c.seconds), c.line) << c.line;
    }
}

TEST(ArenaProgress, DrawsInPlaceOnlyWhenEnabled) {
    std::ostringstream silent;
    ProgressLine off(silent, false, 4);
    off.update(1);
    off.update(4);
    off.finish();
    EXPECT_EQ(silent.str(), "");

    std::ostringstream terminal;
    ProgressLine on(terminal, true, 4);
    on.update(4);  // the last update is always drawn
    on.finish();
    EXPECT_EQ(terminal.str().find("\r\033[K4/4 games, "), 0u) << terminal.str();
    EXPECT_TRUE(terminal.str().ends_with("s left\r\033[K")) << terminal.str();
    EXPECT_EQ(terminal.str().find('\n'), std::string::npos);
}

TEST(ArenaPipeFormat, OutcomeSurvivesTheRoundTrip) {
    GameOutcome game =
        gameOf({robot("SmartBot", 51, true, 14), robot("LookaheadBot", 0, false, 2)}, 300, true);
    game.robots[0].startX = 4;
    game.robots[1].startY = 4;
    game.robots[0].milliseconds = 123.456789f;
    const std::optional<GameOutcome> back = decodeOutcome(encodeOutcome(game));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->initialSum, game.initialSum);
    EXPECT_EQ(back->livingScore, game.livingScore);
    EXPECT_EQ(back->deadScore, game.deadScore);
    EXPECT_EQ(back->remainingSum, game.remainingSum);
    EXPECT_EQ(back->conserved, game.conserved);
    EXPECT_EQ(back->stalled, game.stalled);
    ASSERT_EQ(back->robots.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const RobotOutcome& a = game.robots[i];
        const RobotOutcome& b = back->robots[i];
        EXPECT_EQ(std::tie(a.name, a.startX, a.startY, a.score, a.hp, a.alive, a.turns),
                  std::tie(b.name, b.startX, b.startY, b.score, b.hp, b.alive, b.turns));
        EXPECT_EQ(a.milliseconds, b.milliseconds);
    }
}

TEST(ArenaPipeFormat, TruncatedOrCorruptTextIsRejected) {
    const std::string text =
        encodeOutcome(gameOf({robot("SortBot", 5), robot("DigDeepBot", 7)}, 3));
    // Every cut before the closing line is complete.
    for (std::size_t length = 0; length + 1 < text.size(); ++length) {
        EXPECT_FALSE(decodeOutcome(text.substr(0, length))) << "cut at " << length;
    }
    EXPECT_TRUE(decodeOutcome(text));
    EXPECT_FALSE(decodeOutcome(text + "robot extra\n"));
    EXPECT_FALSE(decodeOutcome("error something failed\n"));
    std::string wrongCount = text;
    wrongCount.replace(wrongCount.find(" 2\n"), 3, " 3\n");
    EXPECT_FALSE(decodeOutcome(wrongCount));
}

}  // namespace
}  // namespace quarlow::arena
