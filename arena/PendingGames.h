// PendingGames: the games of a pool's run not yet handed to a child, as ranges in game order,
// and the size of the next batch: guided, a share of the games left (so that the jobs end
// within a few short batches of each other), between its floors and the most a batch may
// hold. A plain value of the pool's parent, used by its one thread.
#pragma once

#include <vector>

namespace quarlow::arena {

// Games first to end - 1.
struct Batch {
    int first;
    int end;

    int size() const { return end - first; }
};

class PendingGames {
public:
    // While many games are left, a batch is at most a 1/(BatchesPerJob * jobs) share of them.
    static constexpr int BatchesPerJob = 4;

    // Games 0 to games - 1, for `jobs` at once, in batches of at most maxBatch games and of at
    // least minBatch while there are that many (or a job's even share of the run, if less).
    PendingGames(int games, int jobs, int maxBatch, int minBatch);

    bool empty() const { return batches_.empty(); }
    // The next batch, from the lowest game left, of at least `floor` games (the games of a
    // couple of milliseconds at the run's pace) while there are that many; a remainder of its
    // range of at most half the floor joins it. It stays pending until take().
    Batch next(int floor) const;
    void take(const Batch& batch);
    // Puts back the games a child did not play.
    void giveBack(const Batch& batch);

private:
    std::vector<Batch> batches_;  // disjoint, by first game
    long long left_;              // games in batches_
    long long shares_;
    int maxBatch_;
    long long floor_;  // minBatch, or a job's even share of the run when that is less
};

}  // namespace quarlow::arena
