#pragma once
// A helper program run by a test, its standard output read line by line, killed at will.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace kestrel::test {

class ChildProcess {
public:
    // extraEnvironment: "NAME=VALUE" entries put before the test's own environment.
    ChildProcess(const std::vector<std::string> &arguments,
                 const std::vector<std::string> &extraEnvironment = {}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (const std::string &entry : extraEnvironment)
            envp.push_back(const_cast<char *>(entry.c_str()));
        for (char **entry = environ; *entry; ++entry)
            envp.push_back(*entry);
        envp.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
        }
        m_out = ::fdopen(fds[0], "r");
    }
    ~ChildProcess() {
        Kill();
        if (m_out)
            std::fclose(m_out);
    }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // The next line without its line feed; empty at the end of the output.
    std::string ReadLine() {
        char *line = nullptr;
        std::size_t size = 0;
        const ssize_t length = ::getline(&line, &size, m_out);
        std::string text =
            length > 0 ? std::string(line, static_cast<std::size_t>(length)) : std::string();
        std::free(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // SIGKILL and wait: the process is gone when this returns.
    void Kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // Waits for the end; the exit status, or -1 for a signal.
    int Wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    std::FILE *m_out = nullptr;
};

} // namespace kestrel::test
