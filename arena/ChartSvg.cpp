// writeSvg of Report.h: the ranking as a standalone SVG bar chart.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

#include "Report.h"

namespace quarlow::arena {

namespace {

constexpr double Slot = 150.0;  // horizontal room per strategy
constexpr double BarShare = 0.55;
constexpr double PlotLeft = 80.0;
constexpr double PlotTop = 100.0;
constexpr double PlotHeight = 300.0;
constexpr double BelowPlot = 120.0;  // room for the labels under each bar
constexpr double Margin = 30.0;
constexpr double CapHalf = 10.0;
constexpr int MaxTicks = 6;

// The chart's numbers: one decimal unless asked otherwise.
std::string num(double value, int decimals = 1) { return formatFixed(value, decimals); }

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
    const double power = std::pow(10.0, std::floor(std::log10(top / MaxTicks)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power * MaxTicks >= top) return factor * power;
    }
    return 10.0 * power;
}

// The vertical scale: value 0 at the plot's bottom, `top` at its top.
struct Scale {
    double top;
    double step;
    double y(double value) const {
        const double clamped = std::clamp(value, 0.0, top);
        return PlotTop + PlotHeight * (1.0 - clamped / top);
    }
};

Scale scaleFor(const std::vector<StrategyRow>& rows) {
    double highest = 1.0;
    for (const StrategyRow& row : rows) {
        highest = std::max(highest, row.meanScore);
        if (std::isfinite(row.scoreInterval.high))
            highest = std::max(highest, row.scoreInterval.high);
    }
    const double step = tickStep(highest);
    return {step * std::ceil(highest / step), step};
}

void text(std::ostream& out, double x, double y, const std::string& content,
          const std::string& attributes = "text-anchor=\"middle\"") {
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

void drawAxis(std::ostream& out, const Scale& scale, double plotRight) {
    for (double v = 0.0; v <= scale.top + scale.step / 2; v += scale.step) {
        line(out, PlotLeft, scale.y(v), plotRight, scale.y(v), "grid");
        text(out, PlotLeft - 8, scale.y(v) + 4, num(v, 0), "text-anchor=\"end\"");
    }
    line(out, PlotLeft, PlotTop, PlotLeft, PlotTop + PlotHeight, "axis");
    text(out, 20, PlotTop + PlotHeight / 2, "mean final score",
         "text-anchor=\"middle\" transform=\"rotate(-90 20 " + num(PlotTop + PlotHeight / 2) +
             ")\"");
}

void drawBar(std::ostream& out, const Scale& scale, int rank, const StrategyRow& row) {
    const double centre = PlotLeft + (rank - 0.5) * Slot;
    const double width = Slot * BarShare;
    const double top = scale.y(row.meanScore);
    out << "  <rect class=\"bar\" x=\"" << num(centre - width / 2) << "\" y=\"" << num(top)
        << "\" width=\"" << num(width) << "\" height=\"" << num(PlotTop + PlotHeight - top)
        << "\" fill=\"#4a7fb5\"><title>" << escaped(row.name) << ": mean score "
        << num(row.meanScore) << "</title></rect>\n";
    // With one game there is no interval: no whisker, and the labels say so.
    const bool intervals = row.scoreInterval.bounded();
    double high = top;
    if (intervals) {
        const double low = scale.y(row.scoreInterval.low);
        high = scale.y(row.scoreInterval.high);
        line(out, centre, low, centre, high, "ci");
        line(out, centre - CapHalf, low, centre + CapHalf, low, "ci");
        line(out, centre - CapHalf, high, centre + CapHalf, high, "ci");
    }
    text(out, centre, high - 6, num(row.meanScore));

    const double base = PlotTop + PlotHeight;
    text(out, centre, base + 20, std::to_string(rank) + ". " + row.name,
         "text-anchor=\"middle\" font-weight=\"bold\"");
    text(out, centre, base + 40,
         intervals ? "score " + num(row.scoreInterval.low) + " to " + num(row.scoreInterval.high)
                   : "no interval: one game");
    text(out, centre, base + 60, "wins " + num(100 * row.winRate) + "%");
    if (intervals) {
        std::ostringstream interval;
        interval << '(' << num(100 * row.winInterval.low) << " to "
                 << num(100 * row.winInterval.high) << "%)";
        text(out, centre, base + 80, interval.str());
    }
    if (row.notSeparated) {
        text(out, centre, base + 100, "not separated from rank " + std::to_string(rank - 1),
             "text-anchor=\"middle\" font-style=\"italic\" font-size=\"11\"");
    }
}

}  // namespace

void writeSvg(std::ostream& out, const std::vector<StrategyRow>& rows, int games) {
    const double plotRight =
        PlotLeft + Slot * static_cast<double>(std::max<std::size_t>(rows.size(), 1));
    const double width = plotRight + Margin;
    const double height = PlotTop + PlotHeight + BelowPlot + Margin;
    const Scale scale = scaleFor(rows);

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width, 0) << "\" height=\""
        << num(height, 0) << "\" viewBox=\"0 0 " << num(width, 0) << ' ' << num(height, 0)
        << "\" font-family=\"sans-serif\" font-size=\"13\">\n"
        << "  <title>Quarlow arena: strategies ranked by mean final score</title>\n"
        << "  <rect class=\"background\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    text(out, width / 2, 30,
         "Quarlow arena: mean final score per robot, " + std::to_string(games) + " games",
         "text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\"");
    text(out, width / 2, 52, "bar: mean final score; whisker: its 95% confidence interval");
    text(out, width / 2, 70, "wins: share of games won (ties split), with its 95% Wilson interval");
    drawAxis(out, scale, plotRight);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        drawBar(out, scale, static_cast<int>(i) + 1, rows[i]);
    }
    if (anyNotSeparated(rows)) {
        text(out, PlotLeft, height - Margin / 2,
             "not separated from rank n: over the paired worlds, their order is not "
             "established",
             "text-anchor=\"start\" font-style=\"italic\"");
    }
    out << "</svg>\n";
}

}  // namespace quarlow::arena
