// Reading synonym dictionaries from CP932 text. This unit is compiled with the CP932
// execution charset: its messages are CP932 bytes.
#include "regexp/synonym_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <sstream>

#include "regexp/chars.h"

namespace {

bool IsBlank(unsigned char b) { return b == ' ' || b == '\t'; }

// Trail bytes of a double-byte character, 0x40 to 0x7E and 0x80 to 0xFC; none of them is a comma,
// CR, LF or control byte.
bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Only spaces and tabs are trimmed; a double-byte space is two other bytes and stays.
std::string Trim(const std::string &s) {
    std::size_t from = 0;
    std::size_t to = s.size();
    while (from < to && IsBlank(static_cast<unsigned char>(s[from]))) ++from;
    while (to > from && IsBlank(static_cast<unsigned char>(s[to - 1]))) --to;
    return s.substr(from, to - from);
}

// What is wrong with a line, by kind.
const char *LineFault(ESynonymDicError::Kind kind) {
    switch (kind) {
        case ESynonymDicError::sdeEmptyForm: return "空の語があります。";
        case ESynonymDicError::sdeSingleForm: return "語が一つしかありません。";
        case ESynonymDicError::sdeBrokenDBCS: return "不正な２バイト文字があります。";
        case ESynonymDicError::sdeControlChar: return "制御文字があります。";
        // sdeCannotRead has no line to report; LoadSynonymDic builds its own message for it.
        case ESynonymDicError::sdeCannotRead: break;
    }
    return "";
}

[[noreturn]] void Fail(ESynonymDicError::Kind kind, const std::string &sourceName, int lineNo) {
    const char *what = LineFault(kind);
    std::ostringstream msg;
    if (sourceName.empty()) {
        msg << "同義語辞書の " << lineNo << " 行目: " << what;
    } else {
        msg << "同義語辞書 \"" << sourceName << "\" の " << lineNo << " 行目: " << what;
    }
    throw ESynonymDicError(kind, lineNo, msg.str());
}

// Splits one line (line end removed) into its forms; an empty result means a blank line.
REDicRow_t ParseLine(const std::string &line, const std::string &sourceName, int lineNo) {
    REDicRow_t row;
    // A line of blanks only yields an empty row, which ParseSynonymDic skips, though its line
    // still counts.
    if (Trim(line).empty()) {
        return row;
    }
    std::string form;
    const std::size_t n = line.size();
    for (std::size_t k = 0; k < n; ++k) {
        const auto b = static_cast<unsigned char>(line[k]);
        // A lead byte and its trail byte are copied as a pair, so the trail byte is never tested
        // on its own as a lead byte, comma or control byte; a lead byte at line end or before a
        // non-trail byte raises sdeBrokenDBCS.
        if (IsCP932LeadByte(b)) {
            if (k + 1 >= n || !IsTrailByte(static_cast<unsigned char>(line[k + 1]))) {
                Fail(ESynonymDicError::sdeBrokenDBCS, sourceName, lineNo);
            }
            form += line[k];
            form += line[k + 1];
            ++k;
        } else if (b == ',') {
            // Each comma ends a form, trimmed of blanks: 'a, b ,c' gives a, b and c.
            row.push_back(Trim(form));
            form.clear();
        } else if ((b < 0x20 && b != '\t') || b == 0x7F) {
            Fail(ESynonymDicError::sdeControlChar, sourceName, lineNo);
        } else {
            form += line[k];
        }
    }
    row.push_back(Trim(form));
    // Any empty form fails, so ',a' and 'a,,b' raise sdeEmptyForm.
    for (const std::string &f : row) {
        if (f.empty()) {
            Fail(ESynonymDicError::sdeEmptyForm, sourceName, lineNo);
        }
    }
    // A line without a comma holds one form and raises sdeSingleForm.
    if (row.size() < 2) {
        Fail(ESynonymDicError::sdeSingleForm, sourceName, lineNo);
    }
    return row;
}

}  // namespace

REDictionary_t ParseSynonymDic(const std::string &text, const std::string &sourceName) {
    REDictionary_t dic;
    int lineNo = 0;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    // Empty text gives an empty dictionary, and text ending in a line end gives no extra empty
    // line.
    while (pos < n) {
        ++lineNo;
        // A line ends at CR or LF; a CR LF pair is one line end. Neither byte occurs
        // as a trail byte, so searching bytes is safe here.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = n;
        REDicRow_t row = ParseLine(text.substr(pos, end - pos), sourceName, lineNo);
        if (!row.empty()) {
            dic.push_back(std::move(row));
        }
        pos = end;
        // After the line comes one CR, then one LF if it follows that CR or stands alone:
        // 'a,b\r\nc,d' is two lines, 'a,b\n\nc,d' three with a blank middle one.
        if (pos < n && text[pos] == '\r') ++pos;
        if (pos < n && text[pos] == '\n' && (pos == end || text[pos - 1] == '\r')) ++pos;
    }
    return dic;
}

REDictionary_t LoadSynonymDic(const std::string &fileName) {
    std::error_code ec;
    // The error_code overload does not throw, and a directory is refused explicitly instead of
    // being left to the stream.
    const bool isDirectory = std::filesystem::is_directory(fileName, ec);
    std::ifstream in;
    if (!isDirectory) {
        // Binary mode keeps CR bytes, which ParseSynonymDic treats as line ends itself.
        in.open(fileName, std::ios::binary);
    }
    std::string text;
    if (in) {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
    }
    if (isDirectory || !in || in.bad()) {
        throw ESynonymDicError(ESynonymDicError::sdeCannotRead, 0,
                               "同義語辞書 \"" + fileName + "\" を読めません。");
    }
    return ParseSynonymDic(text, fileName);
}
