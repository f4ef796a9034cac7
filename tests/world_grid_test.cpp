// The world grid: construction, the bounds checks and their order, and cell and column access.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "TestWorlds.h"
#include "World.h"

namespace quarlow {
namespace {

using testing::busyWorldWith;
using testing::columnsOf;
using Column = World::Column;

// The column the single-column cases work on; (1, 2) exists too, so swapped x and y show.
constexpr int Tx = 2;
constexpr int Ty = 1;

// What an operation threw: its exact type and its message.
struct Thrown {
    // std::type_index can be copied, stored and compared with ==, which a bare std::type_info
    // cannot offer, so the exact type outlives the exception itself.
    std::type_index type;
    std::string message;
};

// Turns an exception into a value that the expectations can inspect. An empty result means op
// returned normally; an exception that does not derive from std::exception is not caught here and
// passes on to the test.
std::optional<Thrown> thrownBy(const std::function<void()>& op) {
    try {
        op();
    } catch (const std::exception& e) {
        // typeid on a reference to a polymorphic class gives the dynamic type, so an
        // std::out_of_range is not mistaken for its base std::logic_error. The message is copied
        // because e ends with the handler.
        return Thrown{typeid(e), e.what()};
    }
    return std::nullopt;
}

// Gives the expected types short names, so that a failed comparison prints readable text. The
// comparisons are exact: out_of_range and invalid_argument derive from logic_error but do not
// equal it, so the order of the tests does not matter.
std::string typeName(std::type_index type) {
    if (type == typeid(std::out_of_range)) return "out_of_range";
    if (type == typeid(std::invalid_argument)) return "invalid_argument";
    if (type == typeid(std::logic_error)) return "logic_error";
    return type.name();
}

void expectThrows(const std::function<void()>& op, std::type_index type, const std::string& message,
                  const std::string& row) {
    const std::optional<Thrown> thrown = thrownBy(op);
    // A fatal assertion leaves this helper, not the calling test. It has to come first, because
    // the next two lines dereference the optional.
    ASSERT_TRUE(thrown.has_value()) << row << ": nothing thrown";
    EXPECT_EQ(typeName(thrown->type), typeName(type)) << row;
    EXPECT_EQ(thrown->message, message) << row;
}

// These messages are compared in full, so rewording one in World means changing it here as well.
// Coordinate, depth and too-deep failures share the type out_of_range, and the text is what tells
// which check fired.
const std::string CoordinateMessage = "World coordinate out of range.";
const std::string DepthMessage = "World depth out of range.";
const std::string HolesMessage = "setValue would result in holes, use setColumn.";
const std::string TooDeepMessage = "Column is too deep.";

TEST(WorldConstructor, RejectsEveryNonPositiveSize) {
    struct Case {
        int x, y, z;
    };
    // Each size is wrong on its own at least once. In (-3, -3, -3) x times y is 9, so a test of
    // that product would miss it, and INT_MIN is the value that overflows when it is negated or
    // decremented.
    const Case cases[] = {{0, 5, 5},  {5, 0, 5}, {5, 5, 0},    {-1, 5, 5},      {5, -1, 5},
                          {5, 5, -1}, {0, 0, 0}, {-3, -3, -3}, {INT_MIN, 1, 1}, {1, 1, INT_MIN}};
    for (const Case& c : cases) {
        const std::string row = "World(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
                                std::to_string(c.z) + ")";
        expectThrows([&] { World world(c.x, c.y, c.z); }, typeid(std::invalid_argument),
                     "World dimensions must be positive.", row);
    }
}

// Every operation that addresses a column, called at column (x, y) with arguments that are
// otherwise harmless.
struct ColumnOp {
    // Goes into the row text of a failure, which is why the two setValue entries have different
    // names.
    std::string name;
    std::function<void(World&, int, int)> call;
};

// An operation added to World that takes a column must be listed here to get the coordinate test.
// setValue stands twice because a zero write removes or ignores a cell, while another value
// overwrites or appends. The other arguments, such as z 0, fit a world of depth 5, so the
// coordinates are the one thing wrong with a call.
std::vector<ColumnOp> columnOps() {
    return {
        {"getValue", [](World& w, int x, int y) { w.getValue(x, y, 0); }},
        {"setValue", [](World& w, int x, int y) { w.setValue(x, y, 0, 7); }},
        {"setValue 0", [](World& w, int x, int y) { w.setValue(x, y, 0, 0); }},
        {"setColumn",
         [](World& w, int x, int y) {
             // Two cells fit into depth 5, so the too-deep condition cannot be the one that
             // throws.
             w.setColumn(x, y, {1, 2});
         }},
        {"getColumn", [](World& w, int x, int y) { w.getColumn(x, y); }},
        {"getSurfaceLevel", [](World& w, int x, int y) { w.getSurfaceLevel(x, y); }},
        {"getSurfaceValue", [](World& w, int x, int y) { w.getSurfaceValue(x, y); }},
        {"mine", [](World& w, int x, int y) { w.mine(x, y); }},
        {"checkEffects", [](World& w, int x, int y) { w.checkEffects(x, y); }},
        {"mineAllPositive", [](World& w, int x, int y) { w.mineAllPositive(x, y); }},
        {"positiveAverage", [](World& w, int x, int y) { w.positiveAverage(x, y); }},
        {"topPositiveSum", [](World& w, int x, int y) { w.topPositiveSum(x, y, 3); }},
        {"sortPositiveValues", [](World& w, int x, int y) { w.sortPositiveValues(x, y); }},
    };
}

// A 4 x 3 world of depth 5 with an empty column (0, 0), a full one (3, 2) and a short one at
// the target; every other column holds cells of its own.
World failureWorld() {
    // The target column has height 2: z 2 is where a new cell may be appended, and z 3 would
    // already leave a hole.
    World world = busyWorldWith(Tx, Ty, {4, -2}, 4, 3, 5);
    world.setColumn(0, 0, {});
    world.setColumn(3, 2, {5, 4, 3, 2, 1});
    return world;
}

// Each call builds a world of its own, so one row cannot disturb the next. The comparison covers
// the columns of the whole grid and the three sizes, so an operation that writes something before
// it throws is caught too.
void expectFailureLeavesWorld(const std::function<void(World&)>& op, std::type_index type,
                              const std::string& message, const std::string& row) {
    World world = failureWorld();
    const std::vector<Column> before = columnsOf(world);
    expectThrows([&] { op(world); }, type, message, row);
    EXPECT_EQ(columnsOf(world), before) << row << ": world changed";
    EXPECT_EQ(world.getSizeX(), 4) << row;
    EXPECT_EQ(world.getSizeY(), 3) << row;
    EXPECT_EQ(world.getSizeZ(), 5) << row;
}

TEST(WorldFailures, EveryColumnOperationRejectsCoordinatesOutsideTheGrid) {
    struct Coordinates {
        int x, y;
    };
    // Valid x runs from 0 to 3 and valid y from 0 to 2, so 4 and 3 are the first values beyond.
    // (0, 3) also catches swapped sizes: with x checked against 3 and y against 4 it would pass.
    const Coordinates outside[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {-1, 3}, {100, -100}};
    for (const ColumnOp& op : columnOps()) {
        for (const Coordinates& c : outside) {
            const std::string row =
                op.name + " at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
            expectFailureLeavesWorld([&](World& w) { op.call(w, c.x, c.y); },
                                     typeid(std::out_of_range), CoordinateMessage, row);
        }
    }
}

// A row with two faults must report the one that is checked earlier. For example, z 5 on the empty
// column (0, 0) is beyond the depth and would also leave holes, and the depth message is expected.
TEST(WorldFailures, ChecksCoordinatesThenDepthThenTheOperationsOwnCondition) {
    struct Case {
        std::string row;
        std::function<void(World&)> op;
        std::type_index type;
        std::string message;
    };
    const std::type_index outOfRange = typeid(std::out_of_range);
    const std::type_index logicError = typeid(std::logic_error);
    // One cell more than the depth of 5. The lambdas below hold it by reference, so it must stay
    // alive as long as the cases are run.
    const Column sixCells = {1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        // Depth alone.
        {"getValue z -1", [](World& w) { w.getValue(1, 1, -1); }, outOfRange, DepthMessage},
        {"getValue z = depth", [](World& w) { w.getValue(1, 1, 5); }, outOfRange, DepthMessage},
        {"setValue z -1", [](World& w) { w.setValue(1, 1, -1, 5); }, outOfRange, DepthMessage},
        {"setValue z = depth on a full column", [](World& w) { w.setValue(3, 2, 5, 9); },
         outOfRange, DepthMessage},
        {"setValue 0 at z = depth", [](World& w) { w.setValue(3, 2, 5, 0); }, outOfRange,
         DepthMessage},
        // Coordinates before depth.
        {"getValue bad x and z", [](World& w) { w.getValue(4, 0, 5); }, outOfRange,
         CoordinateMessage},
        {"getValue bad y and z", [](World& w) { w.getValue(0, -1, -1); }, outOfRange,
         CoordinateMessage},
        {"setValue bad x and z", [](World& w) { w.setValue(-1, 0, 9, 5); }, outOfRange,
         CoordinateMessage},
        // The holes condition, after coordinates and depth.
        {"setValue above an empty column", [](World& w) { w.setValue(0, 0, 3, 42); }, logicError,
         HolesMessage},
        {"setValue one above the height", [](World& w) { w.setValue(Tx, Ty, 3, 42); }, logicError,
         HolesMessage},
        {"setValue hazard at the top depth", [](World& w) { w.setValue(Tx, Ty, 4, -1); },
         logicError, HolesMessage},
        {"setValue holes but z = depth", [](World& w) { w.setValue(0, 0, 5, 42); }, outOfRange,
         DepthMessage},
        {"setValue holes but bad y", [](World& w) { w.setValue(0, 3, 3, 42); }, outOfRange,
         CoordinateMessage},
        // The too-deep condition, after coordinates.
        {"setColumn six cells", [&](World& w) { w.setColumn(Tx, Ty, sixCells); }, outOfRange,
         TooDeepMessage},
        {"setColumn six cells on a full column", [&](World& w) { w.setColumn(3, 2, sixCells); },
         outOfRange, TooDeepMessage},
        {"setColumn many cells", [](World& w) { w.setColumn(0, 0, Column(100, 1)); }, outOfRange,
         TooDeepMessage},
        {"setColumn too deep and bad x", [&](World& w) { w.setColumn(4, 0, sixCells); }, outOfRange,
         CoordinateMessage},
    };
    for (const Case& c : cases) expectFailureLeavesWorld(c.op, c.type, c.message, c.row);
}

TEST(WorldGetValue, ReadsTheCellOrZeroAboveTheHeight) {
    struct Case {
        Column cells;
        int z;
        int expected;
    };
    // Above the height getValue gives 0 instead of throwing, as long as z is inside the depth. The
    // last case stores a real 0 at the bottom, which reads the same as a missing cell.
    const Case cases[] = {
        {{}, 0, 0},          {{}, 9, 0},         {{4, 7, -2}, 0, 4}, {{4, 7, -2}, 1, 7},
        {{4, 7, -2}, 2, -2}, {{4, 7, -2}, 3, 0}, {{4, 7, -2}, 9, 0}, {{0, 3}, 0, 0},
    };
    for (const Case& c : cases) {
        const World world = busyWorldWith(Tx, Ty, c.cells);
        EXPECT_EQ(world.getValue(Tx, Ty, c.z), c.expected)
            << ::testing::PrintToString(c.cells) << " at z " << c.z;
    }
}

TEST(WorldSetValue, RemovesOverwritesOrAppendsAndTouchesNoOtherColumn) {
    struct Case {
        std::string row;
        Column cells;
        int z;
        int value;
        Column expected;
    };
    // The result depends on z against the height. Below it, 0 removes the cell and closes the gap,
    // and another value overwrites; at the height, another value appends; from the height up, 0
    // changes nothing. So {1, 2, 3} with 0 at z 1 becomes {1, 3}, not {1, 0, 3}.
    const Case cases[] = {
        {"0 below the height removes the cell", {1, 2, 3}, 1, 0, {1, 3}},
        {"0 at the bottom shifts all down", {1, 2, 3}, 0, 0, {2, 3}},
        {"0 on the surface cell", {1, 2, 3}, 2, 0, {1, 2}},
        {"0 removes a hazard cell", {5, -3, 6}, 1, 0, {5, 6}},
        {"0 at the height does nothing", {1, 2}, 2, 0, {1, 2}},
        {"0 above the height does nothing", {1, 2}, 7, 0, {1, 2}},
        {"0 on an empty column does nothing", {}, 2, 0, {}},
        {"overwrite the bottom", {1, 2, 3}, 0, 9, {9, 2, 3}},
        {"overwrite with a hazard", {1, 2, 3}, 2, -2, {1, 2, -2}},
        {"overwrite a hazard with points", {-1, 2}, 0, 8, {8, 2}},
        {"overwrite the top of a full column", Column(10, 4), 9, 1, {4, 4, 4, 4, 4, 4, 4, 4, 4, 1}},
        {"append on an empty column", {}, 0, 5, {5}},
        {"append on the surface", {1, 2}, 2, 5, {1, 2, 5}},
        {"append a hazard", {1, 2}, 2, -3, {1, 2, -3}},
        {"append up to the depth", Column(9, 4), 9, 7, {4, 4, 4, 4, 4, 4, 4, 4, 4, 7}},
    };
    for (const Case& c : cases) {
        World world = busyWorldWith(Tx, Ty, c.cells);
        world.setValue(Tx, Ty, c.z, c.value);
        // Comparing whole worlds shows a write that strays into another column. This relies on
        // busyWorldWith filling the other columns alike on each call.
        EXPECT_EQ(columnsOf(world), columnsOf(busyWorldWith(Tx, Ty, c.expected))) << c.row;
    }
}

TEST(WorldSetValue, ZeroWritesFromTheBottomUpShiftTheRestDown) {
    World world = busyWorldWith(Tx, Ty, {1, 2, 3, 4, 5});
    // Each removal moves the later cells down while z moves up, so every second cell is skipped: z
    // 0 removes 1, z 1 removes 3 and z 2 removes 5. By then the height is 2, and the writes at z 3
    // and 4 do nothing.
    for (int z = 0; z < 5; ++z) world.setValue(Tx, Ty, z, 0);
    EXPECT_EQ(world.getColumn(Tx, Ty), (Column{2, 4}));
}

TEST(WorldSetValue, AppendThenOverwriteOnAnEmptyColumn) {
    World world = busyWorldWith(Tx, Ty, {});
    EXPECT_EQ(world.getValue(Tx, Ty, 0), 0);
    world.setValue(Tx, Ty, 0, 5);
    EXPECT_EQ(world.getValue(Tx, Ty, 0), 5);
    // The height is now 1, so the same z that appended before lies below the height and is
    // overwritten.
    world.setValue(Tx, Ty, 0, 9);
    EXPECT_EQ(world.getValue(Tx, Ty, 0), 9);
    EXPECT_EQ(world.getColumn(Tx, Ty), (Column{9}));
}

TEST(WorldSetColumn, StoresAnyLengthUpToTheDepthAndAnyValues) {
    struct Case {
        std::string row;
        Column cells;
    };
    // Unlike setValue, setColumn keeps a 0 as a cell: {0, 4, 0} stays three cells high.
    const Case cases[] = {
        {"three point blocks", {3, 5, 7}},
        {"empty", {}},
        {"zero cells", {0, 4, 0}},
        {"hazards and large values", {-3, 42, -12, 100}},
        {"exactly the depth", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1}},
    };
    for (const Case& c : cases) {
        // Starting with three cells makes leftovers visible when the new column is shorter or
        // empty.
        World world = busyWorldWith(Tx, Ty, {8, 8, 8});
        world.setColumn(Tx, Ty, c.cells);
        EXPECT_EQ(columnsOf(world), columnsOf(busyWorldWith(Tx, Ty, c.cells))) << c.row;
        EXPECT_EQ(world.getColumn(Tx, Ty), c.cells) << c.row;
    }
}

TEST(WorldColumns, AreCopiedBothWays) {
    World world = busyWorldWith(Tx, Ty, {});
    Column given = {3, 5, 7};
    world.setColumn(Tx, Ty, given);
    // Changing a value and the length of the source after the call shows whether the world kept a
    // copy of its own.
    given[0] = 9;
    given.push_back(1);
    EXPECT_EQ(world.getColumn(Tx, Ty), (Column{3, 5, 7}));

    Column taken = world.getColumn(Tx, Ty);
    // The same in the other direction: emptying the returned column must not empty the stored one.
    taken.clear();
    EXPECT_EQ(world.getColumn(Tx, Ty), (Column{3, 5, 7}));
}

TEST(WorldCopies, AreIndependentOfTheOriginal) {
    World original = busyWorldWith(Tx, Ty, {3, 5, 7});
    World copy = original;
    // mine takes the top cell, 7, from the copy. The next line empties another column, so the
    // original is checked in two places.
    copy.mine(Tx, Ty);
    copy.setColumn(0, 0, {});
    EXPECT_EQ(columnsOf(original), columnsOf(busyWorldWith(Tx, Ty, {3, 5, 7})));
    EXPECT_EQ(copy.getColumn(Tx, Ty), (Column{3, 5}));
}

TEST(WorldClear, EmptiesEveryColumnAndKeepsTheSizes) {
    World world(4, 3, 6);
    world.clear();
    EXPECT_EQ(world.getSizeX(), 4);
    EXPECT_EQ(world.getSizeY(), 3);
    EXPECT_EQ(world.getSizeZ(), 6);
    // Twelve empty columns, 4 times 3: clear removes the cells but not the columns.
    EXPECT_EQ(columnsOf(world), std::vector<Column>(12));
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 3; ++y) EXPECT_EQ(world.getSurfaceLevel(x, y), -1) << x << "," << y;
    }
    // On an empty column z 0 equals the height, so this write appends.
    world.setValue(1, 2, 0, 5);
    EXPECT_EQ(world.getColumn(1, 2), (Column{5})) << "a cleared world accepts new cells";
}

}  // namespace
}  // namespace quarlow
