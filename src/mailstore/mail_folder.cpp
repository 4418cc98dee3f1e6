/*
 * Implements a mail store on a directory. The constructor lists the regular files, sorts them,
 * registers each one as a mail with no flags, and then replays the state file to set the display
 * name and the flags. Each later flag change reaches PersistFlags, which appends one line to the
 * state file and sets journalled_. Flush, which the destructor also calls, rereads the state file
 * and replaces it with the compacted form built by StateText. The constructor, PersistFlags and
 * Flush share unterminated_, so an appended line never runs on from an unterminated last line.
 */
#include "mailstore/mail_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace {

// CR, LF and CRLF each end a line, so "a\r\nb\n" gives {"a", "b"}. A final line end adds no empty
// line, empty text gives no lines, and "\n\n" gives two empty lines.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        if (end == text.size()) break;
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsFlagWord(const std::string& word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return c == 'R' || c == 'r' || c == 'S' || c == 's' || c == '-';
    });
}

// One line of the state file as understood.
struct StateLine {
    enum Kind { kOther, kName, kMail } kind = kOther;
    std::string text;  // the display name, or the mail id
    bool read = false, selected = false;
};

// Blanks are trimmed for the comment test and for the mail id, but "name=" is matched on the
// untrimmed line, so " name=x" is read as a mail with id "name=x". For example, "01.eml  R " gives
// id "01.eml" with read set, while a line with no flag word becomes an id with both flags clear.
StateLine ParseStateLine(const std::string& raw)
{
    StateLine parsed;
    std::size_t begin = 0, end = raw.size();
    while (begin < end && IsBlank(raw[begin])) ++begin;
    while (end > begin && IsBlank(raw[end - 1])) --end;
    const std::string line = raw.substr(begin, end - begin);
    if (line.empty() || line[0] == ';' || line[0] == '#') return parsed;
    if (raw.compare(0, 5, "name=") == 0) {
        parsed.kind = StateLine::kName;
        parsed.text = raw.substr(5);  // the name keeps its blanks
        return parsed;
    }
    parsed.kind = StateLine::kMail;
    parsed.text = line;
    const std::size_t space = line.find_last_of(" \t");
    if (space != std::string::npos && IsFlagWord(line.substr(space + 1))) {
        const std::string flags = line.substr(space + 1);
        // Cuts every blank between the id and the flag word.
        parsed.text = line.substr(0, line.find_last_not_of(" \t", space) + 1);
        parsed.read = flags.find_first_of("Rr") != std::string::npos;
        parsed.selected = flags.find_first_of("Ss") != std::string::npos;
    }
    return parsed;
}


const char kStateComment[] = "; Stand-in host folder state: one line per mail, flags R read, S selected, - neither";

}  // namespace

TMailFolder::TMailFolder(std::string dir) : TMailStore(std::move(dir))
{
    const std::string& root = Location();
    if (!qv::platform::DirectoryExists(root))
        throw qv::EInOutError("mail folder " + root + " not found (or not a directory)");

    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(root), ec);
    if (ec) throw qv::EInOutError("cannot read mail folder " + root + ": " + ec.message());
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) throw qv::EInOutError("cannot read mail folder " + root + ": " + ec.message());
        const std::string name = it->path().filename().string();
        // The state file and its temporary copies are not mails.
        if (name.empty() || name[0] == '.' || name.compare(0, std::string(kStateFileName).size(), kStateFileName) == 0)
            continue;
        std::error_code typeError;
        // If the type query fails, the entry is skipped instead of being treated as an error.
        if (!it->is_regular_file(typeError)) continue;
        names.push_back(name);
    }
    // Sorting by byte order gives the same index to each mail from one run to the next.
    std::sort(names.begin(), names.end());
    for (std::string& name : names) AddMail(std::move(name), 0);

    std::string displayName = std::filesystem::path(root).filename().string();
    // When the path ends in a separator its file name is empty, so the parent directory's name is
    // used.
    if (displayName.empty()) displayName = std::filesystem::path(root).parent_path().filename().string();
    std::string state;
    // Without a readable state file, every mail stays unread and unselected and the directory name
    // stays the display name.
    if (qv::platform::ReadWholeFile(StatePath(), state)) {
        unterminated_ = !state.empty() && state.back() != '\n' && state.back() != '\r';
        // Later lines win: flag changes are appended.
        for (const std::string& raw : SplitLines(state)) {
            const StateLine line = ParseStateLine(raw);
            if (line.kind == StateLine::kName) displayName = line.text;
            if (line.kind != StateLine::kMail) continue;
            // State lines for mails that are not in the directory are ignored here, but StateText
            // keeps them.
            const std::size_t index = IndexOf(line.text);
            if (index == npos) continue;
            const std::uint8_t flags = (line.read ? kRead : 0) | (line.selected ? kSelected : 0);
            SetFlagsLoaded(index, flags);
        }
    }
    SetDisplayName(std::move(displayName));
}

TMailFolder::~TMailFolder()
{
    // Flush may throw, and a destructor must not let the exception out.
    try {
        Flush();
    } catch (const std::exception&) {
        // The appended lines already hold every change; the next open reads them.
    }
}

std::string TMailFolder::StatePath() const { return Location() + "\\" + kStateFileName; }

std::string TMailFolder::Source(std::size_t index) const
{
    std::string source;
    if (!qv::platform::ReadWholeFile(Location() + "\\" + Id(index), source))
        throw qv::EInOutError("mail " + Location() + "\\" + Id(index) + " has gone");
    return source;
}

int TMailFolder::Permissions(std::size_t index) const
{
    return qv::platform::PermissionBits(Location() + "\\" + Id(index));
}

// Read plus selected gives "01.eml RS"; no flags give "01.eml -".
std::string TMailFolder::FlagLine(std::size_t index, std::uint8_t flags) const
{
    std::string word = std::string(flags & kRead ? "R" : "") + (flags & kSelected ? "S" : "");
    return Id(index) + " " + (word.empty() ? "-" : word);
}

void TMailFolder::PersistFlags(std::size_t index, std::uint8_t flags)
{
    // A state file without a final line break gets one before the first appended line.
    qv::platform::AppendToFile(StatePath(), (unterminated_ ? "\r\n" : "") + FlagLine(index, flags) + "\r\n");
    unterminated_ = false;
    journalled_ = true;
}

std::string TMailFolder::StateText(const std::string& current) const
{
    std::vector<bool> written(Count(), false);
    bool nameWritten = false;
    std::string text;
    const std::vector<std::string> lines = SplitLines(current);
    // The comment header is written only when the current text has no lines.
    if (lines.empty()) text += std::string(kStateComment) + "\r\n";
    for (const std::string& raw : lines) {
        const StateLine line = ParseStateLine(raw);
        // Comment and blank lines parse as kOther, so they take the branch that copies the raw
        // line.
        const std::size_t index = line.kind == StateLine::kMail ? IndexOf(line.text) : npos;
        if (line.kind == StateLine::kName) {
            if (nameWritten) continue;
            text += "name=" + DisplayName() + "\r\n";
            nameWritten = true;
        } else if (index == npos) {
            text += raw + "\r\n";
        } else if (!written[index]) {
            text += FlagLine(index, Flags(index)) + "\r\n";
            written[index] = true;
        }
    }
    if (!nameWritten) text += "name=" + DisplayName() + "\r\n";
    for (std::size_t i = 0; i < Count(); ++i)
        if (!written[i]) text += FlagLine(i, Flags(i)) + "\r\n";
    return text;
}

void TMailFolder::Flush()
{
    // Returns early when no line has been appended since the last rewrite.
    if (!journalled_) return;
    std::string current;
    qv::platform::ReadWholeFile(StatePath(), current);
    qv::platform::ReplaceWholeFile(StatePath(), StateText(current));
    journalled_ = false;
    // The rewritten file ends with CRLF, so the next appended line needs no leading break.
    unterminated_ = false;
}
