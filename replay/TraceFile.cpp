/*
 * Streams a game as a Trace Event JSON document, with one lane for each robot and spans for its
 * sleeping, waiting and holding of the lock. The calls must come in order: header opens the event
 * array and fills the names and sleep starts that record indexes by robot, each record appends
 * spans, and end closes the array and commits the file. The sleep starts carry one record's
 * release time over to the same robot's next record, since a sleep lies between two records.
 */
#include "TraceFile.h"

#include "Json.h"

namespace quarlow::replay {

namespace {

// Trace Event times are microseconds; the recorder's are nanoseconds.
double micros(std::int64_t nanos) { return static_cast<double>(nanos) / 1000.0; }

// The thread id of robot i's lane: 0 is left to the process itself.
int laneOf(int robot) { return robot + 1; }

// A metadata event: names a process or a lane, or orders the lanes.
template <typename Value>
std::string metadata(const char* name, int tid, const char* key, const Value& value) {
    // The value goes into a nested args object, so two objects are closed at the end: args, then
    // the event.
    JsonWriter json;
    json.beginObject().key("ph").value("M").key("pid").value(1).key("tid").value(tid);
    json.key("name").value(name).key("args").beginObject().key(key).value(value);
    return json.endObject().endObject().take();
}

std::string hazardOutcome(const Hazard& hazard) {
    switch (hazard.effect) {
        case Effect::Blocked: return "blocked";
        case Effect::Teleported:
            return "teleported to (" + std::to_string(hazard.toX) + "," +
                   std::to_string(hazard.toY) + ")";
        default: return "hazard damage " + std::to_string(hazard.damage);
    }
}

}  // namespace

// Joins the parts with "; " in a fixed order, giving for instance "teleported to (3,1); hit A for
// 10, killed; mined 7". It is empty when nothing notable happened. Hit targets index names, so
// names must cover every robot.
std::string outcomeOf(const Turn& turn, const std::vector<std::string>& names) {
    std::vector<std::string> parts;
    if (turn.hazard) parts.push_back(hazardOutcome(*turn.hazard));
    for (const Hit& hit : turn.hits) {
        parts.push_back("hit " + names[hit.target] + " for " + std::to_string(hit.damage) +
                        (hit.dead ? ", killed" : ""));
    }
    if (turn.mined) parts.push_back("mined " + std::to_string(*turn.mined));
    // Only the acting robot's own death is added here; a robot killed by a hit is already marked
    // in that hit's part.
    for (const int robot : turn.deaths) {
        if (robot == turn.robot) parts.push_back("died");
    }
    if (turn.world) parts.push_back("world rearranged");
    if (turn.stall) parts.push_back("stall");
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
    return out;
}

void TraceFile::header(const Header& header) {
    std::ostream& out = file_.stream();
    // The document is streamed, an event at a time, so that a long game's trace is never held
    // whole: the writer makes each piece, and the file puts the open array of events around
    // them, one event a line.
    JsonWriter about;
    about.beginObject().key("program").value("quarlow");
    about.key("order").value(header.order == TurnOrder::Race ? "race" : "rotation");
    out << "{\"displayTimeUnit\":\"ms\",\"otherData\":" << about.endObject().take() << ",\n"
        << "\"traceEvents\":[\n";
    // The first event has no comma before it. Every later one starts with ",\n", which keeps the
    // array valid without knowing which event is the last.
    out << metadata("process_name", 0, "name", "quarlow robot threads");
    for (std::size_t i = 0; i < header.robots.size(); ++i) {
        const int robot = static_cast<int>(i);
        names_.push_back(header.robots[i].name);
        const std::string lane = "robot " + std::to_string(i) + " " + names_.back();
        out << ",\n" << metadata("thread_name", laneOf(robot), "name", std::string_view(lane));
        out << ",\n" << metadata("thread_sort_index", laneOf(robot), "sort_index", robot);
    }
    // No robot has a release time yet, so its first timed record draws no sleep span.
    sleepingSince_.assign(header.robots.size(), std::nullopt);
}

// Takes nanoseconds and writes a start and a length in microseconds: from 5000 to 6500 gives ts 5
// and dur 1.5. The args text is inserted as it stands, so it must be a complete JSON value.
void TraceFile::span(int robot, const char* name, std::int64_t from, std::int64_t to,
                     const std::string& args) {
    JsonWriter json;
    json.beginObject().key("ph").value("X").key("pid").value(1).key("tid").value(laneOf(robot));
    json.key("name").value(name).key("cat").value("lock");
    json.key("ts").value(micros(from)).key("dur").value(micros(to - from));
    json.key("args").json(args).endObject();
    file_.stream() << ",\n" << json.take();
}

void TraceFile::record(const Record& record) {
    const int robot = std::visit([](const auto& r) { return r.robot; }, record);
    const std::optional<Timing>& timing =
        std::visit([](const auto& r) -> const std::optional<Timing>& { return r.timing; }, record);
    // Without times there is nothing to place on the lane, and the robot's stored sleep start
    // stays as it was.
    if (!timing) return;

    // Leaves the object open on purpose: the sleep and wait spans close it at once, while the hold
    // span goes on to add the outcome and log.
    const auto robotArgs = [&](JsonWriter& args) -> JsonWriter& {
        return args.beginObject().key("robot").value(names_[robot]).key("index").value(robot);
    };
    JsonWriter whose;
    const std::string who = robotArgs(whose).endObject().take();
    if (sleepingSince_[robot]) span(robot, "sleep", *sleepingSince_[robot], timing->asked, who);
    span(robot, "wait", timing->asked, timing->got, who);

    JsonWriter args;
    robotArgs(args);
    const Turn* turn = std::get_if<Turn>(&record);
    if (turn) {
        args.key("turn").value(turn->number).key("outcome").value(outcomeOf(*turn, names_));
    } else if (const Exit* exit = std::get_if<Exit>(&record)) {
        args.key("outcome").value(exit->log.empty() ? "game over, thread ends"
                                                    : "death recorded, thread ends");
    } else {
        args.key("outcome").value("forfeit, thread ends");
    }
    args.key("log").beginArray();
    for (const std::string& line : std::visit([](const auto& r) { return r.log; }, record))
        args.value(line);
    args.endArray().endObject();
    span(robot, turn ? "turn" : "last hold", timing->got, timing->released, args.text());
    // Only a turn is followed by a sleep. After an exit or a forfeit the start is cleared, as the
    // thread ends there.
    sleepingSince_[robot] = turn ? std::optional<std::int64_t>(timing->released) : std::nullopt;
}

void TraceFile::end(const End& /*end*/) {
    // Until this is written the document lacks its closing brackets, so the commit has to come
    // after it.
    file_.stream() << "\n]}\n";
    file_.commit();
}

}  // namespace quarlow::replay
