/*
 * Turns replay structures into JSON lines, building each line in a fresh JsonWriter whose text is
 * taken once the outermost object is closed. Small helpers append fragments to the writer they are
 * given, so they work only at the right point of an open object. Most of them write a bare value
 * and rely on the caller to have written the key, while the timing and calls helpers write their
 * own keys or nothing. No state lasts between lines, so their sequence is up to the caller;
 * replayText puts the header first, then the records, then one closing line.
 */
#include "ReplayWriter.h"

#include "Json.h"

namespace quarlow::replay {

namespace {

// Nests three levels: rows, then columns, then the integers of a column. Two rows of one column
// each, holding 1,2 and 3, come out as [[[1,2]],[[3]]].
void writeGrid(JsonWriter& json, const Grid& grid) {
    json.beginArray();
    for (const auto& row : grid) {
        json.beginArray();
        for (const Column& column : row) json.integers(column);
        json.endArray();
    }
    json.endArray();
}

void writeStrings(JsonWriter& json, const std::vector<std::string>& lines) {
    json.beginArray();
    for (const std::string& line : lines) json.value(line);
    json.endArray();
}

// Adds its three members straight to the object the caller has open, with no object of their own.
// They appear together or not at all, so a line never carries just one of the times.
void writeTiming(JsonWriter& json, const std::optional<Timing>& timing) {
    if (!timing) return;
    json.key("asked").value(timing->asked);
    json.key("got").value(timing->got);
    json.key("released").value(timing->released);
}

// The default branch stands for Damaged, so a new Effect value would be written as "damaged" until
// it gets a case here.
const char* effectName(Effect effect) {
    switch (effect) {
        case Effect::Blocked: return "blocked";
        case Effect::Teleported: return "teleported";
        default: return "damaged";
    }
}

// The effect decides which further members follow, so a blocked hazard has only code and effect.
// With code -2, Teleported and target (3,1) the object is
// {"code":-2,"effect":"teleported","x":3,"y":1}.
void writeHazard(JsonWriter& json, const Hazard& hazard) {
    json.beginObject().key("code").value(hazard.code);
    json.key("effect").value(effectName(hazard.effect));
    if (hazard.effect == Effect::Teleported) {
        json.key("x").value(hazard.toX).key("y").value(hazard.toY);
    } else if (hazard.effect == Effect::Damaged) {
        json.key("damage").value(hazard.damage).key("hp").value(hazard.hp);
    }
    json.endObject();
}

void writeHits(JsonWriter& json, const std::vector<Hit>& hits) {
    json.beginArray();
    for (const Hit& hit : hits) {
        json.beginObject().key("target").value(hit.target).key("damage").value(hit.damage);
        json.key("hp").value(hit.hp).key("dead").value(hit.dead).endObject();
    }
    json.endArray();
}

// Writes the key itself, unlike writeHits, so that an empty list leaves no trace in the line. It
// must be called while the enclosing object is open and no key is waiting for its value.
void writeCalls(JsonWriter& json, const std::vector<Call>& calls) {
    if (calls.empty()) return;
    json.key("calls").beginArray();
    for (const Call& call : calls) {
        json.beginObject().key("request").value(call.request);
        writeStrings(json.key("sent"), call.sent);
        // The cut counts are written only above zero, so a missing count reads as nothing cut.
        if (call.sentCut > 0) json.key("sent_cut").value(call.sentCut);
        // Tests presence, not content: an empty reply is still written as "", which keeps it
        // distinct from no reply.
        if (call.reply) json.key("reply").value(*call.reply);
        if (call.replyCut > 0) json.key("reply_cut").value(call.replyCut);
        if (!call.stderrLines.empty()) writeStrings(json.key("stderr"), call.stderrLines);
        if (call.stderrCut > 0) json.key("stderr_cut").value(call.stderrCut);
        json.endObject();
    }
    json.endArray();
}

// Optional members are left out when empty or absent, which keeps a turn line short.
void writeTurn(JsonWriter& json, const Turn& turn) {
    json.beginObject().key("type").value("turn").key("turn").value(turn.number);
    json.key("robot").value(turn.robot).key("dir").value(turn.direction);
    json.key("x").value(turn.x).key("y").value(turn.y);
    if (turn.hazard) writeHazard(json.key("hazard"), *turn.hazard);
    if (!turn.hits.empty()) writeHits(json.key("hits"), turn.hits);
    // This too tests presence, so a turn that mined 0 still writes "mined":0.
    if (turn.mined) json.key("mined").value(*turn.mined);
    if (turn.column) json.key("column").integers(*turn.column);
    if (turn.world) writeGrid(json.key("world"), *turn.world);
    if (!turn.deaths.empty()) json.key("deaths").integers(turn.deaths);
    if (turn.stall) json.key("stall").value(true);
    // Unlike the members above, the log is written even when empty, as [].
    writeStrings(json.key("log"), turn.log);
    writeTiming(json, turn.timing);
    writeCalls(json, turn.calls);
    json.endObject();
}

void writeExit(JsonWriter& json, const Exit& exit) {
    json.beginObject().key("type").value("exit").key("robot").value(exit.robot);
    writeStrings(json.key("log"), exit.log);
    writeTiming(json, exit.timing);
    json.endObject();
}

// A forfeit or a fault line: the failure, then what its cut turn did.
void writeFailure(JsonWriter& json, const char* type, const Failure& failure) {
    json.beginObject().key("type").value(type);
    if (failure.turn) json.key("turn").value(*failure.turn);
    json.key("robot").value(failure.robot);
    json.key("call").value(failure.call).key("reason").value(failure.reason);
    // The position is written only along with a direction; without one, x and y are left out and
    // their values in the struct are ignored.
    if (failure.direction) {
        json.key("dir").value(*failure.direction);
        json.key("x").value(failure.x).key("y").value(failure.y);
    }
    if (failure.hazard) writeHazard(json.key("hazard"), *failure.hazard);
    if (!failure.hits.empty()) writeHits(json.key("hits"), failure.hits);
    if (!failure.deaths.empty()) json.key("deaths").integers(failure.deaths);
    writeStrings(json.key("log"), failure.log);
    writeTiming(json, failure.timing);
    writeCalls(json, failure.calls);
    json.endObject();
}

}  // namespace

std::string headerLine(const Header& header) {
    JsonWriter json;
    json.beginObject().key("type").value("header");
    json.key("format").value(FormatName).key("version").value(FormatVersion);
    json.key("world").beginObject();
    json.key("x").value(header.sizeX).key("y").value(header.sizeY).key("z").value(header.sizeZ);
    writeGrid(json.key("columns"), header.world);
    json.endObject();
    json.key("robots").beginArray();
    // The array carries no index: a robot's place in it is the number that turns, hits and deaths
    // refer to, so the order must be kept.
    for (const StartRobot& robot : header.robots) {
        json.beginObject().key("name").value(robot.name).key("type").value(robot.type);
        json.key("x").value(robot.x).key("y").value(robot.y).key("hp").value(robot.hp);
        json.endObject();
    }
    json.endArray();
    // The key is written in either case, so a game without a seed has "seed":null instead of
    // lacking the member.
    json.key("seed");
    // A decimal string: a 64-bit seed does not fit the exact integers of a JavaScript number.
    if (header.seed) {
        // For example, 9007199254740993 is one above 2 to the power 53, and a reader holding it as
        // a double would get 9007199254740992.
        json.value(std::to_string(*header.seed));
    } else {
        json.null();
    }
    json.key("order").value(header.order == TurnOrder::Race ? "race" : "rotation");
    json.key("pause_us").value(header.pauseUs).key("timed").value(header.timed);
    json.key("initial_sum").value(header.initialSum);
    json.endObject();
    return json.take() + "\n";
}

// Tries the variant's alternatives in turn. What is neither a Turn nor an Exit must be a Failure,
// and std::get throws if it is not.
std::string recordLine(const Record& record) {
    JsonWriter json;
    if (const Turn* turn = std::get_if<Turn>(&record)) {
        writeTurn(json, *turn);
    } else if (const Exit* exit = std::get_if<Exit>(&record)) {
        writeExit(json, *exit);
    } else {
        writeFailure(json, "forfeit", std::get<Failure>(record));
    }
    return json.take() + "\n";
}

std::string faultLine(const Failure& fault) {
    JsonWriter json;
    writeFailure(json, "fault", fault);
    return json.take() + "\n";
}

// Copies the totals as they are given and checks nothing: conserved is the caller's verdict, not a
// sum worked out here.
std::string endLine(const End& end) {
    JsonWriter json;
    json.beginObject().key("type").value("end").key("turns").value(end.turns);
    json.key("initial_sum").value(end.initialSum).key("living_score").value(end.livingScore);
    json.key("dead_score").value(end.deadScore).key("remaining_sum").value(end.remainingSum);
    json.key("conserved").value(end.conserved).key("stalled").value(end.stalled);
    json.key("robots").beginArray();
    for (const FinalRobot& robot : end.robots) {
        json.beginObject().key("score").value(robot.score).key("hp").value(robot.hp);
        json.key("alive").value(robot.alive).key("turns").value(robot.turns);
        json.key("ms").value(robot.milliseconds).endObject();
    }
    json.endArray();
    writeStrings(json.key("scores_report"), end.scoresReport);
    writeStrings(json.key("timing_report"), end.timingReport);
    writeStrings(json.key("conservation_report"), end.conservationReport);
    json.endObject();
    return json.take() + "\n";
}

// Exactly one closing line is written. When a fault is present it takes the place of the end line,
// and replay.end is not looked at.
std::string replayText(const Replay& replay) {
    std::string text = headerLine(replay.header);
    for (const Record& record : replay.records) text += recordLine(record);
    return text + (replay.fault ? faultLine(*replay.fault) : endLine(replay.end));
}

}  // namespace quarlow::replay
