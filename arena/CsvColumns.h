// CsvColumns: the columns of the arena's CSV in their order, each with its name in the header
// and whether a game without a result leaves it empty. The one table the writer (Report.h) and
// the merge's reader (Merge.h) both use, so that neither can drift from the other; the columns
// are described in docs/arena-seeds.md. Constants only; no state, no lock.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quarlow::arena {

// A column by its place in a row; CsvColumnCount is the number of columns.
enum CsvColumn : std::size_t {
    GameColumn,
    SeatColumn,
    StrategyColumn,
    StartXColumn,
    StartYColumn,
    ScoreColumn,
    HpColumn,
    AliveColumn,
    TurnsColumn,
    ThreadMsColumn,
    InitialSumColumn,
    RemainingSumColumn,
    SeedColumn,
    TypeColumn,
    StalledColumn,
    ConservedColumn,
    RunSeedColumn,
    TurnOrderColumn,
    PauseUsColumn,
    CsvColumnCount
};

struct CsvColumnInfo {
    std::string_view name;  // as the header names it
    bool result;            // empty in every row of a game that gave no result
};

// Indexed by CsvColumn.
inline constexpr std::array<CsvColumnInfo, CsvColumnCount> CsvColumns = {{
    {"game", false},     {"seat", false},       {"strategy", true},    {"start_x", true},
    {"start_y", true},   {"score", true},       {"hp", true},          {"alive", true},
    {"turns", true},     {"thread_ms", true},   {"initial_sum", true}, {"remaining_sum", true},
    {"seed", false},     {"type", false},       {"stalled", true},     {"conserved", true},
    {"run_seed", false}, {"turn_order", false}, {"pause_us", false},
}};

namespace csv_detail {

constexpr std::size_t headerLength() {
    std::size_t length = CsvColumnCount - 1;  // the commas
    for (const CsvColumnInfo& column : CsvColumns) length += column.name.size();
    return length;
}

// The names of CsvColumns joined by commas, made when the program is compiled.
inline constexpr std::array<char, headerLength()> HeaderText = [] {
    std::array<char, headerLength()> text{};
    std::size_t at = 0;
    for (const CsvColumnInfo& column : CsvColumns) {
        if (at != 0) text[at++] = ',';
        for (const char c : column.name) text[at++] = c;
    }
    return text;
}();

}  // namespace csv_detail

// The CSV's first line, without its newline; it names this version of the format.
inline constexpr std::string_view CsvHeader(csv_detail::HeaderText.data(),
                                            csv_detail::HeaderText.size());

}  // namespace quarlow::arena
