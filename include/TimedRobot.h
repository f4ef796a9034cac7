// TimedRobot: a robot whose decisions and mining are timed, in one turn of every TimingSample
// (its TimingSample-th decision, and the mining of that turn, then every TimingSample-th
// after), into two histograms; timing a turn's two calls reads the clock four times, about a
// ninth of what a turn costs, so only some turns are timed. It changes nothing the robot does.
// Made by the caller of the game (through RobotTimings, which reads the samples after the game)
// and owned by the game like any robot; called under the game's turn mutex.
#pragma once

#include <memory>

#include "GameOutcome.h"
#include "RobotWrapper.h"
#include "TimeHistogram.h"
#include "Timer.h"

namespace quarlow {

class TimedRobot final : public RobotWrapper {
public:
    using RobotWrapper::RobotWrapper;

    int decideNextMove(const World& world) const override {
        sampled_ = ++decisions_ % TimingSample == 0;
        if (!sampled_) return RobotWrapper::decideNextMove(world);
        const Timer::Clock::time_point start = Timer::Clock::now();
        const int direction = RobotWrapper::decideNextMove(world);
        decisionTimes_.add(Timer::Clock::now() - start);
        return direction;
    }
    int mine(World& world) override {
        if (!sampled_) return RobotWrapper::mine(world);
        const Timer::Clock::time_point start = Timer::Clock::now();
        const int mined = RobotWrapper::mine(world);
        miningTimes_.add(Timer::Clock::now() - start);
        return mined;
    }

    const TimeHistogram& decisionTimes() const { return decisionTimes_; }
    const TimeHistogram& miningTimes() const { return miningTimes_; }

private:
    // The decisions so far, and whether the turn of the last one is timed. A decision is const
    // to the robot; its count is the wrapper's own bookkeeping.
    mutable long long decisions_ = 0;
    mutable bool sampled_ = false;
    mutable TimeHistogram decisionTimes_;
    TimeHistogram miningTimes_;
};

}  // namespace quarlow
