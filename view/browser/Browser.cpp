/*
 * Starts a headless Chromium as a child process and drives it over two pipes with JSON messages of
 * the DevTools protocol. Requests go through call, which writes one and waits in receive for the
 * reply with the same id; messages that arrive meanwhile go to noteEvent, which collects script
 * and console errors. The pipe is read only during a call, so an error the page raises between two
 * calls is recorded when the next one reads it. open gives each page a new tab and session, and
 * evaluate and press act in that session, so open has to come first.
 */
#include "Browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quarlow::view::testing {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A pipe whose ends are above the descriptors the child's protocol uses (3 and 4), so that
// placing them there in the child always moves them.
void makePipe(int ends[2]) {
    int raw[2];
    if (pipe(raw) != 0) throw BrowserError("cannot make a pipe");
    for (int i = 0; i < 2; ++i) {
        // F_DUPFD_CLOEXEC takes the lowest free descriptor from 10 up and marks it close-on-exec.
        // The copies dup2 makes at 3 and 4 do not carry that mark, so the browser keeps those two
        // and loses the originals, including our ends of both pipes.
        ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        close(raw[i]);
        if (ends[i] < 0) throw BrowserError("cannot move a pipe");
    }
}

// Gives an empty string for a null pointer or a value that is not a string, so the result of a
// find can be passed in unchecked.
std::string text(const JsonValue* value) {
    return value && value->isString() ? value->string() : std::string();
}

}  // namespace

// Directories are tried in PATH order, and within each one chromium before chromium-browser. Empty
// entries are skipped, and an unset PATH gives no result.
std::optional<std::string> Browser::find() {
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const fs::path candidate = fs::path(dir) / name;
            if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    }
    return std::nullopt;
}

Browser::Browser(const std::string& program) {
    int down[2];  // we write, the browser reads on 3
    int up[2];    // the browser writes on 4, we read
    makePipe(down);
    makePipe(up);

    std::vector<std::string> args{program,
                                  "--headless",
                                  "--disable-gpu",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--remote-debugging-pipe",
                                  "--user-data-dir=" + scratch_.file("profile")};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // chromium refuses root otherwise
    args.push_back("about:blank");
    // argv points into the strings of args, so every argument has to be added before this loop: a
    // later push_back could move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string log = scratch_.file("chromium.log");
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so stderr is copied from stdout only after
    // stdout has become the log file; logTail then shows both streams.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, down[0], 3);
    posix_spawn_file_actions_adddup2(&actions, up[1], 4);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here so that the browser holds the only ones. When it exits, our
    // read then reports end of file, which receive turns into an error at once instead of waiting
    // for its deadline.
    close(down[0]);
    close(up[1]);
    toBrowser_ = down[1];
    fromBrowser_ = up[0];
    if (spawned != 0) {
        pid_ = -1;
        throw BrowserError("cannot start " + program);
    }
    signal(SIGPIPE, SIG_IGN);  // a browser that died shows as a failed write, not a signal
    try {
        // The first exchange proves that the browser is up and speaks the protocol; it gets 30
        // seconds because it includes the browser's start.
        call("Browser.getVersion", "{}", false, std::chrono::seconds(30));
    } catch (...) {
        stop(std::chrono::milliseconds(0));  // no destructor runs for an object never made
        throw;
    }
}

Browser::~Browser() {
    if (pid_ > 0) {
        try {
            call("Browser.close", "{}", false, std::chrono::seconds(5));
        } catch (const std::exception&) {
            // A browser that does not close is killed below.
        }
    }
    stop(std::chrono::seconds(10));
}

// Waits up to grace for the browser to exit, polling every 20 ms, then kills it. The blocking
// waitpid after SIGKILL reaps the child so that no zombie stays. Setting pid_ and both descriptors
// to -1 makes a second call do nothing.
void Browser::stop(std::chrono::milliseconds grace) {
    if (pid_ > 0) {
        const auto deadline = Clock::now() + grace;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
    toBrowser_ = fromBrowser_ = -1;
}

std::string Browser::logTail() const {
    std::ifstream in(scratch_.file("chromium.log"));
    std::ostringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
}

// Sends one request and returns its result, or a default JsonValue if the reply has none. params
// must already be JSON text, since it is inserted as it stands. An error reply, a closed pipe and
// a timeout all throw BrowserError.
JsonValue Browser::call(const std::string& method, const std::string& params, bool inSession,
                        std::chrono::milliseconds timeout) {
    const int id = nextId_++;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + jsonQuote(method) +
                          ",\"params\":" + params;
    if (inSession) message += ",\"sessionId\":" + jsonQuote(sessionId_);
    message += '}';
    // On the debugging pipe a zero byte ends each message, in both directions; receive splits on
    // the same byte.
    message += '\0';
    // write may take only part of a long message, so the loop goes on from the first unsent byte.
    for (std::size_t sent = 0; sent < message.size();) {
        const ssize_t n = write(toBrowser_, message.data() + sent, message.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw BrowserError("the browser stopped listening\n" + logTail());
        sent += static_cast<std::size_t>(n);
    }
    JsonValue reply = receive(id, Clock::now() + timeout);
    if (const JsonValue* error = reply.find("error"))
        throw BrowserError(method + " failed: " + text(error->find("message")));
    const JsonValue* result = reply.find("result");
    return result ? *result : JsonValue();
}

// Messages already buffered are handled before the deadline is checked. Whatever follows the
// wanted reply stays in pending_ for the next call. A late reply to a call that timed out has
// another id and no method, so noteEvent drops it.
JsonValue Browser::receive(int id, Clock::time_point deadline) {
    while (true) {
        for (std::size_t end; (end = pending_.find('\0')) != std::string::npos;) {
            // The message leaves the buffer before it is read, so that one this driver cannot
            // read fails the call it came in and no later one.
            const std::string text = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            JsonValue message;
            try {
                message = parseJson(text);
            } catch (const JsonError& error) {
                throw BrowserError("the browser sent a message this driver cannot read (" +
                                   std::string(error.what()) + "): " + text.substr(0, 200));
            }
            const JsonValue* got = message.find("id");
            if (got && got->isNumber() && got->number().integer == id) return message;
            noteEvent(message);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast drops fractions, so less than one millisecond left counts as expired.
        if (left.count() <= 0) throw BrowserError("the browser did not answer in time");
        pollfd ready{fromBrowser_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) continue;  // the deadline is checked above
        char buffer[65536];
        const ssize_t n = read(fromBrowser_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw BrowserError("the browser closed its pipe\n" + logTail());
        // One read can end in the middle of a message or bring several; the incomplete rest waits
        // in pending_ until its zero byte arrives.
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void Browser::noteEvent(const JsonValue& message) {
    const std::string method = text(message.find("method"));
    if (method == "Log.entryAdded") {
        const JsonValue* entry = message.find("params")->find("entry");
        if (text(entry->find("level")) == "error")
            consoleErrors_.push_back(text(entry->find("text")) + " " + text(entry->find("url")));
        return;
    }
    if (method == "Runtime.consoleAPICalled") {
        const JsonValue* params = message.find("params");
        // open enables Runtime for every page because exceptions are reported through it, so
        // console calls arrive even when they are not wanted and have to be filtered here. Log
        // entries need no such check, as open enables Log only with keepConsole_.
        if (!keepConsole_ || text(params->find("type")) != "error") return;
        std::string what = "console.error:";
        for (const JsonValue& arg : params->find("args")->array())
            if (const JsonValue* v = arg.find("value"); v && v->isString()) what += " " + v->string();
        consoleErrors_.push_back(what);
        return;
    }
    if (method != "Runtime.exceptionThrown") return;
    const JsonValue* details = message.find("params")->find("exceptionDetails");
    std::string what = text(details->find("text"));
    if (const JsonValue* exception = details->find("exception")) {
        what += '\n';
        what += text(exception->find("description"));
    }
    scriptErrors_.push_back(what);
}

// Does nothing when no tab is open, as before the first page.
void Browser::closeTab() {
    if (targetId_.empty()) return;
    call("Target.closeTarget", "{\"targetId\":" + jsonQuote(targetId_) + "}", false,
         std::chrono::seconds(10));
    targetId_.clear();
    sessionId_.clear();
}

// The timeout applies to each call separately and once more to the polling after navigation, so
// open as a whole can take longer than timeout.
void Browser::open(const std::string& url, const std::string& readyExpression,
                   std::chrono::milliseconds timeout) {
    closeTab();
    // The tab starts blank, so that script errors are reported from the page's first line on.
    const JsonValue target =
        call("Target.createTarget", "{\"url\":\"about:blank\"}", false, timeout);
    targetId_ = text(target.find("targetId"));
    const JsonValue session =
        call("Target.attachToTarget",
             "{\"targetId\":" + jsonQuote(targetId_) + ",\"flatten\":true}", false, timeout);
    sessionId_ = text(session.find("sessionId"));
    call("Runtime.enable", "{}", true, timeout);
    if (keepConsole_) call("Log.enable", "{}", true, timeout);
    if (!beforePage_.empty()) call("Page.enable", "{}", true, timeout);
    // These scripts have to be registered before Page.navigate, since they run only in documents
    // created afterwards, ahead of the page's own scripts.
    for (const std::string& script : beforePage_) {
        call("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + jsonQuote(script) + "}",
             true, timeout);
    }
    call("Page.navigate", "{\"url\":" + jsonQuote(url) + "}", true, timeout);
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // The double negation turns any value into a boolean, so an object or a non-empty string
        // such as "yes" counts as ready while undefined does not.
        const JsonValue ready = evaluate("!!(" + readyExpression + ")", timeout);
        if (ready.isBool() && ready.boolean()) return;
        if (Clock::now() > deadline) throw BrowserError("the page did not get ready: " + url);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A promise is awaited and its resolved value returned, copied as JSON. An exception or a rejected
// promise throws BrowserError. An expression that yields undefined has no value in the reply and
// gives a default JsonValue.
JsonValue Browser::evaluate(const std::string& expression, std::chrono::milliseconds timeout) {
    const JsonValue result = call("Runtime.evaluate",
                                  "{\"expression\":" + jsonQuote(expression) +
                                      ",\"returnByValue\":true,\"awaitPromise\":true}",
                                  true, timeout);
    if (const JsonValue* exception = result.find("exceptionDetails")) {
        const JsonValue* thrown = exception->find("exception");
        throw BrowserError("script failed: " + text(exception->find("text")) + " " +
                           (thrown ? text(thrown->find("description")) : ""));
    }
    const JsonValue* value = result.find("result")->find("value");
    return value ? *value : JsonValue();
}

void Browser::press(const std::string& key) {
    // The DOM key names the tests use and their key codes.
    const std::string code = key == " " ? "Space" : key;
    const int keyCode = key == " "            ? 32
                        : key == "ArrowLeft"  ? 37
                        : key == "ArrowUp"    ? 38
                        : key == "ArrowRight" ? 39
                        : key == "ArrowDown"  ? 40
                        : key == "Home"       ? 36
                        : key == "End"        ? 35
                                              : 0;
    for (const char* type : {"keyDown", "keyUp"}) {
        call("Input.dispatchKeyEvent",
             std::string("{\"type\":\"") + type + "\",\"key\":" + jsonQuote(key) + ",\"code\":" +
                 jsonQuote(code) + ",\"windowsVirtualKeyCode\":" + std::to_string(keyCode) + "}",
             true, std::chrono::seconds(10));
    }
}

}  // namespace quarlow::view::testing
