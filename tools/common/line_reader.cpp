#include "line_reader.h"

#include <algorithm>

namespace qv::text {
namespace {

constexpr std::size_t kPiece = 65536;  // bytes read at a time
constexpr std::size_t kFirstPiece = std::size_t{32} << 20;
// Above the largest threshold past which glibc maps a block of its own (32 MiB).
constexpr std::size_t kLaterPiece = std::size_t{64} << 20;

// Where text may be cut so that no UTF-8 sequence it ends with is split: before a lead byte
// whose sequence is not complete yet, else at its end. Converting the parts one by one then
// gives what converting the whole would.
std::size_t CompleteLength(const std::string& text)
{
    const std::size_t n = text.size();
    for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
        const unsigned char b = static_cast<unsigned char>(text[n - back]);
        if (b < 0x80) return n;
        if (b >= 0xC0) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return length > back ? n - back : n;
        }
    }
    return n;
}

}  // namespace

LineReader::LineReader(std::istream& in, bool raw, LosslessText* lossless) : in_(in), raw_(raw), lossless_(lossless) {}

void LineReader::Store(const char* bytes, std::size_t size)
{
    held_ += size;
    while (size > 0) {
        std::size_t room = 0;
        if (pieces_.size() == 1) room = kFirstPiece - std::min(kFirstPiece, pieces_[0].size());
        else if (!pieces_.empty()) room = pieces_.back().capacity() - pieces_.back().size();
        if (room == 0) {
            pieces_.emplace_back();
            if (pieces_.size() > 1) pieces_.back().reserve(kLaterPiece);
            continue;
        }
        const std::size_t take = std::min(room, size);
        pieces_.back().append(bytes, take);
        bytes += take;
        size -= take;
    }
}

void LineReader::Add(const char* bytes, std::size_t size, bool last)
{
    if (raw_ && lossless_ == nullptr) {
        Store(bytes, size);
        return;
    }
    pending_.append(bytes, size);
    const std::size_t cut = last ? pending_.size() : CompleteLength(pending_);
    if (cut == 0) return;
    if (lossless_ != nullptr) {
        const std::string cp932 = lossless_->ToCp932(std::string_view(pending_).substr(0, cut));
        Store(cp932.data(), cp932.size());
        pending_.erase(0, cut);
        return;
    }
    toCp932_.Write(std::string_view(pending_).substr(0, cut), [this](const char* p, std::size_t n) { Store(p, n); });
    pending_.erase(0, cut);
}

bool LineReader::Next(std::string& line)
{
    std::string().swap(line);
    pieces_.clear();
    pending_.clear();
    held_ = 0;
    if (lossless_ != nullptr) lossless_->Clear();
    if (failed_ || !in_.good()) return false;
    ++lineNo_;
    bool any = false;
    char buffer[kPiece];
    for (;;) {
        in_.getline(buffer, sizeof buffer);
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (in_.bad()) {
            failed_ = true;
            --lineNo_;
            return false;
        }
        if (!in_.fail()) {  // the line feed was read (and counted)
            Add(buffer, got - (in_.eof() ? 0 : 1), true);
            break;
        }
        if (in_.eof()) {  // the last line, without a line feed
            if (got == 0 && !any) {
                --lineNo_;
                return false;
            }
            in_.clear(std::ios::eofbit);
            Add(buffer, got, true);
            break;
        }
        // The buffer filled up before the line's end.
        in_.clear();
        any = true;
        Add(buffer, got, false);
    }
    if (pieces_.size() == 1) {
        line = std::move(pieces_[0]);
    } else {
        line.reserve(held_);
        for (std::string& piece : pieces_) {
            line += piece;
            std::string().swap(piece);
        }
    }
    pieces_.clear();
    held_ = 0;
    return true;
}

}  // namespace qv::text
