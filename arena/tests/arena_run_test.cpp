// Runs of the built quarlow-arena program: real games in child processes, end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "ScratchDir.h"
#include "XmlCheck.h"

namespace quarlow::arena {
namespace {

using testing::ProgramRun;
using testing::readFile;
using testing::runArena;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
    return fields;
}

std::string lastLine(const std::string& text) {
    const std::vector<std::string> lines = split(text, '\n');
    return lines.empty() ? "" : lines.back();
}

struct CsvRow {
    int game, seat, score, initialSum, remainingSum, startX, startY;
    std::string strategy;
    std::string seed;
};

std::vector<CsvRow> readCsv(const std::string& path, std::string& header) {
    std::vector<std::string> lines = split(readFile(path), '\n');
    header = lines.empty() ? "" : lines.front();
    std::vector<CsvRow> rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], ',');
        EXPECT_EQ(f.size(), 19u) << "line " << i + 1 << ": " << lines[i];
        if (f.size() != 19) continue;
        rows.push_back({std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[5]), std::stoi(f[10]),
                        std::stoi(f[11]), std::stoi(f[3]), std::stoi(f[4]), f[2], f[12]});
    }
    return rows;
}

// The whitespace-separated words of the report line ranking `name`, or none.
std::vector<std::string> rowWords(const std::string& report, const std::string& name) {
    for (const std::string& line : split(report, '\n')) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        if (words.size() > 2 && words[1] == name) return words;
    }
    return {};
}

void checkReport(const ProgramRun& run) {
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");  // not a terminal: no progress line
    const std::string last = lastLine(run.out);
    const std::string played = "Games played: 200, ended by stall: ";
    EXPECT_TRUE(last.starts_with(played)) << run.out;
    EXPECT_TRUE(last.ends_with(", conservation failures: 0")) << run.out;
    const std::string stalled =
        last.substr(played.size(), last.find(',', played.size()) - played.size());
    EXPECT_LE(std::stoi(stalled), 200) << last;
    for (const char* name : {"SortBot", "DigDeepBot", "RandomBot", "SmartBot", "LookaheadBot"}) {
        const std::vector<std::string> words = rowWords(run.out, name);
        ASSERT_FALSE(words.empty()) << name << " row missing:\n" << run.out;
        EXPECT_EQ(words[2], "200") << name << " games";
    }
}

void checkGamesAddUp(const std::vector<CsvRow>& rows) {
    ASSERT_EQ(rows.size(), 200u * 5u);
    std::map<int, std::vector<CsvRow>> games;
    for (const CsvRow& row : rows) games[row.game].push_back(row);
    ASSERT_EQ(games.size(), 200u);
    for (const auto& [game, robots] : games) {
        ASSERT_EQ(robots.size(), 5u) << "game " << game;
        int scores = 0;
        std::set<int> seats;
        for (const CsvRow& r : robots) {
            scores += r.score;
            seats.insert(r.seat);
            EXPECT_EQ(r.initialSum, robots[0].initialSum) << "game " << game;
            EXPECT_EQ(r.remainingSum, robots[0].remainingSum) << "game " << game;
            EXPECT_EQ(r.seed, robots[0].seed) << "game " << game;
        }
        EXPECT_EQ(seats, (std::set<int>{0, 1, 2, 3, 4})) << "game " << game;
        EXPECT_EQ(scores + robots[0].remainingSum, robots[0].initialSum) << "game " << game;
    }
}

// Seats rotate: over 200 games every strategy starts 40 times on each of the 5 start cells.
void checkSeatsRotate(const std::vector<CsvRow>& rows) {
    std::map<std::pair<std::string, std::string>, int> placements;  // (strategy, cell) -> games
    for (const CsvRow& r : rows) {
        ++placements[{r.strategy, std::to_string(r.startX) + "," + std::to_string(r.startY)}];
    }
    EXPECT_EQ(placements.size(), 25u);
    for (const auto& [key, count] : placements) {
        EXPECT_EQ(count, 40) << key.first << " at (" << key.second << ")";
    }
}

void checkSvg(const std::string& path) {
    const testing::XmlDocument doc = testing::checkXml(readFile(path));
    ASSERT_EQ(doc.error, "");
    ASSERT_FALSE(doc.elements.empty());
    EXPECT_EQ(doc.elements[0].name, "svg");
    int bars = 0;
    for (const auto& e : doc.elements) {
        const auto found = e.attributes.find("class");
        if (e.name == "rect" && found != e.attributes.end() && found->second == "bar") ++bars;
    }
    EXPECT_EQ(bars, 5);
}

TEST(ArenaRun, TwoHundredGamesOnTwoJobsAllConservedWithCsvAndSvg) {
    for (const char* order : {"rotation", "race"}) {
        SCOPED_TRACE(order);
        const testing::ScratchDir dir;
        const std::string csvPath = dir.file("games.csv");
        const std::string svgPath = dir.file("ranking.svg");
        const ProgramRun run = runArena({"--games", "200", "--jobs", "2", "--turn-order", order,
                                         "--csv", csvPath, "--svg", svgPath});
        checkReport(run);
        EXPECT_NE(run.out.find(std::string(", ") + order), std::string::npos) << run.out;

        std::string header;
        const std::vector<CsvRow> rows = readCsv(csvPath, header);
        EXPECT_EQ(header,
                  "game,seat,strategy,start_x,start_y,score,hp,alive,turns,thread_ms,initial_sum,"
                  "remaining_sum,seed,type,stalled,conserved,run_seed,turn_order,pause_us");
        checkGamesAddUp(rows);
        checkSeatsRotate(rows);
        checkSvg(svgPath);
    }
}

// With standard error on a terminal, the progress line is drawn and redrawn in place.
TEST(ArenaRun, ProgressLineIsDrawnInPlaceOnATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    fcntl(master, F_SETFL, O_NONBLOCK);

    const ProgramRun run = runArena({"--games", "20", "--jobs", "2"}, terminal);
    std::string drawn;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) drawn.append(buffer, n);
    close(terminal);
    close(master);

    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(drawn.find("\r\033[K"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("/20 games, "), std::string::npos) << drawn;
    EXPECT_TRUE(drawn.ends_with("\r\033[K")) << drawn;  // cleared before the report
    EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
    EXPECT_EQ(lastLine(run.out).find("Games played: 20, "), 0u) << run.out;
}

TEST(ArenaRun, UnwritableOutputFailsBeforeAnyGame) {
    for (const char* option : {"--csv", "--svg"}) {
        const ProgramRun run = runArena({option, "/nonexistent-dir/out.txt", "--games", "100000"});
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.err, "quarlow-arena: cannot write '/nonexistent-dir/out.txt'\n") << option;
        EXPECT_EQ(run.out, "") << option;
    }
}

}  // namespace
}  // namespace quarlow::arena
