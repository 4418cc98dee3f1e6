// The engine beside Oniguruma (SJIS) and RE2 (longest match, on the UTF-8 form) on
// Japanese text in CP932: compile time, first match in mail-sized chunks, every match
// in a 1 MB text, with a check that the three find the same matches; the memory of 30
// compiled expressions; the known pathological expressions.
//
//   bench_peers compare CORPUS.cp932 [repetitions [pattern name]]
//   bench_peers memory ours|re2|onig CORPUS.cp932
//   bench_peers patho
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iconv.h>
#include <iterator>
#include <unistd.h>
#include <malloc.h>
#include <memory>
#include <oniguruma.h>
#include <re2/re2.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "regexp/awkstr.h"
#include "linesearch/grep.h"
#include "bench_support.h"

namespace {


// A CP932 text, its UTF-8 form, and the CP932 offset of every UTF-8 offset.
struct Text {
    // The text as read; offsets in every Match refer to these bytes.
    std::string cp932;
    std::string utf8;
    // For each byte of utf8, the CP932 offset of the character that byte belongs to, plus one
    // final entry equal to cp932.size() so that a match ending at the end of the text maps too;
    // for "aあ" (CP932 a, 82 A0; UTF-8 a, E3 81 82) it is {0, 1, 1, 1, 3}, nondecreasing as
    // lower_bound in RE2Engine::Find needs.
    std::vector<int> fromUtf8;

    // Walks the text one character at a time (two bytes after a CP932 lead byte, else one) and
    // converts each character alone, so every UTF-8 byte can be tied to its source offset; a
    // character iconv refuses makes Convert throw, so the corpus must be valid CP932.
    explicit Text(std::string t) : cp932(std::move(t)) {
        for (std::size_t i = 0; i < cp932.size();) {
            const std::size_t n = IsCP932LeadByte(static_cast<unsigned char>(cp932[i])) ? 2 : 1;
            const std::string u = Convert(cp932.substr(i, n), "CP932", "UTF-8");
            for (std::size_t k = 0; k < u.size(); ++k) fromUtf8.push_back(static_cast<int>(i));
            utf8 += u;
            i += n;
        }
        fromUtf8.push_back(static_cast<int>(cp932.size()));
    }
};

// A match as CP932 byte offsets into the whole text, end exclusive; -1 in both means none, and
// comparing all three engines relies on equal offsets.
struct Match {
    int start = -1, end = -1;
    bool operator==(const Match &o) const { return start == o.start && end == o.end; }
};

// One engine: compile, then first match from an offset (the text begins a line).
class Engine {
public:
    virtual ~Engine() = default;
    virtual void Compile(const std::string &expr) = 0;
    // from is a CP932 offset on a character boundary; the result is the first match starting at or
    // after it.
    virtual Match Find(const Text &t, int from) = 0;
};

class Ours : public Engine {
public:
    // A fresh matcher per compile, so the compile timings include building the object and its
    // cache starts empty each time; the chosen match procedure is kept as a member-function
    // pointer for Find.
    void Compile(const std::string &expr) override {
        m = std::make_unique<TAWKStr>();
        m->LineSeparator = mcls_LF;
        m->SetRegExp(expr);
        proc = m->ChooseMatchProc();
    }
    // The text is NUL-terminated, so the matcher runs from text + from to the end of the whole
    // text, not just to a line end.
    Match Find(const Text &t, int from) override {
        const char *text = t.cp932.c_str();
        const char *s = nullptr;
        const char *e = nullptr;
        // As a global substitution searches on: a line head after LF, else inside a line.
        if (from == 0 || proc == &TMatchCORE::MatchStd || text[from - 1] == '\n')
            (m.get()->*proc)(text + from, s, e);
        else
            m->MatchEX_Inside(text + from, s, e);
        // A null start means no match.
        if (s == nullptr) return {};
        // The matcher returns pointers into the whole text, so subtracting its start gives offsets
        // from 0, not from `from`.
        return {static_cast<int>(s - text), static_cast<int>(e - text)};
    }
    std::unique_ptr<TAWKStr> m;
    // Stands until the first Compile; Find also takes this path at line heads.
    TMatchCOREMatchProc proc = &TMatchCORE::MatchStd;
};

class Onig : public Engine {
public:
    Onig() {
        OnigEncoding enc = ONIG_ENCODING_SJIS;
        // Initialised with SJIS each time an Onig is made; Compare and Memory each do it once.
        onig_initialize(&enc, 1);
        region = onig_region_new();
    }
    ~Onig() override {
        Free();
        onig_region_free(region, 1);
    }
    // The previous regex is freed first, so the 200 compiles of one timing sample do not pile up.
    void Compile(const std::string &expr) override {
        Free();
        OnigErrorInfo info;
        const auto *p = reinterpret_cast<const OnigUChar *>(expr.data());
        // Ruby syntax; a compile error throws, which main reports with exit status 2.
        if (onig_new(&reg, p, p + expr.size(), ONIG_OPTION_NONE, ONIG_ENCODING_SJIS, ONIG_SYNTAX_RUBY, &info) != ONIG_NORMAL)
            throw std::runtime_error("onig_new");
    }
    Match Find(const Text &t, int from) override {
        const auto *s = reinterpret_cast<const OnigUChar *>(t.cp932.data());
        const OnigUChar *end = s + t.cp932.size();
        // The whole text is passed as the subject and only the search start moves to from, so
        // anchors and look-behind still see the bytes before it.
        const int r = onig_search(reg, s, end, s + from, end, region, ONIG_OPTION_NONE);
        // Any negative result, a mismatch or an error, counts as no match.
        if (r < 0) return {};
        // Group 0's offsets count from the start of the subject, which is the whole CP932 text.
        return {region->beg[0], region->end[0]};
    }

private:
    void Free() {
        if (reg != nullptr) onig_free(reg);
        reg = nullptr;
    }
    regex_t *reg = nullptr;
    // One region, reused by every search and freed with the object.
    OnigRegion *region;
};

class RE2Engine : public Engine {
public:
    void Compile(const std::string &expr) override {
        RE2::Options o;
        // Leftmost-longest semantics instead of RE2's default leftmost-first.
        o.set_longest_match(true);
        o.set_log_errors(false);
        // The (?m) prefix lets ^ and $ match at every line, not only at the ends of the text.
        re = std::make_unique<RE2>("(?m)" + expr, o);
        if (!re->ok()) throw std::runtime_error("RE2: " + re->error());
    }
    // With fromUtf8 = {0, 1, 1, 1, 3}, from = 1 gives at = 1 (the first UTF-8 byte of あ) and from
    // = 3 gives at = 4, the end of utf8.
    Match Find(const Text &t, int from) override {
        // Offsets are kept in CP932 bytes; map the start to UTF-8.
        const auto at = std::lower_bound(t.fromUtf8.begin(), t.fromUtf8.end(), from) - t.fromUtf8.begin();
        re2::StringPiece m;
        // The whole UTF-8 text is searched with a start position, and only the overall match is
        // captured.
        if (!re->Match(t.utf8, static_cast<std::size_t>(at), t.utf8.size(), RE2::UNANCHORED, &m, 1)) return {};
        const auto b = static_cast<std::size_t>(m.data() - t.utf8.data());
        // b + m.size() can equal utf8.size(); the final fromUtf8 entry maps it to cp932.size().
        return {t.fromUtf8[b], t.fromUtf8[b + m.size()]};
    }
    std::unique_ptr<RE2> re;
};

// One pattern: the engine's form (CP932), Oniguruma's (CP932), RE2's (UTF-8).
struct Pattern {
    // ours and onig hold CP932 bytes, re2 the UTF-8 form.
    std::string name, ours, onig, re2;
};

std::vector<Pattern> Patterns() {
    const char *words[] = {"ファイル", "ディレクトリ", "オプション", "コマンド", "プログラム", "ユーザー",
                           "システム", "プロセス", "シグナル", "デバイス", "ネットワーク", "アドレス",
                           "パスワード", "ライブラリ", "モジュール", "パッケージ", "カーネル", "メモリ",
                           "バッファ", "ターミナル", "エラー", "メッセージ", "データ", "フォーマット",
                           "パラメータ", "インターフェース", "サーバー", "クライアント", "ホスト", "ポート",
                           "設定", "環境", "変数", "引数", "標準", "出力", "入力", "表示", "削除", "作成"};
    std::string alt;
    // Joins the forty words with '|', giving one alternation.
    for (const char *w : words) alt += (alt.empty() ? "" : "|") + std::string(w);
    // ours is the engine's own form; peer is the form given to Oniguruma (after conversion) and to
    // RE2 (as UTF-8).
    struct U { const char *name, *ours, *peer; };
    // Where a peer form differs, it keeps the match inside a line: [^\r\n]* for .*, and \r\n added
    // to a negated class, which in both peers would otherwise match line ends.
    const U list[] = {
        {"文字列", "文字列", "文字列"},
        {"オプション", "オプション", "オプション"},
        {"設定.*ファイル", "設定.*ファイル", "設定[^\\r\\n]*ファイル"},
        {"(漢字|ひらがな)[ぁ-ん]+", "(漢字|ひらがな)[ぁ-ん]+", "(漢字|ひらがな)[ぁ-ん]+"},
        {"^[ァ-ヶ]+$", "^[ァ-ヶ]+$", "^[ァ-ヶ]+$"},
        {"[0-9]+ *バイト", "[0-9]+ *バイト", "[0-9]+ *バイト"},
        {"40-word alternation", alt.c_str(), alt.c_str()},
        {"[^、。]+。", "[^、。]+。", "[^、。\\r\\n]+。"},
    };
    std::vector<Pattern> out;
    // Only RE2's form stays UTF-8; the other two are converted to CP932.
    for (const U &u : list) out.push_back({u.name, ToCP932(u.ours), ToCP932(u.peer), u.peer});
    return out;
}

// Chunks of about 4 KB cut at line ends, and the first 1 MB cut at a line end.
std::vector<Text> Chunks(const std::string &corpus, std::size_t size, std::size_t count) {
    std::vector<Text> out;
    std::size_t at = 0;
    // Stops after count chunks or at the end of the corpus, so a short corpus gives fewer.
    while (out.size() < count && at < corpus.size()) {
        std::size_t end = std::min(corpus.size(), at + size);
        const std::size_t nl = corpus.rfind('\n', end - 1);
        // Cuts just after the last newline inside the span when that newline lies past the start;
        // with size 4096 and the last newline at 4000, the chunk is bytes 0..4000 and the next
        // starts at 4001.
        if (nl != std::string::npos && nl > at) end = nl + 1;
        out.emplace_back(corpus.substr(at, end - at));
        at = end;
    }
    return out;
}

// Upper middle for an even count ({3, 1, 2, 4} gives 3); the vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Processor time of this process: on a shared machine it moves less than wall time.
double CpuNow() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Processor seconds spent in f.
double Seconds(const std::function<void()> &f) {
    const double t0 = CpuNow();
    f();
    return CpuNow() - t0;
}

std::vector<Match> EveryMatch(Engine &e, const Text &t) {
    std::vector<Match> all;
    int from = 0;
    const int n = static_cast<int>(t.cp932.size());
    while (from < n) {
        const Match m = e.Find(t, from);
        if (m.start < 0) break;
        all.push_back(m);
        // The search resumes at the end of the previous match, so matches never overlap.
        from = m.end;
        // An empty match would find itself again, so the search steps one character ahead, two
        // bytes after a lead byte, which keeps from on a character boundary; at from == n,
        // operator[] yields the terminating NUL.
        if (m.start == m.end) from += IsCP932LeadByte(static_cast<unsigned char>(t.cp932[from])) ? 2 : 1;
    }
    return all;
}

std::string ReadFile(const char *path) {
    std::ifstream in(path, std::ios::binary);
    // Throws, which main turns into exit status 2.
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int Compare(const char *corpusPath, int reps, const char *only) {
    const std::string corpus = ReadFile(corpusPath);
    const std::vector<Text> chunks = Chunks(corpus, 4096, 256);
    // The first cut of up to 1 MB; .at(0) throws on an empty corpus.
    const Text large(Chunks(corpus, 1 << 20, 1).at(0).cp932);
    Ours ours;
    Onig onig;
    RE2Engine re2;
    bool agree = true;
    std::printf("| pattern | compile ours/onig | 4 KB first match ours/RE2 | 1 MB every match ours/RE2 | "
                "ours: compile µs, 4 KB µs/chunk, 1 MB ms | matches 4 KB, 1 MB |\n|---|---|---|---|---|---|\n");
    for (const Pattern &p : Patterns()) {
        // With a pattern name given, every other pattern is skipped.
        if (only != nullptr && p.name != only) continue;
        ours.Compile(p.ours);
        onig.Compile(p.onig);
        re2.Compile(p.re2);
        std::size_t firstHits = 0;
        for (const Text &c : chunks) {
            const Match a = ours.Find(c, 0), b = onig.Find(c, 0), r = re2.Find(c, 0);
            // Each chunk's first match must be identical in all three engines; a difference is
            // printed to stderr and remembered for the exit status.
            if (!(a == b) || !(a == r)) {
                agree = false;
                std::fprintf(stderr, "%s: first match differs: ours %d-%d onig %d-%d re2 %d-%d\n", p.name.c_str(),
                             a.start, a.end, b.start, b.end, r.start, r.end);
            }
            // Counts chunks in which our engine found a match.
            firstHits += a.start >= 0;
        }
        const auto all = EveryMatch(ours, large);
        if (!(all == EveryMatch(onig, large)) || !(all == EveryMatch(re2, large))) {
            agree = false;
            // The peers' lists are computed again only to print their sizes.
            std::fprintf(stderr, "%s: every match differs (ours %zu, onig %zu, re2 %zu)\n", p.name.c_str(), all.size(),
                         EveryMatch(onig, large).size(), EveryMatch(re2, large).size());
        }
        std::vector<double> cOurs, cOnig, fOurs, fRe2, aOurs, aRe2;
        // Each compile sample is the mean of 200 compiles.
        const int compiles = 200;
        for (int r = 0; r < reps; ++r) {
            cOurs.push_back(Seconds([&] { for (int i = 0; i < compiles; ++i) ours.Compile(p.ours); }) / compiles);
            cOnig.push_back(Seconds([&] { for (int i = 0; i < compiles; ++i) onig.Compile(p.onig); }) / compiles);
            std::size_t sink = 0;
            // Adding results into sink gives the calls a used result.
            fOurs.push_back(Seconds([&] { for (const Text &c : chunks) sink += ours.Find(c, 0).end; }) / chunks.size());
            fRe2.push_back(Seconds([&] { for (const Text &c : chunks) sink += re2.Find(c, 0).end; }) / chunks.size());
            aOurs.push_back(Seconds([&] { sink += EveryMatch(ours, large).size(); }));
            aRe2.push_back(Seconds([&] { sink += EveryMatch(re2, large).size(); }));
            // The test keeps sink observed, so the timed loops have an effect.
            if (sink == 42) std::puts("");
        }
        // Ratios are ours over the peer, so a value below 1 means our engine took less time;
        // compile is set against Oniguruma, search against RE2.
        std::printf("| %s | %.2f | %.2f | %.2f | %.1f, %.2f, %.2f | %zu, %zu |\n", p.name.c_str(),
                    Median(cOurs) / Median(cOnig), Median(fOurs) / Median(fRe2), Median(aOurs) / Median(aRe2),
                    Median(cOurs) * 1e6, Median(fOurs) * 1e6, Median(aOurs) * 1e3, firstHits, all.size());
        // Flushed per row, so each row is seen as soon as its pattern is done.
        std::fflush(stdout);
    }
    std::printf("\n%zu chunks of about 4 KB, %zu bytes for every match, %d repetitions (medians); results %s\n",
                chunks.size(), large.cp932.size(), reps, agree ? "agree" : "DIFFER");
    // Exit status 1 when any first match or match list differed.
    return agree ? 0 : 1;
}

int Memory(const std::string &which, const char *corpusPath) {
    const std::string corpus = ReadFile(corpusPath);
    const std::vector<Text> chunks = Chunks(corpus, 4096, 64);
    // Bytes malloc reports as in use, in MB.
    const auto heap = [] { return static_cast<double>(mallinfo2().uordblks) / (1 << 20); };
    const double heap0 = heap();
    const long rss0 = StatusKB("VmRSS:");
    std::size_t hits = 0;
    // Both forms are built after the baseline, so their strings count in every engine's heap
    // figure.
    std::vector<std::string> utf8, cp932;
    for (const std::string &e : ComplexExpressions()) {
        utf8.push_back(e);
        cp932.push_back(ToCP932(e));
    }
    double heapCompiled = 0;
    long peakCompiled = 0;
    if (which == "ours") {
        TAWKStr m;  // one object: its cache keeps every expression
        m.LineSeparator = mcls_LF;
        for (const auto &e : cp932) m.SetRegExp(e);
        heapCompiled = heap() - heap0;
        peakCompiled = StatusKB("VmHWM:");
        for (const auto &e : cp932) {
            // Selecting an expression again before searching it, with all thirty already compiled.
            m.SetRegExp(e);
            for (const Text &c : chunks) {
                int start = 0, len = 0;
                // Match's result above 0 counts as a hit.
                hits += m.Match(c.cp932, start, len) > 0;
            }
        }
        std::printf("ours: %zu cached entries\n", m.RegExpList().size());
        std::printf("heap after compiling 30: %.3f MB; after searching: %.3f MB\n", heapCompiled, heap() - heap0);
    } else if (which == "re2") {
        // Each RE2 object holds one compiled expression, so thirty objects are alive together.
        std::vector<std::unique_ptr<RE2>> all;
        RE2::Options o;
        o.set_longest_match(true);
        for (const auto &e : utf8) all.push_back(std::make_unique<RE2>(e, o));
        heapCompiled = heap() - heap0;
        peakCompiled = StatusKB("VmHWM:");
        for (auto &re : all)
            for (const Text &c : chunks) hits += RE2::PartialMatch(c.utf8, *re);
        std::printf("heap after compiling 30: %.3f MB; after searching: %.3f MB\n", heapCompiled, heap() - heap0);
    } else {
        OnigEncoding enc = ONIG_ENCODING_SJIS;
        onig_initialize(&enc, 1);
        std::vector<regex_t *> all;
        for (const auto &e : cp932) {
            regex_t *r = nullptr;
            OnigErrorInfo info;
            const auto *p = reinterpret_cast<const OnigUChar *>(e.data());
            onig_new(&r, p, p + e.size(), ONIG_OPTION_NONE, ONIG_ENCODING_SJIS, ONIG_SYNTAX_RUBY, &info);
            all.push_back(r);
        }
        heapCompiled = heap() - heap0;
        peakCompiled = StatusKB("VmHWM:");
        OnigRegion *region = onig_region_new();
        for (regex_t *r : all)
            for (const Text &c : chunks) {
                const auto *s = reinterpret_cast<const OnigUChar *>(c.cp932.data());
                // A non-negative result is a match position.
                hits += onig_search(r, s, s + c.cp932.size(), s, s + c.cp932.size(), region, ONIG_OPTION_NONE) >= 0;
            }
        std::printf("heap after compiling 30: %.3f MB; after searching: %.3f MB\n", heapCompiled, heap() - heap0);
        // Freed only after the heap after searching is printed, so the figure includes the
        // compiled expressions.
        onig_region_free(region, 1);
        for (regex_t *r : all) onig_free(r);
    }
    // VmHWM is the peak resident size so far, so the last figure covers compiling and searching.
    std::printf("%s: resident before %ld KB, peak after compiling %ld KB, peak after searching %ld KB (%zu hits)\n",
                which.c_str(), rss0, peakCompiled, StatusKB("VmHWM:"), hits);
    return 0;
}

// Known worst cases: each compiles and searches in bounded time or is refused.
int Patho() {
    // fuzzy turns on equivalent characters for both the matcher and the line grep.
    struct Case { std::string name, expr, text; bool fuzzy = false; };
    std::vector<Case> cases;
    for (int n : {16, 100, 1000, 5000}) {
        // For each n, n dots after .* and n dots before $, over 100 KB of 'a', which both match.
        cases.push_back({".* then " + std::to_string(n) + " '.' over 100 KB", ".*" + std::string(n, '.'),
                         std::string(100 * 1024, 'a')});
        cases.push_back({std::to_string(n) + " '.' then $ over 100 KB", std::string(n, '.') + "$",
                         std::string(100 * 1024, 'a')});
    }
    cases.push_back({"(a|b)*a(a|b) x 20 (2^21 states)", "(a|b)*a" + [] { std::string s; for (int i = 0; i < 20; ++i) s += "(a|b)"; return s; }(),
                     std::string(100 * 1024, 'a')});
    // The same over random a and b, where the DFA meets a new state at almost every
    // character: states made on demand, the cache cleared, the NFA simulation.
    std::string ab(100 * 1024, 'a');
    unsigned seed = 12345;
    // A fixed linear congruential sequence, so every run sees the same text; bit 16 of each state
    // picks a or b.
    for (char &c : ab) c = ((seed = seed * 1103515245u + 12345u) >> 16) & 1 ? 'a' : 'b';
    for (int n : {20, 24}) {
        std::string e = "(a|b)*a";
        for (int i = 0; i < n; ++i) e += "(a|b)";
        cases.push_back({"(a|b)*a(a|b) x " + std::to_string(n) + " over 100 KB of random a/b", e, ab});
    }
    // The text holds no y, so the search fails only after scanning it all.
    cases.push_back({"[^x]*y over a 100 KB line", "[^x]*y", std::string(100 * 1024, 'a')});
    cases.push_back({"(.*)* nested over 100 KB", "((a*)*b*)*c", std::string(100 * 1024, 'a')});
    // Found by fuzzing: with equivalent characters every '.' and 'I' becomes a large
    // alternation; the default budget refuses it.
    cases.push_back({"I.*_ 15 '.' }*I.*I* with equivalent characters", "I.*_...............}*I.*I*",
                     std::string(100 * 1024, 'a'), true});
    // Also found by fuzzing: states that split many overlapping classes, each split paid in
    // whole state sets; the budget now counts that work.
    cases.push_back({".*$ 8 '.' 0xFF x4 ^a ... with equivalent characters",
                     ".*$........\xff\xff\xff\xff^a........-..............\xdc..a!\x06" "3.'&*",
                     std::string(100 * 1024, 'a'), true});
    // Found by fuzzing the line grep: thousands of DFA states whose NFA sets differ only in
    // high members, which the state table's hash once sent to a few slots.
    static const char fuzzed[] = "[^a\xdb\xdb\xdb]+$.........................>...999[^a]+\x10\xfa\xff\xff\xd3\xff\xff\xff\xff\x04J/2T\x0d\x0a" "aa\x87\x87=\xde" "99\x7f.....\xca\xfd|0999999\x7f.\x03\x00\x00\xc1\xff\xf8\x00\x00" "b";
    // The length form keeps the embedded zero bytes that a C-string constructor would stop at; the
    // -1 drops the terminating NUL.
    cases.push_back({"[^a\\xdb\\xdb\\xdb]+$ 25 '.' ... (fuzzed)", std::string(fuzzed, sizeof fuzzed - 1),
                     std::string(100 * 1024, 'a')});
    // The line grep on the same text as a file of one line: its block scanner walks every
    // DFA state before the search.
    const std::string file = "/tmp/bench_peers_patho." + std::to_string(::getpid());
    std::printf("| case | compile s | search s | grep s | outcome |\n|---|---|---|---|---|\n");
    for (const Case &c : cases) {
        // A new matcher per case, so no cached expression carries over from the case before.
        TAWKStr m;
        m.SetUseFuzzyCharDic(c.fuzzy);
        std::string outcome = "match";
        double compile = 0, search = 0, grep = 0;
        // A refusal is timed too: how long the budget lets a hopeless compilation run.
        const double t0 = CpuNow();
        try {
            // A refused expression throws ERegExpParser, caught below.
            m.SetRegExp(c.expr);
            compile = CpuNow() - t0;
            int start = 0, len = 0;
            // A zero result from Match marks the case as no match.
            search = Seconds([&] { if (m.Match(c.text, start, len) == 0) outcome = "no match"; });
            // Rewritten for each case: the text as a single line ending in LF.
            std::ofstream(file, std::ios::binary) << c.text << "\n";
            TGrep g;
            g.SetUseFuzzyCharDic(c.fuzzy);
            g.SetRegExp(c.expr);
            int lines = 0;
            // Counts the lines the grep reports; a one-line file gives 0 or 1.
            g.OnMatch = [&lines](TGrep &, RE_LineInfo_t &) { ++lines; };
            grep = Seconds([&] { g.Grep(file); });
            // The grep must agree with the matcher on whether there is a match.
            if ((lines != 0) != (outcome == "match")) outcome += ", but grep disagrees";
        } catch (const ERegExpParser &e) {
            compile = CpuNow() - t0;
            outcome = "refused: too complex";
        }
        std::printf("| %s | %.3f | %.3f | %.3f | %s |\n", c.name.c_str(), compile, search, grep, outcome.c_str());
        std::fflush(stdout);
    }
    // The one temporary file is removed after all cases.
    std::remove(file.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "compare" && argc >= 3)
            return Compare(argv[2], argc > 3 ? std::atoi(argv[3]) : 5, argc > 4 ? argv[4] : nullptr);
        if (mode == "memory" && argc >= 4) return Memory(argv[2], argv[3]);
        if (mode == "patho") return Patho();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_peers: %s\n", e.what());
        return 2;
    }
    // Unknown modes and missing arguments fall through to the usage line, also with status 2.
    std::fprintf(stderr, "usage: bench_peers compare CORPUS [reps [pattern]] | memory ours|re2|onig CORPUS | patho\n");
    return 2;
}
