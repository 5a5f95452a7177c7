// Reading pages against fetching them: a realistic store profile page (60 KB,
// EUC-JP) and listing page (60 KB, UTF-8) are read with TStorePage::ParsePage
// and TCategoryPage::ParsePage (decoding included), and fetched with
// THttpClient from a small keep-alive server on loopback in this process.
// Prints pages per second and the ratio reading / fetching; the target for a
// store page is at most 0.5. Rounds alternate so both sides see the same machine.
#include "collect/CategoryPage.h"
#include "collect/Decode.h"
#include "collect/HttpClient.h"
#include "collect/StorePage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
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

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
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
    explicit LoopbackServer(std::map<std::string, std::string> pages)
        : m_pages(std::move(pages)), m_listener(socket(AF_INET, SOCK_STREAM, 0))
    {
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
            if (connection.get() < 0)
                continue;
            const int one = 1;
            setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string buffer;
            char chunk[4096];
            for (;;) {
                std::size_t end;
                while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                    const ssize_t n = recv(connection.get(), chunk, sizeof chunk, 0);
                    if (n <= 0)
                        goto closed;
                    buffer.append(chunk, static_cast<std::size_t>(n));
                }
                const std::string head = buffer.substr(0, end);
                buffer.erase(0, end + 4);
                const std::size_t space = head.find(' ');
                const std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
                const auto page = m_pages.find(path);
                const std::string body = page != m_pages.end() ? page->second : std::string();
                const std::string response = std::string(page != m_pages.end() ? "HTTP/1.1 200 OK\r\n"
                                                                                : "HTTP/1.1 404 Not Found\r\n") +
                                             "Content-Type: text/html\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" + body;
                std::size_t sent = 0;
                while (sent < response.size()) {
                    const ssize_t n = send(connection.get(), response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        goto closed;
                    sent += static_cast<std::size_t>(n);
                }
            }
        closed:;
        }
    }

    std::map<std::string, std::string> m_pages;
    FileDescriptor m_listener;
    int m_port = 0;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

template <typename Work>
double secondsPerCall(int calls, Work work)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        work();
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    std::vector<double> read, decode, fetch;
};

void report(const char* name, std::size_t bytes, const Figures& f)
{
    const double read = median(f.read), decode = median(f.decode), fetch = median(f.fetch);
    std::printf("%-13s %6zu bytes  read %8.1f us (%7.0f pages/s, decoding %6.1f us)  fetch %8.1f us (%6.0f pages/s)"
                "  read/fetch %.3f\n",
                name, bytes, read * 1e6, 1 / read, decode * 1e6, fetch * 1e6, 1 / fetch, read / fetch);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int calls = 50;
    const std::string storeBytes = readFile(KESTREL_BENCH_DATA_DIR "/store_profile.html");
    const std::string listingBytes = readFile(KESTREL_BENCH_DATA_DIR "/listing_page.html");

    LoopbackServer server({{"/store/info.html", storeBytes}, {"/category/1/2/stores/", listingBytes}});
    THttpClient client;
    const std::string storeUrl = server.url("/store/info.html");
    const std::string listingUrl = server.url("/category/1/2/stores/");
    if (client.Get(storeUrl) != storeBytes || client.Get(listingUrl) != listingBytes) {
        std::fprintf(stderr, "the loopback server sent something else\n");
        return 1;
    }

    Figures store, listing;
    TStorePage storePage;
    TCategoryPage listingPage;
    for (int round = 0; round < rounds; ++round) {
        store.fetch.push_back(secondsPerCall(calls, [&] { client.Get(storeUrl); }));
        store.read.push_back(secondsPerCall(calls, [&] { storePage.ParsePage(storeBytes); }));
        store.decode.push_back(secondsPerCall(calls, [&] { DecodeHtml(storeBytes, CodePageEucJp); }));
        listing.fetch.push_back(secondsPerCall(calls, [&] { client.Get(listingUrl); }));
        listing.read.push_back(secondsPerCall(calls, [&] { listingPage.ParsePage(listingBytes); }));
        listing.decode.push_back(secondsPerCall(calls, [&] { DecodeHtml(listingBytes, CodePageUtf8); }));
    }

    std::printf("bench_parse: %d rounds of %d calls, medians; fetch = THttpClient GET over loopback (keep-alive)\n",
                rounds, calls);
    report("store page", storeBytes.size(), store);
    report("listing page", listingBytes.size(), listing);
    std::printf("store page read/fetch %.3f (target <= 0.5)\n", median(store.read) / median(store.fetch));
    return 0;
}
