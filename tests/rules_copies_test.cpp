// The log checker and the replay reader keep their own copies of the rules on purpose, so that
// neither borrows what it checks. Each copy is pinned here to the rules the game plays by, so a
// change of the rules that forgets a reader fails.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

#include "LogCheck.h"
#include "Recorder.h"
#include "Replay.h"
#include "ReplayReader.h"
#include "Rules.h"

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

}  // namespace
}  // namespace quarlow
