// A Maildir as a mail store (POSIX): the mails of cur/ and new/, walked in the order of their
// unique names (delivery order for the usual time-based names). A mail's id is its unique
// name (the file name without the ":2,FLAGS" info), which stays the same when flags change.
// Read is the S flag, selected is the F (flagged) flag. Marking a mail read renames its file
// atomically, from new/ to cur/ with ":2,S" as mail readers do, so there is no state to lose.
// The display name is the directory's name (a Maildir++ sub-folder's leading '.' dropped).
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mailstore/mail_store.h"

class TMaildir final : public TMailStore {
public:
    // True when `path` is a directory holding cur/ and new/.
    static bool IsMaildir(const std::string& path);

    // Indexes the Maildir at `path`. Throws qv::EInOutError when it cannot be read.
    explicit TMaildir(std::string path);

    const char* Kind() const override { return "maildir"; }
    // Reads the mail; one renamed by another program meanwhile is found by its unique name.
    std::string Source(std::size_t index) const override;
    int Permissions(std::size_t index) const override;
    bool ParallelSources() const override { return true; }
    // The file's current path.
    std::string PathOf(std::size_t index) const;

private:
    void PersistFlags(std::size_t index, std::uint8_t flags) override;
    // Finds the mail's file again by its unique name in cur/ or new/; false when there is not
    // exactly one.
    bool Relocate(std::size_t index) const;

    // Per mail, packed: whether it is in new/, whether its name has an info part, and the
    // info's flags as letter bits; an info part of another form is kept whole in oddInfo_.
    static constexpr std::uint32_t kInNew = 1u << 31;
    static constexpr std::uint32_t kHasInfo = 1u << 30;
    const std::string& UniqueName(std::size_t index) const;
    std::string Info(std::size_t index) const;
    void SetLocation(std::size_t index, bool inNew, const std::string& info) const;
    // The packed form of a location; false when the info part has another form.
    static bool PackLocation(bool inNew, const std::string& info, std::uint32_t& state);
    int DirFd(std::size_t index) const { return (state_[index] & kInNew) ? newDir_.fd : curDir_.fd; }

    struct Dir {
        int fd = -1;
        ~Dir();
    };
    Dir curDir_, newDir_;
    // Where a file is now, read by several threads, changed by one when a file has moved.
    mutable std::shared_mutex locationMutex_;
    mutable std::vector<std::uint32_t> state_;
    mutable std::unordered_map<std::uint32_t, std::string> oddInfo_;      // info parts of another form
    std::unordered_map<std::uint32_t, std::string> uniqueNames_;  // where the id differs from it
};
