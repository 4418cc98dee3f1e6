// qvexport as a child process, for tests that act while it runs: it stops at the test pause
// points named (QVEXPORT_TEST_PAUSE) until continued; its output and error go to files. The
// test program is built with QVEXPORT_PATH (and QVEXPORT_RUNNER, an emulator or "").
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/temp_dir.h"

// One qvexport process; its standard error goes to a file.
class Qvexport {
public:
    Qvexport(const TempDir& tmp, const std::vector<std::string>& args, const std::string& pause = "",
        const std::function<void()>& inChild = nullptr)
        : errPath_(tmp / ("err." + std::to_string(++count_))), outPath_(tmp / ("out." + std::to_string(count_)))
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!pause.empty()) ::setenv("QVEXPORT_TEST_PAUSE", pause.c_str(), 1);
            if (inChild) inChild();
            const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(err, 2);
            // An emulated build starts qvexport through the same emulator as its tests.
            std::string runner = QVEXPORT_RUNNER;
            std::vector<char*> argv;
            if (!runner.empty()) argv.push_back(runner.data());
            argv.push_back(const_cast<char*>(QVEXPORT_PATH));
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Qvexport()
    {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Waits until the run stops at its pause point.
    bool Stopped()
    {
        int status = 0;
        return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    void Continue() { ::kill(pid_, SIGCONT); }
    // The exit status (-signal when killed).
    int Wait()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) != pid_) {
        }
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    std::string Err() const { return TempDir::ReadFile(errPath_); }
    std::string Out() const { return TempDir::ReadFile(outPath_); }
    void Signal(int signal) { ::kill(pid_, signal); }

private:
    static inline int count_ = 0;
    std::string errPath_, outPath_;
    pid_t pid_ = -1;
    bool done_ = false;
};
