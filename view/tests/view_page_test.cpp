// The page built into quarlow-view is view/page.html as it stands, needs nothing from the
// network, and takes a replay in without letting it end its script element.
#include <gtest/gtest.h>

#include <string>

#include "Page.h"
#include "TestText.h"

namespace {

using quarlow::view::pageSource;
using quarlow::view::pageWithReplay;
using quarlow::view::ReplaySlot;

TEST(ViewPage, TheBuiltInPageIsThePageInTheRepository) {
    EXPECT_EQ(std::string(pageSource()), quarlow::testing::readFile(VIEW_PAGE_SOURCE));
}

TEST(ViewPage, NeedsNothingFromElsewhere) {
    const std::string page(pageSource());
    for (const char* reference : {"http:", "https:", "//cdn", "<link", " src=", "@import", "url(",
                                  "fetch(", "XMLHttpRequest", "import(", "<iframe", "WebSocket"}) {
        EXPECT_EQ(page.find(reference), std::string::npos) << reference;
    }
}

TEST(ViewPage, HasOneSlotForTheReplay) {
    const std::string page(pageSource());
    const std::size_t slot = page.find(ReplaySlot);
    ASSERT_NE(slot, std::string::npos);
    EXPECT_EQ(page.find(ReplaySlot, slot + 1), std::string::npos);
}

// The replay goes in as one JSON string that the HTML parser leaves as it is: nothing in it can
// close the script element, and no carriage return reaches the parser (which would make it a
// line feed before the page's reader saw it).
TEST(ViewPage, TheReplayGoesIntoTheSlotAsAJsonStringHtmlCannotChange) {
    struct Case {
        const char* what;
        std::string replay;
        std::string inside;  // the slot's text
    };
    const Case cases[] = {
        {"a script end", "{\"log\":[\"</script><script>alert(1)</script>\"]}\n",
         R"("{\"log\":[\"\u003c/script>\u003cscript>alert(1)\u003c/script>\"]}\n")"},
        {"carriage returns", "{}\r\n{}\r\n", R"("{}\u000d\n{}\u000d\n")"},
        {"a backslash and control characters", "a\\b\t\x01", R"("a\\b\u0009\u0001")"},
        {"nothing", "", R"("")"},
    };
    const std::string slot(ReplaySlot);
    const std::string open = slot.substr(0, slot.find("></script>") + 1);
    for (const Case& c : cases) {
        const std::string page = pageWithReplay(c.replay);
        EXPECT_NE(page.find(open + c.inside + "</script>"), std::string::npos) << c.what;
        EXPECT_EQ(page.find('\r'), std::string::npos) << c.what;
        EXPECT_EQ(page.size(),
                  pageSource().size() + quarlow::view::rulesJson().size() + c.inside.size())
            << c.what;
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << c.what;
    }
}

// The page draws hazards by the game's own codes: its rules element holds each code of the
// rules with the word the page shows for it.
TEST(ViewPage, TheRulesGoIntoTheirSlotWithAWordForEveryHazardCode) {
    const std::string page = pageWithReplay("");
    const std::string slot(quarlow::view::RulesSlot);
    const std::string filled =
        slot.substr(0, slot.find("></script>") + 1) + quarlow::view::rulesJson() + "</script>";
    EXPECT_NE(page.find(filled), std::string::npos);
    EXPECT_EQ(quarlow::view::rulesJson(),
              "{\"hazards\":{\"-1\":\"block\",\"-2\":\"teleport\",\"-3\":\"damage\"}}");
}

}  // namespace
