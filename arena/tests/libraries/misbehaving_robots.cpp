// A robot library of strategies that each break the rules in one way, for the arena's tests:
// each digs like DigDeepBot until it does the one thing it is named for.
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "BaseRobot.h"
#include "RobotLibrary.h"
#include "World.h"

namespace {

using quarlow::BaseRobot;
using quarlow::World;

class Misbehaving : public BaseRobot {
public:
    using BaseRobot::BaseRobot;
    int mine(World& world) override { return digDown(world, 3); }
};

// Throws from mine.
class Thrower : public Misbehaving {
public:
    Thrower(int x, int y) : Misbehaving("Thrower", x, y) {}
    int mine(World&) override { throw std::runtime_error("pick broke"); }
};

// Throws from mine, but only in the games where it starts on (0, 0): one game in five of a
// line-up of five.
class Unlucky : public Misbehaving {
public:
    Unlucky(int x, int y) : Misbehaving("Unlucky", x, y), cursed_(x == 0 && y == 0) {}
    int mine(World& world) override {
        if (cursed_) throw std::runtime_error("bad luck");
        return Misbehaving::mine(world);
    }

private:
    bool cursed_;
};

// Takes 3 ms over each decision: slow, not wrong.
class Dawdler : public Misbehaving {
public:
    Dawdler(int x, int y) : Misbehaving("Dawdler", x, y) {}
    int decideNextMove(const World& world) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        return Misbehaving::decideNextMove(world);
    }
};

// Mines its column from its decision, through a cast.
class Peeker : public Misbehaving {
public:
    Peeker(int x, int y) : Misbehaving("Peeker", x, y) {}
    int decideNextMove(const World& world) const override {
        const_cast<World&>(world).mine(x_, y_);
        return quarlow::DirStay;
    }
};

// Adds to its score without mining.
class Forger : public Misbehaving {
public:
    Forger(int x, int y) : Misbehaving("Forger", x, y) {}
    int mine(World&) override {
        score_ += 7;
        return 7;
    }
};

// Mines more than its column gave.
class Glutton : public Misbehaving {
public:
    Glutton(int x, int y) : Misbehaving("Glutton", x, y) {}
    int mine(World& world) override { return digDown(world, 1) + addBonus(); }

private:
    int addBonus() {
        score_ += 100;
        return 100;
    }
};

// Aborts in its decision.
class Aborter : public Misbehaving {
public:
    Aborter(int x, int y) : Misbehaving("Aborter", x, y) {}
    int decideNextMove(const World&) const override { std::abort(); }
};

// Writes through a null pointer in its decision.
class NullWriter : public Misbehaving {
public:
    NullWriter(int x, int y) : Misbehaving("NullWriter", x, y) {}
    int decideNextMove(const World&) const override {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return quarlow::DirStay;
    }
};

// Ends the process in its decision.
class Quitter : public Misbehaving {
public:
    Quitter(int x, int y) : Misbehaving("Quitter", x, y) {}
    int decideNextMove(const World&) const override { std::_Exit(3); }
};

// Never returns from its decision.
class Sleeper : public Misbehaving {
public:
    Sleeper(int x, int y) : Misbehaving("Sleeper", x, y) {}
    int decideNextMove(const World&) const override {
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

// A Sleeper that says "asleep" on standard error as its decision begins, so that a test sees
// the game wait on it instead of guessing how long a busy machine takes to get there.
class Dreamer : public Misbehaving {
public:
    Dreamer(int x, int y) : Misbehaving("Dreamer", x, y) {}
    int decideNextMove(const World&) const override {
        if (write(STDERR_FILENO, "asleep\n", 7) < 0) std::_Exit(1);
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

// Throws an int, not a std::exception, from mine.
class IntThrower : public Misbehaving {
public:
    IntThrower(int x, int y) : Misbehaving("IntThrower", x, y) {}
    int mine(World&) override { throw 42; }
};

// Starts a process in its first decision that ignores SIGTERM and lives on, holding what it
// inherited (the game process's pipe among them); it says its pid on standard error.
class Spawner : public Misbehaving {
public:
    Spawner(int x, int y) : Misbehaving("Spawner", x, y) {}
    int decideNextMove(const World& world) const override {
        if (!spawned_) {
            spawned_ = true;
            int ready[2];
            if (pipe(ready) != 0) return quarlow::DirStay;
            if (fork() == 0) {
                std::signal(SIGTERM, SIG_IGN);
                const std::string line = "spawned " + std::to_string(getpid()) + "\n";
                if (write(STDERR_FILENO, line.data(), line.size()) < 0) _exit(1);
                if (write(ready[1], "x", 1) < 0) _exit(1);
                for (;;) pause();
            }
            // On once the process has said its pid, so that it is said before the game ends.
            char byte = 0;
            close(ready[1]);
            while (read(ready[0], &byte, 1) < 0 && errno == EINTR) {
            }
            close(ready[0]);
        }
        return Misbehaving::decideNextMove(world);
    }

private:
    mutable bool spawned_ = false;
};

// Says "spawned PID" on standard error for this process, then tells `ready`.
void sayStarted(int ready) {
    const std::string line = "spawned " + std::to_string(getpid()) + "\n";
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) _exit(1);
    if (write(ready, "x", 1) < 0) _exit(1);
}

// Waits until `count` processes have said they started.
void awaitStarted(int ready, int count) {
    char byte = 0;
    for (int seen = 0; seen < count;) {
        const ssize_t n = read(ready, &byte, 1);
        if (n > 0) ++seen;
        if (n == 0 || (n < 0 && errno != EINTR)) return;
    }
}

// Leaves two processes behind in its first decision, in a session of their own, so outside the
// game process's group: it forks, the child calls setsid and forks both, then exits, and the
// two live on as orphans. Each says its pid on standard error before the game goes on.
class Daemon : public Misbehaving {
public:
    Daemon(int x, int y) : Misbehaving("Daemon", x, y) {}
    int decideNextMove(const World& world) const override {
        if (!spawned_) {
            spawned_ = true;
            int ready[2];
            if (pipe(ready) != 0) return quarlow::DirStay;
            const pid_t leader = fork();
            if (leader == 0) {
                setsid();
                for (int i = 0; i < 2; ++i) {
                    if (fork() == 0) {
                        sayStarted(ready[1]);
                        for (;;) pause();
                    }
                }
                _exit(0);
            }
            close(ready[1]);
            awaitStarted(ready[0], 2);
            close(ready[0]);
            if (leader > 0) waitpid(leader, nullptr, 0);
        }
        return Misbehaving::decideNextMove(world);
    }

private:
    mutable bool spawned_ = false;
};

// Forks a process in its first decision that lives on in the game process's group; it says its
// pid on standard error before the game goes on.
class Forker : public Misbehaving {
public:
    Forker(int x, int y) : Misbehaving("Forker", x, y) {}
    int decideNextMove(const World& world) const override {
        if (!spawned_) {
            spawned_ = true;
            int ready[2];
            if (pipe(ready) != 0) return quarlow::DirStay;
            if (fork() == 0) {
                sayStarted(ready[1]);
                for (;;) pause();
            }
            close(ready[1]);
            awaitStarted(ready[0], 1);
            close(ready[0]);
        }
        return Misbehaving::decideNextMove(world);
    }

private:
    mutable bool spawned_ = false;
};

// Whether a sanitizer's run time handles `signal` to report a crash: in a sanitizer build that
// handler is part of the program, as the default is elsewhere.
bool sanitizerHandles(int signal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
           signal == SIGABRT || signal == SIGTRAP;
#else
    (void)signal;
    return false;
#endif
}

// What about this thread's signals is not as a program starts with them: a signal blocked,
// ignored or handled; empty when every one is at its default.
std::string unusualSignal() {
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) continue;
        const std::string name = std::to_string(signal) + " (" + strsignal(signal) + ")";
        if (sigismember(&blocked, signal) == 1) return "signal " + name + " is blocked";
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) != 0) continue;
        if (action.sa_handler == SIG_IGN) return "signal " + name + " is ignored";
        if (sanitizerHandles(signal)) continue;
        if ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_DFL) {
            return "signal " + name + " is not at its default";
        }
    }
    return {};
}

// Throws from its decision and its mining when its code runs with a signal blocked, ignored
// or handled.
class Inspector : public Misbehaving {
public:
    Inspector(int x, int y) : Misbehaving("Inspector", x, y) {}
    int decideNextMove(const World& world) const override {
        if (const std::string unusual = unusualSignal(); !unusual.empty()) {
            throw std::runtime_error(unusual);
        }
        return Misbehaving::decideNextMove(world);
    }
    int mine(World& world) override {
        if (const std::string unusual = unusualSignal(); !unusual.empty()) {
            throw std::runtime_error(unusual);
        }
        return Misbehaving::mine(world);
    }
};

// Takes ten minutes to be made anywhere but on (0, 0), where the robot is made that tells a
// library's loader the strategy's name (so the library still loads); seat 0 starts there.
class Sluggard : public Misbehaving {
public:
    Sluggard(int x, int y) : Misbehaving("Sluggard", x, y) {
        if (x != 0 || y != 0) std::this_thread::sleep_for(std::chrono::minutes(10));
    }
};

// Plays a plain game, then takes ten minutes to be destroyed, with SIGTERM blocked, once it
// has played (the robot that tells a library's loader its name never does); it says
// "lingering" on standard error as its destructor begins.
class Lingerer : public Misbehaving {
public:
    Lingerer(int x, int y) : Misbehaving("Lingerer", x, y) {}
    Lingerer(const Lingerer&) = delete;
    Lingerer& operator=(const Lingerer&) = delete;
    int decideNextMove(const World& world) const override {
        played_ = true;
        return Misbehaving::decideNextMove(world);
    }
    ~Lingerer() override {
        if (!played_) return;
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
        if (write(STDERR_FILENO, "lingering\n", 10) < 0) return;
        std::this_thread::sleep_for(std::chrono::minutes(10));
    }

private:
    mutable bool played_ = false;
};

}  // namespace

QUARLOW_ROBOT_LIBRARY(
    {"Thrower", quarlow::makeRobot<Thrower>}, {"Unlucky", quarlow::makeRobot<Unlucky>},
    {"Dawdler", quarlow::makeRobot<Dawdler>}, {"Peeker", quarlow::makeRobot<Peeker>},
    {"Forger", quarlow::makeRobot<Forger>}, {"Glutton", quarlow::makeRobot<Glutton>},
    {"Aborter", quarlow::makeRobot<Aborter>}, {"NullWriter", quarlow::makeRobot<NullWriter>},
    {"Quitter", quarlow::makeRobot<Quitter>}, {"Sleeper", quarlow::makeRobot<Sleeper>},
    {"IntThrower", quarlow::makeRobot<IntThrower>}, {"Spawner", quarlow::makeRobot<Spawner>},
    {"Daemon", quarlow::makeRobot<Daemon>}, {"Forker", quarlow::makeRobot<Forker>},
    {"Inspector", quarlow::makeRobot<Inspector>}, {"Sluggard", quarlow::makeRobot<Sluggard>},
    {"Lingerer", quarlow::makeRobot<Lingerer>}, {"Dreamer", quarlow::makeRobot<Dreamer>})
