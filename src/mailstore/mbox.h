// An mbox file as a mail store (POSIX). A mail starts at a "From " line of the mbox form
// ("From <sender> <ctime date>", see IsFromLine) at the file's start or after an empty line; a
// Content-Length: field that agrees with the file keeps its body whole whatever lines it holds.
// ">From " quoting (any number of '>') loses one '>' in the source handed out. A mail's id is its
// position in the file (1, 2, ...). Read is an R in its Status: field, selected an F in
// X-Status:. The display name is the file's name.
// A symbolic link is resolved first: the locks and the journal go beside the file it names.
// The store holds the mbox's locks (mbox_lock.h) from before it reads the file until it is
// destroyed, and reads every mail from the descriptor it indexed. Read flags are kept until
// Flush, which rewrites the file in place from the first changed message on: the old bytes go
// to a journal first (NAME.qvjournal, or in the per-user state directory when the mbox's
// directory is not writable), the space is reserved, and a crash is undone from the journal when
// the mbox is next opened, only if the mbox is still as the stopped rewrite left it (else the
// journal is set aside and named in an error). Mails appended meanwhile stay after the
// rewritten part; any other change is refused. A Flush that fails drops the changes it was to
// write (its error says they were not saved): they are never written later on positions that
// may have moved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "mailstore/mail_store.h"
#include "mailstore/store_files.h"

class TMboxLock;

class TMbox final : public TMailStore {
public:
    // Locks and indexes the mbox at `path` (after undoing an interrupted rewrite). Throws
    // qv::EInOutError when it cannot be locked or read, or when a journal left beside it does
    // not fit it. When read flags could not be saved (the mbox or every place for its journal
    // not writable), says so through options.say at once.
    explicit TMbox(std::string path, const TStoreOptions& options = TStoreOptions());
    ~TMbox() override;

    const char* Kind() const override { return "mbox"; }
    std::string Source(std::size_t index) const override;
    // The mbox file's.
    int Permissions(std::size_t index) const override;
    void Flush() override;

    std::string CannotSaveFlags() const override { return cannotSave_; }
    // Where this store's rewrite keeps its journal ("" when nowhere).
    const std::string& JournalFile() const { return journal_; }

    // The journal of a rewrite of the mbox at `path` beside the file: NAME.qvjournal, the
    // links of `path` resolved.
    static std::string JournalPath(const std::string& path);
    // The per-user state directory that holds the journal of an mbox whose directory is not
    // writable ($XDG_STATE_HOME/qvexport, by default ~/.local/state/qvexport; the journal is
    // named after the mbox's device and inode), or "" when neither XDG_STATE_HOME nor the home
    // is known.
    static std::string StateDirectory();
    // Whether `line` (without its line break) is a "From " line of the mbox form: "From ", a
    // sender, and a ctime date ("Mon Dec  7 10:00:00 2026", the seconds optional), with a
    // time zone before or after the year and a "remote from <host>" tail allowed.
    static bool IsFromLine(std::string_view line);

private:
    struct Message {
        std::uint64_t from;    // the "From " line
        std::uint64_t header;  // the first header line
        std::uint64_t body;    // the empty line that ends the header, or `end` when there is none
        std::uint64_t end;     // the end of the message (the separating empty line excluded)
    };

    void PersistFlags(std::size_t index, std::uint8_t flags) override;
    void Index();
    void Recover(const std::string& journal);
    std::string Read(std::uint64_t offset, std::uint64_t size) const;
    void Pause(const char* point) const;

    TStoreOptions options_;
    std::string file_;        // the mbox's path, its links resolved
    std::string journal_;     // where a rewrite keeps its journal
    std::string cannotSave_;  // why read flags cannot be saved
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
