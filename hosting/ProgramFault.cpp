/*
 * Names fault kinds through a switch without a default, so compilers can warn when a new kind
 * lacks its case.
 */
#include "ProgramFault.h"

namespace quarlow {

const char* faultKindName(ProgramFault::Kind kind) {
    switch (kind) {
        case ProgramFault::Kind::StartFailed: return "start-failed";
        case ProgramFault::Kind::TimedOut: return "timed-out";
        case ProgramFault::Kind::OverBudget: return "over-budget";
        case ProgramFault::Kind::InvalidReply: return "invalid-reply";
        case ProgramFault::Kind::LineTooLong: return "line-too-long";
        case ProgramFault::Kind::ClosedOutput: return "closed-output";
        case ProgramFault::Kind::Exited: return "exited";
        case ProgramFault::Kind::Crashed: return "crashed";
    }
    // Only a value that is no enumerator, such as a cast integer, gets here.
    return "unknown";
}

}  // namespace quarlow
