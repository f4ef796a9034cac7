#include "Recorder.h"

#include <algorithm>
#include <stdexcept>

#include "Game.h"
#include "Robot.h"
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

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string::npos ? text.size() : newline;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The text printed after the last event line is the three reports, each opened by an empty
// line: the scores, the thread timing, the conservation check.
void splitReports(const std::string& text, End& end) {
    std::vector<std::vector<std::string>> blocks;
    for (std::string& line : linesOf(text)) {
        if (line.empty()) blocks.emplace_back();
        if (blocks.empty())
            throw std::logic_error("the game's reports do not open with an empty line");
        blocks.back().push_back(std::move(line));
    }
    if (blocks.size() != 3) throw std::logic_error("the game did not print its three reports");
    end.scoresReport = std::move(blocks[0]);
    end.timingReport = std::move(blocks[1]);
    end.conservationReport = std::move(blocks[2]);
}

}  // namespace

CapturingBuffer::int_type CapturingBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    captured_ += traits_type::to_char_type(c);
    return target_->sputc(traits_type::to_char_type(c));
}

std::streamsize CapturingBuffer::xsputn(const char* text, std::streamsize count) {
    captured_.append(text, static_cast<std::size_t>(count));
    return target_->sputn(text, count);
}

int CapturingBuffer::sync() { return target_->pubsync(); }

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

Recorder::Recorder(std::ostream& gameOut, const GameOptions& game, std::size_t batch)
    : game_(game),
      batch_(std::max<std::size_t>(batch, 1)),
      buffer_(gameOut.rdbuf()),
      output_(&buffer_) {}

std::int64_t Recorder::sinceStart(TimePoint t) const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t - start_).count();
}

void Recorder::gameStarted(const World& world, const std::vector<std::unique_ptr<Robot>>& robots) {
    start_ = std::chrono::steady_clock::now();
    robots_ = &robots;
    Header header;
    header.sizeX = world.getSizeX();
    header.sizeY = world.getSizeY();
    header.sizeZ = world.getSizeZ();
    header.world = gridOf(world);
    for (const auto& robot : robots) {
        header.robots.push_back({robot->getName(), robotType(robot->getName()), robot->getX(),
                                 robot->getY(), robot->getHp()});
        hp_.push_back(robot->getHp());
    }
    header.seed = game_.seed;
    header.order = game_.order;
    header.pauseUs = static_cast<int>(game_.pause.count());
    // A rotation takes the lock without waiting for another thread: its times say nothing.
    header.timed = game_.order == TurnOrder::Race;
    header.initialSum = world.remainingPositiveSum();
    pending_.reserve(std::min<std::size_t>(batch_, 1 << 16));
    for (RecordSink* sink : sinks_) sink->header(header);
    buffer_.clear();
}

void Recorder::lockTaken(int robot, TimePoint asked, TimePoint got) {
    turn_.reset();
    exit_ = Exit{robot, {}, std::nullopt};
    timing_.reset();
    if (game_.order == TurnOrder::Race) timing_ = Timing{sinceStart(asked), sinceStart(got), 0};
}

void Recorder::turnStarted(int robot, int turn) {
    turn_ = Turn{};
    turn_->number = turn;
    turn_->robot = robot;
    ++turns_;
}

void Recorder::moved(int /*robot*/, int direction, int x, int y) {
    turn_->direction = direction;
    turn_->x = x;
    turn_->y = y;
}

void Recorder::hazardMet(int robot, int code) {
    const Robot& r = *(*robots_)[robot];
    Hazard hazard;
    hazard.code = code;
    hazard.effect = effectOf(static_cast<HazardCode>(code));
    if (hazard.effect == Effect::Teleported) {
        hazard.toX = r.getX();
        hazard.toY = r.getY();
    } else if (hazard.effect == Effect::Damaged) {
        hazard.damage = hp_[robot] - r.getHp();  // the hit points it took
        hazard.hp = r.getHp();
        hp_[robot] = r.getHp();
        if (!r.isAlive()) turn_->deaths.push_back(robot);
    }
    turn_->hazard = hazard;
}

void Recorder::hit(int /*attacker*/, int target, int damage, int hpAfter) {
    turn_->hits.push_back({target, damage, hpAfter, hpAfter == 0});
    hp_[target] = hpAfter;
    if (hpAfter == 0) turn_->deaths.push_back(target);
}

void Recorder::mined(int robot, int points, const World& world) {
    const Robot& r = *(*robots_)[robot];
    turn_->mined = points;
    turn_->column = world.getColumn(r.getX(), r.getY());
}

void Recorder::rearranged(const World& world) { turn_->world = gridOf(world); }

void Recorder::stalled() { turn_->stall = true; }

void Recorder::logged(const std::string& line) {
    (turn_ ? turn_->log : exit_.log).push_back(line);
    buffer_.clear();
}

void Recorder::lockReleased(int /*robot*/, TimePoint released) {
    if (timing_) timing_->released = sinceStart(released);
    Record record = turn_ ? Record(std::move(*turn_)) : Record(std::move(exit_));
    std::visit([this](auto& r) { r.timing = timing_; }, record);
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

void Recorder::gameEnded(const GameOutcome& outcome) {
    End end;
    end.turns = turns_;
    end.initialSum = outcome.initialSum;
    end.livingScore = outcome.livingScore;
    end.deadScore = outcome.deadScore;
    end.remainingSum = outcome.remainingSum;
    end.conserved = outcome.conserved;
    end.stalled = outcome.stalled;
    for (const RobotOutcome& r : outcome.robots)
        end.robots.push_back({r.score, r.hp, r.alive, r.turns, r.milliseconds});
    splitReports(buffer_.captured(), end);
    deliver();
    for (RecordSink* sink : sinks_) sink->end(end);
}

}  // namespace quarlow::replay
