/*
 * Wraps a robot and turns whatever it does against the rules into an exception that names its
 * seat, the call and the evidence. The object keeps the score, cell and column the robot should
 * still have, and compares the robot's own answers with them. The methods that report a wrong
 * move, mining, damage or teleport expect a mismatch to have been found already: they test the
 * possible causes in order and throw for the last one untested. Cheating ends in a RobotFault,
 * while an exception from the robot becomes either a fault or a forfeit.
 */
#include "CheckedRobot.h"

#include <stdexcept>
#include <utility>

#include "RobotFault.h"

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

std::string cell(Cell c) { return cell(c.x, c.y); }

// "[1,2,3]": a column bottom cell first, as the replays write it.
std::string cells(const World::Column& column) {
    std::string text(1, '[');
    for (std::size_t i = 0; i < column.size(); ++i) {
        // No comma goes before the first cell, so an empty column gives "[]".
        if (i > 0) text += ',';
        text += std::to_string(column[i]);
    }
    text += ']';
    return text;
}

}  // namespace

// The base takes over the robot before the members are set, so score_ and cell_ must be read
// through wrapped(): the parameter is empty by then.
CheckedRobot::CheckedRobot(std::unique_ptr<Robot> robot, int seat,
                           std::optional<std::uint64_t> gameSeed)
    : RobotWrapper(std::move(robot)),
      seat_(seat),
      gameSeed_(gameSeed),
      score_(wrapped().getScore()),
      cell_{wrapped().getX(), wrapped().getY()} {}

void CheckedRobot::checkSeated(Cell start) const {
    const Robot& robot = wrapped();
    if (robot.getX() == start.x && robot.getY() == start.y && robot.getScore() == 0 &&
        robot.getHp() == StartHp) {
        return;
    }
    throw std::invalid_argument("The factory of seat " + std::to_string(seat_) + " made " +
                                robot.getName() + " on " + cell(robot.getX(), robot.getY()) +
                                " with score " + std::to_string(robot.getScore()) + " and " +
                                std::to_string(robot.getHp()) + " HP, not on " + cell(start) +
                                " with 0 and " + std::to_string(StartHp) + ".");
}

void CheckedRobot::checkFinalScore() const { checkScoreKept("getScore", "after its last turn"); }

// Throws on every path, so callers need no return or else after it.
void CheckedRobot::cheated(const char* call, const std::string& detail) const {
    throw RobotFault(RobotFault::Kind::Cheated, seat_, wrapped().getName(), detail, gameSeed_,
                     call);
}

namespace {

// "threw from OPERATION: WHAT" for the exception `error`.
std::string thrownDetail(const char* operation, const std::exception_ptr& error) {
    std::string detail = std::string("threw from ") + operation;
    try {
        // Rethrown only to make it the current exception, which describeCurrentException() reads
        // inside the handler; error must not be null.
        std::rethrow_exception(error);
    } catch (...) {
        detail += ": " + describeCurrentException();  // what() or the type thrown
    }
    return detail;
}

}  // namespace

// Game::takeTurn catches a RobotForfeit and lets this robot alone leave, so the others play on.
void CheckedRobot::forfeits(const char* operation, const std::exception_ptr& error) const {
    throw RobotForfeit(operation, thrownDetail(operation, error));
}

void CheckedRobot::threw(const char* operation, const std::exception_ptr& error) const {
    const std::string detail = thrownDetail(operation, error);
    // The name is the robot's own answer, unless that throws too.
    std::string name = "a robot";
    try {
        name = wrapped().getName();
    } catch (...) {
    }
    throw RobotFault(RobotFault::Kind::Threw, seat_, name, detail, gameSeed_, operation);
}

void CheckedRobot::checkScoreKept(const char* call, const char* when) const {
    const int score = wrapped().getScore();
    if (score == score_) return;
    cheated(call, "had score " + std::to_string(score) + " " + when + ", where its mining left " +
                      std::to_string(score_));
}

void CheckedRobot::changedBetweenTurns() const {
    // Throws if the score differs; once it returns, only the position can be wrong, so the next
    // call needs no test.
    checkScoreKept("decideNextMove", "at the start of its turn");
    cheated("decideNextMove", "stood on " + cell(wrapped().getX(), wrapped().getY()) +
                                  " at the start of its turn instead of " + cell(cell_) +
                                  ", where the game left it");
}

void CheckedRobot::movedWrongly(const World& world, int direction) const {
    if (world.changes() != changes_) cheated("move", "changed the world from move");
    if (wrapped().getScore() != score_)
        cheated("move", "changed its score in decideNextMove or move");
    // cell_ must still be the cell before the move: from (2,3), DirRight leads to (3,3), so a
    // robot found on (4,3) is reported with both cells.
    const Cell to = step(cell_, direction, world.getSizeX(), world.getSizeY());
    cheated("move", "moved from " + cell(cell_) + " to " +
                        cell(wrapped().getX(), wrapped().getY()) + " on direction " +
                        std::to_string(direction) + ", which leads to " + cell(to));
}

void CheckedRobot::minedWrongly(const World& world, Cell at, std::uint64_t outside, int total,
                                int mined) const {
    if (world.changesOutsideWatched() != outside) {
        cheated("mine", "changed the world outside its column " + cell(at) + " while mining");
    }
    if (!World::isMinedFrom(columnBefore_, world.getColumn(at.x, at.y))) {
        cheated("mine", "turned its column " + cell(at) + " from " + cells(columnBefore_) +
                            " into " + cells(world.getColumn(at.x, at.y)) +
                            ", which the world's mining cannot do");
    }
    const int gained = wrapped().getScore() - score_;
    // The total covers the whole world, so its loss can be put down to this column only because
    // changes outside it were ruled out above. With a total of 50 before and 43 now, lost is 7; a
    // score gone from 20 to 25 gained 5 and is reported.
    const int lost = total - world.positiveTotal();
    if (gained != lost) {
        cheated("mine", "gained " + std::to_string(gained) + " points while its column " +
                            cell(at) + " gave " + std::to_string(lost));
    }
    // World and score agree here, which leaves the number returned by mine() as the mismatch.
    cheated("mine", "said it mined " + std::to_string(mined) + " points but gained " +
                        std::to_string(gained));
}

void CheckedRobot::damagedWrongly(int hpBefore, int damage) const {
    // Both HP and isAlive() are shown, since a robot at 0 HP that still says it lives would
    // otherwise look right.
    cheated("takeDamage", "has " + std::to_string(wrapped().getHp()) + " HP" +
                              (wrapped().isAlive() ? "" : " [DEAD]") + " after taking " +
                              std::to_string(damage) + " damage at " + std::to_string(hpBefore) +
                              " HP");
}

void CheckedRobot::teleportedWrongly(int x, int y) const {
    cheated("setPosition", "stood on " + cell(wrapped().getX(), wrapped().getY()) +
                               " when teleported to " + cell(x, y));
}

}  // namespace quarlow
