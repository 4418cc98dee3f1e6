// Stress comparison of the quick decoders with what they stand in for, on random input: base64
// and quoted-printable against GMime's decoders, UTF-8 to CP932 against iconv character by
// character, and whole mails' texts against GMime's full parser. Prints the first differences.
//
// usage: stress_decoders [ROUNDS]   (default 200000; exit status 1 on a difference)
#include <gmime/gmime.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "mailstore/mime_decoder.h"
#include "mailstore/transfer_decoding.h"
#include "mailstore/utf8_cp932.h"

namespace {

// Decodes the whole content in one step plus a flush with GMime's incremental decoder, into a
// buffer of the size GMime reports plus some spare bytes.
std::string ByGMime(GMimeContentEncoding encoding, const std::string& content)
{
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, encoding);
    std::string out(g_mime_encoding_outlen(&state, content.size()) + 16, '\0');
    std::size_t n = g_mime_encoding_step(&state, content.data(), content.size(), &out[0]);
    n += g_mime_encoding_flush(&state, content.data() + content.size(), 0, &out[n]);
    out.resize(n);
    return out;
}

// iconv over the whole text, a character it refuses as 〓 and skipped.
std::string ByIconv(iconv_t cd, const std::string& utf8)
{
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    // Resets the conversion state, so nothing from the text before carries over.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char buffer[256];
        char* o = buffer;
        std::size_t outLeft = sizeof buffer;
        // Converts as much as fits in the 256-byte buffer; the loop repeats until all input is
        // used.
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        // E2BIG only means the buffer filled; any other failure marks the character at in as not
        // convertible.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\x81\xAC";
            const unsigned char c = static_cast<unsigned char>(*in);
            // The UTF-8 length from the lead byte: E3 gives 3, F0 gives 4.
            const std::size_t skip = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;  // well-formed input only
            in += skip;
            inLeft -= skip;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const long rounds = argc > 1 ? std::atol(argv[1]) : 200000;
    // A fixed seed, so a reported difference comes back on the next run.
    std::mt19937 rng(7);
    const TMimeDecoder mime;  // sets GMime up
    const iconv_t cd = iconv_open("CP932", "UTF-8");
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string qpBytes = "=0123456789ABCDEFabcdefXZ \t\r\n\x82\xa0g";
    const char* charsets[] = {"UTF-8", "Shift_JIS", "ISO-2022-JP", "EUC-JP", ""};
    const char* encodings[] = {"base64", "quoted-printable", "8bit"};
    // Counts of inputs each quick decoder accepted; only those are compared, since a refused input
    // is left to the slower path.
    long taken[3] = {}, differences = 0;
    const auto report = [&differences](const char* what, const std::string& input) {
        // Only the first ten differences are printed, but all are counted.
        if (++differences <= 10) std::printf("DIFFERENT %s: %s\n", what, input.c_str());
    };
    for (long round = 0; round < rounds; ++round) {
        // Every eighth round gets up to 299 bytes, the others under 40.
        const int length = round % 8 == 0 ? static_cast<int>(rng() % 300) : static_cast<int>(rng() % 40);
        std::string in, out;
        for (int i = 0; i < length; ++i) {
            // In base64 input, 80 in 100 characters are base64 digits, 8 are '=', 6 LF, 2 CRLF, 2
            // spaces and 2 arbitrary bytes.
            const unsigned k = rng() % 100;
            if (k < 80) in += digits[rng() % 64];
            else if (k < 88) in += '=';
            else if (k < 94) in += '\n';
            else if (k < 96) in += "\r\n";
            else if (k < 98) in += ' ';
            else in += static_cast<char>(rng() % 256);
        }
        // The increment is always nonzero, so it only counts; the GMime comparison runs only when
        // the quick decoder returned true.
        if (qv::mime::DecodeBase64(in, out) && ++taken[0] && out != ByGMime(GMIME_CONTENT_ENCODING_BASE64, in))
            report("base64", in);
        in.clear();
        for (int i = 0; i < length; ++i) in += qpBytes[rng() % qpBytes.size()];
        if (qv::mime::DecodeQuotedPrintable(in, out) && ++taken[1] &&
            out != ByGMime(GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE, in))
            report("quoted-printable", in);
        in.clear();
        for (int i = 0; i < length / 3 + 1; ++i) {
            const unsigned k = rng() % 10;
            // 30% ASCII, 30% from U+3000 to U+9FFF, 20% anywhere in the BMP, the rest up to
            // U+10FFFF.
            std::uint32_t cp = k < 3 ? rng() % 0x80 : k < 6 ? 0x3000 + rng() % 0x7000 : k < 8 ? rng() % 0x10000 : rng() % 0x110000;
            // Surrogates are not characters, so they become 'A' before encoding.
            if (cp >= 0xD800 && cp < 0xE000) cp = 'A';
            // Half of the widest draws are replaced by one arbitrary byte, which can make the
            // input ill-formed UTF-8.
            if (k == 9 && rng() % 2) in += static_cast<char>(rng() % 256);
            else qv::mime::AppendUtf8(in, cp);
        }
        if (qv::mime::Utf8ToCp932(in, out) && ++taken[2] && out != ByIconv(cd, in)) report("UTF-8", in);
        // The same bytes as a mail's body, quick path against the full parser.
        const std::string mail = std::string("Content-Type: text/plain; charset=") + charsets[rng() % 5] +
                                 "\nContent-Transfer-Encoding: " + encodings[rng() % 3] + "\n\n" + in;
        // Every round compares the quick text extraction with the full parser, whatever the
        // charset and encoding drawn, an empty charset included.
        if (mime.Text(mail) != mime.TextByFullParser(mail)) report("mail", mail);
    }
    iconv_close(cd);
    std::printf("%ld rounds: base64 decoded quickly %ld, quoted-printable %ld, UTF-8 %ld; %ld differences\n", rounds,
                taken[0], taken[1], taken[2], differences);
    // Any difference gives exit status 1.
    return differences ? 1 : 0;
}
