// The one interface of every mail store: indexed once when it is opened (mail ids in walk order,
// a read and a selected flag each), with the mails' sources read from disk only when asked for,
// split into header and body, and flags set on disk. Each kind of store (our folder format,
// Maildir, mbox) derives from it; programs (the stand-in host, qvexport) use only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TMailStore {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The longest mail id the host hands out (the plug-in reads ids into 256-byte buffers).
    static constexpr std::size_t kMaxIdLength = 255;

    virtual ~TMailStore() = default;
    TMailStore(const TMailStore&) = delete;
    TMailStore& operator=(const TMailStore&) = delete;

    // "folder", "maildir" or "mbox".
    virtual const char* Kind() const = 0;
    const std::string& Location() const { return location_; }
    const std::string& DisplayName() const { return displayName_; }
    void SetDisplayName(std::string name) { displayName_ = std::move(name); }

    std::size_t Count() const { return ids_.size(); }
    const std::string& Id(std::size_t index) const { return ids_[index]; }
    // The index of the mail with this id, or npos.
    std::size_t IndexOf(std::string_view id) const;

    bool IsRead(std::size_t index) const { return (flags_[index] & kRead) != 0; }
    bool IsSelected(std::size_t index) const { return (flags_[index] & kSelected) != 0; }
    // Sets or clears the read flag; the store records the change on disk before returning.
    void SetRead(std::size_t index, bool read);

    // The mail's source, read now. Throws qv::EInOutError when it cannot be read.
    virtual std::string Source(std::size_t index) const = 0;
    // Whether Source may be called from several threads at once (while nothing else changes
    // the store).
    virtual bool ParallelSources() const { return false; }
    // The permission bits of the file holding the mail (e.g. 0600), or -1 when unknown.
    virtual int Permissions(std::size_t /*index*/) const { return -1; }

    // The mail's header (the source before its first empty line) and body (after it).
    std::string Header(std::size_t index) const { return HeaderOf(Source(index)); }
    std::string Body(std::size_t index) const { return BodyOf(Source(index)); }
    // The part of a source before its first empty line (header), and after it (body).
    static std::string HeaderOf(const std::string& source);
    static std::string BodyOf(const std::string& source);
    // The same without a copy.
    static std::string_view HeaderView(std::string_view source);
    static std::string_view BodyView(std::string_view source);

    // Why flag changes cannot be saved (found when the store was opened), or "" when they can.
    virtual std::string CannotSaveFlags() const { return std::string(); }

    // Writes whatever the store keeps back until the end of a run (compaction of a state
    // journal, an mbox rewrite). Throws qv::EInOutError on failure.
    virtual void Flush() {}

protected:
    static constexpr std::uint8_t kRead = 1;
    static constexpr std::uint8_t kSelected = 2;

    explicit TMailStore(std::string location) : location_(std::move(location)) {}

    // Adds a mail to the index; an id already taken or longer than kMaxIdLength gets a
    // "#<n>" form that is unique and short. Returns the id given.
    const std::string& AddMail(std::string id, std::uint8_t flags);
    std::uint8_t Flags(std::size_t index) const { return flags_[index]; }
    // Sets flags read from the store while it is opened (nothing is written).
    void SetFlagsLoaded(std::size_t index, std::uint8_t flags) { flags_[index] = flags; }
    // Records a flag change on disk; `flags` holds the new flags.
    virtual void PersistFlags(std::size_t index, std::uint8_t flags) = 0;

private:
    std::string location_;
    std::string displayName_;
    std::deque<std::string> ids_;  // a deque: the lookup's views stay valid as it grows
    std::vector<std::uint8_t> flags_;
    std::unordered_map<std::string_view, std::uint32_t> byId_;
};
