// The state of a recorded game after its first p turns, played from the replay's records on
// its start world: hazards consumed, teleports, hits, columns mined, the world rearranged.
// Tests only.
#pragma once

#include <algorithm>
#include <vector>

#include "Replay.h"

namespace quarlow::replay::testing {

// Plays recorded turns onto a copy of the start world and robots, giving the board at a chosen
// moment. stateAfter applies each turn's recorded results as they stand, without checking them,
// and pointSum totals the points left in a world, so a test can set both against the replay's own
// figures.
struct RobotState {
    int x = 0;
    int y = 0;
    int score = 0;
    int hp = 0;
    bool alive = true;

    bool operator==(const RobotState&) const = default;
};

struct GameState {
    Grid world;
    std::vector<RobotState> robots;
};

inline GameState stateAfter(const Replay& replay, int turns) {
    GameState state{replay.header.world, {}};
    for (const StartRobot& r : replay.header.robots)
        state.robots.push_back({r.x, r.y, 0, r.hp, true});
    for (const Record& record : replay.records) {
        const Turn* turn = std::get_if<Turn>(&record);
        if (!turn) continue;
        // Turn numbers rise through the records, so the first one past the limit ends the walk; 0
        // gives the start state.
        if (turn->number > turns) break;
        RobotState& robot = state.robots[turn->robot];
        robot.x = turn->x;
        robot.y = turn->y;
        if (turn->hazard) {
            // The hazard is the top cell where the robot landed, so it is popped there before a
            // teleport moves the robot on.
            state.world[turn->x][turn->y].pop_back();
            if (turn->hazard->effect == Effect::Teleported) {
                robot.x = turn->hazard->toX;
                robot.y = turn->hazard->toY;
            } else if (turn->hazard->effect == Effect::Damaged) {
                robot.hp = turn->hazard->hp;
            }
        }
        for (const Hit& hit : turn->hits) state.robots[hit.target].hp = hit.hp;
        for (const int dead : turn->deaths) state.robots[dead].alive = false;
        if (turn->mined) {
            robot.score += *turn->mined;
            // After a teleport this is the column arrived at, not the turn's x and y.
            state.world[robot.x][robot.y] = *turn->column;
        }
        if (turn->world) state.world = *turn->world;
    }
    return state;
}

inline int pointSum(const Grid& world) {
    int sum = 0;
    for (const auto& row : world)
        for (const Column& column : row)
            for (const int cell : column) sum += std::max(cell, 0);
    // Hazards are negative and count nothing: {4,-3} adds 4.
    return sum;
}

}  // namespace quarlow::replay::testing
