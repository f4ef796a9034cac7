/*
 * Runs a private PostgreSQL server for the test process, driving initdb and pg_ctl through the
 * shell. The constructor finds the binaries, makes the scratch directory, initialises the data,
 * forks the watchdog and starts the server; where a step returns early, why_ holds the reason and
 * running_ stays false. Later calls build their commands and URLs from bin_, dir_ and asPostgres_,
 * so these must be set before the first command runs. Cleanup has two paths: the destructor at a
 * normal exit, and the watchdog's script when the process dies without reaching it.
 */
#include "PostgresServer.h"

#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Store.h"

namespace quarlow::league::testing {

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell expands nothing, so only a quote needs care: it closes the word,
// adds an escaped quote and reopens it. The word it's becomes 'it'\''s'. The result can be quoted
// again, as runAsServerUser does with a whole command.
std::string quotedWord(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The directory of Debian's newest initdb, else that of one on the PATH; empty for none.
std::string serverBinaries() {
    glob_t found{};
    std::string bin;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        bin = fs::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    globfree(&found);
    if (!bin.empty()) return bin;
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        // An entry that ends the list sets start to size + 1, which stops the loop: in "/a:/b"
        // start goes 0, 3, 6 against a size of 5. Empty entries are skipped.
        for (std::size_t start = 0; start <= list.size();) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            const std::string dir = list.substr(start, end - start);
            if (!dir.empty() && access((dir + "/initdb").c_str(), X_OK) == 0 &&
                access((dir + "/pg_ctl").c_str(), X_OK) == 0)
                return dir;
            start = end + 1;
        }
    }
    return {};
}

// The last lines of the log at `path`, for a message that says why the server is not there.
std::string logTail(const std::string& path) {
    std::ifstream in(path);
    std::string line, tail;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // With five lines this starts at index 2; with three or fewer it starts at 0, as the unsigned
    // subtraction would wrap.
    for (std::size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i)
        tail += (tail.empty() ? "" : " / ") + lines[i];
    return tail.empty() ? "no log" : tail;
}

}  // namespace

PostgresServer& PostgresServer::instance() {
    // An early return still completes the construction, so a failed setup is not tried again and
    // later tests skip with the same reason.
    static PostgresServer server;
    return server;
}

PostgresServer::PostgresServer() {
    bin_ = serverBinaries();
    if (bin_.empty()) {
        why_ =
            "PostgreSQL's server (initdb, pg_ctl) is not installed: the PostgreSQL tests are "
            "skipped";
        return;
    }
    std::string pattern = (fs::temp_directory_path() / "qpg_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        why_ = "no scratch directory for the PostgreSQL server";
        return;
    }
    // Set only once the directory exists: the destructor takes an empty dir_ to mean there is
    // nothing to remove.
    dir_ = pattern;
    if (geteuid() == 0) {
        // The server refuses to run as root.
        const passwd* user = getpwnam("postgres");
        if (!user) {
            why_ = "running as root and there is no user 'postgres' to run PostgreSQL as";
            return;
        }
        asPostgres_ = true;
        // mkdtemp makes the directory for its owner alone, so without the new owner the postgres
        // user could not enter it.
        if (chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            why_ = "cannot give " + dir_ + " to the user postgres";
            return;
        }
    }
    const std::string initdb = quotedWord(bin_ + "/initdb") + " -D " + quotedWord(dir_ + "/data") +
                               " -A trust -U postgres -E UTF8 --no-sync >" +
                               quotedWord(dir_ + "/initdb.log") + " 2>&1";
    if (!runAsServerUser(initdb)) {
        why_ = "initdb failed (" + logTail(dir_ + "/initdb.log") +
               "): the PostgreSQL tests are skipped";
        return;
    }
    // Before start(), so that a server is not left running if the program dies while starting it.
    watch();
    if (!start())
        why_ = "the PostgreSQL server did not start (" + logTail(dir_ + "/server.log") +
               "): the PostgreSQL tests are skipped";
}

PostgresServer::~PostgresServer() {
    stop();
    if (!dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Last, since closing the pipe wakes the watchdog: by then the server is stopped and the
    // directory removed, so its script finds nothing to do. waitpid then reaps it.
    if (watchdog_ > 0) {
        close(watchdogPipe_);
        waitpid(watchdog_, nullptr, 0);
    }
}

void PostgresServer::watch() {
    int ends[2];
    // cat sees the end of the pipe only when every write end is closed. Close-on-exec keeps the
    // write end out of the programs started from here, and out of the watchdog's own shell, which
    // would otherwise wait for itself.
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    // Made before the fork: the child only execs.
    const std::string stop = quotedWord(bin_ + "/pg_ctl") + " -D " + quotedWord(dir_ + "/data") +
                             " -m immediate -w stop";
    // Joined by semicolons, so the directory goes even when pg_ctl fails.
    const std::string script = "cat <&3 >/dev/null; " +
                               (asPostgres_ ? "runuser -u postgres -- " + stop : stop) +
                               "; rm -rf " + quotedWord(dir_);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // outlives a kill of this program's process group
        if (ends[0] == 3)
            fcntl(3, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
        else
            dup2(ends[0], 3);
        const int null = open("/dev/null", O_RDWR);
        // The watchdog must not hold the tests' output open, or a reader waiting for its end would
        // wait for the watchdog too.
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        // Not exit(), which would run this program's exit handlers and static destructors in the
        // child.
        _exit(127);
    }
    close(ends[0]);
    if (pid < 0) {
        close(ends[1]);
        return;
    }
    watchdog_ = pid;
    watchdogPipe_ = ends[1];
}

bool PostgresServer::runAsServerUser(const std::string& command) const {
    // The whole command becomes one word for the inner sh, so its redirections are opened as the
    // postgres user, not as root.
    const std::string line =
        asPostgres_ ? "runuser -u postgres -- sh -c " + quotedWord(command) : command;
    return std::system(line.c_str()) == 0;
}

bool PostgresServer::start() {
    // fsync off: a test survives the server's restart, not the machine's. Commits stay
    // synchronous, so a restart keeps every one that returned.
    const std::string options = "-k " + dir_ +
                                " -c listen_addresses='' -c fsync=off "
                                "-c full_page_writes=off";
    running_ = runAsServerUser(quotedWord(bin_ + "/pg_ctl") + " -D " + quotedWord(dir_ + "/data") +
                               " -l " + quotedWord(dir_ + "/server.log") + " -w -t 60 -o " +
                               quotedWord(options) + " start >/dev/null 2>&1");
    return running_;
}

void PostgresServer::stop() {
    if (!running_) return;
    // An immediate stop skips the shutdown checkpoint, so the next start recovers from the
    // write-ahead log, as after a crash.
    runAsServerUser(quotedWord(bin_ + "/pg_ctl") + " -D " + quotedWord(dir_ + "/data") +
                    " -m immediate -w stop >/dev/null 2>&1");
    running_ = false;
}

void PostgresServer::restart() {
    stop();
    // The result is not returned: callers of restart() ask available().
    start();
}

std::string PostgresServer::url(const std::string& database) const {
    // The host parameter is a directory, which libpq takes as the place of the Unix socket. It
    // stays the same over a restart, so URLs given out earlier still hold.
    return "postgresql:///" + database + "?host=" + dir_ + "&user=postgres";
}

std::string PostgresServer::freshDatabase(const std::string& options) {
    // The counter rises before use: process 4321 gets league_4321_1, then league_4321_2.
    const std::string name =
        "league_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    Database admin(url("postgres"), Database::Mode::OpenExisting);
    admin.execute("CREATE DATABASE " + name + " " + options);
    return url(name);
}

}  // namespace quarlow::league::testing
