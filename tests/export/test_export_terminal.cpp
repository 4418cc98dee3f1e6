// qvexport on a pseudo-terminal 60 columns wide: the progress bar fits the width, and it is left
// out when the listing goes through a pipe (qvexport ... | tee log), where the two would mix on
// the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

enum class Listing { Terminal, Pipe, File };

struct Seen {
    std::string terminal;  // what the terminal received
    std::string listing;   // standard output, when not the terminal
    int status = -1;
};

// Runs qvexport with standard error on a terminal of `columns` columns and standard output
// where `listing` says.
Seen RunOnTerminal(const TempDir& tmp, const std::vector<std::string>& args, Listing listing, unsigned short columns)
{
    Seen seen;
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = columns;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return seen;
    int pipeEnds[2] = {-1, -1};
    if (listing == Listing::Pipe && ::pipe(pipeEnds) != 0) return seen;
    const std::string outFile = tmp / "listing.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        const int out = listing == Listing::Terminal ? slave
                        : listing == Listing::Pipe   ? pipeEnds[1]
                                                     : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(slave, 2);
        ::close(master);
        std::string runner = QVEXPORT_RUNNER;
        std::vector<char*> argv;
        if (!runner.empty()) argv.push_back(runner.data());
        argv.push_back(const_cast<char*>(QVEXPORT_PATH));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::unsetenv("COLUMNS");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(slave);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    // The terminal's output until the child is gone (EIO once no one holds its end).
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) seen.terminal.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    ::close(master);
    if (pipeEnds[0] >= 0) {
        ssize_t n;
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) seen.listing.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeEnds[0]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    seen.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (listing == Listing::File) seen.listing = TempDir::ReadFile(outFile);
    return seen;
}

// Each drawing of the bar: from a carriage return to the erase after it.
std::vector<std::string> Drawings(const std::string& text)
{
    std::vector<std::string> drawn;
    for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos; ++at) {
        const std::size_t end = text.find("\x1b[K", at);
        const std::size_t line = text.find('\n', at);
        if (end != std::string::npos && end > at + 1 && end < line) drawn.push_back(text.substr(at + 1, end - at - 1));
    }
    return drawn;
}

}  // namespace

TEST(ExportTerminal, TheBarFitsAndStaysOutOfAPipedListing)
{
    TempDir tmp;
    std::filesystem::create_directory(tmp / "mails");
    for (int n = 10; n < 50; ++n) TempDir::WriteFile(tmp / ("mails/" + std::to_string(n) + ".eml"), "Subject: s\n\nbody\n");
    struct Case {
        Listing listing;
        std::vector<std::string> options;
        bool bar;
    } cases[] = {
        {Listing::Terminal, {}, true},
        {Listing::File, {}, true},
        {Listing::Pipe, {}, false},
        {Listing::Pipe, {"--progress"}, true},
        {Listing::Terminal, {"--no-progress"}, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(run);
        const std::string target = tmp / ("out" + std::to_string(run++));
        std::filesystem::create_directory(target);
        std::vector<std::string> args = c.options;
        for (const std::string& a : {std::string("-d"), target, tmp / "mails"}) args.push_back(a);
        const Seen seen = RunOnTerminal(tmp, args, c.listing, 60);
        ASSERT_EQ(seen.status, 0) << seen.terminal;
        EXPECT_EQ(Has(seen.terminal, "exporting ["), c.bar) << seen.terminal;
        EXPECT_TRUE(Has(seen.terminal, "wrote 40 files (")) << seen.terminal;
        const std::vector<std::string> drawn = Drawings(seen.terminal);
        EXPECT_EQ(drawn.empty(), !c.bar) << seen.terminal;
        for (const std::string& line : drawn) EXPECT_LT(line.size(), 60u) << line;
        // The listing itself never holds a drawing.
        if (c.listing != Listing::Terminal) {
            EXPECT_TRUE(Has(seen.listing, "40 of 40 mails exported")) << seen.listing;
            EXPECT_FALSE(Has(seen.listing, "\r")) << seen.listing;
        }
    }
}
