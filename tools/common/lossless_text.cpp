// Exact and lossless conversion of UTF-8 text to CP932, on top of Converter.
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/cp932.h"
#include "text/cp932_one_way.h"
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

// The stand-in codes, in the order they are handed out: 188 trail bytes (0x40-0x7E, 0x80-0xFC)
// in each row. The last ones are kept for the characters of text/cp932_one_way.h.
constexpr unsigned char kStandInLeads[] = {0x85, 0x86, 0xEB, 0xEC, 0xEF};
constexpr unsigned kStandInTrails = 188;
constexpr unsigned kOneWay = sizeof cp932::kOneWayChars / sizeof *cp932::kOneWayChars;
constexpr unsigned kFreeStandIns = sizeof kStandInLeads * kStandInTrails - kOneWay;

std::string StandInCode(unsigned index)
{
    unsigned trail = 0x40 + index % kStandInTrails;
    if (trail >= 0x7F) ++trail;
    return {static_cast<char>(kStandInLeads[index / kStandInTrails]), static_cast<char>(trail)};
}

// The stand-in of one of text/cp932_one_way.h's characters: the same in every text, so that a
// pattern can name it.
std::string OneWayStandIn(const cp932::OneWayChar& c)
{
    return StandInCode(kFreeStandIns + static_cast<unsigned>(&c - cp932::kOneWayChars));
}

// The UTF-8 character a one-way stand-in code stands for, or nullptr.
const std::string* OneWayOriginal(const std::string& code)
{
    static const std::vector<std::pair<std::string, std::string>> kCodes = [] {
        std::vector<std::pair<std::string, std::string>> codes;
        for (const cp932::OneWayChar& c : cp932::kOneWayChars) {
            // Each is two or three bytes long in UTF-8.
            std::string utf8;
            if (c.from < 0x800) {
                utf8 = {static_cast<char>(0xC0 | c.from >> 6), static_cast<char>(0x80 | (c.from & 0x3F))};
            } else {
                utf8 = {static_cast<char>(0xE0 | c.from >> 12), static_cast<char>(0x80 | (c.from >> 6 & 0x3F)),
                        static_cast<char>(0x80 | (c.from & 0x3F))};
            }
            codes.emplace_back(OneWayStandIn(c), std::move(utf8));
        }
        return codes;
    }();
    for (const auto& [standIn, utf8] : kCodes)
        if (standIn == code) return &utf8;
    return nullptr;
}

// UTF-8 as CP932, exactly; the one-way characters as their CP932 look-alikes, or with
// `oneWayStandIns` as their stand-ins.
std::string Exact(const std::string& utf8, ExactChars& chars, bool oneWayStandIns)
{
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
            const std::string& form = chars.Convert(std::string_view(utf8).substr(i, n), cp);
            if (const cp932::OneWayChar* oneWay = form.empty() ? cp932::FindOneWay(cp) : nullptr) {
                // 〜 U+301C and the like: the CP932 character iconv takes them as.
                if (oneWayStandIns) {
                    out += OneWayStandIn(*oneWay);
                } else {
                    out += static_cast<char>(oneWay->code >> 8);
                    out += static_cast<char>(oneWay->code & 0xFF);
                }
            } else if (form.empty()) {
                throw EUnconvertible("'" + utf8.substr(i, n) + "' (" + CodePointName(cp) +
                                         ") at character " + std::to_string(position) + " has no CP932 form",
                                     position);
            } else {
                out += form;
            }
        }
        i += n;
    }
    return out;
}

}  // namespace

std::string Utf8ToCp932Exact(const std::string& utf8)
{
    ExactChars chars;
    return Exact(utf8, chars, false);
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
        if (next >= kFreeStandIns)
            throw std::runtime_error("more than " + std::to_string(kFreeStandIns) +
                                     " different characters outside CP932 in one text");
        std::string code = StandInCode(next++);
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

std::string LosslessText::ExactToCp932(const std::string& utf8) { return Exact(utf8, state_->chars, true); }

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
        if (!cp932.empty()) out += cp932;
        else if (const cp932::OneWayChar* oneWay = cp932::FindOneWay(cp)) out += OneWayStandIn(*oneWay);
        else out += state_->StandIn(utf8.substr(i, n));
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
            const std::string code(cp932.substr(i, 2));
            auto it = state_->originals.find(code);
            const std::string* original = it != state_->originals.end() ? &it->second : OneWayOriginal(code);
            if (original != nullptr) {
                state_->toUtf8.Write(cp932.substr(from, i - from), sink);
                sink(original->data(), original->size());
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
