// The text of `quarlow-league status`.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <optional>
#include <sstream>

#include "League.h"
#include "Standings.h"
#include "WorkQueue.h"

namespace quarlow::league {

namespace {

std::string fixed(double value) {
    // Intervals over fewer than two blocks are infinite, so infinity is an ordinary value here and
    // gets a fixed spelling.
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

std::string interval(double low, double high) {
    std::string text = "[";
    text += fixed(low);
    text += ", ";
    text += fixed(high);
    text += ']';
    return text;
}

// Keeps the order of the ids, and looks each one up with a query of its own. Every id must belong
// to a stored entry, because the row is used directly.
std::string labels(Database& db, const std::vector<std::int64_t>& ids) {
    std::string text;
    for (std::int64_t id : ids) {
        if (!text.empty()) text += ", ";
        text += readEntry(db, id)->label();
    }
    return text.empty() ? "none" : text;
}

std::vector<std::int64_t> currentBenchmarks(const std::vector<EntryRow>& entries) {
    std::vector<std::int64_t> ids;
    for (const EntryRow& entry : entries)
        if (entry.benchmark && !entry.retired) ids.push_back(entry.id);
    // The entries arrive by name; sorting by id lets printCandidate compare this list with a pool
    // by plain equality.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void printCandidate(std::ostream& out, Database& db, const EntryRow& entry,
                    const std::vector<std::int64_t>& benchmarksNow) {
    out << "\n"
        << entry.label() << " (" << entry.kind << "): " << stateName(entry.state) << ", "
        << entry.blocks << " blocks\n";
    for (const Standing& standing : standingsOf(db, entry.id)) {
        // The verdict is corrected over all of the candidate's comparisons while the interval is
        // not, so a line may say "not established yet" although its interval leaves out 0.
        const char* verdict = standing.verdict == Standing::Verdict::Better ? "better than "
                              : standing.verdict == Standing::Verdict::Worse
                                  ? "worse than "
                                  : "not established yet against ";
        out << "  " << verdict << standing.benchmark << ": " << fixed(standing.difference) << " "
            << interval(standing.low, standing.high) << " over " << standing.blocks << " blocks\n";
    }
    std::vector<std::int64_t> pool = poolOf(db, entry.id);
    std::sort(pool.begin(), pool.end());
    // Both lists are sorted, so only membership counts, not order. If a pool of 1, 2, 3 was fixed
    // at the start and entry 7 was promoted later, the lists differ and the note is printed. The
    // pool is read again for printing, to show it in its own order instead of by id.
    if (pool != benchmarksNow) {
        out << "  played against the pool it had when it began ("
            << labels(db, poolOf(db, entry.id)) << "); the benchmarks are now "
            << labels(db, benchmarksNow) << "\n";
    }
}

// The blocks every one of `maps` stored with the same line-up.
std::set<std::int64_t> commonBlocks(const std::vector<BlockMap>& maps) {
    std::set<std::int64_t> common;
    // front() below needs at least one map.
    if (maps.empty()) return common;
    // Walking the first map is enough, since a block missing from it cannot be common to all. With
    // blocks 0, 1, 2 in one map and 0, 1, 3 in another, 0 and 1 remain, provided their line-ups
    // are equal too.
    for (const auto& [number, block] : maps.front()) {
        bool shared = true;
        for (const BlockMap& other : maps) {
            const auto found = other.find(number);
            // The test against end() must come before the line-up is read, as the iterator may not
            // be dereferenced when the block is missing.
            shared = shared && found != other.end() && found->second.lineUp == block.lineUp;
        }
        if (shared) common.insert(number);
    }
    return common;
}

void printRanking(std::ostream& out, Database& db, const std::vector<EntryRow>& evaluated) {
    // maps[i] belongs to evaluated[i]; the loop that computes the means relies on the two staying
    // in step.
    std::vector<BlockMap> maps;
    for (const EntryRow& entry : evaluated) maps.push_back(blocksOf(db, entry.id));
    const std::set<std::int64_t> common = commonBlocks(maps);
    out << "\nCandidates ranked on their " << common.size()
        << " common blocks (mean score per robot, 95% interval over the blocks):\n";
    std::vector<std::pair<MeanScore, std::string>> rows;
    for (std::size_t i = 0; i < evaluated.size(); ++i)
        rows.push_back({meanScoreFrom(maps[i], evaluated[i].id, &common), evaluated[i].label()});
    // Highest mean first. Being stable, the sort leaves equal means in name and version order,
    // though they still get successive rank numbers.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first.mean > b.first.mean; });
    for (std::size_t rank = 0; rank < rows.size(); ++rank) {
        const MeanScore& score = rows[rank].first;
        out << "  " << rank + 1 << "  " << rows[rank].second << "  " << fixed(score.mean) << " "
            << interval(score.low, score.high) << "\n";
    }
}

void printVersions(std::ostream& out, Database& db, const std::vector<EntryRow>& evaluated) {
    bool first = true;
    for (const EntryRow& later : evaluated) {
        for (const EntryRow& earlier : evaluated) {
            // Pairs a version only with the one numbered directly before it. If v1 and v3 were
            // evaluated but v2 never was, v3 gets no line.
            if (earlier.name != later.name || earlier.version + 1 != later.version) continue;
            // The later version goes first, so a positive difference means it scored better than
            // the earlier one.
            const PairedDifference pair = pairedDifference(db, later.id, earlier.id);
            if (first) out << "\nVersions, paired on the games both played:\n";
            first = false;
            // Told apart only when the whole interval lies on one side of 0; a bound of exactly 0
            // does not count.
            const bool separated = pair.blocks >= 2 && (pair.low > 0 || pair.high < 0);
            // Said as a size: "worse by 12.4 [8.1, 16.7]", the interval turned with it.
            const bool worse = separated && pair.difference < 0;
            // A difference of -12.4 with interval [-16.7, -8.1] is negated to 12.4, and the bounds
            // are negated and swapped to keep the lower one first. Without a separation the signs
            // stay as they are, so a negative difference can be printed there.
            const double sign = worse ? -1.0 : 1.0;
            out << "  " << later.label()
                << (separated ? (worse ? " is worse than " : " is better than ")
                              : " is not told apart from ")
                << earlier.label() << " by " << fixed(sign * pair.difference) << " "
                << (worse ? interval(-pair.high, -pair.low) : interval(pair.low, pair.high))
                << " over " << pair.games << " games\n";
        }
    }
}

// A row's time stamp (2027-01-03T03:30:00Z) as a time, and back.
std::optional<std::time_t> timeOf(const std::string& stamp) {
    // Zeroed first, because get_time fills only the fields its format names.
    std::tm utc{};
    std::istringstream in(stamp);
    in >> std::get_time(&utc, "%Y-%m-%dT%H:%M:%SZ");
    if (in.fail()) return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift them by the machine's time zone. It is a
    // platform extension, not standard C++.
    return timegm(&utc);
}

// The result is compared as text with finished_at in printWorkers, so it must have exactly the
// format of the stored stamps. Its 20 characters and the terminator fit the buffer.
std::string stampOf(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The workers seen in the last five minutes, and the league's rate over the last minute of its
// stored blocks (from the first to the last of them, at least a second); nothing when no
// worker was seen.
void printWorkers(std::ostream& out, Database& db) {
    // One reading, in milliseconds, serves the lease test, the five-minute cut-off and the ages,
    // so the lines agree with one another.
    const std::int64_t now = databaseNow(db);
    Statement workers = db.prepare(
        "SELECT w.id, w.host, w.pid, w.seen_ms, w.blocks_stored, "
        "(SELECT count(*) FROM work k WHERE k.worker_id = w.id AND k.lease_end_ms >= ?) "
        "FROM workers w WHERE w.seen_ms >= ? ORDER BY w.started_ms, w.id");
    // The lease test stands first in the text, inside the subquery, so it takes placeholder 1.
    // Work rows whose lease has run out are not counted as claims held.
    workers.bind(1, now).bind(2, now - 5 * 60 * 1000);
    bool any = false;
    while (workers.step()) {
        if (!any) out << "\nWorkers seen in the last 5 minutes:\n";
        any = true;
        // A worker may renew its row after `now` was read, which would make the age negative; it
        // is then shown as 0.0.
        const double ago = static_cast<double>(std::max<std::int64_t>(0, now - workers.integer(3)));
        out << "  " << workers.text(0) << "  host " << workers.text(1) << ", pid "
            << workers.integer(2) << ", seen " << fixed(ago / 1000.0) << " s ago, "
            << workers.integer(5) << " claims held, " << workers.integer(4) << " blocks stored\n";
    }
    if (!any) return;
    // The blocks' times are the stamps of their rows, to the second.
    Statement latest = db.prepare("SELECT max(finished_at) FROM blocks");
    // max() over an empty table still returns a row, holding null, so both tests are needed before
    // any block exists.
    if (!latest.step() || latest.isNull(0)) return;
    const std::optional<std::time_t> last = timeOf(latest.text(0));
    if (!last) return;
    Statement rate = db.prepare(
        "SELECT count(*), min(finished_at) FROM blocks WHERE finished_at >= ?");
    // The minute is counted back from the last stored block, not from now, so a pause does not
    // lower the rate. Comparing the stamps as text works because their fixed-width fields run from
    // year to second.
    rate.bind(1, stampOf(*last - 60));
    rate.step();
    const std::int64_t blocks = rate.integer(0);
    const std::optional<std::time_t> first = timeOf(rate.text(1));
    // With 90 blocks from 03:29:30 to 03:30:00 the span is 30 s and the rate 3.0. Blocks that all
    // carry the same stamp would give a span of 0, so at least one second is used to divide by.
    const double span = std::max(1.0, first ? std::difftime(*last, *first) : 0.0);
    out << "  the league's rate: " << fixed(static_cast<double>(blocks) / span)
        << " blocks per second over the last minute of stored blocks (" << blocks
        << " blocks)\n";
}

}  // namespace

std::string statusText(Database& db) {
    const PlanRow plan = readPlan(db);
    const std::vector<EntryRow> entries = readEntries(db);
    const std::vector<std::int64_t> benchmarksNow = currentBenchmarks(entries);
    std::ostringstream out;
    out << "League: seed key " << plan.seedKey << ", " << plan.seats << " seats per game, at most "
        << plan.maxBlocks << " blocks per candidate";
    if (plan.precision) out << ", precision " << fixed(*plan.precision);
    out << "\nBenchmarks: " << labels(db, benchmarksNow) << "\n";
    std::vector<EntryRow> evaluated;
    for (const EntryRow& entry : entries) {
        // Built-in benchmarks and candidates not yet run have no evaluation, so they are left out
        // of every section below.
        if (entry.state == EvaluationState::None) continue;
        evaluated.push_back(entry);
        printCandidate(out, db, entry, benchmarksNow);
    }
    // Returns before the ranking and the workers, so the workers are not listed until some
    // evaluation has begun.
    if (evaluated.empty()) {
        out << "\nNo candidate has played yet: add one and run.\n";
        return out.str();
    }
    out << "\nEach line: the candidate's mean score per robot minus the benchmark's, per block, "
           "and its\n"
           "95% interval over the blocks both sat in. better / worse: established by the "
           "comparisons\n"
           "of the candidate with its benchmarks, corrected together by Holm's method; the "
           "interval\n"
           "is of the pair alone.\n";
    printRanking(out, db, evaluated);
    printVersions(out, db, evaluated);
    printWorkers(out, db);
    return out.str();
}

}  // namespace quarlow::league
