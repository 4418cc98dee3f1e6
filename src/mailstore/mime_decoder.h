// MIME decoding of a mail's source into the text a mail client searches (POSIX builds, through
// GMime 3 and libxml2): the text of a mail is its first text part with the transfer encoding undone
// and the charset converted to CP932; the header has its encoded words decoded to CP932.
// Characters with no CP932 form become 〓. Broken input gives a best-effort text, never an error.
#pragma once

#include <ctime>
#include <optional>
#include <string>

class TMimeDecoder final {
public:
    TMimeDecoder();

    // The header before the first empty line as read: each field unfolded (the line breaks
    // before its continuation lines removed), its encoded words decoded (adjacent ones joined
    // without the white space between them) and raw UTF-8 converted; other bytes are kept.
    std::string Header(const std::string& source) const;
    // The first text part that is not an attachment (text/plain preferred), decoded; an HTML
    // part gives the text a reader sees. With attachments on, the text parts that have a file
    // name follow, each decoded with its own charset.
    std::string Text(const std::string& source) const;
    // The same through GMime's parser for every mail (Text reads most mails itself).
    std::string TextByFullParser(const std::string& source) const;
    void SetAttachments(bool on) { attachments_ = on; }

    // The first field `name` (case ignored) of the mail's header, decoded as Header decodes it,
    // without its name; nothing when absent.
    std::optional<std::string> DecodedField(const std::string& source, const std::string& name) const;
    // The unfolded value of the first field `name` (case ignored) of a header, or nothing.
    static std::optional<std::string> Field(const std::string& header, const std::string& name);
    // The mail's Date: field as a time, or nothing when absent or unreadable.
    static std::optional<std::time_t> Date(const std::string& source);

private:
    bool attachments_ = false;
};

namespace qv::mime {
// `bytes` in `charset` (a MIME charset name; empty: not declared) as CP932. An undeclared
// charset is guessed: ISO-2022-JP escapes, else UTF-8 when the bytes are valid UTF-8, else the
// bytes are taken as CP932. An unknown charset is treated as undeclared.
std::string ToCp932(const std::string& charset, const std::string& bytes);
}  // namespace qv::mime
