// The files every program writes, seen from outside: an output that is an input or another
// output is refused before anything is written, a dangling symbolic link is written through to
// its target, a directory to read is named as one, and no temporary file survives a signal
// that ends the program (at the prompt, mid-game, with the page open, or when the reader of
// its standard output is gone), an existing target staying as it was.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "OutputFile.h"
#include "TestText.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quarlow::testing::readFile;
using Clock = std::chrono::steady_clock;

const std::string Quarlow = QUARLOW_BINARY;
const std::string View = QUARLOW_VIEW_BINARY;
const std::string Arena = QUARLOW_ARENA_BINARY;
const std::string Replay = std::string(REPLAY_FIXTURES) + "/valid.jsonl";
const std::string Misbehaving = MISBEHAVING_ROBOTS;
// A game that writes more than one block of output before its reports (about 6.5 kB at the
// least, measured over 100 games), so that its output can be stopped mid-game.
const std::string LongGame = "10\n2 2 2 2 2 2 2 2 2 2\n";
const std::string Earlier = "an earlier file\n";

// A directory of the test's own, which is also the programs' working directory.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quarlow_files_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Scratch() { fs::remove_all(path_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    void link(const std::string& target, const std::string& name) const {
        fs::create_symlink(target, path_ / name);
    }
    // The names in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path_))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    bool holdsTemporary() const {
        const std::vector<std::string> all = names();
        return std::any_of(all.begin(), all.end(), [](const std::string& name) {
            return name.find(".tmp-") != std::string::npos;
        });
    }

private:
    fs::path path_;
};

// How a program ended.
struct Ending {
    bool exited = false;
    int status = -1;  // exit status when exited
    int signal = 0;   // the signal that ended it otherwise
    std::string err;
};

// Where a program's standard input and output are.
enum class Input { Text, HeldPipe };
enum class Output { File, BlockingPipe, ClosedPipe };

// One run of a program in `dir`: standard input from a file of `input`, or a pipe the test
// holds open (writing `input` into it first); standard output to a file, to a pipe filled so
// that the program's first full block cannot go through, or to a pipe without a reader.
class Process {
public:
    Process(const Scratch& dir, std::vector<std::string> words, Input in, Output out,
            const std::string& input = "")
        : dir_(dir) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, (dir / "").c_str());
        int inPipe[2] = {-1, -1};
        int outPipe[2] = {-1, -1};
        if (in == Input::Text) {
            dir.write("stdin", input);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "stdin", O_RDONLY, 0);
        } else {
            EXPECT_EQ(pipe2(inPipe, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
        }
        if (out == Output::File) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "stdout",
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        } else {
            EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "stderr",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out == Output::BlockingPipe) {
            // One page of room, most of it taken: the dialogue fits, the game's first block of
            // output does not.
            fcntl(outPipe[0], F_SETPIPE_SZ, 4096);
            const std::string filler(3072, '.');
            EXPECT_EQ(::write(outPipe[1], filler.data(), filler.size()), 3072);
        }
        if (out == Output::ClosedPipe) {
            close(outPipe[0]);
            outPipe[0] = -1;
        }
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_GT(pid_, 0) << "cannot start " << words[0];
        if (inPipe[0] >= 0) close(inPipe[0]);
        if (outPipe[1] >= 0) close(outPipe[1]);
        input_ = inPipe[1];
        output_ = outPipe[0];
        if (input_ >= 0 && !input.empty()) {
            EXPECT_EQ(::write(input_, input.data(), input.size()),
                      static_cast<ssize_t>(input.size()));
        }
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // True once `ready` holds, false if it still does not after a minute.
    static bool await(const std::function<bool()>& ready) {
        const auto deadline = Clock::now() + std::chrono::minutes(1);
        while (!ready()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // True when a thread of the program other than its first (a robot's, in quarlow) waits in
    // a write to a full pipe: the game is stopped mid-turn.
    bool robotWaitsToWrite() const {
        const fs::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        std::error_code error;
        for (const auto& task : fs::directory_iterator(tasks, error)) {
            if (task.path().filename() == std::to_string(pid_)) continue;
            if (readFile(task.path() / "wchan").find("pipe_write") != std::string::npos)
                return true;
#if defined(__x86_64__)
            // Where the kernel hides wchan: the call it waits in, write (1) on descriptor 1.
            if (readFile(task.path() / "syscall").starts_with("1 0x1 ")) return true;
#endif
        }
        return false;
    }
    void signal(int number) const { kill(pid_, number); }
    // Lowers the program's file size limit to `bytes`: its next write past it raises SIGXFSZ.
    bool limitFileSize(rlim_t bytes) const {
        const rlimit limit{bytes, bytes};
        return prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr) == 0;
    }
    // Writes `text` into the pipe of its standard input.
    bool send(const std::string& text) const {
        return ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void closeOutput() {
        close(output_);
        output_ = -1;
    }
    // Waits for the end, killing a program still running after five minutes.
    Ending wait() {
        Ending ending;
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::minutes(5);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "still running after five minutes";
                kill(pid_, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
        ending.exited = WIFEXITED(status);
        ending.status = ending.exited ? WEXITSTATUS(status) : -1;
        ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        ending.err = readFile(dir_ / "stderr");
        return ending;
    }

private:
    const Scratch& dir_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

Ending runToEnd(const Scratch& dir, std::vector<std::string> words, const std::string& input = "") {
    Process process(dir, std::move(words), Input::Text, Output::File, input);
    return process.wait();
}

// ---- Outputs that are inputs or each other ----------------------------------------------

struct ClashCase {
    const char* name;
    std::function<void(const Scratch&)> prepare;  // the files before the run
    std::vector<std::string> words;               // the command, run in the directory
    std::string input;
    std::string err;
};

// Every program refuses, with status 64 and one line, to write a file over another it writes or
// reads, through every spelling and link, and changes no file.
TEST(ProgramFiles, AnOutputThatIsAnInputOrAnotherOutputIsRefused) {
    const auto replay = [](const Scratch& dir) { dir.write("x.jsonl", readFile(Replay)); };
    const auto linked = [](const Scratch& dir) {
        dir.write("a.jsonl", Earlier);
        dir.link("a.jsonl", "link.jsonl");
        fs::create_hard_link(dir / "a.jsonl", dir / "hard.jsonl");
    };
    const auto none = [](const Scratch&) {};
    const ClashCase cases[] = {
        {"quarlow, one file spelt twice",
         none,
         {Quarlow, "--record", "a.jsonl", "--trace", "./a.jsonl"},
         LongGame,
         "quarlow: --record and --trace name the same file\n"},
        {"quarlow, a symbolic link",
         linked,
         {Quarlow, "--record", "a.jsonl", "--trace", "link.jsonl"},
         LongGame,
         "quarlow: --record and --trace name the same file\n"},
        {"quarlow, a hard link",
         linked,
         {Quarlow, "--record", "hard.jsonl", "--trace", "a.jsonl"},
         LongGame,
         "quarlow: --record and --trace name the same file\n"},
        {"quarlow, a dangling link to the other",
         [](const Scratch& dir) { dir.link("t.json", "dangling.json"); },
         {Quarlow, "--record", "dangling.json", "--trace", "t.json"},
         LongGame,
         "quarlow: --record and --trace name the same file\n"},
        {"quarlow, the file of standard output",
         none,
         {Quarlow, "--record", "stdout"},
         LongGame,
         "quarlow: --record 'stdout' is the file standard output goes to\n"},
        {"view, the replay itself",
         replay,
         {View, "x.jsonl", "-o", "x.jsonl"},
         "",
         "quarlow-view: -o 'x.jsonl' is the replay to read\n"},
        {"view, a link to the replay",
         [&replay](const Scratch& dir) {
             replay(dir);
             dir.link(dir / "x.jsonl", "page.html");
         },
         {View, "x.jsonl", "-o", "page.html"},
         "",
         "quarlow-view: -o 'page.html' is the replay to read\n"},
        {"view, the replay on standard input",
         none,
         {View, "-", "-o", "stdin"},
         readFile(Replay),
         "quarlow-view: -o 'stdin' is the replay to read\n"},
        {"arena, --csv and --svg through a link",
         linked,
         {Arena, "--games", "2", "--csv", "a.jsonl", "--svg", "link.jsonl"},
         "",
         "quarlow-arena: --csv and --svg name the same file 'link.jsonl'\n"},
        {"arena, --svg over a file to merge",
         linked,
         {Arena, "--svg", "hard.jsonl", "--merge", "a.jsonl"},
         "",
         "quarlow-arena: --svg 'hard.jsonl' is one of the files to merge\n"},
    };
    for (const ClashCase& c : cases) {
        const Scratch dir;
        c.prepare(dir);
        const std::vector<std::string> before = dir.names();
        std::vector<std::string> contents;
        for (const std::string& name : before) contents.push_back(readFile(dir / name));
        const Ending ending = runToEnd(dir, c.words, c.input);
        EXPECT_EQ(ending.status, 64) << c.name;
        EXPECT_EQ(ending.err, c.err) << c.name;
        std::vector<std::string> after = dir.names();
        std::erase_if(after, [](const std::string& name) {
            return name == "stdin" || name == "stdout" || name == "stderr";
        });
        std::vector<std::string> expected = before;
        std::erase_if(expected, [](const std::string& name) { return name == "stdin"; });
        EXPECT_EQ(after, expected) << c.name;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (before[i] != "stdin") {
                EXPECT_EQ(readFile(dir / before[i]), contents[i]) << c.name << ": " << before[i];
            }
        }
    }
}

// ---- Links, directories and special files ------------------------------------------------

// A dangling symbolic link given as an output is written through: its target appears, whole,
// and the link stays a link.
TEST(ProgramFiles, ADanglingLinkIsWrittenThroughToItsTarget) {
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::string input;
    } cases[] = {
        {"quarlow --record", {Quarlow, "--record", "link"}, "5\n1 2 3 4 5\n"},
        {"quarlow-view -o", {View, Replay, "-o", "link"}, ""},
        {"quarlow-arena --csv", {Arena, "--games", "2", "--seed", "1", "--csv", "link"}, ""},
        {"quarlow-arena --replay --record",
         {Arena, "--replay", "7", "--robots", "1,2,3,4,5", "--record", "link"},
         ""},
    };
    for (const auto& c : cases) {
        const Scratch dir;
        fs::create_directory(dir / "sub");
        dir.link("sub/target", "link");
        const Ending ending = runToEnd(dir, c.words, c.input);
        EXPECT_EQ(ending.status, 0) << c.name << ": " << ending.err;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link"))) << c.name;
        EXPECT_TRUE(fs::is_regular_file(dir / "sub/target")) << c.name;
        EXPECT_GT(fs::file_size(dir / "sub/target"), 0u) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1)
            << c.name << ": the target alone, no temporary file";
    }
}

// A directory to read is reported as a directory, and a file in a directory that takes no new
// file (as /proc) with that reason, not as a missing file.
TEST(ProgramFiles, ADirectoryOrAFileThatCannotBeReplacedIsReportedAsSuch) {
    // Where /proc/version may be written (as root), the temporary file beside it is what
    // fails; elsewhere the file's own permission.
    const std::string proc = access("/proc/version", W_OK) == 0
                                 ? "'/proc' takes no new file, and the file is written there "
                                   "under a temporary name first"
                                 : "Permission denied";
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::string input;
        int status;
        std::string err;
    } cases[] = {
        {"a directory to --merge",
         {Arena, "--merge", "dir"},
         "",
         1,
         "quarlow-arena: cannot read 'dir': Is a directory\n"},
        {"a directory as the replay",
         {View, "dir", "-o", "page.html"},
         "",
         65,
         "quarlow-view: cannot open 'dir': Is a directory\n"},
        {"quarlow --record /proc/version",
         {Quarlow, "--record", "/proc/version"},
         LongGame,
         1,
         "Fatal Error: cannot write '/proc/version': " + proc + "\n"},
        {"quarlow-view -o /proc/version",
         {View, Replay, "-o", "/proc/version"},
         "",
         1,
         "quarlow-view: cannot write '/proc/version': " + proc + "\n"},
        {"quarlow-arena --svg /proc/version",
         {Arena, "--games", "1", "--svg", "/proc/version"},
         "",
         1,
         "quarlow-arena: cannot write '/proc/version': " + proc + "\n"},
    };
    for (const auto& c : cases) {
        const Scratch dir;
        fs::create_directory(dir / "dir");
        const Ending ending = runToEnd(dir, c.words, c.input);
        EXPECT_EQ(ending.status, c.status) << c.name;
        EXPECT_EQ(ending.err, c.err) << c.name;
        EXPECT_FALSE(fs::exists(dir / "page.html")) << c.name;
    }
}

// What opening `path` as an OutputFile says, as a user without root's override of
// permissions: "opened", or the error. Empty when the child could not become such a user.
std::string openedAsUser(const std::string& path) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string said = "opened";
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
                               setuid(65534) != 0)) {
            said.clear();
        } else {
            try {
                const quarlow::OutputFile file(path);
            } catch (const std::exception& e) {
                said = e.what();
            }
        }
        const ssize_t written = ::write(channel[1], said.data(), said.size());
        _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string said;
    char block[512];
    for (ssize_t n; (n = ::read(channel[0], block, sizeof block)) > 0;) said.append(block, n);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return said;
}

// A file that may be written, in a directory that takes no new file: the temporary file made
// beside it is what fails, so the error names the directory, not a bare "Permission denied"
// that reads as if the file itself were refused. The file stays as it was.
TEST(ProgramFiles, AWritableFileInAReadOnlyDirectoryNamesTheDirectory) {
    const Scratch dir;
    fs::create_directory(dir / "ro");
    dir.write("ro/out.csv", Earlier);
    fs::permissions(dir / "", fs::perms(0755));  // the user of the attempt may look inside
    fs::permissions(dir / "ro/out.csv", fs::perms(0666));
    fs::permissions(dir / "ro", fs::perms(0555));
    const std::string said = openedAsUser(dir / "ro/out.csv");
    fs::permissions(dir / "ro", fs::perms(0755));
    if (said.empty()) GTEST_SKIP() << "cannot become a user without root's rights here";
    EXPECT_EQ(said, "cannot write '" + (dir / "ro/out.csv") + "': '" + (dir / "ro") +
                        "' takes no new file (Permission denied), and the file is written "
                        "there under a temporary name first");
    EXPECT_EQ(readFile(dir / "ro/out.csv"), Earlier);
}

// ---- Temporary files and the signals that end a program ------------------------------------

// How a program is brought to the moment the signal comes.
enum class Phase {
    Prompt,
    MidGame,
    PageOpen,
    // Its file open and its robot asleep in its decision: in a replay, the threads it starts
    // have started, and a signal at the start of one is beyond ThreadSanitizer, which crashes
    // running the handler there.
    RobotAsleep,
};

struct SignalCase {
    const char* name;
    std::vector<std::string> words;  // writes "game.jsonl", which exists before the run
    Phase phase;
    int signal;
    bool readerGone = false;  // the signal is SIGPIPE from a write after the reader went away
    bool sizeLimit = false;   // the signal is SIGXFSZ from a write past the file size limit
};

std::vector<SignalCase> signalCases() {
    const std::vector<std::string> quarlow{Quarlow, "--record", "game.jsonl", "--trace",
                                           "game.trace.json"};
    const std::vector<std::string> view{View, "-", "-o", "game.jsonl"};
    const std::vector<std::string> arena{Arena,       "--load",   Misbehaving,       "--replay",
                                         "3",         "--robots", "Dreamer,1,2,3,4", "--record",
                                         "game.jsonl"};
    // A run long enough to be signalled with its CSV and chart open; a game process it leaves
    // behind ends at its next result, which meets the closed pipe.
    const std::vector<std::string> run{Arena,   "--games", "1000000", "--jobs",
                                       "1",     "--csv",   "game.jsonl", "--svg",
                                       "game.svg"};
    std::vector<SignalCase> cases;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGABRT, SIGXFSZ}) {
        cases.push_back({"quarlow at the prompt", quarlow, Phase::Prompt, signal});
        cases.push_back({"quarlow mid-game", quarlow, Phase::MidGame, signal});
        cases.push_back({"quarlow-view with its page open", view, Phase::PageOpen, signal});
        cases.push_back({"quarlow-arena --replay mid-game", arena, Phase::RobotAsleep, signal});
        // SIGINT and SIGTERM stop a run, which then ends as it does, and writes its files.
        if (signal != SIGINT && signal != SIGTERM) {
            cases.push_back({"quarlow-arena with --csv and --svg open", run, Phase::PageOpen, signal});
        }
    }
    cases.push_back({"quarlow at the prompt", quarlow, Phase::Prompt, SIGPIPE, true});
    cases.push_back({"quarlow mid-game", quarlow, Phase::MidGame, SIGPIPE, true});
    cases.push_back({"quarlow past its file size limit", quarlow, Phase::Prompt, SIGXFSZ, false,
                     true});
    return cases;
}

// Starts the program of `c` and brings it to its phase; false when it never got there.
bool bringToPhase(const Scratch& dir, Process& process, const SignalCase& c) {
    switch (c.phase) {
        case Phase::Prompt:
            if (c.readerGone) return true;  // its first prompt meets the closed pipe
            return Process::await([&dir] {
                return readFile(dir / "stdout").find("Number of robots") != std::string::npos;
            });
        case Phase::MidGame:
            if (!Process::await([&process] { return process.robotWaitsToWrite(); })) return false;
            if (c.readerGone) process.closeOutput();
            return true;
        case Phase::PageOpen: return Process::await([&dir] { return dir.holdsTemporary(); });
        case Phase::RobotAsleep:
            return Process::await([&dir] {
                return dir.holdsTemporary() &&
                       readFile(dir / "stderr").find("asleep\n") != std::string::npos;
            });
    }
    return false;
}

// Whatever ends a program that is writing files, none of its temporary files survives, the
// file already there stays as it was, and the program still dies of the signal.
TEST(ProgramFiles, NoTemporaryFileSurvivesASignal) {
    // SIGQUIT, SIGABRT and SIGXFSZ dump a core by default, which would be a file left behind.
    const rlimit noCore{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const SignalCase& c : signalCases()) {
        const std::string row = std::string(c.name) + ", " + strsignal(c.signal) +
                                (c.readerGone ? " (reader gone)" : "") +
                                (c.sizeLimit ? " (size limit)" : "");
        const Scratch dir;
        dir.write("game.jsonl", Earlier);
        const Input in = c.phase == Phase::MidGame ? Input::Text : Input::HeldPipe;
        const Output out = c.phase == Phase::MidGame ? Output::BlockingPipe
                           : c.readerGone            ? Output::ClosedPipe
                                                     : Output::File;
        const std::string input = c.phase == Phase::MidGame    ? LongGame
                                  : c.phase == Phase::PageOpen ? readFile(Replay).substr(0, 100)
                                                               : "";
        Process process(dir, c.words, in, out, input);
        ASSERT_TRUE(bringToPhase(dir, process, c)) << row << ": never reached its phase";
        if (c.sizeLimit) {
            // The game's first lines already pass the limit, in standard output's file.
            ASSERT_TRUE(process.limitFileSize(1)) << row;
            ASSERT_TRUE(process.send(LongGame)) << row;
        } else if (!c.readerGone) {
            process.signal(c.signal);
        }
        const Ending ending = process.wait();
        EXPECT_FALSE(ending.exited)
            << row << ": exited with " << ending.status << ", " << ending.err;
        EXPECT_EQ(ending.signal, c.signal) << row << ": " << ending.err;
        std::vector<std::string> left = dir.names();
        std::erase_if(left, [](const std::string& name) {
            return name == "stdin" || name == "stdout" || name == "stderr";
        });
        EXPECT_EQ(left, std::vector<std::string>{"game.jsonl"}) << row;
        EXPECT_EQ(readFile(dir / "game.jsonl"), Earlier) << row;
    }
}

// "-o -" writes the page on standard output, and no file named '-'.
TEST(ProgramFiles, TheViewWritesThePageOnStandardOutputForADash) {
    const Scratch dir;
    const Ending ending = runToEnd(dir, {View, Replay, "-o", "-"});
    EXPECT_EQ(ending.status, 0) << ending.err;
    EXPECT_NE(readFile(dir / "stdout").find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "-"));
}

}  // namespace
