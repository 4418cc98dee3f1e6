// An mbox file as a mail store (POSIX): messages start at "From " lines at the file's start or
// after an empty line; ">From " quoting (any number of '>') loses one '>' in the source handed
// out. A mail's id is its position in the file (1, 2, ...). Read is an R in its Status: field,
// selected an F in X-Status:. The display name is the file's name.
// The store holds the mbox's locks (mbox_lock.h) from before it reads the file until it is
// destroyed, and reads every mail from the descriptor it indexed. Read flags are kept until
// Flush, which rewrites the file in place from the first changed message on: the old bytes go
// to a journal first (NAME.qvjournal), the space is reserved, and a crash is undone from the
// journal when the mbox is next opened. Mails appended meanwhile stay after the rewritten part;
// any other change is refused. A Flush that fails drops the changes it was to write (its error
// says they were not saved): they are never written later on positions that may have moved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "mailstore/mail_store.h"
#include "mailstore/store_files.h"

class TMboxLock;

class TMbox final : public TMailStore {
public:
    // Locks and indexes the mbox at `path` (after undoing an interrupted rewrite). Throws
    // qv::EInOutError when it cannot be locked or read.
    explicit TMbox(std::string path, const TStoreOptions& options = TStoreOptions());
    ~TMbox() override;

    const char* Kind() const override { return "mbox"; }
    std::string Source(std::size_t index) const override;
    // The mbox file's.
    int Permissions(std::size_t index) const override;
    void Flush() override;

    // The journal of a rewrite of the mbox at `path`.
    static std::string JournalPath(const std::string& path) { return path + ".qvjournal"; }

private:
    struct Message {
        std::uint64_t from;    // the "From " line
        std::uint64_t header;  // the first header line
        std::uint64_t body;    // the empty line that ends the header, or `end` when there is none
        std::uint64_t end;     // the end of the message (the separating empty line excluded)
    };

    void PersistFlags(std::size_t index, std::uint8_t flags) override;
    void Index();
    void Recover();
    std::string Read(std::uint64_t offset, std::uint64_t size) const;
    void Pause(const char* point) const;

    TStoreOptions options_;
    int fd_ = -1;
    bool writable_ = false;
    std::unique_ptr<TMboxLock> lock_;
    std::vector<Message> messages_;
    std::vector<bool> onDisk_;            // the read flag as the file holds it
    std::vector<std::uint32_t> pending_;  // indexes of mails whose read flag changed
    off_t size_ = 0;                      // the bytes indexed
    std::int64_t mtimeNs_ = 0;
    std::uint64_t hash_ = 0;              // of the bytes indexed
    bool hashValid_ = false;
};
