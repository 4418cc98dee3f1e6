#include "utf8_input.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "text/cp932_one_way.h"
#include "text_convert.h"

namespace qv::grep_command {
namespace {

constexpr std::uint32_t kInvalidKey = 0x110000;
// Rows of CP932 without characters, 188 trail bytes each (0x40-0x7E, 0x80-0xFC): 940 codes.
constexpr unsigned char kStandInLeads[] = {0x85, 0x86, 0xEB, 0xEC, 0xEF};
constexpr unsigned kStandIns = sizeof kStandInLeads * 188;

// The length of the UTF-8 character at p[0] (at most `left` bytes there), or 0 when the bytes
// are not one; its code point in cp.
std::size_t CharAt(const unsigned char* p, std::size_t left, std::uint32_t& cp)
{
    const unsigned c = p[0];
    std::size_t n;
    if (c < 0x80) return cp = c, 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (n > left) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[k] & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// How many bytes from the start of p[0, n) are UTF-8 characters; nonAscii is set when one is not ASCII.
std::size_t Utf8Prefix(const unsigned char* p, std::size_t n, bool& nonAscii)
{
    std::size_t i = 0;
    while (i < n) {
        std::uint64_t w;
        if (i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        std::uint32_t cp;
        const std::size_t len = CharAt(p + i, n - i, cp);
        if (len == 0) return i;
        nonAscii = nonAscii || len > 1;
        i += len;
    }
    return n;
}

// The CP932 code of each code point (a page of 256 at a time, made the first time one is
// needed, shared by all searches): 0 for none, below 0x100 a single byte, else two bytes. A
// code counts only where it converts back to the same character, or where the character is
// one of those typed text takes as a CP932 look-alike (〜 U+301C as ～): as the pattern's do.
class CodeTable {
public:
    std::uint16_t Code(std::uint32_t cp)
    {
        const Page* page = pages_[cp >> 8].load(std::memory_order_acquire);
        if (page == nullptr) page = Build(cp >> 8);
        return (*page)[cp & 0xFF];
    }

private:
    using Page = std::array<std::uint16_t, 256>;
    const Page* Build(std::uint32_t index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const Page* page = pages_[index].load(std::memory_order_acquire)) return page;
        auto page = std::make_unique<Page>();
        page->fill(0);
        for (std::uint32_t k = 0; k < 256; ++k) {
            const std::uint32_t cp = index << 8 | k;
            if (cp < 0x80 || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
            std::string utf8;
            if (cp < 0x800) utf8 = {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
            else if (cp < 0x10000)
                utf8 = {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                        static_cast<char>(0x80 | (cp & 0x3F))};
            else
                utf8 = {static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
                        static_cast<char>(0x80 | (cp >> 6 & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
            const std::string cp932 = toCp932_(utf8);
            if (cp932.empty() || cp932.size() > 2 || toUtf8_(cp932) != utf8) {
                if (const cp932::OneWayChar* oneWay = cp932::FindOneWay(cp)) (*page)[k] = oneWay->code;
                continue;
            }
            const auto b0 = static_cast<unsigned char>(cp932[0]);
            (*page)[k] = static_cast<std::uint16_t>(cp932.size() == 1 ? b0 : b0 << 8 | static_cast<unsigned char>(cp932[1]));
        }
        const Page* made = page.get();
        owned_[index] = std::move(page);
        pages_[index].store(made, std::memory_order_release);
        return made;
    }

    std::array<std::atomic<const Page*>, 0x1100> pages_{};
    std::array<std::unique_ptr<Page>, 0x1100> owned_;
    std::mutex mutex_;
    qv::text::Converter toCp932_{"CP932", "UTF-8"};
    qv::text::Converter toUtf8_{"UTF-8", "CP932"};
};

CodeTable& Codes()
{
    static CodeTable table;
    return table;
}

}  // namespace

bool IsUtf8Text(const char* p, std::size_t n)
{
    bool nonAscii = false;
    return Utf8Prefix(reinterpret_cast<const unsigned char*>(p), n, nonAscii) == n;
}

bool LooksLikeUtf8(const char* p, std::size_t n, bool whole)
{
    if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) return true;
    bool nonAscii = false;
    const std::size_t valid = Utf8Prefix(reinterpret_cast<const unsigned char*>(p), n, nonAscii);
    if (!nonAscii) return false;
    if (valid == n) return true;
    // A character cut at the end of the block: what there is of it must be a start.
    if (whole || n - valid >= 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const unsigned lead = b[valid];
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4 || need <= n - valid) return false;
    for (std::size_t k = valid + 1; k < n; ++k)
        if ((b[k] & 0xC0) != 0x80) return false;
    return true;
}

std::uint16_t Utf8Input::StandIn(std::uint32_t key)
{
    const auto it = standIns_.find(key);
    if (it != standIns_.end()) return it->second;
    if (standIns_.size() >= kStandIns) {
        // More different characters than codes: codes are handed out afresh (the caller makes
        // sure a line does not mix the two rounds where it can).
        standIns_.clear();
        standInsFull_ = true;
    }
    const auto n = static_cast<unsigned>(standIns_.size());
    unsigned trail = 0x40 + n % 188;
    if (trail >= 0x7F) ++trail;
    const auto code = static_cast<std::uint16_t>(kStandInLeads[n / 188] << 8 | trail);
    standIns_.emplace(key, code);
    return code;
}

std::size_t Utf8Input::ToEngine(const char* text, std::size_t n, char* out, bool skipMark, std::vector<std::uint32_t>* map)
{
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    CodeTable& codes = Codes();
    // Half the codes used: a fresh start, so that a piece seldom runs out of them.
    if (standIns_.size() > kStandIns / 2) standIns_.clear();
    standInsFull_ = false;
    std::size_t i = skipMark && n >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    std::size_t k = 0;
    std::size_t restartedAt = SIZE_MAX;  // the line converted again after the codes ran out
    if (map != nullptr) map->clear();
    while (i < n) {
        if (b[i] < 0x80) {
            std::size_t j = i + 1;
            while (j + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, b + j, 8);
                if ((w & 0x8080808080808080u) != 0) break;
                j += 8;
            }
            while (j < n && b[j] < 0x80) ++j;
            std::memcpy(out + k, b + i, j - i);
            if (map != nullptr)
                for (std::size_t a = i; a < j; ++a) map->push_back(static_cast<std::uint32_t>(a));
            k += j - i;
            i = j;
            continue;
        }
        std::uint32_t cp;
        std::size_t len = CharAt(b + i, n - i, cp);
        std::uint16_t code = 0;
        if (len != 0) code = codes.Code(cp);
        if (code == 0) {
            if (len == 0) cp = kInvalidKey + b[i], len = 1;
            code = StandIn(cp);
            if (standInsFull_) {
                standInsFull_ = false;
                // Codes were handed out afresh in this line: it is converted again from its
                // start, unless it already was.
                const void* lf = nullptr;
                for (std::size_t a = i; a > 0 && lf == nullptr; --a)
                    if (b[a - 1] == '\n') lf = b + a - 1;
                const std::size_t lineIn = lf != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - b) + 1 : 0;
                if (lineIn != restartedAt && lineIn != i) {
                    restartedAt = lineIn;
                    std::size_t lineOut = k;
                    while (lineOut > 0 && out[lineOut - 1] != '\n') --lineOut;
                    i = lineIn;
                    k = lineOut;
                    if (map != nullptr) map->resize(k);
                    standIns_.clear();
                    continue;
                }
            }
        }
        if (code < 0x100) {
            out[k++] = static_cast<char>(code);
            if (map != nullptr) map->push_back(static_cast<std::uint32_t>(i));
        } else {
            out[k++] = static_cast<char>(code >> 8);
            out[k++] = static_cast<char>(code & 0xFF);
            if (map != nullptr) map->insert(map->end(), 2, static_cast<std::uint32_t>(i));
        }
        i += len;
    }
    if (map != nullptr) map->push_back(static_cast<std::uint32_t>(n));
    return k;
}

void Utf8Input::ToCp932(std::string_view utf8, OutBuffer& out)
{
    const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    CodeTable& codes = Codes();
    std::size_t from = 0;  // the start of the bytes not yet written
    for (std::size_t i = 0; i < n;) {
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        std::uint32_t cp;
        const std::size_t len = CharAt(b + i, n - i, cp);
        const std::uint16_t code = len != 0 ? codes.Code(cp) : 0;
        if (code == 0) {
            i += len != 0 ? len : 1;  // written as it is
            continue;
        }
        out.Put(utf8.substr(from, i - from));
        if (code < 0x100) out.Put(static_cast<char>(code));
        else {
            const char two[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            out.Put(std::string_view(two, 2));
        }
        i += len;
        from = i;
    }
    out.Put(utf8.substr(from));
}

}  // namespace qv::grep_command
