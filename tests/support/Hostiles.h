// What the tests of hostile robot programs look at after a game: whether anything connected
// to a listener on the loopback address, and how many processes of a program are left. Owned
// by the test that makes them; tests only.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quarlow::testing {

// A listening socket on the loopback address, to see whether anything connects.
struct Listener {
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 4);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener() { close(fd); }
    // Whether a connection is waiting, which it then closes.
    bool connected() const {
        const int client = accept(fd, nullptr, nullptr);
        if (client >= 0) close(client);
        return client >= 0;
    }
    int fd;
    int port;
};

// Copies the hostile programs of `robots`/tests/hostile into `dir`/hostile and returns that
// folder: a copy of a test's own, so that the processes of its runs are told apart from those of
// other tests running the same scripts at once. `dir` is opened for passing through, since a
// sandbox started as root runs its program as nobody, who must reach it.
inline std::filesystem::path copyHostiles(const std::string& robots,
                                          const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::copy(robots + "/tests/hostile", dir / "hostile");
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    return dir / "hostile";
}

// The processes whose command line holds `word`.
inline int processesWith(const std::string& word) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process may end between the listing and the read, which then fails (ESRCH).
        std::string cmdline;
        try {
            std::ifstream in(entry.path() / "cmdline");
            cmdline.assign(std::istreambuf_iterator<char>(in), {});
        } catch (const std::exception&) {
            continue;
        }
        if (cmdline.find(word) != std::string::npos) ++count;
    }
    return count;
}

}  // namespace quarlow::testing
