#include "PendingGames.h"

#include <algorithm>

namespace quarlow::arena {

PendingGames::PendingGames(int games, int jobs, int maxBatch, int minBatch)
    : left_(std::max(games, 0)),
      shares_(BatchesPerJob * std::max(jobs, 1)),
      maxBatch_(std::max(maxBatch, 1)),
      floor_(std::clamp((left_ + std::max(jobs, 1) - 1) / std::max(jobs, 1), 1LL,
                        static_cast<long long>(std::max(minBatch, 1)))) {
    if (games > 0) batches_.push_back({0, games});
}

Batch PendingGames::next(int floor) const {
    const Batch& front = batches_.front();
    const long long least = std::max(floor_, static_cast<long long>(floor));
    const int share = static_cast<int>(std::max((left_ + shares_ - 1) / shares_, least));
    int size = std::min({share, maxBatch_, front.size()});
    // A few games left behind would cost a process of their own for less than a millisecond of
    // play; as part of this batch they cost that millisecond at most.
    const int rest = front.size() - size;
    if (rest > 0 && rest <= floor / 2 && front.size() <= maxBatch_) size = front.size();
    return {front.first, front.first + size};
}

void PendingGames::take(const Batch& batch) {
    left_ -= batch.size();
    if ((batches_.front().first = batch.end) == batches_.front().end) {
        batches_.erase(batches_.begin());
    }
}

void PendingGames::giveBack(const Batch& batch) {
    if (batch.size() <= 0) return;
    left_ += batch.size();
    const auto byFirst = [](const Batch& a, const Batch& b) { return a.first < b.first; };
    batches_.insert(std::upper_bound(batches_.begin(), batches_.end(), batch, byFirst), batch);
}

}  // namespace quarlow::arena
