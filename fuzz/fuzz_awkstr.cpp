// The AWK-style matcher on random expressions, replacement texts and strings (zero bytes,
// lone lead bytes, CR without LF included). Besides crashes, leaks and hangs it checks:
// - Match reports a position on a character boundary inside the text, or 0 with length 0;
// - Sub and GSub with the replacement '&' give back the string unchanged, whatever the
//   matches (so every byte is copied exactly once and no loop skips or repeats a character);
// - Split's fields never hold more bytes than the string;
// - a failed Sub or GSub leaves the string as it was.
// Input: a flags byte (bit 0 LF mode, bit 1 equivalent characters), then the expression,
// the replacement and the string, separated by 0x01 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "regexp/awkstr.h"

namespace {

std::vector<std::string> Fields(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01 && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(3);
    return parts;
}

bool OnBoundary(const char *text, std::size_t at) {
    const char *p = text;
    while (static_cast<std::size_t>(p - text) < at) PCharGetWChar(p);
    return static_cast<std::size_t>(p - text) == at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    const std::vector<std::string> parts = Fields(data + 1, size - 1);
    const std::string &expr = parts[0];
    const std::string &repl = parts[1];
    const std::string &text = parts[2];
    TAWKStr m;
    m.LineSeparator = (data[0] & 1) ? mcls_LF : mcls_CRLF;
    try {
        if (data[0] & 2) m.SetUseFuzzyCharDic(true);
        m.SetRegExp(expr);
    } catch (const ERegExpParser &) {
        return 0;
    }

    int start = -1, len = -1;
    const int result = m.Match(text, start, len);
    const std::size_t visible = std::string(text.c_str()).size();
    if (result == 0) {
        if (start != 0 || len != 0) std::abort();
    } else {
        if (result != start || start < 1 || len < 0) std::abort();
        const auto from = static_cast<std::size_t>(start - 1);
        if (from + static_cast<std::size_t>(len) > visible) std::abort();
        if (!OnBoundary(text.c_str(), from) || !OnBoundary(text.c_str(), from + static_cast<std::size_t>(len))) std::abort();
    }

    std::string same = text;
    m.Sub("&", same);
    if (same != text) std::abort();
    same = text;
    m.GSub("&", same);
    if (same != text) std::abort();

    std::string s = text;
    try {
        m.GSub(repl, s);
    } catch (const ERegExpParser &) {
        if (s != text) std::abort();
    }
    s = text;
    try {
        m.Sub(repl, s);
    } catch (const ERegExpParser &) {
        if (s != text) std::abort();
    }

    std::vector<std::string> fields;
    const int count = m.Split(text, fields);
    if (count != static_cast<int>(fields.size())) std::abort();
    std::size_t total = 0;
    for (const std::string &f : fields) total += f.size();
    if (total > text.size()) std::abort();

    try {
        m.ProcessEscSeq(repl);
    } catch (const ERegExpParser &) {
    }
    return 0;
}
