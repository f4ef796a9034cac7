/*
 * Compares robots with what the game recorded about them and turns a breach into an exception that
 * names the seat and describes what happened. start must run first, since it records the scores
 * and cells that later comparisons index by seat. Some functions return quietly when nothing is
 * wrong. Others always throw and only work out which message fits: cheated does not return, so
 * their tests run in order and the first match decides the report.
 */
#include "RobotChecker.h"

#include <stdexcept>

namespace quarlow {

namespace {

// "(x,y)", built by appending: GCC 12 warns wrongly of an overlapping copy in "(" + string.
std::string cell(int x, int y) {
    std::string text(1, '(');
    text += std::to_string(x);
    text += ',';
    text += std::to_string(y);
    text += ')';
    return text;
}

}  // namespace

void RobotChecker::checkSeated(int seat, const Robot& robot, int x, int y) const {
    // Throws invalid_argument rather than RobotFault, so a factory that seats a robot wrongly is
    // reported apart from cheating during play.
    if (robot.getX() == x && robot.getY() == y && robot.getScore() == 0 &&
        robot.getHp() == StartHp) {
        return;
    }
    throw std::invalid_argument("The factory of seat " + std::to_string(seat) + " made " +
                                robot.getName() + " on " + cell(robot.getX(), robot.getY()) +
                                " with score " + std::to_string(robot.getScore()) + " and " +
                                std::to_string(robot.getHp()) + " HP, not on " + cell(x, y) +
                                " with 0 and " + std::to_string(StartHp) + ".");
}

void RobotChecker::start(const std::vector<std::unique_ptr<Robot>>& robots) {
    // Cleared so that a checker started again holds one entry per robot, with the index equal to
    // the seat.
    scores_.clear();
    cells_.clear();
    for (const auto& robot : robots) {
        scores_.push_back(robot->getScore());
        cells_.emplace_back(robot->getX(), robot->getY());
    }
}

void RobotChecker::cheated(int seat, const Robot& robot, const std::string& detail) const {
    throw RobotFault(RobotFault::Kind::Cheated, seat, robot.getName(), detail, gameSeed_);
}

void RobotChecker::threw(int seat, const Robot& robot, const char* operation,
                         const std::exception_ptr& error) const {
    std::string detail = std::string("threw from ") + operation;
    try {
        // Rethrowing gives access to the exception behind the pointer. For the operation "mine", a
        // runtime_error saying "no path" becomes "threw from mine: no path", while a thrown int
        // has no what() and gets the fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        detail += ": ";
        detail += e.what();
    } catch (...) {
        detail += " something not a std::exception";
    }
    throw RobotFault(RobotFault::Kind::Threw, seat, robot.getName(), detail, gameSeed_);
}

// Equality is required, so a lowered score is reported just like a raised one: with 12 recorded,
// both 11 and 15 throw.
void RobotChecker::checkScoreKept(int seat, const Robot& robot, const char* when) const {
    const int score = robot.getScore();
    if (score == scores_[seat]) return;
    cheated(seat, robot,
            "had score " + std::to_string(score) + " " + when + ", where its mining left " +
                std::to_string(scores_[seat]));
}

void RobotChecker::changedBetweenTurns(int seat, const Robot& robot) const {
    // Throws if the score differs, so the lines below are reached only with the score intact and
    // blame the position.
    checkScoreKept(seat, robot, "at the start of its turn");
    const auto [x, y] = cells_[seat];
    cheated(seat, robot,
            "stood on " + cell(robot.getX(), robot.getY()) +
                " at the start of its turn instead of " + cell(x, y) + ", where the game left it");
}

void RobotChecker::movedWrongly(int seat, const Robot& robot, const World& world,
                                const MoveMark& mark, int direction) const {
    // A changed world or score is reported ahead of the position, so a robot that did several
    // things wrong gets the message for the first one tested.
    if (world.changes() != mark.changes) cheated(seat, robot, "changed the world from move");
    if (robot.getScore() != scores_[seat]) {
        cheated(seat, robot, "changed its score in decideNextMove or move");
    }
    // Worked out again from the cell marked before the move, to show in the message where the
    // direction leads.
    const auto [x, y] = stepFrom(world, mark.x, mark.y, direction);
    cheated(seat, robot,
            "moved from " + cell(mark.x, mark.y) + " to " + cell(robot.getX(), robot.getY()) +
                " on direction " + std::to_string(direction) + ", which leads to " + cell(x, y));
}

void RobotChecker::minedWrongly(int seat, const Robot& robot, const World& world,
                                const MiningMark& mark, int mined) const {
    if (world.changesOutsideWatched() != mark.outside) {
        cheated(seat, robot,
                "changed the world outside its column " + cell(mark.x, mark.y) + " while mining");
    }
    const int gained = robot.getScore() - scores_[seat];
    // The total before mining less the total now is what the world lost. If the total fell from 40
    // to 35 while the score rose from 10 to 17, the robot gained 7 points for 5 and is reported.
    const int lost = mark.total - world.positiveTotal();
    if (gained != lost) {
        cheated(seat, robot,
                "gained " + std::to_string(gained) + " points while its column " +
                    cell(mark.x, mark.y) + " gave " + std::to_string(lost));
    }
    // Reached only when gain and loss agree, which leaves the returned number to blame, as when a
    // robot gains 5 points and returns 8.
    cheated(
        seat, robot,
        "said it mined " + std::to_string(mined) + " points but gained " + std::to_string(gained));
}

void RobotChecker::damagedWrongly(int seat, const Robot& robot, int hpBefore, int damage) const {
    // The [DEAD] mark shows what isAlive() says next to the HP, so a disagreement between the two
    // is visible in the message.
    cheated(seat, robot,
            "has " + std::to_string(robot.getHp()) + " HP" + (robot.isAlive() ? "" : " [DEAD]") +
                " after taking " + std::to_string(damage) + " damage at " +
                std::to_string(hpBefore) + " HP");
}

void RobotChecker::afterTeleport(int seat, const Robot& robot, int x, int y) const {
    if (robot.getX() == x && robot.getY() == y) return;
    cheated(seat, robot,
            "stood on " + cell(robot.getX(), robot.getY()) + " when teleported to " + cell(x, y));
}

// After the last turn no further turn start would reveal a changed score, so the scores are
// compared once more here.
void RobotChecker::atEnd(const std::vector<std::unique_ptr<Robot>>& robots) const {
    for (std::size_t seat = 0; seat < robots.size(); ++seat) {
        checkScoreKept(static_cast<int>(seat), *robots[seat], "after its last turn");
    }
}

}  // namespace quarlow
