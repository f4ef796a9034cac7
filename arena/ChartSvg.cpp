// writeSvg of Report.h: the ranking as a standalone SVG chart of horizontal bars, one row per
// strategy, so that ten strategies with long names stay readable in a fixed width.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "Report.h"

namespace quarlow::arena {

namespace {

// The columns add up across: names end at 220, the plot spans 230 to 610, and the score labels
// start at 622, which leaves them 338 of the 960. Widening the plot takes that room from the
// labels.
constexpr double Width = 960.0;
constexpr double PlotLeft = 230.0;  // names to the left, right-aligned
constexpr double PlotWidth = 380.0;
constexpr double RowHeight = 46.0;
constexpr double BarHeight = 22.0;
constexpr double LegendTop = 52.0;
constexpr double LegendLine = 18.0;
constexpr double BelowRows = 56.0;  // the axis' numbers and its title
constexpr double Margin = 24.0;
constexpr double CapHalf = 6.0;
constexpr int MaxTicks = 6;
const char* const BarColour = "#4a7fb5";
const char* const FocusColour = "#e8710a";
const char* const FaultColour = "#b03020";

// The chart's numbers: one decimal unless asked otherwise.
std::string num(double value, int decimals = 1) { return formatFixed(value, decimals); }

// Makes text fit for element content and for attributes in double quotes; other bytes pass through
// unchanged, so UTF-8 names survive.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// The smallest step of 1, 2 or 5 times a power of ten that covers top in MaxTicks steps.
double tickStep(double top) {
    // For a top of 37.4, a sixth is 6.2, so the power is 1; six steps of 1, 2 or 5 reach only 6,
    // 12 and 30, and the step becomes 10. The logarithm needs top above zero, which scaleFor
    // ensures.
    const double power = std::pow(10.0, std::floor(std::log10(top / MaxTicks)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power * MaxTicks >= top) return factor * power;
    }
    // The factor 10 already covers top by the choice of power; only rounding in log10 or pow could
    // lead here.
    return 10.0 * power;
}

// The horizontal scale: value 0 at the plot's left, `top` at its right.
struct Scale {
    // Must be above zero, since x divides by it.
    double top;
    double step;
    double x(double value) const {
        // A value outside the scale is drawn at the nearer edge, so an interval reaching below
        // zero starts at the plot's left instead of running into the names.
        const double clamped = std::clamp(value, 0.0, top);
        return PlotLeft + PlotWidth * clamped / top;
    }
};

// Starting from 1 keeps the scale usable when there are no rows or every mean is zero.
Scale scaleFor(const std::vector<StrategyRow>& rows) {
    double highest = 1.0;
    for (const StrategyRow& row : rows) {
        highest = std::max(highest, row.meanScore);
        // An unbounded interval would otherwise stretch the scale to infinity.
        if (std::isfinite(row.scoreInterval.high))
            highest = std::max(highest, row.scoreInterval.high);
    }
    const double step = tickStep(highest);
    // Rounds the top up to a whole number of steps, so the last grid line lies on the plot's right
    // edge: 37.4 with step 10 gives 40.
    return {step * std::ceil(highest / step), step};
}

// Content is escaped here, so callers pass it raw; escaping it beforehand would show the entities
// themselves. The attributes are written as they stand and must already be valid markup.
void text(std::ostream& out, double x, double y, const std::string& content,
          const std::string& attributes = "text-anchor=\"start\"") {
    out << "  <text x=\"" << num(x) << "\" y=\"" << num(y) << "\" " << attributes << ">"
        << escaped(content) << "</text>\n";
}

// Colours as attributes rather than a style sheet, which not every SVG viewer reads.
const char* strokeOf(const std::string& cls) {
    if (cls == "grid") return "stroke=\"#dddddd\"";
    return cls == "ci" ? "stroke=\"#222222\" stroke-width=\"2\"" : "stroke=\"#222222\"";
}

void line(std::ostream& out, double x1, double y1, double x2, double y2, const std::string& cls) {
    out << "  <line class=\"" << cls << "\" x1=\"" << num(x1) << "\" y1=\"" << num(y1) << "\" x2=\""
        << num(x2) << "\" y2=\"" << num(y2) << "\" " << strokeOf(cls) << "/>\n";
}

void drawAxis(std::ostream& out, const Scale& scale, double top, double bottom) {
    // Repeated addition may leave the last tick slightly above top; the half step of slack still
    // lets it through, but not a further one.
    for (double v = 0.0; v <= scale.top + scale.step / 2; v += scale.step) {
        line(out, scale.x(v), top, scale.x(v), bottom, "grid");
        text(out, scale.x(v), bottom + 16, num(v, 0), "text-anchor=\"middle\"");
    }
    line(out, PlotLeft, top, PlotLeft, bottom, "axis");
    text(out, PlotLeft + PlotWidth / 2, bottom + 36, "mean final score per robot",
         "text-anchor=\"middle\"");
}

// The words beside a bar on its second line: how it compares with the rank above.
std::string versusAbove(int rank, const StrategyRow& row) {
    // The opening words, "not separated" and "not compared", are what writeSvg looks for when it
    // builds the footnote, so change both places together.
    if (rank == 1) return "";
    // Tested before notSeparated, so that a row with too few blocks is reported as not compared
    // whatever that flag holds.
    if (row.versusAbove.blocks < 2) return "not compared with rank " + std::to_string(rank - 1);
    if (row.notSeparated) return "not separated from rank " + std::to_string(rank - 1);
    return "";
}

void drawRow(std::ostream& out, const Scale& scale, double top, int rank, const StrategyRow& row,
             bool focus) {
    // A row 46 high has its middle at 23 and its bar from 12 to 34; the two lines of text beside
    // it have their baselines at 20 and 36.
    const double middle = top + RowHeight / 2;
    const double barTop = middle - BarHeight / 2;
    // Never left of PlotLeft, because the scale clamps, so the bar's width cannot be negative.
    const double end = scale.x(row.meanScore);
    // This goes straight to the stream rather than through text, so the name has to be escaped
    // here.
    out << "  <rect class=\"bar\" x=\"" << num(PlotLeft) << "\" y=\"" << num(barTop)
        << "\" width=\"" << num(end - PlotLeft) << "\" height=\"" << num(BarHeight) << "\" fill=\""
        << (focus ? FocusColour : BarColour) << "\"><title>" << escaped(row.name) << ": mean score "
        << num(row.meanScore) << "</title></rect>\n";
    // Below two complete blocks there is no interval: no whisker, and the labels say so.
    const bool intervals = row.scoreInterval.bounded();
    if (intervals) {
        const double low = scale.x(row.scoreInterval.low);
        const double high = scale.x(row.scoreInterval.high);
        line(out, low, middle, high, middle, "ci");
        line(out, low, middle - CapHalf, low, middle + CapHalf, "ci");
        line(out, high, middle - CapHalf, high, middle + CapHalf, "ci");
    }

    const std::string nameStyle =
        focus ? std::string("text-anchor=\"end\" font-weight=\"bold\" fill=\"") + FocusColour + "\""
              : "text-anchor=\"end\" font-weight=\"bold\"";
    text(out, PlotLeft - 10, middle - 3, std::to_string(rank) + ". " + row.name, nameStyle);
    // The marks join into one line under the name, such as "in focus, 2 faults, 1 forfeit".
    std::string marks = focus ? "in focus" : "";
    if (row.faults > 0) {
        marks += (marks.empty() ? "" : ", ") + std::to_string(row.faults) +
                 (row.faults == 1 ? " fault" : " faults");
    }
    if (row.forfeits > 0) {
        marks += (marks.empty() ? "" : ", ") + std::to_string(row.forfeits) +
                 (row.forfeits == 1 ? " forfeit" : " forfeits");
    }
    if (!marks.empty()) {
        // One colour serves the whole line, and a fault or forfeit takes precedence over the
        // focus.
        text(out, PlotLeft - 10, middle + 13, marks,
             std::string("text-anchor=\"end\" font-size=\"11\" fill=\"") +
                 (row.faults > 0 || row.forfeits > 0 ? FaultColour : FocusColour) + "\"");
    }

    const double right = PlotLeft + PlotWidth + 12;
    // The label gives the interval's real ends, even where the whisker was clamped to the plot.
    text(out, right, middle - 3,
         intervals ? num(row.meanScore) + " (" + num(row.scoreInterval.low) + " to " +
                         num(row.scoreInterval.high) + ")"
                   : num(row.meanScore) + ", no interval: under two complete blocks");
    // Rates are fractions of one, so 0.25 reads "wins 25.0%".
    std::string wins = "wins " + num(100 * row.winRate) + "%";
    // The win interval is shown on the strength of the score interval being bounded; it is not
    // tested itself.
    if (intervals) {
        wins +=
            " (" + num(100 * row.winInterval.low) + " to " + num(100 * row.winInterval.high) + "%)";
    }
    const std::string note = versusAbove(rank, row);
    text(out, right, middle + 13, wins + (note.empty() ? "" : "; " + note),
         "text-anchor=\"start\" font-size=\"11\"");
}

std::string titleOf(const Totals& totals) {
    std::string title = "Quarlow arena: mean final score per robot, " +
                        std::to_string(totals.played) + (totals.played == 1 ? " game" : " games");
    // With losses the title reads, for example, "998 games with a result, 2 without".
    if (totals.lost > 0) {
        title += " with a result, " + std::to_string(totals.lost) + " without";
    }
    return title;
}

}  // namespace

void writeSvg(std::ostream& out, const std::vector<StrategyRow>& all, const Totals& totals,
              const std::vector<std::string>& focus) {
    // Strategies without a counted game get no bar and no rank, only a line below the chart. The
    // others keep the order of `all`, and their position becomes their rank, so the caller must
    // pass them already ranked.
    std::vector<StrategyRow> rows;
    std::vector<StrategyRow> unranked;
    for (const StrategyRow& row : all) (row.games > 0 ? rows : unranked).push_back(row);
    // Looks at ranked rows only: a focus strategy without a bar adds no legend entry.
    const bool anyFocus = std::any_of(rows.begin(), rows.end(), [&focus](const StrategyRow& r) {
        return std::find(focus.begin(), focus.end(), r.name) != focus.end();
    });
    // The rows start at 102, or at 120 when the legend has its third line for the focus colour.
    const double rowsTop = LegendTop + LegendLine * (anyFocus ? 3 : 2) + 14;
    // Room for at least one row is kept, where the message about no results goes.
    const double rowsBottom =
        rowsTop + RowHeight * static_cast<double>(std::max<std::size_t>(rows.size(), 1));
    // One line for each unranked strategy and one for the footnote, reserved even if there is
    // none. Five ranked rows without focus or unranked strategies give a height of 332 + 56 + 18 +
    // 24 = 430.
    const double notes = LegendLine * static_cast<double>(unranked.size() + 1);
    const double height = rowsBottom + BelowRows + notes + Margin;
    const Scale scale = scaleFor(rows);

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(Width, 0) << "\" height=\""
        << num(height, 0) << "\" viewBox=\"0 0 " << num(Width, 0) << ' ' << num(height, 0)
        << "\" font-family=\"sans-serif\" font-size=\"13\">\n"
        << "  <title>Quarlow arena: strategies ranked by mean final score</title>\n"
        << "  <rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    text(out, Width / 2, 30, titleOf(totals),
         "text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\"");
    text(out, Margin, LegendTop,
         "bar: mean final score per robot; whisker and (low to high): where the true mean lies, "
         "with 95% confidence, over the complete blocks");
    text(out, Margin, LegendTop + LegendLine,
         "wins: share of games won (ties split), with where the true share lies, with 95% "
         "confidence");
    if (anyFocus) {
        out << "  <rect x=\"" << num(Margin) << "\" y=\"" << num(LegendTop + 2 * LegendLine - 11)
            << "\" width=\"12\" height=\"12\" fill=\"" << FocusColour << "\"/>\n";
        text(out, Margin + 18, LegendTop + 2 * LegendLine, "the strategy in focus");
    }
    // SVG paints in document order, so the grid has to come before the bars to lie behind them.
    drawAxis(out, scale, rowsTop, rowsBottom);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool inFocus = std::find(focus.begin(), focus.end(), rows[i].name) != focus.end();
        drawRow(out, scale, rowsTop + RowHeight * static_cast<double>(i), static_cast<int>(i) + 1,
                rows[i], inFocus);
    }
    double y = rowsBottom + BelowRows;
    if (rows.empty()) text(out, PlotLeft + 10, rowsTop + RowHeight / 2, "no game gave a result");
    for (const StrategyRow& row : unranked) {
        text(out, Margin, y,
             row.name + ": no game with a result, " + std::to_string(row.faults) +
                 (row.faults == 1 ? " fault" : " faults"),
             std::string("text-anchor=\"start\" fill=\"") + FaultColour + "\"");
        // Leaves y on the next free line, where the footnote is written.
        y += LegendLine;
    }
    std::string footnote;
    // Explains each kind of note once, however many rows carry it; the first row has none above it
    // to compare with.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string note = versusAbove(static_cast<int>(i) + 1, rows[i]);
        // This explanation goes in front of one already there, so it leads whichever row came
        // first.
        if (note.starts_with("not separated") && !footnote.starts_with("not separated")) {
            footnote = std::string(
                           "not separated from rank n: over the paired worlds, with the correction "
                           "for every pair, their order is not established") +
                       (footnote.empty() ? "" : "; ") + footnote;
        }
        // Searches the whole footnote, since the other explanation may stand before this one; that
        // text must therefore not contain the word "compared".
        if (note.starts_with("not compared") && footnote.find("compared") == std::string::npos) {
            footnote += std::string(footnote.empty() ? "" : "; ") +
                        "not compared: too few complete blocks of paired worlds";
        }
    }
    if (!footnote.empty()) {
        text(out, Margin, y, footnote,
             "text-anchor=\"start\" font-style=\"italic\" font-size=\"11\"");
    }
    out << "</svg>\n";
}

}  // namespace quarlow::arena
