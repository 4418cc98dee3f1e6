// The text-file reader and the line grep on random files: the lines reported (numbers and
// texts) must be the same whatever the block sizes of the reader and of the block scanner,
// and the block scanner must report what the reference search reports when the file is read
// in one block, or searches the text in place. Input: a flags byte (block sizes, equivalent characters), the expression, a
// 0x01 byte, then the file's bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linesearch/grep.h"

namespace {

using Lines = std::vector<std::pair<std::int64_t, std::string>>;

const std::string &FilePath() {
    static const std::string path = "/tmp/fuzz_grep." + std::to_string(::getpid());
    return path;
}

Lines Search(TGrep &grep, bool fast, std::size_t block, std::size_t scanBlock) {
    Lines lines;
    grep.UseFastPath = fast;
    grep.BlockSize = block;
    grep.ScanBlockSize = scanBlock;
    grep.OnMatch = [&lines](TGrep &, RE_LineInfo_t &info) { lines.emplace_back(info.LineNo, info.Line); };
    grep.Grep(FilePath());
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2 || size > 8192) return 0;
    const std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::size_t split = input.find('\x01');
    if (split == std::string::npos) return 0;
    const std::string expr = input.substr(0, split);
    const std::string text = input.substr(split + 1);
    std::FILE *f = std::fopen(FilePath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

    TGrep grep;
    try {
        if (data[0] & 0x80) grep.SetUseFuzzyCharDic(true);
        grep.SetRegExp(expr);
    } catch (const ERegExpParser &) {
        return 0;
    }
    const std::size_t small = 1 + (data[0] & 0x0F);
    const std::size_t scanSmall = 3 + ((data[0] >> 4) & 0x07);
    const Lines whole = Search(grep, false, text.size() + 16, 1 << 17);
    if (Search(grep, false, small, 1 << 17) != whole) std::abort();
    if (Search(grep, true, small, scanSmall) != whole) std::abort();
    if (Search(grep, true, text.size() + 16, 1 << 17) != whole) std::abort();
    // In place: the same lines and the text put back; unnumbered (and told the text is clean
    // when it is), the same lines numbered 0 where the block scanner found them.
    const bool clean = text.find('\0') == std::string::npos && text.find('\r') == std::string::npos;
    const std::string room(TGrep::kInPlaceRoom, '\xA5');
    std::string buffer = text + room;
    for (const bool numbered : {true, false}) {
        grep.NumberLines = numbered;
        Lines lines;
        grep.GrepInPlace(&buffer[0], text.size(), [&lines](std::string_view line, std::int64_t no, std::uint64_t) {
            lines.emplace_back(no, std::string(line));
            return TGrepNext::GoOn;
        }, clean && !numbered);
        if (buffer != text + room || lines.size() != whole.size()) std::abort();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].second != whole[i].second || (lines[i].first != whole[i].first && (numbered || lines[i].first != 0)))
                std::abort();
    }
    return 0;
}
