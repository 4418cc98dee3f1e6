/*
 * Keeps the bookkeeping shared by mail stores: an id and a flag byte for each mail, and a map from
 * id to index. AddMail makes every id unique, and SetRead hands a change to the derived store's
 * PersistFlags before it updates memory. The header and body helpers split a source at its first
 * empty line.
 */
#include "mailstore/mail_store.h"

#include <cstring>

namespace {

// Where the first empty line starts and where the body after it starts; npos when none.
std::pair<std::size_t, std::size_t> FindEmptyLine(std::string_view source)
{
    // With "A: b\r\n\r\nbody", the CRLF at 4 moves pos to 6, the CR there is the empty line, and
    // the result is {6, 8}; the body starts at "body". A lone CR also ends a line.
    const char* s = source.data();
    const std::size_t size = source.size();
    std::size_t pos = 0;  // the start of a line
    while (pos < size) {
        if (s[pos] == '\n') return {pos, pos + 1};
        if (s[pos] == '\r') return {pos, pos + (pos + 1 < size && s[pos + 1] == '\n' ? 2 : 1)};
        // The line ends at its LF, or at a CR before it.
        const char* lf = static_cast<const char*>(std::memchr(s + pos, '\n', size - pos));
        const std::size_t lfAt = lf ? static_cast<std::size_t>(lf - s) : size;
        const char* cr = static_cast<const char*>(std::memchr(s + pos, '\r', lfAt - pos));
        if (cr) {
            const std::size_t crAt = static_cast<std::size_t>(cr - s);
            pos = crAt + (crAt + 1 < size && s[crAt + 1] == '\n' ? 2 : 1);
        } else {
            // A last line without a line end means there is no empty line, and the result is npos.
            if (!lf) break;
            pos = lfAt + 1;
        }
    }
    return {std::string::npos, std::string::npos};
}

}  // namespace

std::size_t TMailStore::IndexOf(std::string_view id) const
{
    const auto it = byId_.find(id);
    return it == byId_.end() ? npos : it->second;
}

void TMailStore::SetRead(std::size_t index, bool read)
{
    const std::uint8_t flags = read ? flags_[index] | kRead : flags_[index] & ~kRead;
    // An unchanged value is not persisted. PersistFlags runs first, so if it throws, flags_ keeps
    // its old value.
    if (flags == flags_[index]) return;
    PersistFlags(index, flags);
    flags_[index] = flags;
}

const std::string& TMailStore::AddMail(std::string id, std::uint8_t flags)
{
    const std::size_t index = ids_.size();
    // An empty, too long or duplicate id becomes "#n", where n starts at the mail's 1-based
    // position and grows until it is unused. A duplicate third mail becomes "#3", or "#4" if "#3"
    // is taken.
    for (std::size_t n = index + 1; id.empty() || id.size() > kMaxIdLength || byId_.count(id); ++n) id = "#" + std::to_string(n);
    ids_.push_back(std::move(id));
    flags_.push_back(flags);
    byId_.emplace(ids_.back(), static_cast<std::uint32_t>(index));
    return ids_.back();
}

std::string TMailStore::HeaderOf(const std::string& source)
{
    const auto [start, body] = FindEmptyLine(source);
    (void)body;
    // Without an empty line the whole source is the header, and BodyView and BodyOf return an
    // empty body.
    return start == std::string::npos ? source : source.substr(0, start);
}

std::string_view TMailStore::HeaderView(std::string_view source)
{
    const std::size_t start = FindEmptyLine(source).first;
    return start == std::string_view::npos ? source : source.substr(0, start);
}

std::string_view TMailStore::BodyView(std::string_view source)
{
    const std::size_t body = FindEmptyLine(source).second;
    return body == std::string_view::npos ? std::string_view() : source.substr(body);
}

std::string TMailStore::BodyOf(const std::string& source)
{
    const auto [start, body] = FindEmptyLine(source);
    (void)start;
    return body == std::string::npos ? std::string() : source.substr(body);
}
