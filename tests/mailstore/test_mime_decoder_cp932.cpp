// MIME decoding of the stand-in host: texts and headers of each charset and transfer encoding
// come out as CP932, and broken mails give a best-effort text instead of an error.
#include <gtest/gtest.h>

#include <string>

#include "mailstore/mime_decoder.h"

namespace {

// Joins a header block and a body with one "\n"; the headers already end with a line break, so
// that "\n" is the blank line that ends them. For example, Mail("Subject: x\n", "b") gives
// "Subject: x\n\nb". The added line break is a bare LF, so the CR LF mails below are written out
// whole instead of being built with this helper.
std::string Mail(const std::string& headers, const std::string& body) { return headers + "\n" + body; }

// Shared by the plain, multipart and attachment cases below, so every case that uses it expects 会議
// at that spot.
const std::string kJis = "\x1b$B2q5D\x1b(B";  // 会議 in ISO-2022-JP

}  // namespace

// Checks Text on whole mails, one row per charset, transfer encoding or broken structure. Without
// a charset the bytes are judged by their content (CP932, UTF-8 or ISO-2022-JP escapes).
// Characters with no CP932 form, and bad sequences, become 〓. A broken or truncated mail gives the
// text that could be read, not an error.
TEST(MimeDecoder, TextOfEachCharsetAndEncoding)
{
    // A table row: what names the row in a failure message, source is the whole mail, and text is
    // the CP932 result expected from Text.
    struct Case {
        const char* what;
        std::string source, text;
    } cases[] = {
        {"ISO-2022-JP, 7bit",
         Mail("Content-Type: text/plain; charset=ISO-2022-JP\n", kJis + " at ten\n"), "会議 at ten\n"},
        {"ISO-2022-JP with NEC row 13 (circled one)",
         Mail("Content-Type: text/plain; charset=iso-2022-jp\n", "\x1b$B-!\x1b(B\n"), "①\n"},
        {"ISO-2022-JP half-width katakana", Mail("Content-Type: text/plain; charset=ISO-2022-JP\n", "\x1b(I6\x1b(B"), "ｶ"},
        {"UTF-8, base64",
         Mail("Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n", "5Lya6K2w44Gn44GZ\n"),
         "会議です"},
        {"Shift_JIS, quoted-printable",
         Mail("Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: quoted-printable\n",
              "=89=EF=8Bc=\n=82=C5=82=B7\n"),
         "会議です\n"},
        {"EUC-JP, 8bit", Mail("Content-Type: text/plain; charset=EUC-JP\n", "\xb2\xf1\xb5\xc4"), "会議"},
        {"no MIME header: CP932 bytes stay", Mail("Subject: x\n", "会議\n"), "会議\n"},
        {"no charset, UTF-8 bytes", Mail("Subject: x\n", u8"会議\n"), "会議\n"},
        {"no charset, ISO-2022-JP escapes", Mail("Subject: x\n", kJis), "会議"},
        {"no CP932 form: 〓", Mail("Content-Type: text/plain; charset=utf-8\n", u8"昼食🍱と𠮷\n"), "昼食〓と〓\n"},
        {"invalid UTF-8 sequence: 〓", Mail("Content-Type: text/plain; charset=utf-8\n", "a\xff" "b"), "a〓b"},
        {"truncated base64: what is there",
         Mail("Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n", "5Lya6K2w44"), "会議"},
        {"unknown charset: guessed", Mail("Content-Type: text/plain; charset=x-unknown-42\n", u8"会議"), "会議"},
        {"multipart: the text, not the attachment",
         Mail("Content-Type: multipart/mixed; boundary=b\n",
              "--b\nContent-Type: text/plain; charset=ISO-2022-JP\n\n" + kJis +
                  "\n--b\nContent-Type: text/plain; charset=UTF-8; name=a.txt\nContent-Disposition: attachment\n"
                  "Content-Transfer-Encoding: base64\n\n5re75LuY\n--b--\n"),
         "会議"},
        {"alternative: text/plain before text/html",
         Mail("Content-Type: multipart/alternative; boundary=b\n",
              "--b\nContent-Type: text/html; charset=UTF-8\n\n<p>html</p>\n--b\nContent-Type: text/plain; charset=UTF-8\n\n"
              "plain\n--b--\n"),
         "plain"},
        {"only an attachment: no text",
         Mail("Content-Type: multipart/mixed; boundary=b\n",
              "--b\nContent-Type: application/pdf\nContent-Disposition: attachment\n\nPDF\n--b--\n"),
         ""},
        {"broken multipart without its end", Mail("Content-Type: multipart/mixed; boundary=b\n", "--b\n\nhalf"), "half"},
        {"empty source", "", ""},
    };
    // Text has to be callable on a const decoder, and this one instance decodes every row in turn.
    const TMimeDecoder decoder;
    // EXPECT_EQ, unlike ASSERT_EQ, lets the loop go on after a mismatch, so every failing row is
    // reported with its label.
    for (const Case& c : cases) EXPECT_EQ(decoder.Text(c.source), c.text) << c.what;
}

// Header returns just the header block, up to and including the line break before the blank line.
// Encoded words are decoded, and the block keeps the source's line endings: in the CR LF row the
// result ends in "\r\n". The body ("body" in the first row) is dropped. A bad encoded word is left
// as written, while an unknown charset still yields its decoded bytes.
TEST(MimeDecoder, HeaderHasItsEncodedWordsDecoded)
{
    // Same shape as the Text table; header is the expected decoded header block without the body.
    struct Case {
        const char* what;
        std::string source, header;
    } cases[] = {
        {"ISO-2022-JP B", "Subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQg==?=\nTo: a\n\nbody", "Subject: 会議\nTo: a\n"},
        {"UTF-8 B folded over two lines", "Subject: =?UTF-8?B?5Lya?=\r\n =?UTF-8?B?6K2w?=\r\nX: 1\r\n\r\n",
         "Subject: 会議\r\nX: 1\r\n"},
        {"Shift_JIS Q next to plain text", "Subject: Re: =?Shift_JIS?Q?=89=EF=8Bc?= memo\n\n", "Subject: Re: 会議 memo\n"},
        {"raw UTF-8 field", std::string("Subject: ") + u8"会議" + "\n\n", "Subject: 会議\n"},
        {"raw CP932 field stays", "Subject: 会議\n\n", "Subject: 会議\n"},
        {"bad encoded word stays as written", "Subject: =?UTF-8?B?***?=\n\n", "Subject: =?UTF-8?B?***?=\n"},
        {"unknown charset in an encoded word", "Subject: =?x-unknown?Q?abc?=\n\n", "Subject: abc\n"},
        {"no CP932 form", "Subject: =?UTF-8?B?8J+NsQ==?=\n\n", "Subject: 〓\n"},
    };
    // One const decoder again serves every row.
    const TMimeDecoder decoder;
    for (const Case& c : cases) EXPECT_EQ(decoder.Header(c.source), c.header) << c.what;
}

// Field and Date are static, so they need no decoder object. Field takes a header block, while
// Date takes a whole mail.
TEST(MimeDecoder, FieldsAndDate)
{
    // No blank line ends this block, and Field reads it as it is. The subject is folded over two
    // lines and written in lower case.
    const std::string header = "From: a\nsubject: one\n two\nDate: Mon, 7 Dec 2026 09:07:00 +0900\n";
    // The name matches whatever its case. The fold "one\n two" comes back as "one two": the line
    // break goes, the space stays, and no trailing line break is returned.
    EXPECT_EQ(TMimeDecoder::Field(header, "Subject"), "one two");
    // A missing field gives nullopt, so it can be told apart from a field whose value is empty.
    EXPECT_EQ(TMimeDecoder::Field(header, "To"), std::nullopt);
    // Appending "\nbody" makes a blank line and a body, so Date reads the field out of a full
    // mail. The result is the std::time_t given here.
    EXPECT_EQ(TMimeDecoder::Date(header + "\nbody"), std::optional<std::time_t>(1796602020));
    // A Date field that cannot be parsed gives nullopt, the same as a missing field on the next
    // line, rather than zero or an error.
    EXPECT_EQ(TMimeDecoder::Date("Date: yesterday-ish\n\n"), std::nullopt);
    EXPECT_EQ(TMimeDecoder::Date("Subject: none\n\n"), std::nullopt);
}

// Unfolding removes only the line break (LF or CR LF) and keeps the white space after it. So
// "来週の\n 会議\n  について" becomes "来週の 会議  について", one space and then two.
TEST(MimeDecoder, HeaderIsSearchedAsRead)
{
    // A folded field is one line whether or not it holds encoded words; adjacent encoded words
    // join without the white space between them, other white space stays.
    struct Case {
        const char* what;
        // header is the expected unfolded block; the blank line and anything after it are gone.
        std::string source, header;
    } cases[] = {
        {"plain field folded", "To: a@example.org,\n user19@example.org\nX: 1\n\n", "To: a@example.org, user19@example.org\nX: 1\n"},
        {"plain field folded with CR LF and a tab", "To: a,\r\n\tuser19\r\n\r\n", "To: a,\tuser19\r\n"},
        {"plain field folded twice", "Subject: 来週の\n 会議\n  について\n\n", "Subject: 来週の 会議  について\n"},
        {"encoded words folded", "To: =?UTF-8?B?5Lya6K2w?=,\n user19@example.org\n\n", "To: 会議, user19@example.org\n"},
        {"adjacent encoded words across a fold", "Subject: =?ISO-2022-JP?B?GyRCMnEbKEI=?=\n =?ISO-2022-JP?B?GyRCNUQbKEI=?=\n\n",
         "Subject: 会議\n"},
        {"a character split between two encoded words", "Subject: =?UTF-8?B?5Lw=?= =?UTF-8?B?muitsA==?=\n\n", "Subject: 会議\n"},
        {"encoded word, then plain text on the next line", "Subject: =?UTF-8?B?5Lya6K2w?=\n memo\n\n", "Subject: 会議 memo\n"},
        {"same text plain", "Subject: 会議\n memo\n\n", "Subject: 会議 memo\n"},
        {"words in two charsets, the space between them dropped",
         "Subject: =?ISO-2022-JP?B?GyRCMnEbKEI=?= =?UTF-8?Q?=E8=AD=B0?= =?x?Q?_done?=\n\n", "Subject: 会議 done\n"},
    };
    // One const decoder decodes every row.
    const TMimeDecoder decoder;
    // The source is not printed on failure; the row's label is enough to find it.
    for (const Case& c : cases) EXPECT_EQ(decoder.Header(c.source), c.header) << c.what;
}

// A text/html part is turned into text before it is searched. Inline tags join their text with no
// space, so "特別な<b>ご案内</b>" stays one word, and a block end or <br> becomes a line break. Head,
// style, script and comments are dropped and entities are decoded. "&nbsp;" becomes a space that
// is not collapsed with the one before it, hence the two spaces before "x". The line break used
// follows the mail's own: the CR LF mail gives "\r\n".
TEST(MimeDecoder, HtmlIsSearchedAsItsText)
{
    // A header line ending in "\n", so Mail turns it into a full header block.
    const std::string html = "Content-Type: text/html; charset=UTF-8\n";
    struct Case {
        const char* what;
        // text is the expected output of Text; in these rows an HTML body ends with a line break.
        std::string source, text;
    } cases[] = {
        {"a word split by a tag", Mail(html, u8"<p>特別な<b>ご案内</b></p>"), "特別なご案内\n"},
        {"style sheet, script, comment and head dropped",
         Mail(html, "<html><head><title>t</title><style>p { color: red }</style></head><body><!-- note -->"
                    "<script>var x = '<b>';</script>visible</body></html>"),
         "visible\n"},
        {"entities decoded", Mail(html, "a &lt;b&gt; &amp; &#x4F1A;&#35696; &nbsp;x"), "a <b> & 会議  x\n"},
        {"line breaks at <br> and block ends, white space collapsed",
         Mail(html, "one<br>two<div>three\n   four</div><ul><li>five</li><li>six</li></ul>seven"),
         "one\ntwo\nthree four\nfive\nsix\nseven\n"},
        {"preformatted text kept", Mail(html, "<pre>a  b\nc</pre>"), "a  b\nc\n"},
        {"CR LF mail: CR LF line breaks", "Content-Type: text/html; charset=UTF-8\r\n\r\n<p>a</p><p>b</p>", "a\r\nb\r\n"},
        {"Shift_JIS quoted-printable HTML",
         Mail("Content-Type: text/html; charset=Shift_JIS\nContent-Transfer-Encoding: quoted-printable\n",
              "<b>=89=EF</b>=8Bc"),
         "会議\n"},
        {"no CP932 form in an entity: 〓", Mail(html, "&#x1F371;"), "〓\n"},
        {"alternative keeps text/plain",
         Mail("Content-Type: multipart/alternative; boundary=b\n",
              "--b\nContent-Type: text/plain; charset=UTF-8\n\nplain <b>\n--b\nContent-Type: text/html; charset=UTF-8\n\n"
              "<p>html</p>\n--b--\n"),
         "plain <b>"},
        {"alternative without text/plain: the HTML's text",
         Mail("Content-Type: multipart/alternative; boundary=b\n",
              "--b\nContent-Type: image/png\n\nPNG\n--b\nContent-Type: text/html; charset=UTF-8\n\n<p>html</p>\n--b--\n"),
         "html\n"},
    };
    // A const decoder serves every row.
    const TMimeDecoder decoder;
    // In the multipart/alternative rows a text/plain part wins even when its text looks like
    // markup ("plain <b>" stays as is).
    for (const Case& c : cases) EXPECT_EQ(decoder.Text(c.source), c.text) << c.what;
}

// SetAttachments(true) makes Text append the text of text attachments after the body. Before the
// call, the same mail gives the body alone.
TEST(MimeDecoder, TextAttachmentsFollowTheBodyWhenAsked)
{
    // The parts are a plain body, a base64 text attachment, a PDF attachment and a
    // quoted-printable Shift_JIS HTML attachment, in that order.
    const std::string mail = Mail("Content-Type: multipart/mixed; boundary=b\n",
                                  "--b\nContent-Type: text/plain; charset=ISO-2022-JP\n\n" + kJis +
                                      "\n--b\nContent-Type: text/plain; charset=UTF-8; name=a.txt\nContent-Disposition: attachment\n"
                                      "Content-Transfer-Encoding: base64\n\n5re75LuY\n"
                                      "--b\nContent-Type: application/pdf; name=b.pdf\nContent-Disposition: attachment\n\nPDF\n"
                                      "--b\nContent-Type: text/html; charset=Shift_JIS\nContent-Disposition: attachment; filename=c.html\n"
                                      "Content-Transfer-Encoding: quoted-printable\n\n<i>=89=EF</i>\n"
                                      "--b--\n");
    // Not const, because SetAttachments changes how later Text calls behave.
    TMimeDecoder decoder;
    // The default leaves attachments out, so only the ISO-2022-JP body comes back.
    EXPECT_EQ(decoder.Text(mail), "会議");
    decoder.SetAttachments(true);
    // Now the body comes first, then the text attachment, then the HTML attachment's text, each
    // followed by a line break. The PDF adds nothing.
    EXPECT_EQ(decoder.Text(mail), "会議\n添付\n会\n");
    // Only an attachment: its text alone.
    EXPECT_EQ(decoder.Text(Mail("Content-Type: multipart/mixed; boundary=b\n",
                                "--b\nContent-Type: text/plain; charset=UTF-8; name=a.txt\nContent-Disposition: attachment\n\n"
                                "x\n--b--\n")),
              "x");
}

// Most mails are decoded without GMime's parser; they must come out exactly as the parser
// decodes them, broken encodings and odd multiparts included.
TEST(MimeDecoder, MailsComeOutAsTheFullParserDecodesThem)
{
    // Header block plus blank line, so each source below is this prefix followed by a body.
    const std::string b64 = "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n";
    // Like b64, but for quoted-printable Shift_JIS; rows built from it test soft breaks,
    // lower-case hex, bad escapes and a trailing "=".
    const std::string qp = "Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: quoted-printable\n\n";
    // These rows give no expected text. Each one is only checked for agreement between Text and
    // TextByFullParser, so the table can hold inputs whose result is just what the full parser
    // does. Among them are bad encodings, odd or unterminated multiparts, a missing boundary
    // parameter, a duplicate Content-Type, empty input and a lone blank line.
    const std::string sources[] = {
        b64 + "5Lya6K2w44Gn44GZ\n",
        b64 + "5Lya6K2w44",
        b64 + "5Lya 6K2w\n44Gn*44GZ",
        b64 + "5Lw=5Lw=",
        b64 + "====",
        qp + "=89=EF=8Bc=\n=82=C5=82=B7\n",
        qp + "=89=ef=8bc",
        qp + "=89=EF=\r\n=8Bc\r\n",
        qp + "a=ZZb=\n",
        qp + "trailing=",
        qp + "soft =  \nbreak",
        "Content-Type: text/plain; charset=\"iso-2022-jp\"\n\n\x1b$B2q5D\x1b(B\n",
        "Content-Type: TEXT/PLAIN; CHARSET=EUC-JP\nContent-Transfer-Encoding: 8BIT\n\n\xb2\xf1\xb5\xc4",
        "content-type: text/plain;\n charset=utf-8\n\n" + std::string(u8"会議\n"),
        "Content-Type: text/html; charset=utf-8\n\n<p>a<b>b</b></p>",
        "Content-Type: application/octet-stream\n\nbinary",
        "Content-Type: text/plain\nContent-Transfer-Encoding: x-unknown\n\nbody",
        "Content-Type: text/plain; charset*=utf-8''x\n\nbody",
        "Content-Type: text/plain\nContent-Disposition: attachment; filename=a.txt\n\nbody",
        "Content-Type: text/plain\nContent-Type: text/html\n\n<b>x</b>",
        "Content-Type:\n\nbody",
        "Content-Type: text\n\nbody",
        "Subject: no body at all\nContent-Type: text/plain\n",
        "Subject: x\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + std::string(u8"会議\r\n"),
        "",
        "\n",
        "Content-Type: multipart/mixed; boundary=b\n\npreamble\n--b\nContent-Type: text/plain; charset=UTF-8\n\n"
            "plain\n\n--b\nContent-Type: text/plain; name=a.txt\nContent-Disposition: attachment\n\natt\n--b--\nepilogue\n",
        "Content-Type: multipart/mixed; boundary=\"b x\"\r\n\r\n--b x\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n"
            "<p>a</p>\r\n--b x\r\n\r\nplain after\r\n--b x--\r\n",
        "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/html\n\n<b>h</b>\n--b\n"
            "Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: quoted-printable\n\n=89=EF=8Bc\n--b--",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\nContent-Disposition: inline\n\nin\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\nContent-Disposition: ATTACHMENT; filename=x\n\nx\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/png\n\nPNG\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\n\nhalf",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\none\n--bx\ntwo\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b \nContent-Type: text/plain\n\nspaced\n--b-- \n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: multipart/alternative; boundary=c\n\n--c\n\n"
            "nested\n--c--\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n\n--b\n\nsecond\n--b--\n",
        "Content-Type: multipart/mixed\n\n--b\n\nno boundary parameter\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\r\rlone CR\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\n--b\nContent-Type: text/plain\n\nafter an empty part\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody --b not a boundary\n--b--\n",
        // Transfer encodings written the usual way and not, charsets' odd bytes.
        b64 + "5Lya6K2w\r\n44Gn44GZ\r\n44Gn\n",
        b64 + "44GC=\n",
        b64 + "44E=\n=\n",
        b64 + "44GC\n--\nlist footer\n",
        b64 + "5Lya6K2w=====\n",
        b64 + "8J+NsSDzoIGBIO+8gQ==\n",  // an emoji, a tag character, a full-width '!'
        b64 + "wK8g7aCAIPSQgIA=\n",      // an overlong form, a surrogate, past U+10FFFF
        b64 + "gqCCog==\n",              // Shift_JIS bytes declared UTF-8
        qp + "=89=ef=8b=63=\r\n=82=b7",
        qp + "=89=EF=\r=8Bc",
        qp + "=\n",
        "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n=E4=BC=9A=E8=AD=\n=B0 =F0=9F=8D=B1\n",
        "Content-Type: text/plain; charset=ISO-2022-JP\n\n\x1b$B2q\x1b(Zx\x1b$B5D\n\x1b(I6\x1b(J~\x1b",
        "Content-Type: text/plain\n\n" + std::string(u8"会議 ok"),
        "Content-Type: text/plain\n\n\xC0\xAF\xE4\xBC\x9A",
        // A quoted file name in the attachment's disposition; one in the disposition itself.
        "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\nContent-Type: text/plain; charset=ISO-2022-JP\n"
            "Content-Transfer-Encoding: 7bit\n\n\x1b$B2q5D\x1b(B\n--b1\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
            "Content-Disposition: attachment; filename=\"a.bin\"\nContent-Transfer-Encoding: base64\n\nAAEC\n--b1--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; name=\"a;b.txt\"\n"
            "Content-Disposition: attachment; filename=\"x;y\"\n\natt\n--b\nContent-Type: text/plain\n\nbody\n--b--\n",
        "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n"
            "Content-Disposition: \"attachment\"; filename=x\n\natt\n--b\nContent-Type: text/plain\n\nbody\n--b--\n",
    };
    // Text and TextByFullParser are both callable on a const decoder, so one instance compares
    // every source.
    const TMimeDecoder decoder;
    // The source itself is printed on a mismatch, since these rows have no labels.
    for (const std::string& source : sources) EXPECT_EQ(decoder.Text(source), decoder.TextByFullParser(source)) << source;
}
