// The memory of the expression cache as the plug-in fills it: the thirty complex expressions
// compiled into one matcher (its cache keeps them all), then each searched over a text. With
// --fuzzy the same with equivalent characters, whose automata are larger. Prints the cache's
// own count and the process's resident memory, for comparing a build with the address space
// it runs in (a 32-bit host has 2 GB).
//   bench_memory [--fuzzy] [TEXT.cp932]    (without TEXT: 1 MB of generated Japanese lines)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_support.h"
#include "regexp/awkstr.h"

namespace {

// Lines of Japanese prose with, among them, a line that each of the thirty expressions finds.
std::string GeneratedText() {
    const char *stems[] = {"設定", "ファイル", "オプション", "コマンド", "表示", "削除"};
    const char *prose[] = {"設定ファイルの表示オプションを変更しました。", "コマンドを削除する前に確認します。",
                           "表示の設定は変わりません。", "ファイルを開くコマンドはありません。"};
    std::string utf8;
    for (int i = 0; utf8.size() < (std::size_t{1} << 20); ++i) {
        utf8 += std::string(prose[i % 4]) + "\n";
        if (i % 40 == 0) {
            const int k = (i / 40) % 30;
            utf8 += std::string(stems[k % 6]) + "と" + stems[(k + 2) % 6] + " " + std::string(k % 3 + 1, '7') + "をかえる" +
                    std::to_string(k) + "\n";
        }
    }
    return ToCP932(utf8);
}

}  // namespace

int main(int argc, char **argv) {
    bool fuzzy = false;
    const char *textPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--fuzzy") fuzzy = true;
        else textPath = argv[i];
    }
    std::string text;
    if (textPath) {
        std::ifstream in(textPath, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    } else {
        text = GeneratedText();
    }
    const long rss0 = StatusKB("VmRSS:");
    TAWKStr m;
    m.LineSeparator = mcls_LF;
    m.SetUseFuzzyCharDic(fuzzy);
    for (const std::string &e : ComplexExpressions()) m.SetRegExp(ToCP932(e));
    const long afterCompile = StatusKB("VmHWM:");
    std::size_t hits = 0;
    for (const std::string &e : ComplexExpressions()) {
        m.SetRegExp(ToCP932(e));
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            int start = 0, len = 0;
            hits += m.Match(text.substr(from, end - from), start, len) > 0;
            from = end + 1;
        }
    }
    std::printf("%s: %zu cached expressions, cache count %.1f MB (limit %.0f MB)\n", fuzzy ? "equivalent characters" : "plain",
                m.RegExpList().size(), m.RegExpListMemory() / 1048576.0, m.RegExpListMemoryMax / 1048576.0);
    std::printf("resident before %ld KB, peak after compiling %ld KB, peak after searching %ld KB (%zu hits; %zu-bit build)\n",
                rss0, afterCompile, StatusKB("VmHWM:"), hits, sizeof(void *) * 8);
    return 0;
}
