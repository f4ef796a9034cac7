// Rules: the game's fixed values and its rule of movement, in one place: the world's size, how
// many robots a game seats and where each starts, hit points and damage, the score step that
// rearranges the world, the hazard codes and the direction codes with the step each makes.
// Everything the game, the checks, the robots, the arena's options, the recorder and the
// viewer's page need of the rules comes from here. Constants and pure functions; safe from any
// thread. The log checker (tools/LogCheck) and the replay reader (replay/ReplayReader) keep
// copies of their own on purpose, so that a reader does not borrow what it checks;
// tests/rules_copies_test.cpp pins each copy to the value here.
#pragma once

#include <algorithm>
#include <iterator>

namespace quarlow {

// The world every game is played on: columns WorldX by WorldY, each at most WorldZ cells deep.
inline constexpr int WorldX = 5;
inline constexpr int WorldY = 5;
inline constexpr int WorldZ = 10;

// How many robots one game seats.
inline constexpr int MinRobots = 5;
inline constexpr int MaxRobots = 10;

// The hit points every robot starts a game with.
inline constexpr int StartHp = 100;
// What a damaging hazard takes.
inline constexpr int HazardDamage = 30;
// What one hit in combat takes, drawn evenly from this range, both ends included; a robot
// hits every living robot within CombatReach columns in x and in y.
inline constexpr int MinCombatDamage = 5;
inline constexpr int MaxCombatDamage = 25;
inline constexpr int CombatReach = 1;
// Each time some robot's score first reaches a new multiple of this, the world is rearranged.
inline constexpr int PointsPerRearrange = 50;
// The most points one point block holds (they hold 1 to this); a world of WorldX by WorldY
// columns of WorldZ cells holds at most that many points each.
inline constexpr int MaxBlockPoints = 9;

// A column of the world.
struct Cell {
    int x;
    int y;
    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// The start cells, by seat: the four corners, the centre, the edge midpoints, then (1, 1).
inline constexpr Cell StartCells[] = {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {2, 2},
                                      {0, 2}, {4, 2}, {2, 0}, {2, 4}, {1, 1}};
inline constexpr int StartCellCount = static_cast<int>(std::size(StartCells));

// The start cell of seat `seat` (from 0); seats beyond the table start over at its top.
constexpr Cell startCell(int seat) { return StartCells[seat % StartCellCount]; }

// The codes a hazard cell holds, each with its effect on the robot that meets it.
enum class HazardCode : int {
    Block = -1,     // the robot does not mine this turn
    Teleport = -2,  // the robot is moved to the column with the lowest surface value
    Damage = -3,    // the robot takes HazardDamage
};
inline constexpr HazardCode HazardCodes[] = {HazardCode::Block, HazardCode::Teleport,
                                             HazardCode::Damage};

// True when `cell` (a cell's value) is one of the hazard codes.
constexpr bool isHazardCode(int cell) {
    return std::any_of(std::begin(HazardCodes), std::end(HazardCodes),
                       [cell](HazardCode code) { return static_cast<int>(code) == cell; });
}

// Direction codes returned by decideNextMove and applied by move, in the order every move
// decision examines its candidates.
inline constexpr int DirStay = 0;
inline constexpr int DirRight = 1;  // x + 1
inline constexpr int DirLeft = 2;   // x - 1
inline constexpr int DirDown = 3;   // y + 1
inline constexpr int DirUp = 4;     // y - 1

// Where a robot on `from` stands after a move in `direction` on a world of sizeX by sizeY
// columns: one column that way, clamped to the world; any other code stays. A robot standing
// outside the world is pulled back onto it by any move.
constexpr Cell step(Cell from, int direction, int sizeX, int sizeY) {
    switch (direction) {
        case DirRight: ++from.x; break;
        case DirLeft: --from.x; break;
        case DirDown: ++from.y; break;
        case DirUp: --from.y; break;
        default: break;
    }
    return {std::clamp(from.x, 0, sizeX - 1), std::clamp(from.y, 0, sizeY - 1)};
}

}  // namespace quarlow
