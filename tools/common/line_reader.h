// Lines of a text stream handed out one at a time as CP932, converted from UTF-8 unless raw.
// The stream is read and converted in pieces and a line is assembled once its length is
// known, so that a line costs memory about once, in CP932, however long it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "text_convert.h"

namespace qv::text {

class LineReader {
public:
    // With lossless, UTF-8 is carried through CP932 by it (its stand-ins cleared at each line)
    // rather than converted, whatever raw says.
    LineReader(std::istream& in, bool raw, LosslessText* lossless = nullptr);

    // The next line, without its LF, into line (its old storage given up); false once the
    // stream is exhausted or failed (Failed tells which). Raises std::bad_alloc when the
    // line does not fit; LineNo and BytesHeld then say which line and how much of it.
    bool Next(std::string& line);
    // Whether reading stopped on an error of the stream rather than at its end.
    bool Failed() const noexcept { return failed_; }
    // The 1-based number of the line last handed out or being read.
    std::int64_t LineNo() const noexcept { return lineNo_; }
    // Bytes of the line being read held so far.
    std::size_t BytesHeld() const noexcept { return held_; }

private:
    void Add(const char* bytes, std::size_t size, bool last);
    void Store(const char* bytes, std::size_t size);

    std::istream& in_;
    bool raw_;
    LosslessText* lossless_;
    bool failed_ = false;
    std::int64_t lineNo_ = 0;
    std::size_t held_ = 0;
    // The line so far, in CP932: a first piece that grows as strings do, then pieces reserved
    // whole, large enough to go back to the system as soon as they are freed.
    std::vector<std::string> pieces_;
    std::string pending_;              // UTF-8 bytes of a character not yet complete
    Converter toCp932_{"CP932", "UTF-8"};
};

}  // namespace qv::text
