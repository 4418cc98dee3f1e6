// Text conversion for the command-line tools: the engine and the export work in CP932, the
// terminal speaks UTF-8. A byte that does not convert is passed on as it is (or replaced, where
// the converter is told to), so nothing is lost; patterns are converted exactly or refused.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace qv::text {

std::string Cp932ToUtf8(const std::string& text);
std::string Utf8ToCp932(const std::string& text);

// Standard input and output pass bytes unchanged (Windows would otherwise turn LF into CR LF
// and back), so that each line keeps the end it came with.
void UseBinaryStdio();

// The line end the tools put after what they print: CR LF on Windows, LF elsewhere.
constexpr const char* kNewLine = QV_CONSOLE_CP932 ? "\r\n" : "\n";

// One conversion kept open for many texts (a tool printing many lines); the same results as
// the functions above.
class Converter {
public:
    Converter(const char* to, const char* from);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    std::string operator()(const std::string& text);
    // The same conversion handed to `sink` piece by piece, so that a long text never needs a
    // second whole copy (or four) in memory.
    void Write(std::string_view text, const std::function<void(const char*, std::size_t)>& sink);
    // Bytes that do not convert are written as `replacement` (U+FFFD in UTF-8 output) rather
    // than passed on as they are.
    void ReplaceInvalid(std::string replacement) { replacement_ = std::move(replacement); }

private:
    std::string replacement_;
    void* cd_;  // iconv_t; (void*)-1 when the conversion is not available
    unsigned to_ = 0, from_ = 0;  // code pages, where the system converts by code page
};

// UTF-8 text that cannot be taken as CP932 exactly: a character with no CP932 form (é, 😀,
// ¥ as U+00A5) or bytes that are not UTF-8. Position() is the 1-based character position.
class EUnconvertible : public std::runtime_error {
public:
    EUnconvertible(const std::string& message, std::size_t position)
        : std::runtime_error(message), position_(position) {}
    std::size_t Position() const noexcept { return position_; }

private:
    std::size_t position_;
};

// The CP932 form of UTF-8 text whose every character converts to CP932 and back to itself, or
// is one that input methods type for a CP932 character (〜 U+301C as 81 60, see
// text/cp932_one_way.h); raises EUnconvertible naming the first one that is neither.
std::string Utf8ToCp932Exact(const std::string& utf8);

// UTF-8 text carried through CP932 without loss: a character with no CP932 form, or a byte
// that is not UTF-8, is stood for by a code of a CP932 row that no character uses (one code
// per distinct sequence, until Clear), which the engine takes as one character that nothing
// but `.` or a negated class matches; FromCp932 turns those codes back into the original bytes.
class LosslessText {
public:
    LosslessText();
    ~LosslessText();
    LosslessText(const LosslessText&) = delete;
    LosslessText& operator=(const LosslessText&) = delete;

    // Raises std::runtime_error when a text holds more distinct such sequences than there are
    // codes to stand for them (933).
    std::string ToCp932(std::string_view utf8);
    // A pattern for such text: as Utf8ToCp932Exact, but 〜 U+301C and the other characters of
    // text/cp932_one_way.h take the codes that stand for them in the text (the same in every
    // text, Clear or not), so that each matches itself and not its CP932 look-alike.
    std::string ExactToCp932(const std::string& utf8);
    // CP932 text as UTF-8, stand-in codes restored; bytes that are not CP932 become U+FFFD.
    void FromCp932(std::string_view cp932, const std::function<void(const char*, std::size_t)>& sink);
    std::string FromCp932(std::string_view cp932);
    // Forgets the stand-ins handed out so far.
    void Clear();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qv::text
