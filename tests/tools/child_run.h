// Runs a piece of a test in a forked child, to give it limits the test process must not take
// on: less address space (RLIMIT_AS), another user. The child's result comes back through a
// pipe.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace tools_test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct ChildResult {
    bool ran = false;   // false: the child could not be started or did not finish
    int code = -1;      // what the body returned
    std::string out, err;
};

// The address space the process holds now (bytes), from /proc/self/statm.
inline std::size_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs body in a child after setup (which returns false to give up, e.g. when it cannot
// drop privileges); body fills out and err and returns the exit code.
inline ChildResult RunInChild(const std::function<bool()>& setup,
                              const std::function<int(std::string& out, std::string& err)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(fds[0]);
        std::string out, err;
        int code = 255;
        try {
            if (setup()) code = body(out, err);
            else err = "setup failed";
        } catch (const std::exception& e) {
            out.clear();
            err = std::string("exception escaped: ") + e.what();
        }
        const std::string message = std::to_string(code) + "\n" + std::to_string(out.size()) + "\n" + out + err;
        for (std::size_t at = 0; at < message.size();) {
            const ssize_t n = ::write(fds[1], message.data() + at, message.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string message;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildResult r;
    const std::size_t a = message.find('\n');
    const std::size_t b = a == std::string::npos ? a : message.find('\n', a + 1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || b == std::string::npos) return r;
    r.code = std::stoi(message.substr(0, a));
    const std::size_t outSize = std::stoul(message.substr(a + 1, b - a - 1));
    r.out = message.substr(b + 1, outSize);
    r.err = message.substr(b + 1 + outSize);
    r.ran = true;
    return r;
}

// setup for RunInChild: at most `more` bytes of address space beyond what the process holds.
inline bool LimitAddressSpace(std::size_t more)
{
    const rlim_t limit = AddressSpaceInUse() + more;
    const rlimit rl{limit, limit};
    return ::setrlimit(RLIMIT_AS, &rl) == 0;
}

}  // namespace tools_test
