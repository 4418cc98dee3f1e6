/*
 * Keeps mails' ids and flags by index with an id-to-index map; a flag change reaches PersistFlags
 * before the flag in memory changes.
 */
#include "mail_store.h"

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
    // An empty, overlong or taken id becomes "#n": at index 2 it tries "#3", then "#4" if that is
    // taken too.
    for (std::size_t n = index + 1; id.empty() || id.size() > kMaxIdLength || byId_.count(id); ++n) id = "#" + std::to_string(n);
    ids_.push_back(std::move(id));
    flags_.push_back(flags);
    byId_.emplace(ids_.back(), static_cast<std::uint32_t>(index));
    return ids_.back();
}
