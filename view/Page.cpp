#include "Page.h"

#include <stdexcept>

namespace quarlow::view {

std::string pageWithReplay(std::string_view replay) {
    const std::string_view source = pageSource();
    const std::size_t slot = source.find(ReplaySlot);
    if (slot == std::string_view::npos ||
        source.find(ReplaySlot, slot + 1) != std::string_view::npos)
        throw std::logic_error("the viewer page has no single replay slot");
    const std::size_t inside = slot + ReplaySlot.find("></script>") + 1;

    std::string page;
    page.reserve(source.size() + replay.size() + replay.size() / 50);
    page.append(source.substr(0, inside));
    page += '\n';
    for (const char c : replay) {
        if (c == '<') {
            page += "\\u003c";
        } else {
            page += c;
        }
    }
    page.append(source.substr(inside));
    return page;
}

}  // namespace quarlow::view
