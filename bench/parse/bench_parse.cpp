// Reading pages against fetching them: a realistic store profile page (60 KB,
// EUC-JP) and listing page (60 KB, UTF-8) are read with StoreRecord::ReadPage
// and CategoryPage::ReadPage (decoding included), and fetched with
// HttpClient over loopback from two servers: a minimal keep-alive server in
// this process (the cheapest fetch there can be) and the Python test server
// (tests/support/http_server.py). Prints pages per second and the ratio
// reading / fetching, best round and median round; the target for a store
// page is at most 0.5. Rounds alternate so both sides see the same machine.
//
//   bench_parse [ROUNDS]
#include "http/HttpClient.h"
#include "pages/CategoryPage.h"
#include "pages/StorePage.h"
#include "text/Decode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kestrel;
using Clock = std::chrono::steady_clock;

namespace {

// Throws on a file that cannot be opened, so main never measures an empty page in place of a real
// one.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Owns one descriptor and closes it when the scope ends, on exceptions and gotos too. A negative
// value, as a failed socket or accept returns, counts as holding nothing. get() only lends the
// number, so callers must not close it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would close the same number twice, by then perhaps another file's.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Answers GET <path> with the page registered for it, keeping connections
// open; one connection at a time, which is how the client works.
class LoopbackServer {
public:
    // A failed socket() leaves -1 in m_listener, which bind then refuses, so the one check below
    // covers it as well. The thread starts last, once the port is known and nothing more can
    // throw.
    explicit LoopbackServer(std::map<std::string, std::string> pages)
        : m_pages(std::move(pages)), m_listener(socket(AF_INET, SOCK_STREAM, 0))
    {
        // The port stays 0, so the system picks a free one; getsockname reads it back for url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener.get(), 8) != 0 ||
            getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The flag is set before the shutdown, so that the thread woken from accept sees it and leaves
    // its loop. The shutdown does not reach a connection already accepted: a client must have
    // closed its own before this, or the join waits on recv. Hence main declares its client after
    // the server, which destroys it first.
    ~LoopbackServer()
    {
        m_stop = true;
        shutdown(m_listener.get(), SHUT_RDWR);
        m_thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    void serve()
    {
        while (!m_stop) {
            FileDescriptor connection(accept(m_listener.get(), nullptr, nullptr));
            // A failed accept goes back to the loop condition; this is also the way out after the
            // destructor's shutdown.
            if (connection.get() < 0)
                continue;
            const int one = 1;
            // Without this the last short segment of a response could wait for an acknowledgement,
            // and that delay would count as fetch time.
            setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Lives as long as the connection: one recv may bring part of a request or bytes of
            // the next, and what follows a head is kept for the next turn.
            std::string buffer;
            char chunk[4096];
            for (;;) {
                std::size_t end;
                while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                    const ssize_t n = recv(connection.get(), chunk, sizeof chunk, 0);
                    // Zero means the client closed the connection, a negative value an error; both
                    // end this connection only, and the server accepts the next.
                    if (n <= 0)
                        goto closed;
                    buffer.append(chunk, static_cast<std::size_t>(n));
                }
                const std::string head = buffer.substr(0, end);
                // The 4 is the length of the blank-line marker found above.
                buffer.erase(0, end + 4);
                const std::size_t space = head.find(' ');
                // For "GET /store/info.html HTTP/1.1" the spaces are at 3 and 20, so 20 - 3 - 1 =
                // 16 characters from position 4 give the path.
                const std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
                const auto page = m_pages.find(path);
                const std::string body = page != m_pages.end() ? page->second : std::string();
                // The length is sent for an empty 404 body too: on a connection that stays open it
                // is how the client knows where the response ends.
                const std::string response =
                    std::string(page != m_pages.end() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                    "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
                std::size_t sent = 0;
                // send may take only part of a 60 KB page, so the loop goes on from what was sent.
                // MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that
                // would end the benchmark.
                while (sent < response.size()) {
                    const ssize_t n =
                        send(connection.get(), response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        goto closed;
                    sent += static_cast<std::size_t>(n);
                }
            }
        closed:;
        }
    }

    // Not changed once the thread runs, so serve() reads it without a lock.
    std::map<std::string, std::string> m_pages;
    FileDescriptor m_listener;
    int m_port = 0;
    // Atomic because the destructor writes it while the serving thread reads it.
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

// tests/support/http_server.py serving the page folder, for as long as this lives.
class PythonServer {
public:
    // Never throws: whatever fails leaves m_pid or m_port unset, running() says false, and main
    // goes on without this server.
    PythonServer()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string script = KESTREL_SOURCE_DIR "/tests/support/http_server.py";
        const std::string root = KESTREL_BENCH_DATA_DIR;
        // posix_spawn does not search PATH, so the interpreter has to be given as a path.
        std::vector<char*> argv = {const_cast<char*>(KESTREL_BENCH_PYTHON), const_cast<char*>(script.c_str()),
                                   const_cast<char*>("--root"), const_cast<char*>(root.c_str()), nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, a child that exits early gives end of file at once
        // instead of a wait for the timeout.
        close(fds[1]);
        FileDescriptor out(fds[0]);
        std::string line;
        char c = 0;
        pollfd pfd{out.get(), POLLIN, 0};
        // The first line of the server's output is its port. Reading single bytes stops exactly at
        // the newline, and poll allows up to 10 seconds for each byte. An empty line becomes port
        // 0, which means not running.
        while (m_pid > 0 && poll(&pfd, 1, 10000) > 0 && read(out.get(), &c, 1) == 1 && c != '\n')
            line += c;
        m_port = std::atoi(line.c_str());
    }
    ~PythonServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // Reaps the child, so the server is gone when the destructor returns.
            waitpid(m_pid, nullptr, 0);
        }
    }
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    bool running() const { return m_pid > 0 && m_port > 0; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// The mean over a batch, which evens out the clock's own cost and single slow calls; calls must be
// above 0.
template <typename Work> double secondsPerCall(int calls, Work work)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        work();
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

// Sorts a copy, so the rounds keep their order and the signature matches best(), as report()
// needs. The input must not be empty; with an even count the upper middle is taken, index 2 of 4.
double median(const std::vector<double>& input)
{
    std::vector<double> values = input;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double best(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// Seconds per call, one entry per round; fetchPython stays empty when the Python server is not
// running.
struct Figures {
    std::vector<double> read, decode, fetch, fetchPython;
};

// Picks each figure on its own, so a best ratio may set the read of one round against the fetch of
// another. Times are in seconds: 0.0005 prints as 500.0 us and 2000 pages/s.
void report(const char* name, std::size_t bytes, const Figures& f)
{
    for (auto [label, pick] : {std::pair{"best  ", &best}, std::pair{"median", &median}}) {
        const double read = pick(f.read), decode = pick(f.decode), fetch = pick(f.fetch);
        std::printf("%-12s %s  read %7.1f us (%6.0f pages/s, decoding %5.1f us)  fetch %7.1f us (%5.0f pages/s)  "
                    "read/fetch %.2f",
                    name, label, read * 1e6, 1 / read, decode * 1e6, fetch * 1e6, 1 / fetch, read / fetch);
        if (!f.fetchPython.empty()) {
            const double python = pick(f.fetchPython);
            std::printf("  | python server fetch %7.1f us  read/fetch %.2f", python * 1e6, read / python);
        }
        std::printf("\n");
    }
    std::printf("%-12s %zu bytes\n", "", bytes);
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number counts as 0 and becomes 1, since median and best need at least one
    // round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int calls = 50;
    const std::string storeBytes = readFile(KESTREL_BENCH_DATA_DIR "/store_profile.html");
    const std::string listingBytes = readFile(KESTREL_BENCH_DATA_DIR "/listing_page.html");

    LoopbackServer server({{"/store/info.html", storeBytes}, {"/category/1/2/stores/", listingBytes}});
    PythonServer python;
    HttpClient pythonClient;
    if (!python.running())
        std::fprintf(stderr, "the Python test server did not start; its column is left out\n");
    else if (pythonClient.Get(python.url("/store_profile.html")) != storeBytes)
        std::fprintf(stderr, "the Python test server sent something else\n");
    HttpClient client;
    const std::string storeUrl = server.url("/store/info.html");
    const std::string listingUrl = server.url("/category/1/2/stores/");
    // Besides comparing the bytes, these requests come before the timed rounds, so opening the
    // connection is not part of them.
    if (client.Get(storeUrl) != storeBytes || client.Get(listingUrl) != listingBytes) {
        std::fprintf(stderr, "the loopback server sent something else\n");
        return 1;
    }

    Figures store, listing;
    // One object of each kind takes every read, which keeps its construction out of the timing.
    StoreRecord storePage;
    CategoryPage listingPage;
    for (int round = 0; round < rounds; ++round) {
        store.fetch.push_back(secondsPerCall(calls, [&] { client.Get(storeUrl); }));
        if (python.running()) {
            store.fetchPython.push_back(
                secondsPerCall(calls, [&] { pythonClient.Get(python.url("/store_profile.html")); }));
            listing.fetchPython.push_back(
                secondsPerCall(calls, [&] { pythonClient.Get(python.url("/listing_page.html")); }));
        }
        store.read.push_back(secondsPerCall(calls, [&] { storePage.ReadPage(storeBytes); }));
        // Decoding alone, for the report's extra column; the read figure above already contains
        // it.
        store.decode.push_back(secondsPerCall(calls, [&] { DecodeHtml(storeBytes, CodePageEucJp); }));
        listing.fetch.push_back(secondsPerCall(calls, [&] { client.Get(listingUrl); }));
        listing.read.push_back(secondsPerCall(calls, [&] { listingPage.ReadPage(listingBytes); }));
        listing.decode.push_back(secondsPerCall(calls, [&] { DecodeHtml(listingBytes, CodePageUtf8); }));
    }

    std::printf("bench_parse: %d rounds of %d calls; fetch = HttpClient GET over loopback, kept alive, from the\n"
                "in-process server (and from the Python test server)\n",
                rounds, calls);
    report("store page", storeBytes.size(), store);
    report("listing page", listingBytes.size(), listing);
    // Only the store page has a target, and missing it does not change the exit status.
    std::printf("store page read/fetch, in-process server: best %.2f, median %.2f (target <= 0.5)\n",
                best(store.read) / best(store.fetch), median(store.read) / median(store.fetch));
    return 0;
}
