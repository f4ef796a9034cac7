#include "Recorder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Game.h"
#include "Robot.h"
#include "RobotFault.h"
#include "Rules.h"
#include "StrategyRegistry.h"
#include "World.h"

namespace quarlow::replay {

namespace {

Grid gridOf(const World& world) {
    Grid grid(world.getSizeX());
    for (int x = 0; x < world.getSizeX(); ++x) {
        grid[x].reserve(world.getSizeY());
        for (int y = 0; y < world.getSizeY(); ++y) grid[x].push_back(world.getColumn(x, y));
    }
    return grid;
}

// A failure's reason as a replay keeps it: printable ASCII, at most the length a replay allows,
// whatever the robot put in its message.
std::string replayReason(std::string reason) {
    constexpr std::size_t MaxReason = 1000;
    for (char& c : reason) {
        if (c < ' ' || c > '~') c = '?';
    }
    if (reason.empty()) reason = "no reason given";
    return reason.substr(0, MaxReason);
}

// What the replay says of a failure: the call that failed and why, from the RobotFault a check
// throws, or from any exception. The reason is kept to printable ASCII and to the length a
// replay allows, whatever the robot put in its message.
void describeFailure(const std::exception_ptr& error, Failure& failure) {
    std::string reason = "an exception that is not a std::exception";
    failure.call = "unknown";
    try {
        std::rethrow_exception(error);
    } catch (const RobotFault& fault) {
        if (!fault.call().empty()) failure.call = fault.call();
        reason = fault.robot() + " " + fault.detail();
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    failure.reason = replayReason(std::move(reason));
}

}  // namespace

Effect effectOf(HazardCode code) {
    switch (code) {
        case HazardCode::Block: return Effect::Blocked;
        case HazardCode::Teleport: return Effect::Teleported;
        case HazardCode::Damage: return Effect::Damaged;
    }
    throw std::logic_error("not a hazard code: " + std::to_string(static_cast<int>(code)));
}

int robotType(const std::string& name) {
    const Strategy* const strategy = StrategyRegistry::instance().find(name);
    return strategy ? strategy->number : 0;
}

Recorder::Recorder(const GameOptions& game, std::size_t batch)
    : seed_(game.seed),
      order_(game.order),
      pauseUs_(static_cast<int>(game.pause.count())),
      batch_(std::max<std::size_t>(batch, 1)) {}

std::int64_t Recorder::sinceStart(TimePoint t) const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t - start_).count();
}

void Recorder::gameStarted(const World& world, const std::vector<std::unique_ptr<Robot>>& robots) {
    start_ = std::chrono::steady_clock::now();
    Header header;
    header.sizeX = world.getSizeX();
    header.sizeY = world.getSizeY();
    header.sizeZ = world.getSizeZ();
    header.world = gridOf(world);
    for (const auto& robot : robots) {
        header.robots.push_back({robot->getName(), robotType(robot->getName()), robot->getX(),
                                 robot->getY(), robot->getHp()});
    }
    header.seed = seed_;
    header.order = order_;
    header.pauseUs = pauseUs_;
    // A rotation takes the lock without waiting for another thread: its times say nothing.
    header.timed = order_ == TurnOrder::Race;
    header.initialSum = world.remainingPositiveSum();
    pending_.reserve(std::min<std::size_t>(batch_, 1 << 16));
    started_ = true;
    for (RecordSink* sink : sinks_) sink->header(header);
}

void Recorder::lockTaken(int robot, TimePoint asked, TimePoint got) {
    if (cut_) return;  // the game is over: the holds that only end threads are not recorded
    hold_ = robot;
    turn_.reset();
    calls_.clear();
    exit_ = Exit{robot, {}, std::nullopt};
    timing_.reset();
    if (order_ == TurnOrder::Race) timing_ = Timing{sinceStart(asked), sinceStart(got), 0};
}

void Recorder::turnStarted(int robot, int turn) {
    turn_ = Turn{};
    turn_->number = turn;
    turn_->robot = robot;
    moved_ = false;
}

void Recorder::moved(int /*robot*/, int direction, int x, int y) {
    turn_->direction = direction;
    turn_->x = x;
    turn_->y = y;
    moved_ = true;
}

void Recorder::hazardMet(int /*robot*/, const HazardMet& met) {
    Hazard hazard;
    hazard.code = static_cast<int>(met.code);
    hazard.effect = effectOf(met.code);
    if (hazard.effect == Effect::Teleported) {
        hazard.toX = met.at.x;
        hazard.toY = met.at.y;
    } else if (hazard.effect == Effect::Damaged) {
        hazard.damage = met.hpLost;
        hazard.hp = met.hpAfter;
    }
    turn_->hazard = hazard;
}

void Recorder::hit(int /*attacker*/, int target, int damage, int hpAfter) {
    turn_->hits.push_back({target, damage, hpAfter, hpAfter == 0});
    if (hpAfter == 0) turn_->deaths.push_back(target);
}

void Recorder::mined(int /*robot*/, int points, Cell at, const World& world) {
    turn_->mined = points;
    turn_->column = world.getColumn(at.x, at.y);
}

void Recorder::rearranged(const World& world) { turn_->world = gridOf(world); }

// A death in a turn is the robot's own, by a hazard; a death found when a thread's hold of the
// lock plays no turn was recorded as a hit's in the turn that dealt it.
void Recorder::died(int robot, int /*score*/) {
    if (turn_) turn_->deaths.push_back(robot);
}

void Recorder::forfeited(int robot, const std::string& call, const std::string& reason) {
    forfeit_ = Failure{};
    forfeit_->robot = robot;
    forfeit_->call = call;
    forfeit_->reason = replayReason(reason);
}

// The forfeit of the turn in progress, with what the turn did before the call failed.
Failure Recorder::forfeitOf(Turn turn, Failure failure) {
    failure.turn = turn.number;
    // A failed decision leaves no move; any later call fails after it.
    if (failure.call != "decideNextMove") {
        failure.direction = turn.direction;
        failure.x = turn.x;
        failure.y = turn.y;
    }
    failure.hazard = turn.hazard;
    failure.hits = std::move(turn.hits);
    failure.deaths = std::move(turn.deaths);
    failure.log = std::move(turn.log);
    return failure;
}

void Recorder::stalled() { turn_->stall = true; }

void Recorder::logged(const std::string& line) { (turn_ ? turn_->log : exit_.log).push_back(line); }

Failure Recorder::cutHold(int robot) const {
    Failure failure;
    failure.robot = robot;
    if (turn_) {
        failure.turn = turn_->number;
        if (moved_) {
            failure.direction = turn_->direction;
            failure.x = turn_->x;
            failure.y = turn_->y;
            failure.hazard = turn_->hazard;
            failure.hits = turn_->hits;
        }
        failure.deaths = turn_->deaths;
        failure.log = turn_->log;
    } else {
        failure.log = exit_.log;
    }
    return failure;
}

void Recorder::holdFailed(int robot, const std::exception_ptr& error) {
    Failure failure = cutHold(robot);
    describeFailure(error, failure);
    failure.calls = std::exchange(calls_, {});
    cut_ = std::move(failure);
    cutOpen_ = true;
}

void Recorder::lockReleased(int /*robot*/, TimePoint released) {
    hold_.reset();
    if (cut_) {
        // The failed hold itself: its times go with the failure, and no turn line is written.
        if (cutOpen_ && timing_) {
            timing_->released = sinceStart(released);
            cut_->timing = timing_;
        }
        cutOpen_ = false;
        turn_.reset();
        timing_.reset();
        return;
    }
    if (timing_) timing_->released = sinceStart(released);
    Record record = forfeit_ && turn_ ? Record(forfeitOf(std::move(*turn_), std::move(*forfeit_)))
                    : turn_           ? Record(std::move(*turn_))
                                      : Record(std::move(exit_));
    forfeit_.reset();
    std::visit([this](auto& r) { r.timing = timing_; }, record);
    if (Turn* turn = std::get_if<Turn>(&record)) turn->calls = std::exchange(calls_, {});
    if (Failure* failure = std::get_if<Failure>(&record)) failure->calls = std::exchange(calls_, {});
    calls_.clear();
    turn_.reset();
    pending_.push_back(std::move(record));
    if (pending_.size() >= batch_) deliver();
}

void Recorder::deliver() {
    for (RecordSink* sink : sinks_) {
        for (const Record& record : pending_) sink->record(record);
    }
    pending_.clear();
}

void Recorder::gameEnded(const GameOutcome& outcome, const GameReport& report) {
    End end;
    end.turns = 0;
    for (const RobotOutcome& r : outcome.robots) end.turns += r.turns;
    end.initialSum = outcome.initialSum;
    end.livingScore = outcome.livingScore;
    end.deadScore = outcome.deadScore;
    end.remainingSum = outcome.remainingSum;
    end.conserved = outcome.conserved;
    end.stalled = outcome.stalled;
    for (const RobotOutcome& r : outcome.robots)
        end.robots.push_back({r.score, r.hp, r.alive, r.turns, r.milliseconds});
    end.scoresReport = report.scores;
    end.timingReport = report.timing;
    end.conservationReport = report.conservation;
    ended_ = true;
    deliver();
    for (RecordSink* sink : sinks_) sink->end(end);
}

void Recorder::endWithFault(const std::exception_ptr& error) {
    if (ended_) return;
    ended_ = true;
    if (!cut_) {
        Failure failure;
        try {
            std::rethrow_exception(error);
        } catch (const RobotFault& fault) {
            failure.robot = std::max(fault.seat(), 0);
        } catch (...) {
        }
        failure.log = {};
        describeFailure(error, failure);
        cut_ = std::move(failure);
    }
    deliver();
    for (RecordSink* sink : sinks_) sink->fault(*cut_);
}

bool Recorder::endStoppedHold(const std::string& call, const std::string& reason) {
    if (ended_ || !started_ || (!cut_ && !hold_)) return false;
    const bool open = !cut_ || cutOpen_;  // the stopped hold is the failure's own
    if (!cut_) {
        Failure failure = cutHold(*hold_);
        failure.call = call;
        failure.reason = replayReason(reason);
        failure.calls = std::exchange(calls_, {});
        cut_ = std::move(failure);
    }
    // A hold that never released the lock ends when it was stopped.
    if (open && timing_) {
        cut_->timing = timing_;
        cut_->timing->released =
            std::max(timing_->got, sinceStart(std::chrono::steady_clock::now()));
    }
    ended_ = true;
    deliver();
    for (RecordSink* sink : sinks_) sink->fault(*cut_);
    return true;
}

namespace {

// The length of the UTF-8 sequence `text` starts with when it is a valid one, else 0.
std::size_t validSequence(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    // No overlong form, no surrogate, nothing past U+10FFFF.
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) > 0x9F) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) > 0x8F) return 0;
    return length;
}

// `text` as valid UTF-8 of at most `cap` bytes, cut before a character; the bytes of the
// repaired text that did not fit are added to `cut`.
std::string keptText(std::string_view text, std::size_t cap, std::int64_t& cut) {
    static constexpr std::string_view Replacement = "\xEF\xBF\xBD";
    std::string kept;
    bool full = false;
    while (!text.empty()) {
        const std::size_t length = validSequence(text);
        const std::string_view piece = length > 0 ? text.substr(0, length) : Replacement;
        text.remove_prefix(length > 0 ? length : 1);
        if (!full && kept.size() + piece.size() <= cap) {
            kept.append(piece);
            continue;
        }
        full = true;
        cut += static_cast<std::int64_t>(piece.size());
    }
    return kept;
}

}  // namespace

Call keptCall(std::string request, const std::vector<std::string>& sent,
              const std::optional<std::string>& reply, std::string_view stderrText,
              std::int64_t stderrCut) {
    Call call;
    call.request = std::move(request);
    std::size_t room = Call::SentBytes;
    for (const std::string& line : sent) {
        const std::size_t before = static_cast<std::size_t>(call.sentCut);
        std::string kept = keptText(line, room, call.sentCut);
        room -= kept.size();
        // A line the cap left out whole is not kept as an empty one.
        if (!kept.empty() || static_cast<std::size_t>(call.sentCut) == before)
            call.sent.push_back(std::move(kept));
    }
    if (reply) call.reply = keptText(*reply, Call::ReplyBytes, call.replyCut);
    call.stderrCut = stderrCut;
    std::string kept = keptText(stderrText, Call::StderrBytes, call.stderrCut);
    std::string_view rest = kept;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        call.stderrLines.emplace_back(rest.substr(0, newline));
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    }
    return call;
}

}  // namespace quarlow::replay
