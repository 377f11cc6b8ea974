// Runs a program as a child process for tests: arguments, extra environment, its output lines,
// signals and exit status.
#pragma once

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class TChildProcess {
public:
    // Starts program with arguments; environment entries ("NAME=value") are added to ours.
    TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {})
    {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~TChildProcess()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const { kill(pid_, signal); }

    // Waits until stderr has shown a line containing text; false on time-out or exit.
    bool WaitForError(const std::string& text, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (errText_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return errText_.find(text) != std::string::npos;
        }
        return true;
    }

    // The exit status (or 128 + signal), or nothing when it did not end in time.
    std::optional<int> Wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!status_) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            ReadSome(20);
        }
        while (ReadSome(0)) {
        }
        return status_;
    }

    const std::string& Output() const { return outText_; }
    const std::string& Errors() const { return errText_; }

private:
    // Reads what is waiting on either pipe; false when nothing came within the time.
    bool ReadSome(int timeoutMs)
    {
        pollfd fds[2]{{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) <= 0) return false;
        bool any = false;
        char chunk[4096];
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            const ssize_t count = read(fds[i].fd, chunk, sizeof chunk);
            if (count <= 0) continue;
            (i == 0 ? outText_ : errText_).append(chunk, static_cast<std::size_t>(count));
            any = true;
        }
        return any;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::optional<int> status_;
    std::string outText_;
    std::string errText_;
};
