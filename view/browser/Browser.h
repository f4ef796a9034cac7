// Browser: headless Chromium driven over the DevTools protocol on a pipe, for the tests and
// benchmarks of the viewer page. It starts its own browser with a fresh profile in a directory
// of its own, opens pages, evaluates script in them and keeps every uncaught script error it
// is told of. Owned by one test; not shared between threads. Tests only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Json.h"
#include "ScratchDir.h"

namespace quarlow::view::testing {

class BrowserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Browser {
public:
    // The chromium program on the PATH, or nothing when none is installed.
    static std::optional<std::string> find();

    // Starts `program` headless. Throws BrowserError when it does not answer.
    explicit Browser(const std::string& program);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Has `script` run in every page opened later, before the page's own scripts (as the
    // DevTools protocol's addScriptToEvaluateOnNewDocument): instruments for measurements.
    void runBeforeEveryPage(const std::string& script) { beforePage_.push_back(script); }
    // Opens `url` in a new tab and waits until `readyExpression` is true there (or the
    // timeout passes: BrowserError). Later calls talk to this tab.
    void open(const std::string& url, const std::string& readyExpression,
              std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The value of `expression` in the tab, awaited when it is a promise. A script exception,
    // or a value the strict JSON reader refuses (a lone surrogate, say), is a BrowserError;
    // the browser stays usable after either.
    JsonValue evaluate(const std::string& expression,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Presses and releases a key (a DOM key name such as "ArrowRight" or " ") in the tab.
    void press(const std::string& key);

    // Has the tabs opened later also keep every error the console is told of (console.error,
    // a resource that failed to load, a refusal of the page's security policy) in
    // consoleErrors().
    void keepConsoleErrors() { keepConsole_ = true; }
    const std::vector<std::string>& consoleErrors() const { return consoleErrors_; }
    void clearConsoleErrors() { consoleErrors_.clear(); }

    // Every uncaught exception reported by the pages so far, as text.
    const std::vector<std::string>& scriptErrors() const { return scriptErrors_; }
    void clearScriptErrors() { scriptErrors_.clear(); }
    // The end of what chromium wrote on its standard error, for a failure message.
    std::string logTail() const;
    // The directory of the browser's profile and log, removed with the Browser.
    const std::filesystem::path& directory() const { return scratch_.path(); }

private:
    JsonValue call(const std::string& method, const std::string& params, bool inSession,
                   std::chrono::milliseconds timeout);
    JsonValue receive(int id, std::chrono::steady_clock::time_point deadline);
    void noteEvent(const JsonValue& message);
    void closeTab();
    // Waits up to `grace` for the browser to end, kills it if it has not, and closes the pipes.
    void stop(std::chrono::milliseconds grace);

    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    quarlow::testing::ScratchDir scratch_{"quarlow_browser"};  // the profile and the log
    std::string pending_;  // bytes read after the last whole message
    int nextId_ = 1;
    std::string targetId_;
    std::string sessionId_;
    std::vector<std::string> scriptErrors_;
    std::vector<std::string> beforePage_;  // scripts for every new page
    bool keepConsole_ = false;
    std::vector<std::string> consoleErrors_;
};

}  // namespace quarlow::view::testing
