// Worker: the league's run as one worker of any number sharing a league. It enrols, then takes
// the oldest evaluation with blocks to claim (beginning it when none has yet: two workers
// beginning one make one, with one pool), claims a few blocks (WorkQueue.h), plays them in the
// arena's pool, renewing the lease while it plays, and stores the finished ones in a
// transaction that ends their claims and is refused for a claim lost meanwhile. The store
// judges the evaluation at each new length of its contiguous stored prefix (Ending.h) and,
// at the first that ends it, ends it there: the blocks stored past it are deleted and the work
// left is dropped, so it ends with the rows of one machine's run. Owns nothing past the call;
// runs on the caller's connection and thread (the pool forks from it).
#pragma once

#include <vector>

#include "League.h"

namespace quarlow::league {

// Plays `candidates` (entries whose evaluations have not ended, oldest first; their robots and
// their pools' already prepared in this process) as one worker; see runLeague.
std::vector<RunEnd> runWorker(Database& db, const PlanRow& plan,
                              const std::vector<EntryRow>& candidates, const RunRequest& request);

}  // namespace quarlow::league
