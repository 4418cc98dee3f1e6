/*
 * Reads the settings file into memory as a list of lines before the first section and a list of
 * sections, each holding its entries in file order. Keyed lines are matched by the read and write
 * methods; comments and lines without "=" ride along unmatched so Serialize can write them back
 * where they stood. Writes change only the in-memory lists, and nothing reaches the disk until
 * UpdateFile writes the text Serialize builds.
 */
#include "ui/ini_file.h"

#include <utility>

#include "platform/platform.h"
#include "platform/strutil.h"
#include "ui/form_texts.h"

namespace {

// Used for both section names and keys.
bool SameName(const std::string& a, const std::string& b) { return qv::platform::CompareTextIgnoreCase(a, b) == 0; }

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path))
{
    std::string text;
    // When the read reports failure, nothing is parsed and the object starts with no sections.
    if (!qv::platform::ReadWholeFile(path_, text)) return;
    // A UTF-8 byte order mark (an editor's) is not part of the first line; it is written back.
    static const char kBom[] = "\xEF\xBB\xBF";
    std::size_t pos = 0;
    if (text.compare(0, 3, kBom) == 0) {
        bom_ = true;
        pos = 3;
    }
    // Stays null until the first header, so earlier lines go to the preamble.
    Section* current = nullptr;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end;
        // CR LF, a lone CR and a lone LF each count as one line end. For "a\r\nb", end is 1, the
        // CR moves pos to 2, the LF after it moves pos to 3, and the next line starts at "b".
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        else if (end < text.size() && text[end] == '\n') ++pos;

        // Blank lines are dropped here because Serialize writes its own; the count of blank lines
        // does not grow with each save.
        if (line.empty()) continue;
        // The whole line must run from '[' to ']' with nothing trimmed: "[Export]" gives "Export",
        // while "[Export] " with a trailing space is read as an ordinary line.
        if (line[0] != ';' && line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A repeated header makes a second section; FindSection returns the first match, so
            // the later one is written back but never read or changed.
            sections_.push_back(Section{line.substr(1, line.size() - 2), {}});
            current = &sections_.back();
            continue;
        }
        // Comments and lines before the first section are kept as they were, never matched.
        if (!current) {
            preamble_.push_back(line);
            continue;
        }
        // The key is the text before the first "=", untrimmed, and the value is everything after
        // it: "a=b=c" gives key "a" and value "b=c". A line starting with ';' is never split, even
        // if it holds "=".
        const std::size_t eq = line[0] == ';' ? std::string::npos : line.find('=');
        // A keyless line keeps its whole text in `key`, which Serialize writes back alone.
        if (eq == std::string::npos) current->entries.push_back(Entry{line, std::string(), false});
        else current->entries.push_back(Entry{line.substr(0, eq), line.substr(eq + 1), true});
    }
}

const TIniFile::Section* TIniFile::FindSection(const std::string& name) const
{
    for (const Section& section : sections_)
        if (SameName(section.name, name)) return &section;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(const std::string& name)
{
    for (Section& section : sections_)
        if (SameName(section.name, name)) return &section;
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const
{
    // The first matching key of the first matching section wins; keyless lines are skipped.
    if (const Section* s = FindSection(section))
        for (const Entry& entry : s->entries)
            if (entry.hasEquals && SameName(entry.key, key)) return entry.value;
    return fallback;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const
{
    // An absent key is passed on as an empty string, leaving the result to the conversion's
    // fallback path.
    return qv::StrToIntDef(ReadString(section, key, std::string()), fallback);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const
{
    // Any non-zero integer is true, so "2" reads as true; text that does not convert yields the
    // fallback as 1 or 0.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::pair<std::string, std::string>> result;
    if (const Section* s = FindSection(section))
        for (const Entry& entry : s->entries)
            if (entry.hasEquals) result.emplace_back(entry.key, entry.value);
    return result;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // The check runs before anything changes, so a refused write leaves the in-memory file as it
    // was.
    if (value.find_first_of("\r\n") != std::string::npos) throw qv::Exception(qv::form_texts::IniValueWithLineBreak(key));
    Section* target = FindSection(section);
    if (!target) {
        // A new section is appended, so Serialize writes it last.
        sections_.push_back(Section{section, {}});
        target = &sections_.back();
    }
    for (Entry& entry : target->entries) {
        if (entry.hasEquals && SameName(entry.key, key)) {
            entry.value = value;
            return;
        }
    }
    // A new key goes after everything already in the section, comments included.
    target->entries.push_back(Entry{key, value, true});
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    // Written as "1" or "0", which ReadBool reads back through ReadInteger.
    WriteString(section, key, value ? "1" : "0");
}

std::string TIniFile::Serialize() const
{
    // A mark found on reading is restored in front of the first line.
    std::string text = bom_ ? "\xEF\xBB\xBF" : "";
    for (const std::string& line : preamble_) text += line + "\r\n";
    // One empty line separates the preamble from the first header.
    if (!preamble_.empty()) text += "\r\n";
    for (const Section& section : sections_) {
        text += "[" + section.name + "]\r\n";
        for (const Entry& entry : section.entries) {
            text += entry.key;
            // Keyless lines and comments come out as their stored text without "=".
            if (entry.hasEquals) text += "=" + entry.value;
            text += "\r\n";
        }
        // Every section, the last one included, ends with one empty line.
        text += "\r\n";
    }
    return text;
}

void TIniFile::UpdateFile() const { qv::platform::ReplaceWholeFile(path_, Serialize()); }
