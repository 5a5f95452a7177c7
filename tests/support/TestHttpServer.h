#pragma once
// A loopback HTTP server for tests: tests/support/http_server.py run as a child
// process on 127.0.0.1 with a free port, stopped when the object goes.
//
//   kestrel::test::TestHttpServer server;                 // or server(rootDir)
//   server.setRoute("/a/", {{"status", 302}, {"location", "/b/"}});
//   client.Get(server.url("/a/"));
//   server.requests();                                    // what arrived, in order
//
// Link nlohmann_json::nlohmann_json. The response keys are those of
// http_server.py (status, reason, headers, body, body_file, body_hex, chunked,
// content_length, delay_seconds, stall_after_bytes, stall_seconds,
// close_after_bytes, location, head_drip_seconds, body_drip_seconds,
// drip_bytes, reset, sequence).
//
// With TlsFiles the server speaks HTTPS and url() gives https:// URLs.
//
// MallHost()/StoreHost() are read once per process, so a test that needs them on
// this server registers MallServerEnvironment (below): it starts the server and
// sets KESTREL_MALL_HOST / KESTREL_STORE_HOST before any test body runs. Under
// ctest every test case is its own process.

#include "TestPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kestrel::test {

// One request as the server received it.
struct RecordedRequest {
    int connection = 0; // requests with the same number came over one connection
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers; // in the order sent
    std::string raw;                                          // request line and headers as sent
    double time = 0; // seconds since the epoch when the server had read the request

    std::string method() const { return requestLine.substr(0, requestLine.find(' ')); }
    std::string target() const {
        const auto first = requestLine.find(' ');
        const auto last = requestLine.rfind(' ');
        return first == std::string::npos || last <= first
                   ? std::string()
                   : requestLine.substr(first + 1, last - first - 1);
    }
};

// A PEM certificate (chain) and its key, for a server that speaks HTTPS.
struct TlsFiles {
    std::filesystem::path certificate;
    std::filesystem::path key;
};

class TestHttpServer {
public:
    // root: files served for targets without a route (empty: none).
    explicit TestHttpServer(const std::filesystem::path &root = {}, const TlsFiles &tls = {})
        : m_routesFile(m_dir / "routes.json"), m_logFile(m_dir / "requests.log"),
          m_scheme(tls.certificate.empty() ? "http" : "https") {
        writeRoutes();
        std::vector<std::string> args = {
            KESTREL_PYTHON, std::string(KESTREL_SOURCE_DIR) + "/tests/support/http_server.py",
            "--routes",     m_routesFile.string(),
            "--log",        m_logFile.string()};
        if (!root.empty()) {
            args.push_back("--root");
            args.push_back(root.string());
        }
        if (!tls.certificate.empty()) {
            args.insert(args.end(),
                        {"--tls-cert", tls.certificate.string(), "--tls-key", tls.key.string()});
        }
        start(args);
    }

    ~TestHttpServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_stdout >= 0)
            close(m_stdout);
    }

    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    int port() const { return m_port; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string url(const std::string &target) const {
        return m_scheme + "://" + hostPort() + target;
    }

    // The answer for a target ("/path" or "/path?query"); takes effect for the next request.
    void setRoute(const std::string &target, const nlohmann::json &response) {
        m_routes[target] = response;
        writeRoutes();
    }

    void clearRoutes() {
        m_routes = nlohmann::json::object();
        writeRoutes();
    }

    std::vector<RecordedRequest> requests() const {
        std::vector<RecordedRequest> result;
        std::ifstream in(m_logFile);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty())
                continue;
            const auto entry = nlohmann::json::parse(line);
            RecordedRequest request;
            request.connection = entry.at("connection").get<int>();
            request.requestLine = entry.at("request_line").get<std::string>();
            request.raw = entry.at("raw").get<std::string>();
            request.time = entry.value("time", 0.0);
            for (const auto &header : entry.at("headers"))
                request.headers.emplace_back(header.at(0).get<std::string>(),
                                             header.at(1).get<std::string>());
            result.push_back(std::move(request));
        }
        return result;
    }

    void clearRequests() const { std::ofstream(m_logFile, std::ios::trunc); }

    // Points both hosts of the mall at this server. Only effective before the
    // process's first MallHost()/StoreHost() call.
    void exportHosts() const {
        setenv("KESTREL_MALL_HOST", hostPort().c_str(), 1);
        setenv("KESTREL_STORE_HOST", hostPort().c_str(), 1);
    }

private:
    void writeRoutes() const {
        // The server reads the file on every request: replace it in one step.
        const auto temporary = m_dir / "routes.json.tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << m_routes.dump();
        }
        std::filesystem::rename(temporary, m_routesFile);
    }

    void start(const std::vector<std::string> &args) {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            // The server goes with the test process, even when that one crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_stdout = fds[0];
        m_port = std::atoi(readFirstLine().c_str());
        if (m_port <= 0)
            throw std::runtime_error("the test HTTP server did not start");
    }

    std::string readFirstLine() const {
        std::string line;
        for (;;) {
            pollfd pfd{m_stdout, POLLIN, 0};
            const int ready = poll(&pfd, 1, 15000);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return {};
            char c = 0;
            const ssize_t n = read(m_stdout, &c, 1);
            if (n <= 0 || c == '\n')
                return line;
            line += c;
        }
    }

    TempDir m_dir;
    std::filesystem::path m_routesFile;
    std::filesystem::path m_logFile;
    std::string m_scheme;
    nlohmann::json m_routes = nlohmann::json::object();
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_port = 0;
};

// Starts one server for the whole test program and points the mall's hosts at
// it. Register it at namespace scope of a test file:
//   static auto* const mall = kestrel::test::MallServerEnvironment::Register();
//   ... mall->server().setRoute(...)
class MallServerEnvironment : public ::testing::Environment {
public:
    explicit MallServerEnvironment(std::filesystem::path root = {}) : m_root(std::move(root)) {}

    static MallServerEnvironment *Register(std::filesystem::path root = {}) {
        auto *environment = new MallServerEnvironment(std::move(root));
        ::testing::AddGlobalTestEnvironment(environment); // gtest owns it
        return environment;
    }

    void SetUp() override {
        m_server = std::make_unique<TestHttpServer>(m_root);
        m_server->exportHosts();
    }
    void TearDown() override { m_server.reset(); }

    TestHttpServer &server() { return *m_server; }

private:
    std::filesystem::path m_root;
    std::unique_ptr<TestHttpServer> m_server;
};

} // namespace kestrel::test
