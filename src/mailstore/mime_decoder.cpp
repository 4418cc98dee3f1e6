#include "mailstore/mime_decoder.h"

#include <gmime/gmime.h>
#include <libxml/parser.h>
#include <iconv.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mailstore/html_text.h"
#include "mailstore/mail_store.h"
#include "mailstore/transfer_decoding.h"
#include "mailstore/utf8_cp932.h"

namespace {

const char kGeta[] = "\x81\xAC";        // 〓 in CP932
const char kGetaUtf8[] = "\xE3\x80\x93";  // 〓 in UTF-8

// ---- Charsets ---------------------------------------------------------------------------

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsAscii(const std::string& bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

// Length of the UTF-8 sequence starting at `p` (0 when it is not a valid one).
std::size_t Utf8Length(const unsigned char* p, std::size_t left)
{
    if (p[0] < 0x80) return 1;
    std::size_t length = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 0;
    if (length == 0 || length > left) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return length;
}

bool IsUtf8(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8Length(p + i, bytes.size() - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool HasJisEscape(const std::string& bytes)
{
    for (std::size_t at = bytes.find('\x1b'); at != std::string::npos && at + 2 < bytes.size(); at = bytes.find('\x1b', at + 1)) {
        const char a = bytes[at + 1], b = bytes[at + 2];
        if ((a == '$' && (b == 'B' || b == '@')) || (a == '(' && b == 'I')) return true;
    }
    return false;
}

// ISO-2022-JP (with the NEC rows Windows mailers send, which the C library's converter
// refuses) to CP932: JIS X 0208 pairs map arithmetically to Shift_JIS.
std::string JisToCp932(const std::string& bytes)
{
    enum { kAscii, kKanji, kKana } mode = kAscii;
    // Each byte gives at most two (a byte that is no character gives 〓).
    std::string out(bytes.size() * 2, '\0');
    char* o = &out[0];
    const auto geta = [&o] {
        *o++ = kGeta[0];
        *o++ = kGeta[1];
    };
    const std::size_t size = bytes.size();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < size; ++i) {
        // The usual runs first: ASCII up to the next escape, JIS X 0208 pairs.
        if (mode == kAscii) {
            const void* esc = std::memchr(in + i, 0x1B, size - i);
            const std::size_t run = (esc ? static_cast<const unsigned char*>(esc) - in : size) - i;
            std::memcpy(o, in + i, run);
            o += run;
            i += run;
        } else if (mode == kKanji) {
            for (; i + 1 < size; i += 2) {
                const unsigned char c = in[i], c2 = in[i + 1];
                if (c < 0x21 || c > 0x7E || c2 < 0x21 || c2 > 0x7E) break;
                *o++ = static_cast<char>(((c + 1) >> 1) + (c <= 0x5E ? 0x70 : 0xB0));
                *o++ = static_cast<char>(c2 + (c & 1 ? (c2 >= 0x60 ? 0x20 : 0x1F) : 0x7E));
            }
        }
        if (i >= size) break;
        const unsigned char c = in[i];
        if (c == 0x1B && i + 2 < size) {
            const char a = bytes[i + 1], b = bytes[i + 2];
            if (a == '$' && (b == 'B' || b == '@')) mode = kKanji;
            else if (a == '(' && (b == 'B' || b == 'J')) mode = kAscii;
            else if (a == '(' && b == 'I') mode = kKana;
            else {
                geta();
                continue;
            }
            i += 2;
        } else if (c == '\r' || c == '\n') {
            *o++ = static_cast<char>(c);  // a line break ends a broken shift as mailers do
        } else if (mode == kKanji) {
            const unsigned char c2 = i + 1 < size ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            if (c < 0x21 || c > 0x7E || c2 < 0x21 || c2 > 0x7E) {
                geta();
                continue;
            }
            ++i;
            *o++ = static_cast<char>(((c + 1) >> 1) + (c <= 0x5E ? 0x70 : 0xB0));
            *o++ = static_cast<char>(c2 + (c & 1 ? (c2 >= 0x60 ? 0x20 : 0x1F) : 0x7E));
        } else if (mode == kKana && c >= 0x21 && c <= 0x5F) {
            *o++ = static_cast<char>(c + 0x80);
        } else {
            *o++ = static_cast<char>(c);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

// One iconv descriptor per direction, opened once per thread and reset before each use.
class Converters {
public:
    ~Converters()
    {
        for (auto& entry : open_)
            if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
    }
    // The descriptor from `from` to `to`, or (iconv_t)-1 when the pair is unknown.
    iconv_t Get(const std::string& from, const std::string& to)
    {
        const std::string key = from + '>' + to;
        auto it = open_.find(key);
        if (it == open_.end()) it = open_.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
        if (it->second != reinterpret_cast<iconv_t>(-1)) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    std::unordered_map<std::string, iconv_t> open_;
};

Converters& ThreadConverters()
{
    thread_local Converters converters;
    return converters;
}

// Runs `cd` over `bytes`; a sequence it cannot take is replaced by `replacement` and skipped
// (one byte, or one UTF-8 character when `utf8Input`).
std::string Convert(iconv_t cd, const std::string& bytes, const char* replacement, bool utf8Input)
{
    std::string out;
    std::vector<char> buffer(bytes.size() * 2 + 64);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    for (;;) {
        char* o = buffer.data();
        std::size_t oLeft = buffer.size();
        const std::size_t r = inLeft ? iconv(cd, &in, &inLeft, &o, &oLeft) : iconv(cd, nullptr, nullptr, &o, &oLeft);
        const int err = errno;
        out.append(buffer.data(), static_cast<std::size_t>(o - buffer.data()));
        if (r != static_cast<std::size_t>(-1)) {
            if (inLeft == 0 && in != nullptr) {
                in = nullptr;  // flush the shift state next
                continue;
            }
            if (inLeft == 0) break;
            continue;
        }
        if (err == E2BIG) continue;
        out += replacement;
        if (err == EINVAL) break;  // incomplete sequence at the end
        std::size_t skip = 1;
        if (utf8Input) skip = std::max<std::size_t>(1, Utf8Length(reinterpret_cast<unsigned char*>(in), inLeft));
        in += skip;
        inLeft -= skip;
        if (inLeft == 0) in = nullptr;
    }
    return out;
}

std::string Utf8TextToCp932(const std::string& utf8)
{
    std::string out;
    if (qv::mime::Utf8ToCp932(utf8, out)) return out;
    iconv_t cd = ThreadConverters().Get("UTF-8", "CP932");
    return Convert(cd, utf8, kGeta, true);
}

// CP932 bytes as UTF-8; a byte that is no CP932 character becomes 〓.
std::string Cp932ToUtf8(const std::string& cp932)
{
    if (IsAscii(cp932)) return cp932;
    iconv_t cd = ThreadConverters().Get("CP932", "UTF-8");
    return Convert(cd, cp932, kGetaUtf8, false);
}

// What a charset name means here: "cp932" (the bytes as they are), "jis", or an iconv name.
std::string Classify(const std::string& charset)
{
    const std::string name = Lower(charset);
    if (name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "x-sjis" || name == "cp932" ||
        name == "windows-31j" || name == "ms_kanji" || name == "ms932")
        return "cp932";
    if (name == "iso-2022-jp" || name == "csiso2022jp" || name == "iso-2022-jp-ms" || name == "cp50220" ||
        name == "cp50221")
        return "jis";
    if (name == "us-ascii" || name == "ascii") return "";  // guessed: mislabelled 8-bit mail is common
    if (name.empty()) return "";
    // GMime's lookup takes a lock: each thread remembers the few names it has seen.
    thread_local std::unordered_map<std::string, std::string> known;
    const auto found = known.find(name);
    if (found != known.end()) return found->second;
    const char* iconvName = g_mime_charset_iconv_name(name.c_str());
    std::string kind = iconvName ? iconvName : name;
    if (known.size() < 256) known.emplace(name, kind);
    return kind;
}

// ---- GMime ------------------------------------------------------------------------------

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// The C library loads a charset's converter when a descriptor for it is opened and unloads it
// when the last one is closed; GMime opens and closes one per header it decodes. Holding one
// descriptor per usual Japanese charset open keeps those converters loaded.
class ConvertersKeptLoaded {
public:
    ConvertersKeptLoaded()
    {
        for (const char* charset : {"ISO-2022-JP", "SHIFT_JIS", "CP932", "EUC-JP", "UTF-8", "ISO-8859-1", "WINDOWS-1252"}) {
            const iconv_t cd = iconv_open("UTF-8", charset);
            if (cd != reinterpret_cast<iconv_t>(-1)) open_.push_back(cd);
        }
    }
    ~ConvertersKeptLoaded()
    {
        for (iconv_t cd : open_) iconv_close(cd);
    }

private:
    std::vector<iconv_t> open_;
};

void InitGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    static const ConvertersKeptLoaded keptLoaded;
}

bool IsAttachment(GMimeObject* object)
{
    return GMIME_IS_PART(object) && g_mime_part_is_attachment(GMIME_PART(object));
}

// The first text part that is not an attachment: text/plain if there is one, else any text.
GMimeObject* FirstTextPart(GMimeObject* object, bool plainOnly)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            if (GMimeObject* found = FirstTextPart(g_mime_multipart_get_part(multipart, i), plainOnly)) return found;
        return nullptr;
    }
    if (!GMIME_IS_PART(object) || IsAttachment(object)) return nullptr;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type || !g_mime_content_type_is_type(type, "text", plainOnly ? "plain" : "*")) return nullptr;
    return object;
}

std::string DecodedContent(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content) return std::string();
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, out.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : std::string();
}

std::string LineEndOf(std::string_view text)
{
    const std::size_t lf = text.find('\n');
    return lf != std::string::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

bool IsHtml(GMimeObject* part)
{
    GMimeContentType* type = g_mime_object_get_content_type(part);
    return type && g_mime_content_type_is_type(type, "text", "html");
}

// A text part's content (its transfer encoding undone) as CP932: HTML as the text a reader sees.
std::string ContentText(const std::string& charset, const std::string& content, bool html, const std::string& lineEnd)
{
    std::string text = qv::mime::ToCp932(charset, content);
    if (!html) return text;
    return Utf8TextToCp932(qv::mime::HtmlToText(Cp932ToUtf8(text), lineEnd));
}

std::string PartText(GMimeObject* part, const std::string& lineEnd)
{
    const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
    return ContentText(charset ? charset : "", DecodedContent(GMIME_PART(part)), IsHtml(part), lineEnd);
}

// Calls `take` with each text part that has a file name, in the mail's order, except `body`.
template <typename Take>
void ForEachTextAttachment(GMimeObject* object, GMimeObject* body, Take take)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) ForEachTextAttachment(g_mime_multipart_get_part(multipart, i), body, take);
        return;
    }
    if (object == body || !GMIME_IS_PART(object) || !g_mime_part_get_filename(GMIME_PART(object))) return;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (type && g_mime_content_type_is_type(type, "text", "*")) take(object);
}

// Calls `take` with each field of the header, with its continuation lines and without its last
// line end, one at a time (a header of a million fields is never held as a million strings);
// stops when `take` returns false. With `only`, just the fields whose name starts so (case
// ignored); the others are passed over without being copied.
template <typename Take>
void ForEachField(std::string_view header, Take take, const char* only = nullptr)
{
    const std::string lineEnd = LineEndOf(header);
    const std::size_t onlyLength = only ? std::strlen(only) : 0;
    std::string field;
    bool have = false, wanted = false;
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t end = header.find('\n', pos);
        end = end == std::string_view::npos ? header.size() : end + 1;
        std::size_t stop = end;
        while (stop > pos && (header[stop - 1] == '\n' || header[stop - 1] == '\r')) --stop;
        const bool continuation = have && stop > pos && (header[pos] == ' ' || header[pos] == '\t');
        if (continuation) {
            if (wanted) field += lineEnd;
        } else {
            if (wanted && !take(field)) return;
            field.clear();
            have = true;
            wanted = !only || (stop - pos >= onlyLength && ::strncasecmp(header.data() + pos, only, onlyLength) == 0);
        }
        if (wanted) field.append(header.data() + pos, stop - pos);
        pos = end;
    }
    if (wanted) take(field);
}

bool HasName(const std::string& field, const char* name)
{
    const std::size_t n = std::strlen(name);
    return field.size() >= n && ::strncasecmp(field.c_str(), name, n) == 0;
}

// The source with only the header fields that decoding a body needs (Content-*, MIME-Version)
// when its header is long: parsing the others would cost an object each for nothing. Empty when
// the source can be parsed as it is.
std::string ForBodyDecoding(const std::string& source)
{
    const std::string header = TMailStore::HeaderOf(source);
    if (std::count(header.begin(), header.end(), '\n') < 1000) return std::string();
    std::string out;
    ForEachField(header, [&out](const std::string& field) {
        if (HasName(field, "content-") || HasName(field, "mime-version:")) out += field + "\n";
        return true;
    });
    out.append(source, header.size(), std::string::npos);
    if (header.size() == source.size()) out += "\n";
    return out;
}

// Throws std::bad_alloc unless `bytes` more could be had now: the decoding library aborts the
// process when memory runs out, so a mail it could not decode is refused before.
void EnsureMemoryFor(std::size_t bytes)
{
    void* probe = std::malloc(bytes);
    if (!probe) throw std::bad_alloc();
    std::free(probe);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// An encoded word (RFC 2047) starting at `at`: its charset (a language suffix dropped), its
// decoded bytes and where it ends. False when the text there is not a well-formed one.
bool ParseEncodedWord(const std::string& text, std::size_t at, std::string& charset, std::string& bytes, std::size_t& end)
{
    if (text.compare(at, 2, "=?") != 0) return false;
    const std::size_t q1 = text.find('?', at + 2);
    if (q1 == std::string::npos || q1 == at + 2 || q1 + 2 >= text.size() || text[q1 + 2] != '?') return false;
    const char encoding = static_cast<char>(text[q1 + 1] | 0x20);
    if (encoding != 'b' && encoding != 'q') return false;
    const std::size_t q3 = text.find("?=", q1 + 3);
    if (q3 == std::string::npos) return false;
    charset = text.substr(at + 2, q1 - at - 2);
    if (charset.find_first_of(" \t") != std::string::npos) return false;
    charset = charset.substr(0, charset.find('*'));
    const std::string payload = text.substr(q1 + 3, q3 - q1 - 3);
    if (payload.find_first_of(" \t?") != std::string::npos) return false;
    bytes.clear();
    if (encoding == 'b') {
        unsigned bits = 0;
        int count = 0;
        for (char c : payload) {
            if (c == '=') break;
            const int v = Base64Value(c);
            if (v < 0) return false;
            bits = (bits << 6) | static_cast<unsigned>(v);
            count += 6;
            if (count >= 8) {
                count -= 8;
                bytes += static_cast<char>((bits >> count) & 0xFF);
            }
        }
    } else {
        for (std::size_t i = 0; i < payload.size(); ++i) {
            const char c = payload[i];
            if (c == '_') {
                bytes += ' ';
            } else if (c == '=' && i + 2 < payload.size() && HexValue(payload[i + 1]) >= 0 && HexValue(payload[i + 2]) >= 0) {
                bytes += static_cast<char>(HexValue(payload[i + 1]) * 16 + HexValue(payload[i + 2]));
                i += 2;
            } else {
                bytes += c;
            }
        }
    }
    end = q3 + 2;
    return true;
}

// A field's value with its encoded words decoded, as CP932. White space between two encoded
// words goes; adjacent words in one charset are decoded together, so that a character split
// between them comes out whole. Other text is taken as ToCp932 guesses it.
std::string DecodeWords(const std::string& value)
{
    std::string out, plain, runCharset, runBytes;
    bool run = false;
    auto flushRun = [&] {
        if (run) out += qv::mime::ToCp932(runCharset, runBytes);
        runBytes.clear();
        run = false;
    };
    auto flushPlain = [&] {
        if (!plain.empty()) out += qv::mime::ToCp932(std::string(), plain);
        plain.clear();
    };
    std::string charset, bytes;
    for (std::size_t i = 0; i < value.size();) {
        std::size_t end = 0;
        if (value[i] == '=' && ParseEncodedWord(value, i, charset, bytes, end)) {
            if (run && plain.find_first_not_of(" \t") == std::string::npos) {
                plain.clear();
                if (::strcasecmp(charset.c_str(), runCharset.c_str()) != 0) {
                    flushRun();
                    runCharset = charset;
                }
            } else {
                flushRun();
                flushPlain();
                runCharset = charset;
            }
            run = true;
            runBytes += bytes;
            i = end;
            continue;
        }
        if (run && value[i] != ' ' && value[i] != '\t') flushRun();
        plain += value[i++];
    }
    flushRun();
    flushPlain();
    return out;
}

std::string Unfold(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

std::string Trim(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

// A Content-Type value split into its lower-case type and subtype, its charset and boundary;
// false for anything but the plain form (comments, escapes, parameters continued in RFC 2231
// form), which the full parser reads.
bool ParseContentType(const std::string& value, std::string& type, std::string& subtype, std::string& charset,
                      std::string& boundary)
{
    if (value.find_first_of("(\\*") != std::string::npos) return false;
    const auto trim = [](std::string_view text) {
        const std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos) return std::string_view();
        return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
    };
    // The pieces between the ';' outside quotes, the quotes themselves dropped.
    std::string unquoted;
    std::vector<std::size_t> ends;  // where each piece of `unquoted` ends
    unquoted.reserve(value.size());
    bool quoted = false;
    for (char c : value) {
        if (c == '"') quoted = !quoted;
        else if (c == ';' && !quoted) ends.push_back(unquoted.size());
        else unquoted += c;
    }
    if (quoted) return false;
    ends.push_back(unquoted.size());
    const std::string_view all(unquoted);
    const std::string full = Lower(std::string(trim(all.substr(0, ends[0]))));
    const std::size_t slash = full.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == full.size()) return false;
    type = std::string(trim(std::string_view(full).substr(0, slash)));
    subtype = std::string(trim(std::string_view(full).substr(slash + 1)));
    charset.clear();
    boundary.clear();
    for (std::size_t i = 1; i < ends.size(); ++i) {
        const std::string_view piece = all.substr(ends[i - 1], ends[i] - ends[i - 1]);
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = trim(piece.substr(0, equals));
        if (name.size() == 7 && ::strncasecmp(name.data(), "charset", 7) == 0) charset = std::string(trim(piece.substr(equals + 1)));
        else if (name.size() == 8 && ::strncasecmp(name.data(), "boundary", 8) == 0) boundary = std::string(trim(piece.substr(equals + 1)));
    }
    return true;
}

// What decoding needs of an entity's header.
struct EntityHeader {
    std::string type = "text", subtype = "plain", charset, boundary;
    GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
    bool hasDisposition = false, attachment = false;
};

// False when the header holds what only the full parser reads as it does (a field twice, an
// unusual form, an encoding other than the usual ones).
bool ReadEntityHeader(std::string_view header, EntityHeader& entity)
{
    std::optional<std::string> typeField, encodingField, dispositionField;
    bool unusual = false;
    ForEachField(header, [&](const std::string& field) {
        std::optional<std::string>* slot = nullptr;
        std::size_t skip = 0;
        if (HasName(field, "content-type:")) slot = &typeField, skip = 13;
        else if (HasName(field, "content-transfer-encoding:")) slot = &encodingField, skip = 26;
        else if (HasName(field, "content-disposition:")) slot = &dispositionField, skip = 20;
        else if (HasName(field, "content-type") || HasName(field, "content-transfer-encoding") || HasName(field, "content-disposition"))
            unusual = true;
        if (slot) {
            unusual = unusual || slot->has_value();
            *slot = Unfold(std::string_view(field).substr(skip));
        }
        return !unusual;
    }, "content-");
    if (unusual) return false;
    if (typeField && !ParseContentType(*typeField, entity.type, entity.subtype, entity.charset, entity.boundary)) return false;
    if (encodingField) {
        std::string_view name(*encodingField);
        name.remove_prefix(std::min(name.size(), name.find_first_not_of(" \t")));
        name = name.substr(0, name.find_last_not_of(" \t") + 1);
        const auto is = [&name](const char* wanted) {
            return name.size() == std::strlen(wanted) && ::strncasecmp(name.data(), wanted, name.size()) == 0;
        };
        if (is("base64")) entity.encoding = GMIME_CONTENT_ENCODING_BASE64;
        else if (is("quoted-printable")) entity.encoding = GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
        else if (!is("7bit") && !is("8bit") && !is("binary") && !name.empty()) return false;
    }
    if (dispositionField) {
        // The disposition is what comes before the first ';' (the full parser reads it so, quotes
        // or not); the parameters after it (a quoted file name) do not change it.
        const std::string disposition = dispositionField->substr(0, dispositionField->find(';'));
        if (disposition.find_first_of("(\"\\") != std::string::npos) return false;
        entity.hasDisposition = true;
        entity.attachment = Lower(Trim(disposition)) == "attachment";
    }
    return true;
}

// An entity's text: its content with the transfer encoding undone, as CP932.
std::string EntityText(const EntityHeader& entity, std::string_view content, const std::string& lineEnd)
{
    if (entity.encoding == GMIME_CONTENT_ENCODING_DEFAULT)
        return ContentText(entity.charset, std::string(content), entity.subtype == "html", lineEnd);
    std::string plain;
    if (entity.encoding == GMIME_CONTENT_ENCODING_BASE64 ? qv::mime::DecodeBase64(content, plain)
                                                         : qv::mime::DecodeQuotedPrintable(content, plain))
        return ContentText(entity.charset, plain, entity.subtype == "html", lineEnd);
    // Content written in an unusual way: GMime's decoders read it as the full parser would.
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, entity.encoding);
    std::string decoded(g_mime_encoding_outlen(&state, content.size()) + 16, '\0');
    std::size_t n = g_mime_encoding_step(&state, content.data(), content.size(), &decoded[0]);
    n += g_mime_encoding_flush(&state, content.data() + content.size(), 0, &decoded[n]);
    decoded.resize(n);
    return ContentText(entity.charset, decoded, entity.subtype == "html", lineEnd);
}

// The parts of a multipart body between its boundary lines ("--B" and the closing "--B--", each
// alone on its line but for trailing blanks), the line break before each boundary excluded.
// False when the body is not that well-formed.
bool SplitParts(std::string_view body, const std::string& boundary, std::vector<std::pair<std::size_t, std::size_t>>& parts)
{
    const std::string marker = "--" + boundary;
    const std::string lineMarker = "\n" + marker;
    std::size_t start = std::string::npos;  // where the current part starts
    for (std::size_t pos = 0; pos < body.size();) {
        // On to the next line that starts with the marker.
        if (body.compare(pos, marker.size(), marker) != 0) {
            const std::size_t next = body.find(lineMarker, pos);
            if (next == std::string::npos) break;
            pos = next + 1;
        }
        std::size_t end = body.find('\n', pos);
        end = end == std::string::npos ? body.size() : end;
        {
            std::size_t rest = pos + marker.size();
            const bool closing = body.compare(rest, 2, "--") == 0;
            if (closing) rest += 2;
            while (rest < end && (body[rest] == ' ' || body[rest] == '\t' || body[rest] == '\r')) ++rest;
            if (rest != end) return false;  // a line that only starts like a boundary
            if (start != std::string::npos) {
                std::size_t stop = pos;
                if (stop > start && body[stop - 1] == '\n') --stop;
                if (stop > start && body[stop - 1] == '\r') --stop;
                parts.emplace_back(start, stop);
            }
            if (closing) return !parts.empty();
            start = end + 1;
        }
        pos = end + 1;
    }
    return false;  // no closing boundary
}

// The text of a mail decoded as the full parser decodes it but without building its objects:
// a mail of one part, or a multipart of simple parts (most mail); nothing when the mail needs
// the full parser (nested or broken multiparts, unusual headers, attachments asked for).
std::optional<std::string> QuickText(const std::string& source, bool attachments)
{
    EntityHeader top;
    if (!ReadEntityHeader(TMailStore::HeaderView(source), top) || top.hasDisposition) return std::nullopt;
    if (top.type == "message") return std::nullopt;
    if (top.type != "multipart" && top.type != "text") return std::string();
    // A big mail is refused before its copies are made when they could not all be had, as the
    // full parser's is (a small one's fit whatever happens).
    if (source.size() > (1u << 20)) EnsureMemoryFor(source.size() * 3 + (16 << 20));
    const std::string lineEnd = LineEndOf(source);
    if (top.type == "text") return EntityText(top, TMailStore::BodyView(source), lineEnd);
    if (attachments || top.subtype == "digest" || top.boundary.empty()) return std::nullopt;
    const std::string_view body = TMailStore::BodyView(source);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    if (!SplitParts(body, top.boundary, spans)) return std::nullopt;
    // text/plain first, else any text, never an attachment.
    // Each part's header, and where its content starts.
    std::vector<std::pair<EntityHeader, std::size_t>> parts;
    for (const auto& [from, to] : spans) {
        std::size_t pos = from, content = std::string::npos;
        while (pos < to) {
            std::size_t end = body.find('\n', pos);
            end = end == std::string::npos || end >= to ? to : end;
            if (end == pos || (end == pos + 1 && body[pos] == '\r')) {
                content = std::min(to, end + 1);
                break;
            }
            pos = end + 1;
        }
        // A part without an empty line after its header, or an empty one: the full parser's.
        if (content == std::string::npos) return std::nullopt;
        EntityHeader entity;
        if (!ReadEntityHeader(body.substr(from, content - from), entity)) return std::nullopt;
        if (entity.type == "multipart" || entity.type == "message") return std::nullopt;
        parts.emplace_back(entity, content);
    }
    for (const bool plainOnly : {true, false}) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const EntityHeader& entity = parts[i].first;
            if (entity.attachment || entity.type != "text" || (plainOnly && entity.subtype != "plain")) continue;
            return EntityText(entity, body.substr(parts[i].second, spans[i].second - parts[i].second), lineEnd);
        }
    }
    return std::string();
}

}  // namespace

std::string qv::mime::ToCp932(const std::string& charset, const std::string& bytes)
{
    std::string kind = Classify(charset);
    if (kind == "cp932") return bytes;
    if (kind == "jis") return JisToCp932(bytes);
    if (kind.empty()) {
        if (HasJisEscape(bytes)) return JisToCp932(bytes);
        std::string out;
        if (qv::mime::Utf8ToCp932(bytes, out)) return out;  // ASCII, or well-formed UTF-8
        return IsUtf8(bytes) ? Utf8TextToCp932(bytes) : bytes;
    }
    if (::strcasecmp(kind.c_str(), "utf-8") == 0 || ::strcasecmp(kind.c_str(), "utf8") == 0) {
        std::string out;
        if (qv::mime::Utf8ToCp932(bytes, out)) return out;
        if (IsUtf8(bytes)) return Utf8TextToCp932(bytes);
        return Utf8TextToCp932(Convert(ThreadConverters().Get("UTF-8", "UTF-8"), bytes, kGetaUtf8, false));
    }
    iconv_t cd = ThreadConverters().Get(kind, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return ToCp932(std::string(), bytes);  // unknown: guess
    return Utf8TextToCp932(Convert(cd, bytes, kGetaUtf8, false));
}

TMimeDecoder::TMimeDecoder()
{
    InitGMime();
    // The libraries' classes and tables are set up here, on the thread that makes the decoder,
    // before decoders run on several threads at once.
    static std::once_flag warm;
    std::call_once(warm, [this] {
        xmlInitParser();
        TextByFullParser("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/html; charset=UTF-8\n"
                         "Content-Transfer-Encoding: base64\n\nPGI+eDwvYj4=\n--b\nContent-Type: text/plain; name=a.txt\n"
                         "Content-Disposition: attachment\nContent-Transfer-Encoding: quoted-printable\n\na=3D\n--b--\n");
    });
}

std::string TMimeDecoder::Header(const std::string& source) const
{
    const std::string header = TMailStore::HeaderOf(source);
    const std::string lineEnd = LineEndOf(header);
    std::string out;
    ForEachField(header, [&](const std::string& field) {
        if (field.find("=?") != std::string::npos) {
            const std::size_t colon = field.find(':');
            const std::string name = colon == std::string::npos ? std::string() : field.substr(0, colon + 1);
            const std::string value = Unfold(colon == std::string::npos ? field : field.substr(colon + 1));
            const std::string text = DecodeWords(value);
            // An encoded word that decodes to nothing at all is shown as written.
            const bool nothing = text.find_first_not_of(" \t") == std::string::npos;
            out += name + (nothing ? qv::mime::ToCp932(std::string(), value) : text);
        } else {
            out += qv::mime::ToCp932(std::string(), Unfold(field));
        }
        out += lineEnd;
        return true;
    });
    return out;
}

std::string TMimeDecoder::Text(const std::string& mail) const
{
    if (std::optional<std::string> text = QuickText(mail, attachments_)) return std::move(*text);
    return TextByFullParser(mail);
}

std::string TMimeDecoder::TextByFullParser(const std::string& mail) const
{
    const std::string reduced = ForBodyDecoding(mail);
    const std::string& source = reduced.empty() ? mail : reduced;
    EnsureMemoryFor(source.size() * 3 + (16 << 20));
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(source.data(), source.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    // Parsed as a MIME entity: the message's own fields (addresses, dates) are not needed here.
    GPtr<GMimeObject> body(g_mime_parser_construct_part(parser.get(), nullptr));
    if (!body) return qv::mime::ToCp932(std::string(), TMailStore::BodyOf(source));
    GMimeObject* part = FirstTextPart(body.get(), true);
    if (!part) part = FirstTextPart(body.get(), false);
    std::string text = part ? PartText(part, LineEndOf(source)) : std::string();
    if (attachments_) {
        ForEachTextAttachment(body.get(), part, [&](GMimeObject* attachment) {
            const std::string lineEnd = LineEndOf(source);
            if (!text.empty() && text.compare(text.size() - std::min(text.size(), lineEnd.size()), lineEnd.size(), lineEnd) != 0)
                text += lineEnd;
            text += PartText(attachment, lineEnd);
        });
    }
    return text;
}

std::optional<std::string> TMimeDecoder::Field(const std::string& header, const std::string& name)
{
    const std::string wanted = Lower(name) + ":";
    std::optional<std::string> found;
    ForEachField(header, [&](const std::string& field) {
        if (!HasName(field, wanted.c_str())) return true;
        std::string value = Unfold(field.substr(wanted.size()));
        const std::size_t start = value.find_first_not_of(" \t");
        found = start == std::string::npos ? std::string() : value.substr(start);
        return false;
    });
    return found;
}

std::optional<std::string> TMimeDecoder::DecodedField(const std::string& source, const std::string& name) const
{
    const std::string header = TMailStore::HeaderOf(source);
    const std::string wanted = Lower(name) + ":";
    std::optional<std::string> raw;
    ForEachField(header, [&](const std::string& field) {
        if (!HasName(field, wanted.c_str())) return true;
        raw = field + "\n";
        return false;
    });
    if (!raw) return std::nullopt;
    return Field(Header(*raw), name);
}

std::optional<std::time_t> TMimeDecoder::Date(const std::string& source)
{
    const std::optional<std::string> date = Field(TMailStore::HeaderOf(source), "Date");
    if (!date) return std::nullopt;
    InitGMime();
    GDateTime* time = g_mime_utils_header_decode_date(date->c_str());
    if (!time) return std::nullopt;
    const std::time_t seconds = static_cast<std::time_t>(g_date_time_to_unix(time));
    g_date_time_unref(time);
    return seconds;
}
