// AWK-style front end: match, substitute once or everywhere, split, escape decoding.
#include "regexp/awkstr.h"

#include <cstring>

namespace {

// Bytes of the character at p: two from a lead byte that has a trail byte, else one.
std::size_t CharLength(const char *p) {
    const char *q = p;
    cp932::ReadChar(q);
    return q == p ? 1 : static_cast<std::size_t>(q - p);
}

}  // namespace

TAWKStr::TAWKStr() { GetListOfFuzzyCharDic().push_back(RE_FuzzyCharDic()); }

void TAWKStr::SetRegExp(const std::string &str) {
    TMatchCORE::SetRegExp(str);
    MatchProc = ChooseMatchProc();
}

std::string TAWKStr::ProcessEscSeq(const std::string &str) const {
    std::string result;
    result.reserve(str.size());
    const int length = static_cast<int>(str.size());
    int i = 1;
    while (i <= length) {
        const WChar_t c = GetWChar(str, i);
        result += WCharToStr(c == '\\' ? GetQuotedWChar(str, i) : c);
    }
    return result;
}

std::string TAWKStr::Substitute_MatchStr_For_ANDChar(const std::string &repl, const std::string &matched) const {
    // Protect escaped ampersands from the escape decoding.
    std::string t;
    const int replLength = static_cast<int>(repl.size());
    for (int i = 1; i <= replLength;) {
        const WChar_t c = GetWChar(repl, i);
        if (c == '\\') {
            t += '\\';
            const WChar_t next = GetWChar(repl, i);
            if (next == '&') t += '\\';
            t += WCharToStr(next);  // a zero byte at the end: the decoding then refuses it
        } else {
            t += WCharToStr(c);
        }
    }
    t = ProcessEscSeq(t);
    std::string result;
    const int length = static_cast<int>(t.size());
    for (int i = 1; i <= length;) {
        const WChar_t c = GetWChar(t, i);
        if (c == '&') {
            result += matched;
        } else if (c == '\\') {
            const WChar_t next = GetWChar(t, i);
            if (next == '&') {
                result += '&';
            } else {
                if (next != 0) UnGetWChar(t, i);
                result += '\\';
            }
        } else {
            result += WCharToStr(c);
        }
    }
    return result;
}

int TAWKStr::Match(const std::string &str, int &start, int &len) const {
    std::size_t s = 0, n = 0;
    Match(str, s, n);
    start = static_cast<int>(s);
    len = static_cast<int>(n);
    return start;
}

std::size_t TAWKStr::Match(const std::string &str, std::size_t &start, std::size_t &len) const {
    const char *text = str.c_str();
    const char *s = nullptr;
    const char *e = nullptr;
    RunMatchProc(text, s, e);
    if (s == nullptr) {
        start = 0;
        len = 0;
        return 0;
    }
    start = static_cast<std::size_t>(s - text) + 1;
    len = static_cast<std::size_t>(e - s);
    return start;
}

bool TAWKStr::Sub(const std::string &repl, std::string &str) const {
    const char *text = str.c_str();
    const char *s = nullptr;
    const char *e = nullptr;
    RunMatchProc(text, s, e);
    if (s == nullptr) return false;
    const auto at = static_cast<std::size_t>(s - text);
    const auto count = static_cast<std::size_t>(e - s);
    // Built before str changes, so that a bad replacement leaves str whole.
    const std::string replacement = Substitute_MatchStr_For_ANDChar(repl, str.substr(at, count));
    str.replace(at, count, replacement);
    return true;
}

int TAWKStr::GSub(const std::string &repl, std::string &str) const {
    std::string out;
    out.reserve(str.size());  // taken only as it is written: no copy while the text grows
    const int count = GSub(repl, str, [&out](const char *p, std::size_t n) { out.append(p, n); });
    if (count > 0) str = std::move(out);
    return count;
}

int TAWKStr::GSub(const std::string &repl, const std::string &str, const TTextSink &write) const {
    // A malformed replacement fails the same whatever it replaces: before any output.
    Substitute_MatchStr_For_ANDChar(repl, std::string());
    // Matching sees the text up to its first zero byte; what follows is kept as it is.
    const std::size_t textLength = std::strlen(str.c_str());
    const char *rest = str.c_str();
    const char *const end = rest + textLength;
    const char *s = nullptr;
    const char *e = nullptr;
    RunMatchProc(rest, s, e);
    if (s == nullptr) {
        write(str.data(), str.size());
        return 0;
    }
    const auto emit = [&write](const std::string &piece) { write(piece.data(), piece.size()); };
    if (textLength == 0) {
        emit(Substitute_MatchStr_For_ANDChar(repl, std::string()));
        write(str.data(), str.size());
        return 1;
    }
    int count = 0;
    for (;;) {
        write(rest, static_cast<std::size_t>(s - rest));
        emit(Substitute_MatchStr_For_ANDChar(repl, std::string(s, e)));
        if (s == e && e != end) {
            // Step over one character so that the next search starts after it. CR LF
            // travels as a pair only when the LF is there; a lone CR goes alone.
            std::size_t step = CharLength(e);
            if (LineSeparator == mcls_CRLF && *e == '\r' && e[1] == '\n') step = 2;
            write(e, step);
            e += step;
        }
        ++count;
        const char last = e[-1];
        rest = e;
        if (rest == end) break;
        if (last == '\n')
            RunMatchProc(rest, s, e);
        else
            MatchEX_Inside(rest, s, e);
        if (s == nullptr) break;
    }
    write(rest, static_cast<std::size_t>(end - rest));
    write(str.data() + textLength, str.size() - textLength);
    return count;
}

int TAWKStr::Split(const std::string &str, std::vector<std::string> &strings) const {
    strings.clear();
    return Split(str, [&strings](std::string &&f) { strings.push_back(std::move(f)); });
}

int TAWKStr::Split(const std::string &str, const std::function<void(std::string &&)> &field) const {
    int count = 0;
    const auto give = [&](std::string &&f) {
        ++count;
        field(std::move(f));
    };
    std::string pending;
    // Each remaining piece is searched as a text of its own, beginning a line; the pieces are
    // suffixes of str, so they are searched in place.
    const char *const base = str.c_str();
    std::size_t at = 0;
    while (at < str.size()) {
        const char *text = base + at;
        const char *s = nullptr;
        const char *e = nullptr;
        RunMatchProc(text, s, e);
        if (s == nullptr) {
            pending.append(str, at, std::string::npos);
            give(std::move(pending));
            pending.clear();
            break;
        }
        if (s == text && s == e) {
            const std::size_t step = str.size() - at >= 2 && IsCP932LeadByte(static_cast<unsigned char>(*text)) ? 2 : 1;
            pending.append(str, at, step);
            at += step;
            continue;
        }
        pending.append(text, s);
        give(std::move(pending));
        pending.clear();
        at = static_cast<std::size_t>(e - base);
        if (at == str.size()) {
            give(std::string());
            break;
        }
    }
    if (!pending.empty()) give(std::move(pending));
    return count;
}
