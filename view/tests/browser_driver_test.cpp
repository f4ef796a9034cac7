// The headless-Chromium driver of the page's tests: a reply its strict JSON reader refuses
// fails the call it answers and no later one, and the driver still closes the browser and
// removes its directory. Skipped, with a message, without chromium.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Browser.h"

namespace {

using quarlow::view::testing::Browser;
using quarlow::view::testing::BrowserError;

TEST(BrowserDriver, AReplyItCannotReadFailsThatCallAlone) {
    const std::optional<std::string> chromium = Browser::find();
    if (!chromium) GTEST_SKIP() << "chromium is not installed: the browser tests are skipped";
    std::filesystem::path directory;
    {
        Browser browser(*chromium);
        directory = browser.directory();
        browser.open("about:blank", "true");
        // Strings with a lone surrogate, which JSON text cannot hold and the reader refuses.
        for (const char* unreadable : {R"("\ud800")", R"("a \udfff and more")"}) {
            EXPECT_THROW(browser.evaluate(unreadable), BrowserError) << unreadable;
            EXPECT_EQ(browser.evaluate("6 * 7").number().integer, 42) << "after " << unreadable;
        }
        EXPECT_EQ(browser.evaluate("'\\ud83d\\ude00'").string(), "\U0001F600")
            << "a whole surrogate pair is read";
        EXPECT_TRUE(std::filesystem::is_directory(directory));
    }
    EXPECT_FALSE(std::filesystem::exists(directory)) << directory << " was left behind";
}

}  // namespace
