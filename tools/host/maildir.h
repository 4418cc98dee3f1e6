// A Maildir as a mail store (POSIX): the mails of cur/ and new/, walked in the order of their
// unique names (delivery order for the usual time-based names). A mail's id is its unique
// name (the file name without the ":2,FLAGS" info), which stays the same when flags change.
// Read is the S flag, selected is the F (flagged) flag. Marking a mail read renames its file
// atomically, from new/ to cur/ with ":2,S" as mail readers do, so there is no state to lose.
// The display name is the directory's name (a Maildir++ sub-folder's leading '.' dropped).
#pragma once

#include <string>
#include <vector>

#include "mail_store.h"

class TMaildir final : public TMailStore {
public:
    // True when `path` is a directory holding cur/ and new/.
    static bool IsMaildir(const std::string& path);

    // Indexes the Maildir at `path`. Throws qv::EInOutError when it cannot be read.
    explicit TMaildir(std::string path);

    const char* Kind() const override { return "maildir"; }
    std::string Source(std::size_t index) const override;
    // The file's current path.
    std::string PathOf(std::size_t index) const;

private:
    void PersistFlags(std::size_t index, std::uint8_t flags) override;

    struct Entry {
        bool inNew;
        std::string info;    // the file name after the unique name (":2,FS"), often empty in new/
        std::string unique;  // the unique name when the id had to differ from it, else empty
    };
    const std::string& UniqueName(std::size_t index) const;
    std::vector<Entry> entries_;
};
