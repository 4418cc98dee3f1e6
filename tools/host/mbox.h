// An mbox file as a mail store (POSIX): messages start at "From " lines at the file's start or
// after an empty line; ">From " quoting (any number of '>') loses one '>' in the source handed
// out. A mail's id is its position in the file (1, 2, ...). Read is an R in its Status: field,
// selected an F in X-Status:. The display name is the file's name.
// Read flags are kept until Flush, which rewrites the file once under a dot-lock and an fcntl
// lock (a temporary copy beside it, synced, renamed over it); it refuses, saying so, when the
// file changed since it was indexed or the locks cannot be had.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "mail_store.h"

class TMbox final : public TMailStore {
public:
    // Indexes the mbox at `path`. Throws qv::EInOutError when it cannot be read.
    explicit TMbox(std::string path);
    ~TMbox() override;

    const char* Kind() const override { return "mbox"; }
    std::string Source(std::size_t index) const override;
    void Flush() override;

private:
    void PersistFlags(std::size_t index, std::uint8_t flags) override;
    void Index();
    std::string Rewritten(const std::string& file);

    struct Message {
        std::uint64_t from;    // the "From " line
        std::uint64_t header;  // the first header line
        std::uint64_t body;    // the empty line that ends the header, or `end` when there is none
        std::uint64_t end;     // the end of the message (the separating empty line excluded)
    };
    std::vector<Message> messages_;
    std::vector<std::uint32_t> pending_;  // indexes of mails whose read flag changed
    off_t size_ = 0;
    std::int64_t mtimeNs_ = 0;
};
