// The log checker and the replay reader keep their own copies of the rules on purpose, so that
// neither borrows what it checks, and the starter robots in other languages cannot include
// them. Each copy is pinned here to the rules the game plays by, so a change of the rules that
// forgets a copy fails.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "LogCheck.h"
#include "ProgramRun.h"
#include "Recorder.h"
#include "Replay.h"
#include "ReplayReader.h"
#include "Rules.h"
#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow {
namespace {

using replay::Effect;
using replay::ReaderRules;

TEST(RulesCopies, EveryReadersCopyIsTheGamesRule) {
    struct Case {
        const char* copy;
        int value;
        int rule;
    };
    const Case cases[] = {
        {"LogRules::StartHp", LogRules::StartHp, StartHp},
        {"LogRules::HazardDamage", LogRules::HazardDamage, HazardDamage},
        {"LogRules::MinDamage", LogRules::MinDamage, MinCombatDamage},
        {"LogRules::MaxDamage", LogRules::MaxDamage, MaxCombatDamage},
        {"LogRules::PointsPerRearrange", LogRules::PointsPerRearrange, PointsPerRearrange},
        {"LogRules::WorldSize (x)", LogRules::WorldSize, WorldX},
        {"LogRules::WorldSize (y)", LogRules::WorldSize, WorldY},
        {"LogRules::MinRobots", LogRules::MinRobots, MinRobots},
        {"LogRules::MaxRobots", LogRules::MaxRobots, MaxRobots},
        {"LogRules::Starts (count)", static_cast<int>(std::size(LogRules::Starts)), StartCellCount},
        {"ReaderRules::StartHp", ReaderRules::StartHp, StartHp},
        {"ReaderRules::HazardDamage", ReaderRules::HazardDamage, HazardDamage},
        {"ReaderRules::MinHitDamage", ReaderRules::MinHitDamage, MinCombatDamage},
        {"ReaderRules::MaxHitDamage", ReaderRules::MaxHitDamage, MaxCombatDamage},
        {"ReaderRules::PointsPerRearrange", ReaderRules::PointsPerRearrange, PointsPerRearrange},
        {"ReaderRules::MaxBlockPoints", ReaderRules::MaxBlockPoints, MaxBlockPoints},
        {"ReaderRules::Types", ReaderRules::Types,
         static_cast<int>(StrategyRegistry::instance().numbered().size())},
        {"ReaderRules::MaxSide (x)", ReaderRules::MaxSide, WorldX},
        {"ReaderRules::MaxSide (y)", ReaderRules::MaxSide, WorldY},
        {"ReaderRules::MaxDepthOfColumn", ReaderRules::MaxDepthOfColumn, WorldZ},
        {"ReaderRules::MaxRobots", ReaderRules::MaxRobots, MaxRobots},
        {"ReaderRules::LowestHazard", ReaderRules::LowestHazard,
         static_cast<int>(HazardCodes[std::size(HazardCodes) - 1])},
        {"ReaderRules::HazardEffects (count)",
         static_cast<int>(std::size(ReaderRules::HazardEffects)),
         static_cast<int>(std::size(HazardCodes))},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.rule) << c.copy;

    for (int seat = 0;
         seat < StartCellCount && seat < static_cast<int>(std::size(LogRules::Starts)); ++seat) {
        const auto [x, y] = LogRules::Starts[seat];
        EXPECT_EQ((Cell{x, y}), startCell(seat)) << "LogRules::Starts, seat " << seat;
    }
    // The reader's step of each direction, from the middle of the world.
    const Cell middle{WorldX / 2, WorldY / 2};
    for (int direction = DirStay; direction <= DirUp; ++direction) {
        const Cell to{middle.x + ReaderRules::StepX[direction],
                      middle.y + ReaderRules::StepY[direction]};
        EXPECT_EQ(to, step(middle, direction, WorldX, WorldY))
            << "ReaderRules::StepX/StepY, direction " << direction;
    }
    // The reader finds a code's effect at index -code - 1, from -1 down.
    for (std::size_t i = 0; i < std::size(HazardCodes); ++i) {
        const HazardCode code = HazardCodes[i];
        EXPECT_EQ(static_cast<int>(code), -static_cast<int>(i) - 1) << "code " << i;
        if (i < std::size(ReaderRules::HazardEffects)) {
            EXPECT_EQ(ReaderRules::HazardEffects[i], replay::effectOf(code))
                << "ReaderRules::HazardEffects, code " << static_cast<int>(code);
        }
    }
}

// The reader's copy of the mining rule answers as the game's, for every pair of columns of up to
// four cells drawn from a hazard of each code and three point values.
TEST(RulesCopies, TheReadersMiningRuleIsTheGames) {
    const int cells[] = {-3, -2, -1, 1, 5, 9};
    std::vector<World::Column> columns{{}};
    for (std::size_t start = 0; start < columns.size(); ++start) {
        if (columns[start].size() == 4) break;
        for (const int cell : cells) {
            World::Column longer = columns[start];
            longer.push_back(cell);
            columns.push_back(longer);
        }
    }
    for (const World::Column& before : columns) {
        for (const World::Column& after : columns) {
            ASSERT_EQ(replay::minedFrom(before, after), World::isMinedFrom(before, after))
                << ::testing::PrintToString(before) << " into " << ::testing::PrintToString(after);
        }
    }
}

// The integers on the first line of `file` (from the source tree) that holds `table`, after
// its '='.
std::vector<int> tableOf(const std::string& file, const std::string& table) {
    std::ifstream in(std::string(QUARLOW_SOURCE_DIR) + "/" + file);
    std::string line;
    while (std::getline(in, line) && line.find(table) == std::string::npos) {
    }
    std::vector<int> out;
    const std::size_t equals = line.find('=', line.find(table));
    if (equals == std::string::npos) return out;
    const char* at = line.c_str() + equals + 1;
    while (*at != '\0' && *at != '#') {
        if (*at == '-' || std::isdigit(static_cast<unsigned char>(*at))) {
            char* end = nullptr;
            const long value = std::strtol(at, &end, 10);
            if (end == at) {  // a minus sign with no digit after it
                ++at;
                continue;
            }
            out.push_back(static_cast<int>(value));
            at = end;
        } else {
            ++at;
        }
    }
    return out;
}

// The robots in other languages write the step of each direction as a table of
// (dx, dy, direction): the Python helper module that the Python starter and the ports use, and
// the C starter. Each row is the game's step from the middle of the world.
TEST(RulesCopies, TheStartersStepsAreTheGames) {
    struct Case {
        const char* file;
        const char* table;
    };
    const Case cases[] = {
        {"robots/python/quarlow_robot.py", "STEPS = "},
        {"robots/c/starter.c", "steps[5][3] = "},
    };
    const Cell middle{WorldX / 2, WorldY / 2};
    for (const Case& c : cases) {
        const std::vector<int> table = tableOf(c.file, c.table);
        ASSERT_EQ(table.size(), 15u) << c.file << ": five rows of (dx, dy, direction)";
        for (std::size_t row = 0; row < 5; ++row) {
            const int direction = table[row * 3 + 2];
            const Cell to{middle.x + table[row * 3], middle.y + table[row * 3 + 1]};
            EXPECT_EQ(to, step(middle, direction, WorldX, WorldY))
                << c.file << ", row " << row << ", direction " << direction;
        }
    }
}

// The Python helper module for robot writers states the game's numbers for its rule functions;
// each is the game's.
TEST(RulesCopies, ThePythonHelpersNumbersAreTheGames) {
    struct Case {
        const char* names;
        std::vector<int> rule;
    };
    const Case cases[] = {
        {"STAY, RIGHT, LEFT, DOWN, UP = ", {DirStay, DirRight, DirLeft, DirDown, DirUp}},
        {"BLOCK, TELEPORT, DAMAGE = ",
         {static_cast<int>(HazardCode::Block), static_cast<int>(HazardCode::Teleport),
          static_cast<int>(HazardCode::Damage)}},
        {"START_HP = ", {StartHp}},
        {"HAZARD_DAMAGE = ", {HazardDamage}},
        {"MIN_COMBAT_DAMAGE, MAX_COMBAT_DAMAGE = ", {MinCombatDamage, MaxCombatDamage}},
        {"COMBAT_REACH = ", {CombatReach}},
        {"POINTS_PER_REARRANGE = ", {PointsPerRearrange}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tableOf("robots/python/quarlow_robot.py", c.names), c.rule)
            << "robots/python/quarlow_robot.py: " << c.names;
    }
}

// The Python helper's rule functions answer as the game plays: step() from every cell in every
// direction (and a code that is none), in_reach() for every pair of cells against the fight's
// reach. Run with -B, so that nothing is written beside the module.
TEST(RulesCopies, ThePythonHelpersRulesAreTheGames) {
    if (std::system("command -v python3 > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed: the Python helper cannot be run";
    const testing::ScratchDir dir("rules_copies");
    std::ofstream(dir / "rules.py")
        << "import sys\nsys.path.insert(0, '" << QUARLOW_SOURCE_DIR << "/robots/python')\n"
        << "import quarlow_robot as q\n"
        << "for x in range(" << WorldX << "):\n  for y in range(" << WorldY << "):\n"
        << "    for d in (0, 1, 2, 3, 4, 7):\n"
        << "      print('step', x, y, d, *q.step(x, y, d, " << WorldX << ", " << WorldY << "))\n"
        << "    for ox in range(" << WorldX << "):\n      for oy in range(" << WorldY << "):\n"
        << "        print('reach', x, y, ox, oy, int(q.in_reach(x, y, ox, oy)))\n";
    const testing::ProgramRun run = testing::runShell(dir, "python3 -B rules.py");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (int x = 0; x < WorldX; ++x) {
        for (int y = 0; y < WorldY; ++y) {
            for (const int d : {0, 1, 2, 3, 4, 7}) {
                const Cell to = step({x, y}, d, WorldX, WorldY);
                expected += "step " + std::to_string(x) + " " + std::to_string(y) + " " +
                            std::to_string(d) + " " + std::to_string(to.x) + " " +
                            std::to_string(to.y) + "\n";
            }
            for (int ox = 0; ox < WorldX; ++ox) {
                for (int oy = 0; oy < WorldY; ++oy) {
                    const bool reach =
                        std::abs(x - ox) <= CombatReach && std::abs(y - oy) <= CombatReach;
                    expected += "reach " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(ox) + " " + std::to_string(oy) + " " +
                                (reach ? "1" : "0") + "\n";
                }
            }
        }
    }
    std::istringstream got(run.out);
    std::istringstream want(expected);
    for (std::string g, w; std::getline(want, w);) {
        ASSERT_TRUE(std::getline(got, g)) << "the helper stopped before: " << w;
        EXPECT_EQ(g, w) << "the helper's answer, against the game's";
    }
}

}  // namespace
}  // namespace quarlow
