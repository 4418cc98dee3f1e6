// Exact and lossless conversion of UTF-8 text to CP932, on top of Converter.
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "text/cp932.h"
#include "text_convert.h"

namespace qv::text {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 character at text[i], or 0 when the bytes there are not UTF-8
// (overlong forms, surrogates and code points past U+10FFFF included); its code point in cp.
std::size_t Utf8Length(std::string_view text, std::size_t i, std::uint32_t& cp)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = b(0);
    std::size_t n;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

std::string CodePointName(std::uint32_t cp)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// Rows of CP932 where no character is defined: their codes stand in for what has no CP932 form.
bool IsStandInLead(unsigned char b) { return b == 0x85 || b == 0x86 || b == 0xEB || b == 0xEC || b == 0xEF; }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool IsLead(unsigned char b) { return cp932::IsLeadByte(b); }

// Converts one non-ASCII UTF-8 character exactly: its CP932 bytes, or empty when it has no
// form that converts back to the same character. Results are kept per code point.
class ExactChars {
public:
    const std::string& Convert(std::string_view utf8, std::uint32_t cp)
    {
        auto it = cache_.find(cp);
        if (it != cache_.end()) return it->second;
        const std::string text(utf8);
        std::string cp932 = toCp932_(text);
        if (toUtf8_(cp932) != text) cp932.clear();
        return cache_.emplace(cp, std::move(cp932)).first->second;
    }

private:
    Converter toCp932_{"CP932", "UTF-8"};
    Converter toUtf8_{"UTF-8", "CP932"};
    std::unordered_map<std::uint32_t, std::string> cache_;
};

}  // namespace

std::string Utf8ToCp932Exact(const std::string& utf8)
{
    ExactChars chars;
    std::string out;
    std::size_t position = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        ++position;
        std::uint32_t cp = 0;
        const std::size_t n = Utf8Length(utf8, i, cp);
        if (n == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(utf8[i]));
            throw EUnconvertible(std::string("not valid UTF-8 (byte ") + buf + " at character " +
                                     std::to_string(position) + ")",
                                 position);
        }
        if (n == 1) {
            out += utf8[i];
        } else {
            const std::string& cp932 = chars.Convert(std::string_view(utf8).substr(i, n), cp);
            if (cp932.empty())
                throw EUnconvertible("'" + utf8.substr(i, n) + "' (" + CodePointName(cp) +
                                         ") at character " + std::to_string(position) + " has no CP932 form",
                                     position);
            out += cp932;
        }
        i += n;
    }
    return out;
}

struct LosslessText::State {
    ExactChars chars;
    std::map<std::string, std::string> standIns;           // original bytes -> code
    std::unordered_map<std::string, std::string> originals;  // code -> original bytes
    unsigned next = 0;
    Converter toUtf8{"UTF-8", "CP932"};

    const std::string& StandIn(std::string_view bytes)
    {
        const std::string key(bytes);
        auto it = standIns.find(key);
        if (it != standIns.end()) return it->second;
        static const unsigned char kLeads[] = {0x85, 0x86, 0xEB, 0xEC, 0xEF};
        constexpr unsigned kTrails = 188;  // 0x40-0x7E and 0x80-0xFC
        if (next >= sizeof kLeads * kTrails)
            throw std::runtime_error("more than 940 different characters outside CP932 in one text");
        unsigned trail = 0x40 + next % kTrails;
        if (trail >= 0x7F) ++trail;
        std::string code{static_cast<char>(kLeads[next / kTrails]), static_cast<char>(trail)};
        ++next;
        originals.emplace(code, key);
        return standIns.emplace(key, std::move(code)).first->second;
    }
};

LosslessText::LosslessText() : state_(std::make_unique<State>()) { state_->toUtf8.ReplaceInvalid(kReplacement); }
LosslessText::~LosslessText() = default;

void LosslessText::Clear()
{
    state_->standIns.clear();
    state_->originals.clear();
    state_->next = 0;
}

std::string LosslessText::ToCp932(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t n = Utf8Length(utf8, i, cp);
        if (n == 0) {
            out += state_->StandIn(utf8.substr(i, 1));
            ++i;
            continue;
        }
        const std::string& cp932 = state_->chars.Convert(utf8.substr(i, n), cp);
        out += cp932.empty() ? state_->StandIn(utf8.substr(i, n)) : cp932;
        i += n;
    }
    return out;
}

void LosslessText::FromCp932(std::string_view cp932, const std::function<void(const char*, std::size_t)>& sink)
{
    std::size_t from = 0;  // the start of the text not yet written
    for (std::size_t i = 0; i < cp932.size();) {
        const unsigned char c = static_cast<unsigned char>(cp932[i]);
        if (!IsLead(c) || i + 1 >= cp932.size()) {
            ++i;
            continue;
        }
        if (IsStandInLead(c) && IsTrail(static_cast<unsigned char>(cp932[i + 1]))) {
            auto it = state_->originals.find(std::string(cp932.substr(i, 2)));
            if (it != state_->originals.end()) {
                state_->toUtf8.Write(cp932.substr(from, i - from), sink);
                sink(it->second.data(), it->second.size());
                i += 2;
                from = i;
                continue;
            }
        }
        i += 2;
    }
    state_->toUtf8.Write(cp932.substr(from), sink);
}

std::string LosslessText::FromCp932(std::string_view cp932)
{
    std::string out;
    FromCp932(cp932, [&out](const char* p, std::size_t n) { out.append(p, n); });
    return out;
}

}  // namespace qv::text
