// ExitStatus: the exit statuses of Quarlow's three programs, in one table so that a status
// means the same in each (docs/exit-status.md lists which program uses which). Constants only;
// no state, no lock.
#pragma once

namespace quarlow {

// The program did what it was asked, and the game or games it played conserved their points.
inline constexpr int SuccessStatus = 0;
// A fatal error, reported on standard error: a file or standard output that could not be
// written, a robot library that failed while playing, a malformed CSV to merge.
inline constexpr int ErrorStatus = 1;
// The games were played, but a conservation check failed or a game gave no result.
inline constexpr int FailureStatus = 2;
// A bad command line (EX_USAGE of sysexits.h): nothing was played or written.
inline constexpr int UsageStatus = 64;
// Input that cannot be read as what it should be, a replay for the viewer (EX_DATAERR).
inline constexpr int DataStatus = 65;

// A run stopped by `signal` (SIGINT, SIGTERM) exits as a shell reports a process the signal
// killed.
constexpr int signalStatus(int signal) { return 128 + signal; }

}  // namespace quarlow
