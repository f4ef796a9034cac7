/*
 * Replays the log of a finished game against the rules and reports the first contradiction found.
 * The whole stream is read, then each line is fed to a state machine: Phase tells which section of
 * the log is being read and moves only forward, and Turn tells how far the current robot's turn
 * has got. Event lines build up scores, hit points and deaths, which the final checks compare with
 * the reports at the end of the log. Any contradiction is thrown as a Failure and becomes the
 * returned LogProblem. An optional LogReader hears of events during the replay, so it may have
 * been told of some before a later line fails.
 */
#include "LogCheck.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace quarlow {

namespace {

// Some patterns and messages below write numbers of the rules out as digits, such as the 30 in
// DamageLine, the 50 in RearrangeLine and the "5 to 25" in onAttack. A changed rule has to be
// changed there too.
constexpr int StartHp = LogRules::StartHp;
constexpr int HazardDamage = LogRules::HazardDamage;
constexpr int MinDamage = LogRules::MinDamage;
constexpr int MaxDamage = LogRules::MaxDamage;
constexpr int PointsPerRearrange = LogRules::PointsPerRearrange;
constexpr int WorldSize = LogRules::WorldSize;
constexpr int MinRobots = LogRules::MinRobots;
constexpr int MaxRobots = LogRules::MaxRobots;
constexpr const auto& Starts = LogRules::Starts;

// The most one turn of each robot type can take: the cells it may mine, 9 points each.
const std::map<std::string, int> MaxMinedPerTurn = {
    {"SortBot", 9}, {"DigDeepBot", 27}, {"RandomBot", 81}, {"SmartBot", 90}, {"LookaheadBot", 27}};

// The patterns are used with std::regex_match, which must cover the whole line, so a doubled space
// or trailing text makes a line unexpected. Scores, hit points and coordinates are matched without
// a sign, so a negative one does not match either.
const std::regex RosterLine(R"( (\w+) @ \((\d+),(\d+)\) score=(\d+) hp=(\d+))");
// One or more cells, each led by at least one space, as in " 5 -- -2".
const std::regex MapRow(R"(( +(-?\d+|--))+)");
const std::regex MinedLine(R"((\w+) mined (\d+) points\.)");
const std::regex CannotMineLine(R"((\w+) is blocked and can't mine this turn\.)");
const std::regex BlockedLine(R"(\[EFFECT -1\](\w+) is blocked this turn\.)");
const std::regex TeleportLine(R"(\[EFFECT -2\] (\w+) teleported to \((\d+),(\d+)\)\.)");
const std::regex DamageLine(R"(\[EFFECT -3\] (\w+) takes 30 HP damage\. HP=(\d+))");
// No space separates the target from "for". The greedy \w+ first takes "SortBotfor" and then gives
// back three letters, so "SmartBot attacked SortBotfor 12 damage. HP=88" yields SortBot. Group 5
// is matched only when the death mark is there.
const std::regex AttackLine(R"((\w+) attacked (\w+)for (\d+) damage\. HP=(\d+)( \[DEAD\])?)");
const std::regex RearrangeLine(
    R"(\*\*\* (\w+) reached a 50-point threshold\. World rearranged\. \*\*\*)");
const std::regex FinalScoreLine(R"(\[DEAD\] (\w+) final score (\d+) recorded\.)");
const std::regex KilledLine(R"(\[DEAD\] (\w+) killed by  effect; score recorded\.)");
// A robot that left the game (a checked robot's forfeit); its turn ends here.
const std::regex ForfeitLine(R"(\[FORFEIT\] (\w+) left the game: .+)");
// The spacing differs from the attack line: a space follows "score=", and none stands before
// "[DEAD]".
const std::regex ScoreLine(R"((\w+) score= (\d+) hp=(\d+)(\[DEAD\])?)");
// The optional exponent admits times printed in scientific form, such as 1.5e-05.
const std::regex TimingLine(R"(Thread (\d+) \[(\w+)\]: (\d+(\.\d+)?(e[+-]\d+)?)ms)");
const char* const StallLine = "[STALL] No living robot can mine the remaining points. Game over.";
const char* const InitialSumMark = "Initial world sum: ";

// The labels of the conservation block, in order, each followed by its number.
const char* const CheckLabels[] = {
    "Initial world sum   :", "Living robot scores :", "Dead robot score    :",
    "Remaining world sum :", "Conserved total     :"};
// The values index CheckLabels, figures_ and figureLines_, so their order must stay that of the
// labels. CheckRows is the number of rows and, in checkRow_, means that the verdict line comes
// next.
enum CheckRow { Initial, Living, Dead, Remaining, Total, CheckRows };

struct Failure {
    int line;
    std::string message;
};

// One robot of the game as its log lines tell it.
struct RobotState {
    std::string name;
    int score = 0;     // the sum of its mined lines
    int hp = StartHp;  // after its damage lines
    bool deathLogged = false;
    bool left = false;  // it forfeited: it acts no more and is no target
};

// One row of the score report.
struct ReportRow {
    // Kept because the final checks run after the last line, when line_ no longer points at this
    // row.
    int line;
    std::string name;
    int score;
    int hp;
    bool dead;
};

enum class Phase {
    Setup,
    WorldView,
    Roster,
    Events,
    ScoresHeading,
    Scores,
    TimingHeading,
    Timing,
    CheckHeading,
    Check,
    Done
};

// Where the current turn stands. The lines of one turn are contiguous, because the turn
// mutex is held for the whole turn: an optional hazard line, the acting robot's attacks,
// then its mined or blocked line and an optional rearrangement line; or a single death line.
enum class Turn { Between, AfterEffect, Fighting, Finished, DyingByHazard };

// Serves one log: feed takes its lines in order, then finish is called once. After a Failure the
// fields may be half updated, so the object must not be fed further.
class Checker {
public:
    explicit Checker(LogReader* reader) : reader_(reader) {}
    void feed(int line, const std::string& text);
    void finish();

private:
    // Being noreturn, it lets callers go on as if the condition held, for example by dereferencing
    // an iterator just checked. It blames the line being read; the final checks throw a Failure
    // with a line of their own instead.
    [[noreturn]] void fail(const std::string& message) const { throw Failure{line_, message}; }
    int number(const std::ssub_match& digits) const;

    void setupLine(const std::string& text);
    void worldViewLine(const std::string& text);
    void rosterLine(const std::smatch& m);
    void beginEvents();
    void eventLine(const std::string& text);
    bool turnLine(const std::string& text);
    bool deathOrStallLine(const std::string& text);

    void startTurn();
    void continueTurn(const std::string& name);
    void endTurn(const std::string& name);
    RobotState& robot(const std::string& name);
    void mustBeAlive(const std::string& name);
    void onEffect(const std::string& name, int effect);
    void onDamage(const std::string& name, int hp);
    void onAttack(const std::string& attacker, const std::string& target, int damage, int hp,
                  bool deadMark);
    void onMined(const std::string& name, int points);
    void onCannotMine(const std::string& name);
    void onRearrange(const std::string& name);
    void onFinalScore(const std::string& name, int score);
    void onKilled(const std::string& name);
    void onStall();
    void onForfeit(const std::string& name);

    void scoreLine(const std::string& text);
    void timingLine(const std::string& text);
    void checkLine(const std::string& text);
    void checkFigure(int row, int value);
    void expectHeading(const std::string& text, const std::string& heading, Phase next);

    void checkDeaths() const;
    void checkScores() const;
    void checkHitPoints() const;
    void checkRearrangements() const;
    void checkEnding() const;
    int reportSum(bool dead) const;

    LogReader* reader_;  // told of the game's events; may be null
    int line_ = 0;
    Phase phase_ = Phase::Setup;

    // From the start of the game.
    int initialSum_ = 0;
    std::vector<RobotState> robots_;
    bool distinct_ = true;  // every robot has a name of its own, so lines name one robot

    // The turn being read.
    Turn turn_ = Turn::Between;
    std::string actor_;
    int effect_ = 0;
    std::set<std::string> attacked_;   // targets of the acting robot in this turn
    std::vector<std::string> fallen_;  // robots the acting robot killed in this turn

    // Over the whole game.
    std::map<std::string, int> minedByName_;
    // The largest score / 50 that any robot has reached so far. It is shared by all robots: once
    // one has passed 50, another passing 50 causes no rearrangement.
    int highestQuotient_ = 0;
    std::optional<std::string> rearrangeDue_;  // robot whose score just passed a multiple
    int rearrangements_ = 0;
    // Counts both kinds of death line, the final score after an attack and the death by hazard,
    // for comparison with the rows marked dead.
    int deadLines_ = 0;
    bool stalled_ = false;

    // The reports.
    std::vector<ReportRow> report_;
    // Problems of the score report as a whole are reported at its heading.
    int scoresLine_ = 0;
    std::size_t timingRows_ = 0;
    int checkRow_ = 0;
    int figures_[CheckRows] = {};
    int figureLines_[CheckRows] = {};
};

// The callers pass digits that a pattern has matched, so what remains to go wrong is a value too
// large for int, such as 99999999999. from_chars reports that as an error code, which becomes a
// Failure like any other.
int Checker::number(const std::ssub_match& digits) const {
    const std::string text = digits.str();
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        fail("number out of range: " + text);
    }
    return value;
}

void Checker::feed(int line, const std::string& text) {
    line_ = line;
    switch (phase_) {
        case Phase::Setup: return setupLine(text);
        case Phase::WorldView: return worldViewLine(text);
        case Phase::Roster: {
            std::smatch m;
            if (std::regex_match(text, m, RosterLine)) return rosterLine(m);
            // No line marks the end of the roster. The first line that is not a robot closes it
            // and is itself the first event, so it must be passed on and not dropped.
            beginEvents();
            return eventLine(text);
        }
        case Phase::Events: return eventLine(text);
        case Phase::ScoresHeading:
            // Noted before the heading is checked, for the final checks that blame the report as a
            // whole.
            scoresLine_ = line;
            return expectHeading(text, "--- Scores ---", Phase::Scores);
        case Phase::Scores: return scoreLine(text);
        case Phase::TimingHeading:
            return expectHeading(text, "--- Thread Timing ___", Phase::Timing);
        case Phase::Timing: return timingLine(text);
        case Phase::CheckHeading:
            return expectHeading(text, "--- Conservation Check ---", Phase::Check);
        case Phase::Check: return checkLine(text);
        case Phase::Done: fail("text after the conservation check");
    }
}

void Checker::expectHeading(const std::string& text, const std::string& heading, Phase next) {
    if (text != heading) fail("expected the heading \"" + heading + "\"");
    phase_ = next;
}

// The prompts of the dialogue share lines with each other and with the initial sum.
void Checker::setupLine(const std::string& text) {
    const std::size_t at = text.find(InitialSumMark);
    // Other lines of the dialogue are skipped unchecked. If the mark never comes, the phase stays
    // Setup and finish reports it.
    if (at == std::string::npos) return;
    static const std::regex sum(R"((\d+))");
    std::smatch m;
    const std::string rest = text.substr(at + std::string(InitialSumMark).size());
    // The number must run to the end of the line, while any text may stand before the mark.
    if (!std::regex_match(rest, m, sum)) fail("no number after \"Initial world sum: \"");
    initialSum_ = number(m[1]);
    phase_ = Phase::WorldView;
}

// Skips the printed map, whose values are not compared with anything, until the first robot line
// opens the roster.
void Checker::worldViewLine(const std::string& text) {
    std::smatch m;
    if (std::regex_match(text, m, RosterLine)) {
        phase_ = Phase::Roster;
        return rosterLine(m);
    }
    if (text.empty() || text == "World surface values" || std::regex_match(text, MapRow)) return;
    fail("unexpected line in the world view");
}

void Checker::rosterLine(const std::smatch& m) {
    const std::string name = m[1];
    // Rejecting unknown types here lets onMined look up the limit of any robot in the game without
    // a further check.
    if (!MaxMinedPerTurn.count(name)) fail("unknown robot type " + name);
    const std::size_t index = robots_.size();
    // Must precede the access to Starts, which has one cell for each possible robot.
    if (index >= std::size(Starts)) fail("more than 10 robots");
    const auto [sx, sy] = Starts[index];
    if (number(m[2]) != sx || number(m[3]) != sy) {
        fail("robot " + std::to_string(index + 1) + " is not on its start cell (" +
             std::to_string(sx) + "," + std::to_string(sy) + ")");
    }
    if (number(m[4]) != 0 || number(m[5]) != StartHp) fail("a robot starts with score 0, hp 100");
    robots_.push_back({name});
}

void Checker::beginEvents() {
    phase_ = Phase::Events;
    const int count = static_cast<int>(robots_.size());
    if (count < MinRobots || count > MaxRobots) {
        fail("the game has " + std::to_string(count) + " robots, not 5 to 10");
    }
    std::set<std::string> names;
    for (const RobotState& r : robots_) names.insert(r.name);
    // With two robots of type SmartBot the set holds one name for two robots. A line naming
    // SmartBot could then mean either, so the checks on single robots are left out and those on
    // sums and counts remain.
    distinct_ = names.size() == robots_.size();
}

void Checker::eventLine(const std::string& text) {
    if (text.empty()) {
        // Also fails if a rearrangement is still due, so the events cannot break off in the middle
        // of a turn.
        startTurn();  // the last turn must be complete
        phase_ = Phase::ScoresHeading;
        return;
    }
    // After the stall line only final score lines may still come before the blank line that ends
    // the events.
    if (stalled_ && !std::regex_match(text, FinalScoreLine)) {
        fail(text == StallLine ? "a second stall line" : "a robot acts after the stall line");
    }
    if (turnLine(text) || deathOrStallLine(text)) return;
    fail("unexpected line");
}

// Returns false if the line has none of these forms, and eventLine then tries the death and stall
// lines. A line of a known form that breaks a rule throws instead.
bool Checker::turnLine(const std::string& text) {
    std::smatch m;
    if (std::regex_match(text, m, MinedLine)) {
        onMined(m[1], number(m[2]));
    } else if (std::regex_match(text, m, AttackLine)) {
        onAttack(m[1], m[2], number(m[3]), number(m[4]), m[5].matched);
    } else if (std::regex_match(text, m, BlockedLine)) {
        onEffect(m[1], -1);
    } else if (std::regex_match(text, m, CannotMineLine)) {
        onCannotMine(m[1]);
    } else if (std::regex_match(text, m, TeleportLine)) {
        onEffect(m[1], -2);
        const int x = number(m[2]);
        const int y = number(m[3]);
        // The pattern admits no minus sign, so only the upper bound needs a check.
        if (x >= WorldSize || y >= WorldSize) fail("teleport target outside the world");
    } else if (std::regex_match(text, m, DamageLine)) {
        onEffect(m[1], -3);
        // Must follow onEffect, which opens the turn and sets AfterEffect; onDamage may then
        // replace that with DyingByHazard. In the other order a deadly hazard would look like a
        // turn that goes on.
        onDamage(m[1], number(m[2]));
    } else if (std::regex_match(text, m, RearrangeLine)) {
        onRearrange(m[1]);
    } else {
        return false;
    }
    return true;
}

bool Checker::deathOrStallLine(const std::string& text) {
    std::smatch m;
    if (std::regex_match(text, m, FinalScoreLine)) {
        onFinalScore(m[1], number(m[2]));
    } else if (std::regex_match(text, m, KilledLine)) {
        onKilled(m[1]);
    } else if (text == StallLine) {
        onStall();
    } else if (std::regex_match(text, m, ForfeitLine)) {
        onForfeit(m[1]);
    } else {
        return false;
    }
    return true;
}

// A line that can only begin a turn: the previous turn must be complete.
void Checker::startTurn() {
    if (turn_ == Turn::AfterEffect || turn_ == Turn::Fighting) {
        fail("the turn of " + actor_ + " ended without a mined or blocked line");
    }
    if (turn_ == Turn::DyingByHazard) {
        fail(actor_ + "'s hit points reached 0 through a hazard, but no \"[DEAD] " + actor_ +
             " killed by  effect; score recorded.\" line followed");
    }
    // Set by onMined and cleared by onRearrange, so the rearrangement line has to come directly
    // after the mined line that caused it.
    if (rearrangeDue_) {
        fail("expected \"*** " + *rearrangeDue_ +
             " reached a 50-point threshold. World rearranged. ***\" before this line: its "
             "score passed " +
             std::to_string(highestQuotient_ * PointsPerRearrange));
    }
    // Once another line has come, a finished turn can no longer take a rearrangement line.
    turn_ = Turn::Between;
}

// A line that may begin a turn or go on with the turn of `name`.
void Checker::continueTurn(const std::string& name) {
    if (turn_ == Turn::AfterEffect || turn_ == Turn::Fighting) {
        if (actor_ != name) fail(name + " acts during the turn of " + actor_);
        return;
    }
    // Comes before the check on the new robot, so an unfinished earlier turn is reported first.
    // From here on a new turn starts without effect and without targets; fallen_ was already
    // emptied when the previous turn ended.
    startTurn();
    mustBeAlive(name);
    actor_ = name;
    effect_ = 0;
    attacked_.clear();
}

// The turn of `name` ended: the reader hears of it, then of the robots it killed.
void Checker::endTurn(const std::string& name) {
    turn_ = Turn::Finished;
    if (reader_) {
        reader_->turnEnded(name);
        for (const std::string& fallen : fallen_) reader_->died(fallen);
    }
    fallen_.clear();
}

// Fails for a name that is not in the roster. With shared names it gives the first robot of that
// name, which then proves only that the name takes part in the game.
RobotState& Checker::robot(const std::string& name) {
    const auto it = std::find_if(robots_.begin(), robots_.end(),
                                 [&](const RobotState& r) { return r.name == name; });
    if (it == robots_.end()) fail("no robot named " + name + " in this game");
    return *it;
}

void Checker::mustBeAlive(const std::string& name) {
    // The lookup comes before the test of distinct_, so an unknown name fails even when names are
    // shared.
    const RobotState& r = robot(name);
    if (distinct_ && (r.hp == 0 || r.deathLogged)) fail(name + " acts after its death");
    if (distinct_ && r.left) fail(name + " acts after it left the game");
}

// The robot's call failed in its turn, which ends here: at its start (a failed decision) or
// after its hazard and attacks.
void Checker::onForfeit(const std::string& name) {
    continueTurn(name);
    endTurn(name);
    if (distinct_) robot(name).left = true;
}

void Checker::onEffect(const std::string& name, int effect) {
    // Uses startTurn and not continueTurn because an effect can only open a turn. A second effect
    // line, or one after an attack, therefore fails.
    startTurn();
    mustBeAlive(name);
    actor_ = name;
    effect_ = effect;
    attacked_.clear();
    turn_ = Turn::AfterEffect;
}

void Checker::onDamage(const std::string& name, int hp) {
    if (distinct_) {
        RobotState& r = robot(name);
        // Hit points stop at 0: a robot with 20 that loses 30 must be logged with HP=0.
        const int expected = std::max(0, r.hp - HazardDamage);
        if (hp != expected) fail(name + " should have HP=" + std::to_string(expected));
        r.hp = hp;
    }
    // From here the only accepted next line is the one saying that this robot was killed, also
    // when names are shared.
    if (hp == 0) turn_ = Turn::DyingByHazard;
}

void Checker::onAttack(const std::string& attacker, const std::string& target, int damage, int hp,
                       bool deadMark) {
    continueTurn(attacker);
    turn_ = Turn::Fighting;
    if (damage < MinDamage || damage > MaxDamage) {
        fail("damage " + std::to_string(damage) + " outside 5 to 25");
    }
    if (deadMark != (hp == 0)) fail("\" [DEAD]\" must follow exactly HP=0");
    // Looked up before the return for shared names, so that an unknown target is always an error.
    RobotState& r = robot(target);
    // Held back until the turn ends, because the reader is told of the turn first and of its
    // victims afterwards.
    if (deadMark) fallen_.push_back(target);
    if (!distinct_) return;
    if (attacker == target) fail(attacker + " attacks itself");
    if (r.hp == 0) fail(attacker + " attacks " + target + ", who is already dead");
    if (r.left) fail(attacker + " attacks " + target + ", who left the game");
    // insert reports false in second when the name is already in the set.
    if (!attacked_.insert(target).second) fail(target + " is attacked twice in one turn");
    // A target with 10 hit points that takes 25 must be logged with HP=0. Storing the result lets
    // the next line about this robot be checked against it.
    const int expected = std::max(0, r.hp - damage);
    if (hp != expected) fail(target + " should have HP=" + std::to_string(expected));
    r.hp = hp;
}

void Checker::onMined(const std::string& name, int points) {
    continueTurn(name);
    if (effect_ == -1) fail(name + " mines in a turn in which it is blocked");
    endTurn(name);
    // The name is in the map at this point: continueTurn has made sure that it belongs to the
    // roster, and rosterLine accepted only names from the map.
    if (points > MaxMinedPerTurn.at(name)) {
        fail("more than one turn of a " + name + " can mine");
    }
    // Kept by name, so checkScores can also use it when several robots share one.
    minedByName_[name] += points;
    if (!distinct_) return;
    RobotState& r = robot(name);
    r.score += points;
    // Integer division counts the multiples of 50. A score going from 48 to 53 raises the quotient
    // from 0 to 1 and makes a rearrangement due; another robot reaching 60 changes nothing. A jump
    // from 40 to 130 passes two multiples but calls for one rearrangement.
    if (r.score / PointsPerRearrange > highestQuotient_) {
        highestQuotient_ = r.score / PointsPerRearrange;
        rearrangeDue_ = name;
    }
}

void Checker::onCannotMine(const std::string& name) {
    // The blocking effect must have opened this very turn; attacks may stand between it and this
    // line. effect_ keeps its value during them.
    const bool inOwnTurn =
        (turn_ == Turn::AfterEffect || turn_ == Turn::Fighting) && actor_ == name && effect_ == -1;
    if (!inOwnTurn) {
        fail(name + " cannot mine, but its turn did not begin with \"[EFFECT -1]" + name +
             " is blocked this turn.\"");
    }
    endTurn(name);
}

void Checker::onRearrange(const std::string& name) {
    if (turn_ != Turn::Finished || actor_ != name) {
        fail("a rearrangement must end the turn of the robot that reached the threshold");
    }
    // An empty optional is unequal to any name, so this also catches a rearrangement when none is
    // due.
    if (distinct_ && rearrangeDue_ != name) {
        fail(
            "the world is rearranged, but no score passed a new multiple of 50 (highest "
            "so far " +
            std::to_string(highestQuotient_ * PointsPerRearrange) + ")");
    }
    rearrangeDue_.reset();
    ++rearrangements_;
    // Leaving Finished makes a second rearrangement line in the same turn fail.
    turn_ = Turn::Between;
}

// Records the death of a robot killed by an attack. The reader is not called here, since endTurn
// has already told it of the robots that fell in that turn. The score in the line must equal what
// this robot's mined lines add up to.
void Checker::onFinalScore(const std::string& name, int score) {
    startTurn();
    ++deadLines_;
    RobotState& r = robot(name);
    if (!distinct_) return;
    if (r.hp != 0) fail(name + " is recorded dead with HP=" + std::to_string(r.hp));
    if (r.deathLogged) fail("the death of " + name + " is logged twice");
    if (score != r.score) {
        fail("final score " + std::to_string(score) + ", but the mined lines of " + name +
             " add up to " + std::to_string(r.score));
    }
    r.deathLogged = true;
}

void Checker::onKilled(const std::string& name) {
    if (turn_ != Turn::DyingByHazard || actor_ != name) {
        fail(name + " is killed by an effect, but the line before is not \"[EFFECT -3] " + name +
             " takes 30 HP damage. HP=0\"");
    }
    // Reports the turn of the dying robot as ended before its death. The state then goes to
    // Between, as no rearrangement can follow this line.
    endTurn(name);
    if (reader_) reader_->died(name);
    turn_ = Turn::Between;
    ++deadLines_;
    RobotState& r = robot(name);
    if (distinct_ && r.deathLogged) fail("the death of " + name + " is logged twice");
    // With shared names this marks the first robot of that name, which does no harm because
    // deathLogged is then not used for any decision.
    r.deathLogged = true;
}

void Checker::onStall() {
    // The stall line stands between turns, so an unfinished turn or a due rearrangement fails
    // here.
    startTurn();
    stalled_ = true;
    if (reader_) reader_->stalled();
}

void Checker::scoreLine(const std::string& text) {
    if (text.empty()) {
        if (report_.size() != robots_.size()) fail("the score report lacks robots");
        phase_ = Phase::TimingHeading;
        return;
    }
    std::smatch m;
    if (!std::regex_match(text, m, ScoreLine)) fail("not a score report line");
    const std::size_t index = report_.size();
    // The index is compared first, so a surplus row does not read past the robots. The enforced
    // order makes row i of the report belong to robot i, which checkHitPoints relies on.
    if (index >= robots_.size() || robots_[index].name != m[1]) {
        fail("the score report must list the robots in the order of the world view");
    }
    const ReportRow row{line_, m[1], number(m[2]), number(m[3]), m[4].matched};
    if (row.dead != (row.hp == 0)) fail("\"[DEAD]\" must follow exactly hp=0");
    report_.push_back(row);
}

void Checker::timingLine(const std::string& text) {
    if (text.empty()) {
        if (timingRows_ != robots_.size()) fail("the timing report lacks threads");
        phase_ = Phase::CheckHeading;
        return;
    }
    std::smatch m;
    if (!std::regex_match(text, m, TimingLine)) fail("not a timing report line");
    // The row count doubles as the expected thread number and as the index of its robot. The time
    // itself needs only to have the right form.
    if (timingRows_ >= robots_.size() || number(m[1]) != static_cast<int>(timingRows_) ||
        robots_[timingRows_].name != m[2]) {
        fail("the timing report must number the threads from 0 in the order of the robots");
    }
    ++timingRows_;
}

void Checker::checkLine(const std::string& text) {
    if (checkRow_ == CheckRows) {
        if (text == "Conservation check: MISMATCH") fail("the conservation check failed");
        if (text != "Conservation check: OK") fail("expected \"Conservation check: OK\"");
        phase_ = Phase::Done;
        return;
    }
    const std::string label = CheckLabels[checkRow_];
    std::smatch m;
    static const std::regex figure(R"((-?\d+))");
    // The start is limited to the length of the text because substr throws if it lies beyond the
    // end. A line shorter than its label thus reaches the fail below.
    const std::string rest = text.substr(std::min(text.size(), label.size()));
    if (text.compare(0, label.size(), label) != 0 || !std::regex_match(rest, m, figure)) {
        fail("expected \"" + label + "\" and a number");
    }
    // Runs before checkRow_ moves on, and the rows come in a fixed order, so the total can use the
    // three figures stored before it.
    checkFigure(checkRow_, number(m[1]));
    ++checkRow_;
}

void Checker::checkFigure(int row, int value) {
    figures_[row] = value;
    figureLines_[row] = line_;
    // The calls below return its void result, which ends the switch for that row.
    const auto expect = [&](int expected, const std::string& why) {
        if (value != expected) fail("expected " + std::to_string(expected) + ": " + why);
    };
    switch (row) {
        case Initial: return expect(initialSum_, "the initial world sum printed before");
        case Living: return expect(reportSum(false), "the living robots' reported scores");
        case Dead: return expect(reportSum(true), "the dead robots' reported scores");
        case Remaining:
            if (value < 0) fail("a negative remaining world sum");
            return;
        case Total:
            // With living 120, dead 30 and remaining 50, the log must print a total of 200.
            return expect(figures_[Living] + figures_[Dead] + figures_[Remaining],
                          "living plus dead plus remaining");
    }
}

int Checker::reportSum(bool dead) const {
    int sum = 0;
    for (const ReportRow& row : report_) {
        if (row.dead == dead) sum += row.score;
    }
    return sum;
}

void Checker::finish() {
    if (phase_ == Phase::Setup) throw Failure{0, "no \"Initial world sum: \" line"};
    if (phase_ != Phase::Done) {
        throw Failure{0, "the log ends before \"Conservation check: OK\""};
    }
    checkDeaths();
    checkScores();
    checkHitPoints();
    checkRearrangements();
    checkEnding();
    if (!reader_) return;
    std::vector<LogReader::Row> rows;
    for (const ReportRow& row : report_) rows.push_back({row.name, row.score, row.hp, row.dead});
    reader_->reported(rows, figures_[Initial], figures_[Remaining]);
}

// Compares counts and not names, so it also works when robots share a name.
void Checker::checkDeaths() const {
    const auto marked = std::count_if(report_.begin(), report_.end(),
                                      [](const ReportRow& row) { return row.dead; });
    if (deadLines_ != marked) {
        throw Failure{scoresLine_, std::to_string(deadLines_) + " \"[DEAD] \" lines, but " +
                                       std::to_string(marked) +
                                       " robots marked [DEAD] in the score report"};
    }
}

void Checker::checkScores() const {
    std::map<std::string, int> reported;
    // Summed by name to match minedByName_: two robots called SmartBot reporting 30 and 45 must
    // have mined lines adding up to 75.
    for (const ReportRow& row : report_) reported[row.name] += row.score;
    for (const ReportRow& row : report_) {
        const auto mined = minedByName_.find(row.name);
        // A robot that never mined has no entry, and then its reported score must be 0.
        const int total = mined == minedByName_.end() ? 0 : mined->second;
        if (total != reported[row.name]) {
            throw Failure{row.line, "the mined lines of " + row.name + " add up to " +
                                        std::to_string(total) + ", but the report says " +
                                        std::to_string(reported[row.name])};
        }
    }
}

void Checker::checkHitPoints() const {
    if (!distinct_) return;
    for (std::size_t i = 0; i < report_.size(); ++i) {
        const ReportRow& row = report_[i];
        // Both lists have the same length and order here, because scoreLine checked each name and
        // the final count.
        const RobotState& r = robots_[i];
        if (row.hp != r.hp) {
            throw Failure{row.line,
                          "the damage lines leave " + r.name + " with hp=" + std::to_string(r.hp)};
        }
        if (row.dead != r.deathLogged) {
            throw Failure{row.line,
                          r.name + (row.dead ? " is marked dead without a \"[DEAD] \" line"
                                             : " has a \"[DEAD] \" line but lives")};
        }
    }
}

// With shared names the log does not tell whose score rose, but the number of rearrangements
// is still bounded: one at least once some score reached 50, one at most per multiple of 50
// of the best final score.
void Checker::checkRearrangements() const {
    if (distinct_) return;  // checked line by line
    int best = 0;
    for (const ReportRow& row : report_) best = std::max(best, row.score);
    const int quotient = best / PointsPerRearrange;
    // A best score of 130 has the quotient 2, so one or two rearrangements are accepted, and none
    // or three are not.
    if (rearrangements_ > quotient || (quotient > 0 && rearrangements_ == 0)) {
        throw Failure{scoresLine_, std::to_string(rearrangements_) +
                                       " rearrangements, but the best score is " +
                                       std::to_string(best)};
    }
}

// A game ends when the world holds no point, when every robot is dead, or by the stall rule,
// which only ever fires while points remain.
void Checker::checkEnding() const {
    const int remaining = figures_[Remaining];
    const int line = figureLines_[Remaining];
    if (stalled_ && remaining == 0) throw Failure{line, "the game stalled with no point left"};
    const bool anyAlive =
        std::any_of(report_.begin(), report_.end(), [](const ReportRow& row) { return !row.dead; });
    // All three must hold for an error: with no point left or no robot alive, a game may end
    // without a stall.
    if (!stalled_ && remaining > 0 && anyAlive) {
        throw Failure{line, "points remain and robots live, but the game ended without a stall"};
    }
}

std::optional<LogProblem> check(std::istream& log, LogReader* reader) {
    std::vector<std::string> lines;
    // All lines are kept, because a final check may blame a line far above the last one and its
    // text is quoted in the problem.
    for (std::string text; std::getline(log, text);) lines.push_back(text);
    Checker checker(reader);
    try {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Lines are numbered from 1, which leaves 0 free to mean that there is no line.
            checker.feed(static_cast<int>(i) + 1, lines[i]);
        }
        checker.finish();
    } catch (const Failure& failure) {
        const bool onLine = failure.line > 0 && failure.line <= static_cast<int>(lines.size());
        return LogProblem{onLine ? failure.line : 0, onLine ? lines[failure.line - 1] : "",
                          failure.message};
    }
    return std::nullopt;
}

}  // namespace

std::optional<LogProblem> checkGameLog(std::istream& log) { return check(log, nullptr); }

std::optional<LogProblem> checkGameLog(std::istream& log, LogReader& reader) {
    return check(log, &reader);
}

std::string describe(const std::string& game, const LogProblem& problem) {
    std::ostringstream out;
    out << "game " << game << ", ";
    // The line and its text are printed if there is one, otherwise "end of log". No line break
    // follows the last part, so the caller adds its own.
    if (problem.line > 0) {
        out << "line " << problem.line << ": " << problem.message << "\n    > " << problem.text;
    } else {
        out << "end of log: " << problem.message;
    }
    return out.str();
}

}  // namespace quarlow
