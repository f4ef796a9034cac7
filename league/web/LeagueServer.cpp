// The one source that includes cpp-httplib: its header is large, so nothing else sees it.
#include "LeagueServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LeagueSite.h"

namespace quarlow::league::web {

namespace {

// Threads made as connections come, up to a bound, and kept for the next: httplib's own pool
// is fixed at a few threads, which a handful of clients that connect and send nothing would
// hold for their whole wait. Guarded by its mutex.
class GrowingPool : public httplib::TaskQueue {
public:
    explicit GrowingPool(std::size_t bound) : bound_(bound) {}
    ~GrowingPool() override { shutdown(); }

    void enqueue(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        // A thread for each task no idle thread will take, so that none waits behind a
        // connection that sends nothing.
        if (tasks_.size() > idle_ && threads_.size() < bound_) threads_.emplace_back([this] { work(); });
        else ready_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            --idle_;
            if (tasks_.empty()) return;  // stopping, and nothing left to answer
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    const std::size_t bound_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// A read-only site takes no body; a writing method's small one is read only to refuse it.
constexpr std::size_t MaxBody = 1024;
// Far more header lines than any browser sends.
constexpr std::size_t MaxHeaders = 100;

void reply(const SiteResponse& answer, httplib::Response& response) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Cache-Control", "no-store");
    response.set_content(answer.body, answer.contentType);
}

}  // namespace

ListenAddress parseListenAddress(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw std::invalid_argument("'" + text + "' is not HOST:PORT");
    ListenAddress address;
    address.host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("'" + port + "' is not a port");
    address.port = std::stoi(port);
    if (address.port > 65535) throw std::invalid_argument("'" + port + "' is not a port");
    return address;
}

struct LeagueServer::Impl {
    Impl(LeagueData& league, const ServerLimits& limits) : site(league) {
        http.new_task_queue = [bound = limits.threads] { return new GrowingPool(bound); };
        http.set_keep_alive_timeout(limits.idle.count());
        http.set_read_timeout(limits.reading.count(), 0);
        http.set_write_timeout(limits.writing.count(), 0);
        http.set_payload_max_length(MaxBody);
        http.set_socket_options([this](socket_t socket) {
            httplib::default_socket_options(socket);
            listening = socket;
        });
        const auto get = [this](const httplib::Request& request, httplib::Response& response) {
            if (request.headers.size() > MaxHeaders) {
                reply({431, "text/plain; charset=utf-8", "too many header lines\n", {}}, response);
                return;
            }
            Parameters parameters(request.params.begin(), request.params.end());
            reply(site.answer(request.path, parameters), response);
        };
        const auto refuse = [](const httplib::Request&, httplib::Response& response) {
            reply({405, "text/plain; charset=utf-8", "read-only: GET only\n", {{"Allow", "GET, HEAD"}}},
                  response);
        };
        http.Get(".*", get);
        http.Post(".*", refuse);
        http.Put(".*", refuse);
        http.Patch(".*", refuse);
        http.Delete(".*", refuse);
        http.Options(".*", refuse);
        // What httplib refuses itself (an unknown method, a line too long) gets a body too.
        http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
            if (response.body.empty())
                response.set_content(std::to_string(response.status) + "\n",
                                     "text/plain; charset=utf-8");
        });
        http.set_exception_handler(
            [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
                reply({500, "text/plain; charset=utf-8", "the league could not be read\n", {}},
                      response);
            });
    }

    LeagueSite site;
    httplib::Server http;
    // httplib's stop() does nothing before its loop runs: a stop that comes first is kept here.
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    int listening = -1;  // the socket being bound
};

LeagueServer::LeagueServer(LeagueData& league, ServerLimits limits)
    : impl_(std::make_unique<Impl>(league, limits)) {}

LeagueServer::~LeagueServer() { stop(); }

int LeagueServer::bind(const ListenAddress& address) {
    int port = address.port;
    if (port == 0) port = impl_->http.bind_to_any_port(address.host);
    else if (!impl_->http.bind_to_port(address.host, port)) port = -1;
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + address.host + ":" +
                                 std::to_string(address.port));
    // httplib listens with a queue of 5: a burst of connections past it would wait for the
    // client's retry of its handshake, a second or more, however idle the threads are.
    if (::listen(impl_->listening, SOMAXCONN) != 0)
        throw std::runtime_error("cannot listen on " + address.host);
    return port;
}

bool LeagueServer::run() {
    impl_->entered = true;
    bool ok = true;
    if (!impl_->stopAsked) ok = impl_->http.listen_after_bind();
    impl_->finished = true;
    return ok;
}

void LeagueServer::stop() {
    impl_->stopAsked = true;
    // A run() already entered is waited for until its loop runs (or it has failed), so that
    // the stop reaches it; one not entered yet sees stopAsked and does not start.
    while (impl_->entered && !impl_->finished && !impl_->http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl_->http.stop();
}

}  // namespace quarlow::league::web
