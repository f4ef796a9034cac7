/*
 * Builds the exception that reports a robot's failure, its message composed at construction, and
 * puts the exception being handled into words.
 */
#include "RobotFault.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>
#include <utility>

namespace quarlow {

namespace {

// "seat 2 ThrowBot threw from mine: boom (game seed 7)"
std::string describe(int seat, const std::string& robot, const std::string& detail,
                     const std::optional<std::uint64_t>& gameSeed) {
    std::string text = "seat " + std::to_string(seat) + " " + robot + " " + detail;
    if (gameSeed) text += " (game seed " + std::to_string(*gameSeed) + ")";
    return text;
}

}  // namespace

// The base is initialised first, so describe reads robot and detail before they are moved from.
RobotFault::RobotFault(Kind kind, int seat, std::string robot, std::string detail,
                       std::optional<std::uint64_t> gameSeed, std::string call)
    : std::runtime_error(describe(seat, robot, detail, gameSeed)),
      kind_(kind),
      seat_(seat),
      robot_(std::move(robot)),
      detail_(std::move(detail)),
      gameSeed_(gameSeed),
      call_(std::move(call)) {}

// Call only inside a handler: with nothing to rethrow, the bare throw calls std::terminate.
std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    // The inner handler has been left, so the caller's exception is current again.
    const std::type_info* const type = abi::__cxa_current_exception_type();
    if (!type) return "an exception of unknown type";
    int status = 0;
    // The name comes from malloc, or is null on failure, which free accepts.
    char* const readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string text = "an exception of type ";
    text += status == 0 && readable ? readable : type->name();
    std::free(readable);
    return text;
}


}  // namespace quarlow
