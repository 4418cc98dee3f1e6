#include "pattern_syntax.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace qv::tools {
namespace {

using Ranges = std::vector<std::pair<unsigned, unsigned>>;

// CP932 codes (lead byte * 256 + trail byte) of the POSIX classes in a Japanese locale.
const Ranges kUpper = {{0x41, 0x5A}, {0x8260, 0x8279}, {0x839F, 0x83B6}, {0x8440, 0x8460}};
const Ranges kLower = {{0x61, 0x7A}, {0x8281, 0x829A}, {0x83BF, 0x83D6}, {0x8470, 0x8491}};
const Ranges kDigit = {{0x30, 0x39}};
// Letters beyond the cased ones: half-width katakana, iteration marks, 々〆〇, the long-vowel
// mark, hiragana, katakana and the kanji of both levels and the extensions.
const Ranges kOtherLetters = {{0xA6, 0xDF},     {0x8152, 0x8155}, {0x8158, 0x815B}, {0x829F, 0x82F1},
                              {0x8340, 0x8396}, {0x889F, 0x9FFC}, {0xE040, 0xEAA4}, {0xED40, 0xEEFC},
                              {0xFA40, 0xFC4B}};
const Ranges kFullWidthDigit = {{0x824F, 0x8258}};
const Ranges kSpace = {{0x09, 0x0D}, {0x20, 0x20}, {0x8140, 0x8140}};
const Ranges kBlank = {{0x09, 0x09}, {0x20, 0x20}, {0x8140, 0x8140}};
const Ranges kPunct = {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E},
                       {0xA1, 0xA5}, {0x8141, 0x8151}, {0x815C, 0x81FC}};
const Ranges kCntrl = {{0x01, 0x1F}, {0x7F, 0x7F}};
const Ranges kXDigit = {{0x30, 0x39}, {0x41, 0x46}, {0x61, 0x66}};
const Ranges kPrint = {{0x20, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xFCFC}};
const Ranges kGraph = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xFCFC}};
const Ranges kUnderscore = {{0x5F, 0x5F}};

Ranges Join(std::initializer_list<const Ranges*> parts)
{
    Ranges out;
    for (const Ranges* part : parts) out.insert(out.end(), part->begin(), part->end());
    return out;
}

// The members of a bracket class by name, or false for an unknown name.
bool NamedClass(const std::string& name, Ranges& out)
{
    if (name == "alpha") out = Join({&kUpper, &kLower, &kOtherLetters});
    else if (name == "alnum") out = Join({&kUpper, &kLower, &kOtherLetters, &kDigit, &kFullWidthDigit});
    else if (name == "upper") out = kUpper;
    else if (name == "lower") out = kLower;
    else if (name == "digit") out = kDigit;
    else if (name == "xdigit") out = kXDigit;
    else if (name == "space") out = kSpace;
    else if (name == "blank") out = kBlank;
    else if (name == "punct") out = kPunct;
    else if (name == "cntrl") out = kCntrl;
    else if (name == "print") out = kPrint;
    else if (name == "graph") out = kGraph;
    else return false;
    return true;
}

Ranges WordCharacters() { return Join({&kUpper, &kLower, &kOtherLetters, &kDigit, &kFullWidthDigit, &kUnderscore}); }

constexpr unsigned kLineFeed = 0x0A;

// The members of a class in the engine's bracket syntax: every bound as a four-digit hex
// escape, so that no member is read as an operator of the class. The line feed is left out:
// in the engine it is the line's own end, which no class of grep's matches.
std::string ClassBody(const Ranges& ranges)
{
    std::string out;
    char buf[16];
    const auto put = [&](unsigned lo, unsigned hi) {
        std::snprintf(buf, sizeof buf, "\\x%04X", lo);
        out += buf;
        if (hi != lo) {
            std::snprintf(buf, sizeof buf, "-\\x%04X", hi);
            out += buf;
        }
    };
    for (const auto& [lo, hi] : ranges) {
        if (lo > kLineFeed || hi < kLineFeed) {
            put(lo, hi);
            continue;
        }
        if (lo < kLineFeed) put(lo, kLineFeed - 1);
        if (hi > kLineFeed) put(kLineFeed + 1, hi);
    }
    return out;
}

// The length of the character at byte index i (1 or 2; 1 for a lead byte at the end).
std::size_t CharLength(const std::string& s, std::size_t i)
{
    return cp932::CharLength(s.data(), i, s.size());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An interval {m}, {m,} or {m,n} starting at the brace at index i: its bounds (max -1 when
// open) and the index after it; false when no interval starts there.
struct Interval {
    long min = 0, max = 0;
    std::size_t end = 0;
};
bool ReadInterval(const std::string& s, std::size_t i, Interval& out)
{
    constexpr long kBoundMax = 32767;  // as RE_DUP_MAX in GNU regex
    std::size_t j = i + 1;
    auto number = [&](long& value) {
        const std::size_t start = j;
        value = 0;
        while (j < s.size() && IsDigit(s[j])) {
            if (value <= kBoundMax) value = value * 10 + (s[j] - '0');
            ++j;
        }
        return j > start;
    };
    // {,n} and {,} leave the minimum out: it is 0.
    if (!number(out.min) && !(j < s.size() && s[j] == ',')) return false;
    out.max = out.min;
    if (j < s.size() && s[j] == ',') {
        ++j;
        if (!number(out.max)) out.max = -1;
    }
    if (j >= s.size() || s[j] != '}') return false;
    out.end = j + 1;
    if (out.min > kBoundMax || out.max > kBoundMax) throw EPatternSyntax("interval bound larger than 32767", i + 1);
    return true;
}

// Translation of one POSIX bracket expression starting at the '[' at index i into an engine
// class; `i` is left after its closing ']'.
std::string TranslateBracket(const std::string& s, std::size_t& i)
{
    const std::size_t open = i;
    ++i;
    std::string out = "[";
    if (i < s.size() && s[i] == '^') {
        out += '^';
        ++i;
    }
    // One member at index i, moved past it: a character, or a collating element [.c.] or an
    // equivalence class [=c=] of one character, which stands for that character as in grep
    // (a name of more characters is refused as grep does).
    const auto member = [&s](std::size_t& at) {
        if (s[at] == '[' && at + 1 < s.size() && (s[at + 1] == '.' || s[at + 1] == '=')) {
            const char kind = s[at + 1];
            const std::size_t close = s.find(std::string(1, kind) + "]", at + 2);
            if (close == std::string::npos) throw EPatternSyntax("unmatched [" + std::string(1, kind), at + 1);
            const std::string name = s.substr(at + 2, close - at - 2);
            if (name.empty() || CharLength(name, 0) != name.size())
                throw EPatternSyntax("invalid collation character [" + std::string(1, kind) + name + kind + "]", at + 1);
            at = close + 2;
            return name;
        }
        const std::size_t n = CharLength(s, at);
        at += n;
        return s.substr(at - n, n);
    };
    const auto quoted = [](std::string c) {
        if (c == "\\" || c == "]" || c == "-" || c == "^" || c == "[") c = "\\" + c;
        return c;
    };
    // grep refuses what reads as a misplaced class, [:space:]: a ':' first and last, some
    // other character between, nothing but plain characters.
    const bool colonFirst = i < s.size() && s[i] == ':';
    bool colonLast = false, colonOther = false, plainOnly = true;
    bool first = true;
    while (true) {
        if (i >= s.size()) throw EPatternSyntax("unmatched [", open + 1);
        if (s[i] == ']' && !first) {
            ++i;
            break;
        }
        first = false;
        if (s[i] == '[' && i + 1 < s.size() && s[i + 1] == ':') {
            const std::size_t close = s.find(":]", i + 2);
            if (close == std::string::npos) throw EPatternSyntax("unmatched [:", i + 1);
            const std::string name = s.substr(i + 2, close - i - 2);
            Ranges members;
            if (!NamedClass(name, members)) throw EPatternSyntax("unknown character class [:" + name + ":]", i + 1);
            out += ClassBody(members);
            i = close + 2;
            plainOnly = false;
            continue;
        }
        // One character, or a range of two; in POSIX brackets a backslash is a plain character.
        if (s[i] == '[' && i + 1 < s.size() && (s[i + 1] == '.' || s[i + 1] == '=')) plainOnly = false;
        const std::string low = member(i);
        colonLast = low == ":";
        colonOther = colonOther || !colonLast;
        std::string element = quoted(low);
        if (element[0] == '\0') element = kZeroByteMember;
        out += element;
        if (i + 1 < s.size() && s[i] == '-' && s[i + 1] != ']') {
            ++i;
            plainOnly = false;
            const std::string high = member(i);
            const auto code = [](const std::string& c) {
                const auto byte = [&c](std::size_t k) { return static_cast<unsigned char>(c[k]); };
                return c.size() == 2 ? byte(0) * 256u + byte(1) : byte(0);
            };
            const unsigned lo = code(low), hi = code(high);
            if (lo == 0 || (lo < kLineFeed && hi > kLineFeed)) {
                // Written out so that the line feed inside the range is left out of it, and
                // the zero byte, which matches nothing (see kZeroByte).
                out.erase(out.size() - element.size());
                out += hi == 0 ? std::string(kZeroByteMember) : ClassBody({{std::max(lo, 1u), hi}});
                continue;
            }
            out += "-" + quoted(high);
        }
    }
    if (colonFirst && colonLast && colonOther && plainOnly)
        throw EPatternSyntax("character class syntax is [[:space:]], not [:space:]", 0);
    return out + "]";
}

}  // namespace

bool IsWordCode(unsigned code)
{
    static const Ranges word = WordCharacters();  // asked for every match under -w
    for (const auto& [lo, hi] : word)
        if (code >= lo && code <= hi) return true;
    return false;
}

std::string WordClass(bool negated) { return std::string(negated ? "[^" : "[") + ClassBody(WordCharacters()) + "]"; }

namespace {

// The cased blocks: upper-case codes [upper, upper + count) and their lower-case partners.
// Cyrillic lower case skips the code 0x847F (not a trail byte).
struct CaseBlock {
    unsigned upper, lower, count;
};
const CaseBlock kCaseBlocks[] = {{0x41, 0x61, 26}, {0x8260, 0x8281, 26}, {0x839F, 0x83BF, 24}, {0x8440, 0x8470, 33}};

unsigned LowerAt(const CaseBlock& b, unsigned k)
{
    const unsigned code = b.lower + k;
    return b.upper == 0x8440 && code >= 0x847F ? code + 1 : code;
}

// The case partners of the codes in [lo, hi], as ranges.
Ranges Partners(unsigned lo, unsigned hi)
{
    Ranges out;
    const auto add = [&out](unsigned code) {
        if (!out.empty() && out.back().second + 1 == code) out.back().second = code;
        else out.emplace_back(code, code);
    };
    for (const CaseBlock& b : kCaseBlocks) {
        for (unsigned k = 0; k < b.count; ++k) {
            const unsigned upper = b.upper + k, lower = LowerAt(b, k);
            if (upper >= lo && upper <= hi) add(lower);
        }
        for (unsigned k = 0; k < b.count; ++k) {
            const unsigned upper = b.upper + k, lower = LowerAt(b, k);
            if (lower >= lo && lower <= hi) add(upper);
        }
    }
    return out;
}

// One character of an engine-syntax pattern at index i (a backslash escape read as the
// engine reads it): its code, and i moved past it.
unsigned ReadCode(const std::string& s, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (s[i] != '\\' || i + 1 >= s.size()) {
        const std::size_t n = CharLength(s, i);
        const unsigned code = n == 2 ? byte(i) * 256u + byte(i + 1) : byte(i);
        i += n;
        return code;
    }
    ++i;
    const char c = s[i];
    const auto digits = [&](int base, std::size_t max) {
        unsigned value = 0;
        std::size_t count = 0;
        while (i < s.size() && count < max) {
            const char d = s[i];
            int v = -1;
            if (d >= '0' && d <= '9') v = d - '0';
            else if (base == 16 && d >= 'a' && d <= 'f') v = d - 'a' + 10;
            else if (base == 16 && d >= 'A' && d <= 'F') v = d - 'A' + 10;
            if (v < 0 || v >= base) break;
            value = value * base + static_cast<unsigned>(v);
            ++i, ++count;
        }
        return value;
    };
    switch (c) {
    case 'b': ++i; return 0x08;
    case 'r': ++i; return 0x0D;
    case 'n': ++i; return 0x0A;
    case 't': ++i; return 0x09;
    case 'x': ++i; return digits(16, 4);
    default: break;
    }
    if (c >= '0' && c <= '7') return digits(8, 6);
    // Any other escaped character stands for itself, read whole: an escaped backslash is one
    // character, not the start of another escape.
    const std::size_t n = CharLength(s, i);
    const unsigned code = n == 2 ? byte(i) * 256u + byte(i + 1) : byte(i);
    i += n;
    return code;
}

}  // namespace

std::string FoldCase(const std::string& s)
{
    std::string out;
    bool inClass = false;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (!inClass) {
            if (c == '[') {
                inClass = true;
                out += c;
                ++i;
                if (i < s.size() && s[i] == '^') out += s[i++];
                continue;
            }
            if (c != '\\' && c != '\0' && std::string("()|*+?.^$]").find(c) != std::string::npos) {
                out += c;
                ++i;
                continue;
            }
            const std::size_t start = i;
            const unsigned code = ReadCode(s, i);
            const Ranges partners = Partners(code, code);
            if (partners.empty()) out += s.substr(start, i - start);
            else out += "[" + ClassBody({{code, code}}) + ClassBody(partners) + "]";
            continue;
        }
        if (c == ']') {
            inClass = false;
            out += c;
            ++i;
            continue;
        }
        // A member or a range, as the engine's scanner reads them; the partners follow it.
        const std::size_t start = i;
        const unsigned lo = ReadCode(s, i);
        unsigned hi = lo;
        if (i + 1 < s.size() && s[i] == '-' && s[i + 1] != ']') {
            ++i;
            hi = ReadCode(s, i);
        }
        out += s.substr(start, i - start);
        if (hi >= lo) out += ClassBody(Partners(lo, hi));
    }
    return out;
}

void CheckEngineSyntax(const std::string& s)
{
    bool inClass = false;
    bool atomBefore = false;  // something an interval could repeat stands just before
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (inClass) {
            if (c == ']') {
                inClass = false;
                atomBefore = true;
                ++i;
            } else if (c == '[' && i + 1 < s.size() && (s[i + 1] == ':' || s[i + 1] == '=' || s[i + 1] == '.')) {
                const std::size_t close = s.find(std::string(1, s[i + 1]) + "]", i + 2);
                if (close != std::string::npos)
                    throw EPatternSyntax("'" + s.substr(i, close + 2 - i) +
                                             "' is a POSIX bracket class, which this syntax would take as plain characters",
                                         i + 1);
                ++i;
            } else if (c == '\\' && i + 1 < s.size()) {
                if (std::string("wWdDsS").find(s[i + 1]) != std::string::npos)
                    throw EPatternSyntax("'" + s.substr(i, 2) + "' is not supported in this syntax (it would match a plain '" +
                                             s.substr(i + 1, 1) + "')",
                                         i + 1);
                i += 1 + CharLength(s, i + 1);
            } else {
                i += CharLength(s, i);
            }
            continue;
        }
        if (c == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            static const std::string kForeign = "wWdDsSbB<>";
            if (kForeign.find(next) != std::string::npos) {
                const std::string what = std::string("\\") + next;
                const std::string plain = next == 'b' ? "a backspace" : "a plain '" + std::string(1, next) + "'";
                throw EPatternSyntax("'" + what + "' is not supported in this syntax (it would match " + plain + ")",
                                     i + 1);
            }
            i += 1 + CharLength(s, i + 1);
            atomBefore = true;
            continue;
        }
        if (c == '{' && atomBefore) {
            Interval interval;
            if (ReadInterval(s, i, interval))
                throw EPatternSyntax("'" + s.substr(i, interval.end - i) +
                                         "' is an interval, which this syntax would take as plain characters "
                                         "(write \\{ for a brace)",
                                     i + 1);
        }
        if (c == '[') {
            inClass = true;
            ++i;
            if (i < s.size() && s[i] == '^') ++i;
            continue;
        }
        atomBefore = !(c == '(' || c == '|' || c == '^');
        i += CharLength(s, i);
    }
}

namespace {

std::string PlaceAnchors(const std::string& pattern);  // below

// TranslateExtended, with the ")" that closes no group either a plain character (ERE) or an
// error (BRE, where it was written "\\)").
std::string Translate(const std::string& s, std::size_t maxLength, bool loneCloseIsPlain)
{
    std::string out;
    std::vector<std::size_t> groups;         // where each open group starts in `out`
    std::size_t atom = std::string::npos;    // where the last atom starts in `out`
    std::size_t repeatedTo = std::string::npos;  // where the last repetition ends in `out`
    auto tooLong = [&](std::size_t position) {
        if (out.size() > maxLength)
            throw EPatternSyntax("the expression grows past " + std::to_string(maxLength) +
                                     " bytes when its intervals are written out",
                                 position);
    };
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 >= s.size()) throw EPatternSyntax("trailing backslash", at + 1);
            const char next = s[i + 1];
            if (next >= '1' && next <= '9')
                throw EPatternSyntax("back-references (\\" + std::string(1, next) + ") are not supported", at + 1);
            if (next == 'b' || next == 'B' || next == '<' || next == '>')
                throw EPatternSyntax("word boundaries (\\" + std::string(1, next) + ") are not supported", at + 1);
            atom = out.size();
            switch (next) {
            case 'w': out += WordClass(false); break;
            case 'W': out += WordClass(true); break;
            case 'd': out += "[" + ClassBody(kDigit) + "]"; break;
            case 'D': out += "[^" + ClassBody(kDigit) + "]"; break;
            case 's': out += "[" + ClassBody(kSpace) + "]"; break;
            case 'S': out += "[^" + ClassBody(kSpace) + "]"; break;
            default: out += s.substr(i, 1 + CharLength(s, i + 1)); break;
            }
            i += 1 + CharLength(s, i + 1);
            continue;
        }
        if (c == '[') {
            atom = out.size();
            out += TranslateBracket(s, i);
            continue;
        }
        if (c == '{') {
            Interval interval;
            if (ReadInterval(s, i, interval)) {
                if (atom == std::string::npos) throw EPatternSyntax("an interval must follow something to repeat", at + 1);
                if (interval.max >= 0 && interval.max < interval.min)
                    throw EPatternSyntax("invalid interval: the minimum is larger than the maximum", at + 1);
                const std::string unit = out.substr(atom);
                out.erase(atom);
                for (long k = 0; k < interval.min; ++k) {
                    out += unit;
                    tooLong(at + 1);
                }
                if (interval.max < 0) {
                    out += "(" + unit + ")*";
                } else {
                    for (long k = interval.min; k < interval.max; ++k) {
                        out += "(" + unit + ")?";
                        tooLong(at + 1);
                    }
                }
                tooLong(at + 1);
                repeatedTo = out.size();
                i = interval.end;
                continue;
            }
            // "{}" after something to repeat is refused as grep does; otherwise not an
            // interval but a plain brace.
            if (atom != std::string::npos && i + 1 < s.size() && s[i + 1] == '}')
                throw EPatternSyntax("invalid content of {}", at + 1);
            atom = out.size();
            out += '{';
            ++i;
            continue;
        }
        switch (c) {
        case '(':
            groups.push_back(out.size());
            atom = std::string::npos;
            out += c;
            break;
        case ')':
            if (groups.empty()) {
                if (!loneCloseIsPlain) throw EPatternSyntax("unmatched )", at + 1);
                // A ")" that closes no group is a plain character, as in GNU grep.
                atom = out.size();
                out += "\\)";
                break;
            }
            atom = groups.back();
            groups.pop_back();
            out += c;
            break;
        case '|':
            atom = std::string::npos;
            out += c;
            break;
        case '^':
        case '$':
            // A sign after an anchor repeats it (^* is the empty string); see PlaceAnchors.
            atom = out.size();
            out += c;
            break;
        case '*':
        case '+':
        case '?':
            // With nothing to repeat (the start of the pattern, a group or an alternative) the
            // sign repeats the empty string, as in grep: left out. A repetition of a
            // repetition (a**, a+?) repeats the group of both, which the engine needs written.
            if (atom == std::string::npos) break;
            if (repeatedTo == out.size()) {
                out.insert(atom, 1, '(');
                out += ')';
            }
            out += c;
            repeatedTo = out.size();
            break;
        case ']':
            atom = out.size();
            out += "\\]";
            break;
        case '\0':
            atom = out.size();
            out += kZeroByte;
            break;
        default:
            atom = out.size();
            out += s.substr(i, CharLength(s, i));
            i += CharLength(s, i);
            continue;
        }
        ++i;
    }
    return PlaceAnchors(out);
}

}  // namespace

std::string TranslateExtended(const std::string& s, std::size_t maxLength) { return Translate(s, maxLength, true); }

std::string TranslateBasic(const std::string& s, std::size_t maxLength)
{
    std::string out;
    std::vector<std::size_t> from;  // the pattern's byte index of each byte of `out`
    const auto put = [&](const std::string& text, std::size_t at) {
        out += text;
        from.insert(from.end(), text.size(), at);
    };
    // Whether index i (after a '$') ends the pattern, a group or an alternative.
    const auto atEnd = [&](std::size_t i) {
        return i == s.size() || (i + 1 < s.size() && s[i] == '\\' && (s[i + 1] == ')' || s[i + 1] == '|'));
    };
    bool open = true;  // at the start of the pattern, a group or an alternative
    bool bare = true;  // nothing to repeat: there, or right after a '^' anchor
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char c = s[i];
        const bool wasOpen = open, wasBare = bare;
        open = bare = false;
        if (c == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            const std::size_t n = 1 + CharLength(s, i + 1);
            if (next == '{' && wasBare) {
                // Nothing to repeat: a plain brace, as GNU grep reads it.
                put("\\{", at);
                i += n;
                continue;
            }
            if (next == '{') {
                // An interval, which must be complete and well formed.
                const std::size_t close = s.find("\\}", i + 2);
                if (close == std::string::npos) throw EPatternSyntax("unmatched \\{", at + 1);
                const std::string body = s.substr(i + 2, close - i - 2);
                const std::size_t comma = body.find(',');
                const auto digits = [](const std::string& t) {
                    return t.find_first_not_of("0123456789") == std::string::npos;
                };
                if (body.empty() || !(comma == std::string::npos ? digits(body)
                                                                 : digits(body.substr(0, comma)) && digits(body.substr(comma + 1))))
                    throw EPatternSyntax("invalid content of \\{\\}", at + 1);
            }
            switch (next) {
            case '(': case ')': case '{': case '}': case '|': case '+': case '?':
                put(std::string(1, next), at);
                open = bare = next == '(' || next == '|';
                break;
            default: put(s.substr(i, n), at); break;
            }
            i += n;
            continue;
        }
        if (c == '[') {
            // Copied as it is: brackets read alike in both syntaxes.
            std::size_t j = i + 1;
            if (j < s.size() && s[j] == '^') ++j;
            if (j < s.size() && s[j] == ']') ++j;
            while (j < s.size() && s[j] != ']') {
                if (s[j] == '[' && j + 1 < s.size() && (s[j + 1] == ':' || s[j + 1] == '=' || s[j + 1] == '.')) {
                    const std::size_t close = s.find(std::string(1, s[j + 1]) + "]", j + 2);
                    if (close != std::string::npos) {
                        j = close + 2;
                        continue;
                    }
                }
                j += CharLength(s, j);
            }
            j = std::min(s.size(), j + 1);
            for (std::size_t k = i; k < j; ++k) put(std::string(1, s[k]), k);
            i = j;
            continue;
        }
        switch (c) {
        case '*': put(wasBare ? "\\*" : "*", at); break;
        case '^':
            if (wasOpen) {
                put("^", at);
                bare = true;
            } else {
                put("\\^", at);
            }
            break;
        case '$': put(atEnd(i + 1) ? "$" : "\\$", at); break;
        case '(': case ')': case '{': case '}': case '|': case '+': case '?':
            put("\\" + std::string(1, c), at);
            break;
        default: put(s.substr(i, CharLength(s, i)), at); break;
        }
        i += CharLength(s, i);
    }
    try {
        return Translate(out, maxLength, false);
    } catch (const EPatternSyntax& e) {
        if (e.Position() == 0) throw;
        const std::size_t k = e.Position() - 1;
        throw EPatternSyntax(e.what(), k < from.size() ? from[k] + 1 : s.size());
    }
}

namespace {

// One token of an engine-syntax pattern: an atom ('c': a character, an escape, a class or
// '.') or an operator, by its own character; [from, to) in the pattern.
struct Token {
    char kind;
    std::size_t from, to;
};

std::vector<Token> Tokens(const std::string& s)
{
    std::vector<Token> out;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        std::size_t to = i + CharLength(s, i);
        char kind = 'c';
        if (c == '\\') {
            to = i + 1 < s.size() ? i + 1 + CharLength(s, i + 1) : i + 1;
        } else if (c == '[') {
            std::size_t j = i + 1;
            if (j < s.size() && s[j] == '^') ++j;
            while (j < s.size() && s[j] != ']') j += s[j] == '\\' && j + 1 < s.size() ? 1 + CharLength(s, j + 1) : CharLength(s, j);
            to = std::min(s.size(), j + 1);
        } else if (std::string("()|*+?^$").find(c) != std::string::npos) {
            kind = c;
        }
        out.push_back({kind, i, to});
        i = to;
    }
    return out;
}

// A parsed engine-syntax pattern, for PlaceAnchors: a group's alternatives are sequences of
// items, each with its repetition signs.
struct Item;
using Sequence = std::vector<Item>;
struct Item {
    char kind;                        // 'c' an atom, '^', '$', '(' a group
    std::string text;                 // an atom's own text
    std::vector<Sequence> branches;   // a group's alternatives
    std::string signs;                // the * + ? after it
};

class AnchorTree {
public:
    explicit AnchorTree(const std::string& s) : s_(s), t_(Tokens(s)) {}
    // False for what does not parse (a stray ')' or a sign with nothing before it).
    bool Parse(std::vector<Sequence>& out)
    {
        out = Branches();
        return k_ == t_.size() && ok_;
    }

private:
    char Kind() const { return k_ < t_.size() ? t_[k_].kind : '\0'; }
    std::vector<Sequence> Branches()
    {
        std::vector<Sequence> out{Items()};
        while (Kind() == '|') {
            ++k_;
            out.push_back(Items());
        }
        return out;
    }
    Sequence Items()
    {
        Sequence out;
        while (Kind() != '\0' && Kind() != '|' && Kind() != ')') {
            const Token& token = t_[k_++];
            if (token.kind == '*' || token.kind == '+' || token.kind == '?') {
                if (out.empty()) ok_ = false;
                else out.back().signs += token.kind;
                continue;
            }
            Item item{token.kind, s_.substr(token.from, token.to - token.from), {}, {}};
            if (token.kind == '(') {
                item.branches = Branches();
                if (Kind() == ')') ++k_;
                else ok_ = false;
            }
            out.push_back(std::move(item));
        }
        return out;
    }

    const std::string& s_;
    std::vector<Token> t_;
    std::size_t k_ = 0;
    bool ok_ = true;
};

bool Optional(const Item& item) { return item.signs.find_first_of("*?") != std::string::npos; }

bool Nullable(const Item& item)
{
    if (Optional(item) || item.kind == '^' || item.kind == '$') return true;
    if (item.kind != '(') return false;
    for (const Sequence& branch : item.branches)
        if (std::all_of(branch.begin(), branch.end(), Nullable)) return true;
    return false;
}

bool AnchorFree(const Item& item)
{
    if (item.kind == '^' || item.kind == '$') return false;
    for (const Sequence& branch : item.branches)
        if (!std::all_of(branch.begin(), branch.end(), AnchorFree)) return false;
    return true;
}

// Whether every match of the item starts with the anchor `anchor` (^, looking at the first
// items) or ends with it ($, looking at the last).
bool Anchored(const Item& item, char anchor)
{
    if (!item.signs.empty()) return false;
    if (item.kind == anchor) return true;
    if (item.kind != '(') return false;
    for (const Sequence& branch : item.branches)
        if (branch.empty() || !Anchored(anchor == '^' ? branch.front() : branch.back(), anchor)) return false;
    return true;
}

bool Rewrite(Sequence& sequence);

// The group's alternatives rewritten and those that match nothing left out; false when none
// is left.
bool RewriteBranches(std::vector<Sequence>& branches)
{
    std::vector<Sequence> kept;
    for (Sequence& branch : branches)
        if (Rewrite(branch)) kept.push_back(std::move(branch));
    branches = std::move(kept);
    return !branches.empty();
}

// The item of the branch on the anchor's side: the first for ^, the last for $.
const Item& Edge(const Sequence& branch, char anchor) { return anchor == '^' ? branch.front() : branch.back(); }
Item& Edge(Sequence& branch, char anchor) { return anchor == '^' ? branch.front() : branch.back(); }

// Whether some match of the item (an anchor, or an unrepeated group) has the anchor at its edge.
bool MayBeAnchored(const Item& item, char anchor)
{
    if (!item.signs.empty()) return false;
    if (item.kind == anchor) return true;
    if (item.kind != '(') return false;
    for (const Sequence& branch : item.branches)
        if (!branch.empty() && MayBeAnchored(Edge(branch, anchor), anchor)) return true;
    return false;
}

// The group's alternatives with the anchor at their edge left out, as beside an item that
// cannot be empty; false when none is left.
bool DropAnchoredBranches(Item& group, char anchor)
{
    std::vector<Sequence> kept;
    for (Sequence& branch : group.branches) {
        if (!branch.empty() && Edge(branch, anchor).kind == anchor && Edge(branch, anchor).signs.empty()) continue;
        if (!branch.empty() && MayBeAnchored(Edge(branch, anchor), anchor) &&
            !DropAnchoredBranches(Edge(branch, anchor), anchor))
            continue;
        kept.push_back(std::move(branch));
    }
    group.branches = std::move(kept);
    return !group.branches.empty();
}

// Moves the anchor to the sequence's edge (^ first, $ last), as the engine needs it there. A
// ^ (or a group each of whose alternatives starts with one) after items that can be empty is
// put first, as those items match the empty string at the line's start; after an item that
// cannot be empty it never holds (false: the sequence matches nothing). A group only some of
// whose alternatives start with it gets those items inside, before its other alternatives:
// x*(^b|c) as (^b|x*(c)). Items that are empty at the start but hold other anchors ($^)
// leave the sequence as it is from there on. Likewise for $ from the end.
bool AnchorFirst(Sequence& sequence, char anchor)
{
    const std::size_t n = sequence.size();
    const bool forward = anchor == '^';
    const auto at = [&](std::size_t j) -> Item& { return sequence[forward ? j : n - 1 - j]; };
    std::size_t start = 0;  // the items before it (on the anchor's side) are left out
    bool canBeEmpty = true, clean = true;  // of the items in [start, j)
    for (std::size_t j = 0; j < n; ++j) {
        Item& item = at(j);
        if (j > start && MayBeAnchored(item, anchor)) {
            if (Anchored(item, anchor)) {
                if (!canBeEmpty) return false;
                if (!clean) break;
                start = j;
                canBeEmpty = clean = true;
            } else if (!canBeEmpty) {
                if (!DropAnchoredBranches(item, anchor)) return false;
            } else {
                if (!clean) break;
                Item others{'(', "", {}, {}};
                std::vector<Sequence> anchored;
                for (Sequence& branch : item.branches)
                    (!branch.empty() && MayBeAnchored(Edge(branch, anchor), anchor) ? anchored : others.branches)
                        .push_back(std::move(branch));
                item.branches = std::move(anchored);
                if (!others.branches.empty()) {
                    Sequence pushed;
                    for (std::size_t m = start; m < j; ++m) pushed.push_back(std::move(at(m)));
                    if (forward) pushed.push_back(std::move(others));
                    else pushed.insert(pushed.begin(), std::move(others));
                    if (!forward) std::reverse(pushed.begin() + 1, pushed.end());
                    item.branches.push_back(std::move(pushed));
                }
                start = j;
                canBeEmpty = clean = true;
            }
        }
        canBeEmpty = canBeEmpty && Nullable(item);
        clean = clean && (item.kind == anchor ? item.signs.empty() : AnchorFree(item));
    }
    if (forward) sequence.erase(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(start));
    else sequence.erase(sequence.end() - static_cast<std::ptrdiff_t>(start), sequence.end());
    return true;
}

// Rewrites a sequence so that its anchors stand where the engine reads them as anchors (see
// AnchorFirst). A repeated anchor is the anchor (^+) or nothing (^*); a repeated group each
// of whose matches starts with ^ or ends with $ holds once at most; an optional group that
// may start with ^ or end with $ is one with an empty alternative. False when the sequence
// matches nothing.
bool Rewrite(Sequence& sequence)
{
    Sequence kept;
    for (Item& item : sequence) {
        if (item.kind == '(' && !RewriteBranches(item.branches)) {
            // A group that matches nothing: the sequence too, unless the group may be skipped.
            if (!Optional(item)) return false;
            continue;
        }
        if ((item.kind == '^' || item.kind == '$') && !item.signs.empty()) {
            if (Optional(item)) continue;
            item.signs.clear();
        }
        if (item.kind == '(' && !item.signs.empty()) {
            const std::string signs = std::move(item.signs);
            item.signs.clear();
            if (!Anchored(item, '^') && !Anchored(item, '$')) item.signs = signs;
            else if (Optional(Item{'c', "", {}, signs})) item.signs = "?";
            // (^b)? as (^b|), which AnchorFirst can move.
            if (item.signs == "?" && (MayBeAnchored(Item{'(', "", item.branches, {}}, '^') ||
                                      MayBeAnchored(Item{'(', "", item.branches, {}}, '$'))) {
                item.signs.clear();
                item.branches.emplace_back();
            }
        }
        kept.push_back(std::move(item));
    }
    sequence = std::move(kept);
    // Nothing but anchors ($^): the empty line.
    if (!sequence.empty() && std::all_of(sequence.begin(), sequence.end(),
                                         [](const Item& item) { return item.kind == '^' || item.kind == '$'; })) {
        const bool start = std::any_of(sequence.begin(), sequence.end(), [](const Item& i) { return i.kind == '^'; });
        const bool end = std::any_of(sequence.begin(), sequence.end(), [](const Item& i) { return i.kind == '$'; });
        sequence.clear();
        if (start) sequence.push_back(Item{'^', "^", {}, {}});
        if (end) sequence.push_back(Item{'$', "$", {}, {}});
        return true;
    }
    return AnchorFirst(sequence, '^') && AnchorFirst(sequence, '$');
}

void Write(const std::vector<Sequence>& branches, std::string& out)
{
    for (std::size_t b = 0; b < branches.size(); ++b) {
        if (b > 0) out += '|';
        for (const Item& item : branches[b]) {
            if (item.kind == '(') {
                out += '(';
                Write(item.branches, out);
                out += ')';
            } else {
                out += item.text;
            }
            out += item.signs;
        }
    }
}

// In POSIX syntax ^ and $ are anchors wherever they stand (a^b matches nothing, a*(^b$)c*
// matches "b"); the engine reads them as anchors only at the pattern's edges. The pattern
// rewritten as Rewrite says, or unchanged when it does not parse. An anchor after items that
// can be empty but hold other anchors (x*$^), or inside a repeated group, stays as it is.
std::string PlaceAnchors(const std::string& pattern)
{
    if (pattern.find_first_of("^$") == std::string::npos) return pattern;
    std::vector<Sequence> branches;
    if (!AnchorTree(pattern).Parse(branches)) return pattern;
    if (!RewriteBranches(branches)) return "[^\\x0000-\\xFFFF]";  // matches nothing
    std::string out;
    Write(branches, out);
    return out;
}

// Recursive descent over the tokens for MatchesEmpty: alternatives, sequences, repetitions.
class EmptyMatch {
public:
    explicit EmptyMatch(std::vector<Token> tokens) : t_(std::move(tokens)) {}
    bool Whole()
    {
        bool empty = Alternatives();
        while (k_ < t_.size()) {  // a stray ')' (refused by the engine): read past it
            ++k_;
            empty = Alternatives() || empty;
        }
        return empty;
    }

private:
    char Kind() const { return k_ < t_.size() ? t_[k_].kind : '\0'; }
    bool Alternatives()
    {
        bool empty = Sequence();
        while (Kind() == '|') {
            ++k_;
            empty = Sequence() || empty;
        }
        return empty;
    }
    bool Sequence()
    {
        bool empty = true;
        while (Kind() != '\0' && Kind() != '|' && Kind() != ')') empty = Repeated() && empty;
        return empty;
    }
    bool Repeated()
    {
        bool empty = false;
        const char kind = Kind();
        ++k_;
        if (kind == '(') {
            empty = Alternatives();
            if (Kind() == ')') ++k_;
        }
        // ^ and $ are characters of the line's line feeds to the engine: never empty. A
        // repetition sign with nothing before it (refused by the engine) counts as nothing.
        for (; Kind() == '*' || Kind() == '+' || Kind() == '?'; ++k_)
            if (Kind() != '+') empty = true;
        return empty;
    }

    std::vector<Token> t_;
    std::size_t k_ = 0;
};

// Which tokens are edge anchors: ^ at the start (start), $ at the end (end).
void FindEdgeAnchors(const std::vector<Token>& t, std::vector<bool>& start, std::vector<bool>& end)
{
    start.assign(t.size(), false);
    end.assign(t.size(), false);
    const auto repeats = [&t](std::size_t k) { return k < t.size() && (t[k].kind == '*' || t[k].kind == '+'); };
    // Forward: whether nothing but anchors and openings stand before, in each open group.
    std::vector<std::pair<bool, std::size_t>> open;  // the state at each '(', and its token
    bool atStart = true;
    for (std::size_t k = 0; k < t.size(); ++k) {
        switch (t[k].kind) {
        case '(': open.emplace_back(atStart, k); break;
        case '|': atStart = open.empty() || open.back().first; break;
        case '^': start[k] = atStart && !repeats(k + 1); break;
        case ')':
            // A group repeated by * or + can start again after a character: its anchors are
            // not at the start.
            if (!open.empty()) {
                if (repeats(k + 1))
                    for (std::size_t m = open.back().second; m < k; ++m) start[m] = false;
                open.pop_back();
            }
            atStart = false;
            break;
        default: atStart = false; break;
        }
    }
    // Backward: whether nothing but anchors and closings follow (a ? after them keeps that).
    std::vector<bool> closed;
    bool atEnd = true;
    for (std::size_t k = t.size(); k-- > 0;) {
        switch (t[k].kind) {
        case ')': closed.push_back(atEnd); break;
        case '|': atEnd = closed.empty() || closed.back(); break;
        case '$': end[k] = atEnd; break;
        case '(':
            if (!closed.empty()) closed.pop_back();
            atEnd = false;
            break;
        case '?': break;
        default: atEnd = false; break;
        }
    }
}

}  // namespace

bool MatchesEmpty(const std::string& pattern) { return EmptyMatch(Tokens(pattern)).Whole(); }

void EdgeAnchors(const std::string& pattern, bool& start, bool& end)
{
    const std::vector<Token> t = Tokens(pattern);
    std::vector<bool> starts, ends;
    FindEdgeAnchors(t, starts, ends);
    start = std::find(starts.begin(), starts.end(), true) != starts.end();
    end = std::find(ends.begin(), ends.end(), true) != ends.end();
}

std::string WithEdgeAnchors(const std::string& pattern, bool startHolds, bool endHolds)
{
    const std::vector<Token> t = Tokens(pattern);
    std::vector<bool> starts, ends;
    FindEdgeAnchors(t, starts, ends);
    const std::string kNothing = "[^\\x0000-\\xFFFF]";
    std::string out;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (starts[k]) out += startHolds ? "()" : kNothing;
        else if (ends[k]) out += endHolds ? "()" : kNothing;
        else out += pattern.substr(t[k].from, t[k].to - t[k].from);
    }
    return out;
}

std::size_t CharacterCount(const std::string& text, std::size_t position)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < position && i < text.size(); i += CharLength(text, i)) ++count;
    return count;
}

}  // namespace qv::tools
