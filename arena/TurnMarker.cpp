/*
 * Wraps each seat's factory so its index is stored before the call and -1 after.
 */
#include "TurnMarker.h"

#include <memory>

namespace quarlow::arena {

std::vector<RobotFactory> TurnMarker::seat(const std::vector<RobotFactory>& seats) {
    std::vector<RobotFactory> marked;
    marked.reserve(seats.size());
    for (std::size_t i = 0; i < seats.size(); ++i) {
        // The lambda keeps this, so the marker must outlive the factories.
        marked.push_back([this, seat = static_cast<int>(i), make = seats[i]](int x, int y) {
            mark(seat);
            std::unique_ptr<Robot> robot = make(x, y);
            mark(-1);
            return robot;
        });
    }
    return marked;
}

}  // namespace quarlow::arena
