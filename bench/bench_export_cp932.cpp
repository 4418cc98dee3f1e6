// The export with a regular-expression condition on a folder of 10,000 Japanese mails (the
// whole qvexport run: folder, dialog answers, selection and write passes), and the condition
// alone over the same bodies with one compiled matcher per run against one per test.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_param.h"
#include "export_command.h"
#include "regexp/awkstr.h"

namespace {

constexpr int kMails = 10000;
const char kPattern[] = "会議.*(日程|資料)";
const std::string kPatternUtf8 = u8"会議.*(日程|資料)";

// Bodies of a few lines each; about one in fifty holds a match.
std::vector<std::string> MakeBodies()
{
    std::mt19937 rng(2026);
    const char* lines[] = {"お世話になっております。\r\n", "来週の予定をお知らせします。\r\n",
                           "ご確認のほど、よろしくお願いいたします。\r\n", "添付のファイルをご覧ください。\r\n",
                           "会議室は３階です。\r\n", "資料は後ほど送ります。\r\n", "Thanks, Taro\r\n"};
    std::vector<std::string> bodies;
    for (int i = 0; i < kMails; ++i) {
        std::string body;
        for (int k = 0; k < 12; ++k) body += lines[rng() % (sizeof lines / sizeof *lines)];
        if (rng() % 50 == 0) body += "次の会議の日程を決めましょう。\r\n";
        bodies.push_back(body);
    }
    return bodies;
}

const std::vector<std::string>& Bodies()
{
    static const std::vector<std::string> bodies = MakeBodies();
    return bodies;
}

// A mail folder of the stand-in host under the temporary directory, removed at exit.
class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvbench.XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        std::filesystem::create_directory(dir_ + "/mails");
        int n = 0;
        for (const std::string& body : Bodies()) {
            char name[32];
            std::snprintf(name, sizeof name, "/mails/%05d.eml", ++n);
            std::ofstream(dir_ + name, std::ios::binary) << "From: a@example.jp\r\nSubject: test\r\n\r\n" << body;
        }
    }
    ~Folder() { std::filesystem::remove_all(dir_); }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

void BM_ExportWithRegexp(benchmark::State& state)
{
    static Folder folder;
    int exported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string out = folder.Dir() + "/out";
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        std::filesystem::remove(folder.Dir() + "/settings.ini");
        state.ResumeTiming();
        std::ostringstream o, e;
        const int code = RunExportCommand({"--settings", folder.Dir() + "/settings.ini", "--dir", out, "--find",
                                           kPatternUtf8, "--regexp", "--find-pos", "body", folder.Dir() + "/mails"},
                                          o, e);
        if (code != 0) {
            state.SkipWithError(e.str().c_str());
            break;
        }
        state.PauseTiming();
        exported = static_cast<int>(std::distance(std::filesystem::directory_iterator(out), {}));
        state.ResumeTiming();
    }
    state.counters["exported"] = exported;
    state.counters["mails/s"] = benchmark::Counter(kMails, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportWithRegexp)->Unit(benchmark::kMillisecond);

// The condition as first written: a matcher created and the expression compiled per test.
void BM_ConditionMatcherPerTest(benchmark::State& state)
{
    int matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const std::string& body : Bodies()) matched += TExportParam::MatchCondition(body.c_str(), kPattern, false, true);
    }
    state.counters["matched"] = matched;
    state.counters["mails/s"] = benchmark::Counter(kMails, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConditionMatcherPerTest)->Unit(benchmark::kMillisecond);

// As the export runs it: one matcher for the whole run.
void BM_ConditionMatcherPerRun(benchmark::State& state)
{
    int matched = 0;
    for (auto _ : state) {
        TAWKStr matcher;
        matched = 0;
        for (const std::string& body : Bodies())
            matched += TExportParam::MatchCondition(body.c_str(), kPattern, false, true, matcher);
    }
    state.counters["matched"] = matched;
    state.counters["mails/s"] = benchmark::Counter(kMails, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ConditionMatcherPerRun)->Unit(benchmark::kMillisecond);

}  // namespace
