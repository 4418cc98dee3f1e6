// Undoing a part's transfer encoding (base64, quoted-printable) quickly for content that is
// written the usual way. Anything unusual is refused, and the caller decodes it with GMime's
// decoders, which read broken content in their own way.
#pragma once

#include <string>
#include <string_view>

namespace qv::mime {
// Base64 content whose only other bytes are line breaks, spaces and tabs, with the padding
// its length asks for at the very end, decoded into `out`. False (out unspecified) otherwise.
bool DecodeBase64(std::string_view in, std::string& out);
// Quoted-printable content in which every '=' starts "=XX" (hex digits) or a soft line break
// ("=\n", "=\r\n"), decoded into `out`. False (out unspecified) otherwise.
bool DecodeQuotedPrintable(std::string_view in, std::string& out);
}  // namespace qv::mime
