// The stand-in host's own folder format: a directory holding one file per mail (the mail's
// source; the walk follows file-name byte order) and a small human-editable state file beside
// the mails with the folder's display name and each mail's read and selected flags.
//
// State file "folder.state" (CP932, any line end; ';' or '#' starts a comment line):
//     name=受信箱
//     01.eml R        R: read, S: selected, -: neither
//     02.eml RS
// A mail missing from it is unread and not selected; without a name line the display name is
// the directory's own name. Blanks around a line are ignored; lines it does not understand
// (comments, unknown mails, anything else) are kept as they are when the file is rewritten.
// A flag change appends one line ("01.eml R"; a later line wins), so a run killed half-way
// keeps every flag it set; Flush (also on destruction) rewrites the file once, compacted.
#pragma once

#include <string>

#include "mailstore/mail_store.h"

class TMailFolder final : public TMailStore {
public:
    static constexpr const char* kStateFileName = "folder.state";

    // Indexes the mails and reads the state file of `dir`. Throws qv::EInOutError when the
    // directory is missing or cannot be read.
    explicit TMailFolder(std::string dir);
    ~TMailFolder() override;

    const char* Kind() const override { return "folder"; }
    std::string Source(std::size_t index) const override;
    int Permissions(std::size_t index) const override;
    bool ParallelSources() const override { return true; }
    void Flush() override;

    // The state file as Flush writes it: `current` (the file's text) with every flag line
    // brought up to date, duplicates dropped and lines for unlisted mails added.
    std::string StateText(const std::string& current) const;


private:
    void PersistFlags(std::size_t index, std::uint8_t flags) override;
    std::string StatePath() const;
    std::string FlagLine(std::size_t index, std::uint8_t flags) const;

    bool journalled_ = false;    // flag lines appended since the last rewrite
    bool unterminated_ = false;  // the state file's last line has no line break
};
