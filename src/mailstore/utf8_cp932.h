// UTF-8 to CP932 without a converter call per text: each character's CP932 form is asked of the
// C library's converter once per run and remembered in a table shared by all threads, so that
// the result is the converter's, byte for byte, at the cost of a table lookup.
#pragma once

#include <string>
#include <string_view>

namespace qv::mime {
// `utf8` as CP932 into `out`, a character without a CP932 form as 〓 (0x81AC). False (out
// unspecified) when `utf8` is not strictly well-formed UTF-8 (overlong forms, surrogates, code
// points past U+10FFFF, a sequence cut short): the caller's converter reads those its own way.
bool Utf8ToCp932(std::string_view utf8, std::string& out);
}  // namespace qv::mime
