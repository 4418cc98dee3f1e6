#include "mailstore/mail_store.h"

namespace {

// Where the first empty line starts and where the body after it starts; npos when none.
std::pair<std::size_t, std::size_t> FindEmptyLine(const std::string& source)
{
    const char* s = source.data();
    const std::size_t size = source.size();
    std::size_t pos = 0;  // the start of a line
    while (pos < size) {
        if (s[pos] == '\n') return {pos, pos + 1};
        if (s[pos] == '\r') return {pos, pos + (pos + 1 < size && s[pos + 1] == '\n' ? 2 : 1)};
        std::size_t end = pos + 1;
        while (end < size && s[end] != '\n' && s[end] != '\r') ++end;
        if (end == size) break;
        pos = end + (s[end] == '\r' && end + 1 < size && s[end + 1] == '\n' ? 2 : 1);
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
    if (flags == flags_[index]) return;
    PersistFlags(index, flags);
    flags_[index] = flags;
}

const std::string& TMailStore::AddMail(std::string id, std::uint8_t flags)
{
    const std::size_t index = ids_.size();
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
    return start == std::string::npos ? source : source.substr(0, start);
}

std::string TMailStore::BodyOf(const std::string& source)
{
    const auto [start, body] = FindEmptyLine(source);
    (void)start;
    return body == std::string::npos ? std::string() : source.substr(body);
}
