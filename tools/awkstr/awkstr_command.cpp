#include "awkstr_command.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "regexp/awkstr.h"
#include "awkstr_messages.h"
#include "line_reader.h"
#include "pattern_syntax.h"
#include "platform/platform.h"
#include "text_convert.h"

namespace {

using qv::awkstr::kError;
using qv::awkstr::kMatched;
using qv::awkstr::kNoMatch;

// A usage error found after parsing (bad hex, a missing argument).
struct UsageError {
    std::string message;
};

struct Settings {
    bool lf = false;
    bool fuzzy = false;
    bool raw = false;  // PATTERN, REPL and -s TEXT are CP932 bytes, not UTF-8
    bool hex = false;
    std::string synonyms;
};

std::string ToHex(const std::string& bytes)
{
    if (bytes.empty()) return "-";
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Read right after a call that wrote to out, before anything else can change errno: 0, or the
// errno of the write that failed (EIO when it left none).
int WriteError(const std::ostream& out) { return out.bad() ? (errno != 0 ? errno : EIO) : 0; }

// ToHex written to out piece by piece.
void WriteHex(std::ostream& out, const std::string& bytes)
{
    if (bytes.empty()) {
        out << '-';
        return;
    }
    static const char digits[] = "0123456789ABCDEF";
    char piece[8192];
    std::size_t n = 0;
    for (unsigned char b : bytes) {
        piece[n++] = digits[b >> 4];
        piece[n++] = digits[b & 15];
        if (n == sizeof piece) {
            out.write(piece, static_cast<std::streamsize>(n));
            n = 0;
        }
    }
    out.write(piece, static_cast<std::streamsize>(n));
}

std::string FromHex(const std::string& hex, const char* what)
{
    if (hex == "-") return std::string();
    auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.empty() || hex.size() % 2 != 0)
        throw UsageError{std::string(what) + " is not a hex byte string (an even number of digits, or - for none): " + hex};
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = value(hex[i]);
        const int lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) throw UsageError{std::string(what) + " is not a hex byte string: " + hex};
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// How an operation's text and results are written: CP932 bytes as they are, or UTF-8 carried
// through CP932 by a LosslessText (see text_convert.h).
struct Encoding {
    bool cp932 = true;
    qv::text::LosslessText* lossless = nullptr;  // required when !cp932
};

// One operation on one text; writes its result and says whether something matched. The first
// write that out refuses is kept in writeError (an errno); nothing is written after it.
class Operation {
public:
    // `newline` ends each printed line; with utf8Positions, match counts characters, not bytes.
    Operation(const std::string& name, const Settings& settings, TAWKStr& matcher, std::ostream& out,
              const char* newline, Encoding encoding, int& writeError)
        : name_(name), settings_(settings), matcher_(matcher), out_(out), newline_(newline), encoding_(encoding),
          writeError_(writeError)
    {
    }

    // text is taken over: a long line is worked on where it lies, not copied. `end` follows
    // the text that sub, gsub and escape print (a last line without LF keeps none); the lines
    // of match and split always end with newline.
    bool Run(const std::string& repl, std::string text, const char* end)
    {
        if (name_ == "match") {
            std::size_t start = 0, len = 0;
            matcher_.Match(text, start, len);
            if (start > 0 && !encoding_.cp932 && !settings_.hex) {
                // UTF-8 text is counted in characters, as awk counts in a UTF-8 locale.
                const std::size_t before = qv::tools::CharacterCount(text, start);
                len = qv::tools::CharacterCount(text, start + len) - before;
                start = before + 1;
            }
            Out(start, ' ', len, newline_);
            return start > 0;
        }
        if (name_ == "gsub" && !settings_.hex) {
            // The result goes out in pieces as it is made: the line is never held twice.
            std::string chunk;
            const int count = matcher_.GSub(repl, text, [&](const char* piece, std::size_t size) {
                if (chunk.size() + size < kOutputChunk) {
                    chunk.append(piece, size);
                    return;
                }
                Show(chunk);
                chunk.clear();
                Show(std::string_view(piece, size));
            });
            Show(chunk);
            Out(end);
            return count > 0;
        }
        if (name_ == "sub" || name_ == "gsub") {
            const int count = name_ == "sub" ? (matcher_.Sub(repl, text) ? 1 : 0) : matcher_.GSub(repl, text);
            if (settings_.hex) {
                Hex(text);
                Out(' ', count, newline_);
            } else {
                Show(text);
                Out(end);
            }
            return count > 0;
        }
        if (name_ == "split") {
            if (settings_.hex) {  // the count comes first
                std::vector<std::string> fields;
                matcher_.Split(text, fields);
                Out(fields.size(), newline_);
                for (const std::string& f : fields) {
                    Hex(f);
                    Out(newline_);
                }
                return true;
            }
            // Each field is printed as it is found: the fields are never all held at once.
            matcher_.Split(text, [&](std::string&& field) {
                Show(field);
                Out(newline_);
            });
            return true;
        }
        const std::string escaped = matcher_.ProcessEscSeq(text);
        if (settings_.hex) Hex(escaped);
        else Show(escaped);
        Out(settings_.hex ? newline_ : end);
        return true;
    }

private:
    static constexpr std::size_t kOutputChunk = std::size_t{1} << 16;

    // Writes CP932 text in the output's encoding, piece by piece.
    void Show(std::string_view cp932)
    {
        if (encoding_.cp932) {
            Write(cp932.data(), cp932.size());
            return;
        }
        encoding_.lossless->FromCp932(cp932, [this](const char* piece, std::size_t size) { Write(piece, size); });
    }
    // Every write checks the stream at once: the conversion between two writes may set errno.
    void Write(const char* bytes, std::size_t size)
    {
        if (writeError_ != 0) return;
        errno = 0;
        out_.write(bytes, static_cast<std::streamsize>(size));
        writeError_ = WriteError(out_);
    }
    template <class... Items>
    void Out(const Items&... items)
    {
        if (writeError_ != 0) return;
        errno = 0;
        (out_ << ... << items);
        writeError_ = WriteError(out_);
    }
    void Hex(const std::string& bytes)
    {
        if (writeError_ != 0) return;
        errno = 0;
        WriteHex(out_, bytes);
        writeError_ = WriteError(out_);
    }

    std::string name_;
    const Settings& settings_;
    TAWKStr& matcher_;
    std::ostream& out_;
    const char* newline_;
    Encoding encoding_;
    int& writeError_;
};

// A message of the engine or the platform (CP932) in the terminal's encoding, whatever --raw says.
std::string Message(const std::string& cp932) { return QV_CONSOLE_CP932 ? cp932 : qv::text::Cp932ToUtf8(cp932); }

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The first escape of a CP932 replacement that a sed user would take for a back-reference:
// '\' and a digit 1-9 standing for a control byte (\1, \12) or a plain 8 or 9. Empty when none.
std::string BackReferenceLookalike(const std::string& repl)
{
    for (std::size_t i = 0; i < repl.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(repl[i]);
        if (IsLeadByte(b)) {
            ++i;  // a trail byte 0x5C is no backslash
            continue;
        }
        if (b != '\\' || i + 1 == repl.size()) continue;
        const char c = repl[i + 1];
        if (c >= '1' && c <= '9') {
            std::size_t n = i + 1;
            unsigned value = 0;
            while (n < repl.size() && n < i + 7 && repl[n] >= '0' && repl[n] <= '7') value = value * 8 + (repl[n++] - '0');
            if (c >= '8') return std::string("'\\") + c + "' in REPL is a plain '" + c + "'";
            if (value < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", value);
                return "'" + repl.substr(i, n - i) + "' in REPL is the byte " + hex;
            }
        }
        ++i;  // the escaped character
    }
    return std::string();
}

// A file that can be neither read nor edited: the message names it; the other files go on.
struct FileError {
    std::string message;
};

// Whether `path`, its links followed, is a regular file (what an edit in place may replace).
bool IsRegularFile(const std::string& path)
{
    try {
        qv::platform::ResolveReplaceTarget(path);
        return true;
    } catch (const qv::EInOutError&) {
        return false;
    }
}

// sed's -i[SUFFIX] and --in-place[=SUFFIX] taken out of the arguments: the suffix is attached
// or absent, which an option with an optional value could not tell from a following operand.
std::vector<std::string> TakeInPlace(const std::vector<std::string>& args, bool& inPlace, std::string& suffix)
{
    std::vector<std::string> rest;
    bool operands = false;  // after "--"
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!operands) {
            if (a == "--") {
                operands = true;
            } else if (a == "-s" || a == "--string" || a == "--synonyms") {
                rest.push_back(a);  // its value is not an option, whatever it looks like
                if (i + 1 < args.size()) rest.push_back(args[++i]);
                continue;
            } else if (a.compare(0, 2, "-i") == 0) {
                inPlace = true;
                suffix = a.substr(2);
                continue;
            } else if (a.compare(0, 10, "--in-place") == 0 && (a.size() == 10 || a[10] == '=')) {
                inPlace = true;
                suffix = a.size() > 10 ? a.substr(11) : std::string();
                continue;
            }
        }
        rest.push_back(a);
    }
    return rest;
}

// The old contents of `target` saved as `backup`, with target's permission bits (a private
// file keeps a private backup): written whole beside it, then renamed into place.
void WriteBackup(const std::string& target, const std::string& backup, const std::string& contents)
{
    std::unique_ptr<qv::platform::NewFile> temp;
    std::string tempPath;
    for (int n = 0; !temp; ++n) {
        tempPath = backup + ".tmp" + (n ? std::to_string(n) : std::string());
        temp = qv::platform::NewFile::Create(tempPath);
        if (n > 1000 && !temp) throw UsageError{"cannot create a temporary file for " + backup};
    }
    temp->KeepPermissionsOf(target);
    temp->Write(contents);
    temp->Sync();
    temp->Commit();
    try {
        qv::platform::RenameReplace(tempPath, backup);
    } catch (...) {
        qv::platform::RemoveFile(tempPath);
        throw;
    }
}

// The command; a write that out refused sets writeError and ends it.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err, int& writeError)
{
    CLI::App app{
        "Matches, substitutes and splits CP932 text with the engine's regular expressions, as AWK's\n"
        "match, sub, gsub and split do: the leftmost-longest match, '&' in REPL for the matched\n"
        "text. Works as sed does on each line of the FILEs (standard input when none, or '-'),\n"
        "CP932 unless --utf8; the output keeps their bytes outside the replacements. -i edits the\n"
        "FILEs in place; -s TEXT works on TEXT instead. PATTERN and REPL are in the terminal's\n"
        "encoding (UTF-8; CP932 bytes with --raw) and converted to the text's. PATTERN is in the\n"
        "engine's syntax: other syntaxes' \\w \\d \\s \\b, [[:alpha:]] and intervals such as a{2} are\n"
        "refused (\\{ is a brace).",
        "awkstr"};
    app.footer(
        "REPL: '&' is the matched text, '\\&' a plain '&', '\\\\' a backslash, '\\n' '\\t' '\\r' '\\b' control\n"
        "characters, '\\xHHHH' a character by its code, and octal such as '\\1' or '\\101' the byte of that\n"
        "value: '\\1' is byte 1, not a back-reference (there are none; a warning says so).\n"
        "Empty matches: at each place the longest match is taken; an empty one puts REPL before the\n"
        "character there, also right after a replaced match, but not after the last character of\n"
        "a non-empty text: gsub 'x*' - -s abxc prints -a-b--c (awk prints -a-b-c-).\n"
        "split searches each piece after a separator as if it began a line: split '^a' -s aaa gives\n"
        "four empty fields, split '$' -s abc gives abc and an empty field.\n"
        "In UTF-8 text, characters with no CP932 form (é, 😀, ¥ as U+00A5) and bytes that are not\n"
        "UTF-8 pass through unchanged (only '.' and negated classes match them); match counts\n"
        "characters there. PATTERN and REPL must convert to CP932 exactly, but for 〜 − — ‖ ¢ £ ¬\n"
        "as Linux input methods type them: in CP932 text they are ～ － ― ∥ ￠ ￡ ￢.\n"
        "Exit status: 0 something matched or was replaced (split and escape: done), 1 nothing, 2 an\n"
        "error (a FILE that cannot be read or edited counts, the others are still done). Examples:\n"
        "  awkstr gsub 会議 打合せ minutes.txt > new.txt    (CP932 in, CP932 out)\n"
        "  awkstr -i.bak gsub 会議 打合せ minutes.txt\n"
        "  awkstr gsub '[0-9]+' '<&>' -s 'A12B3'      prints A<12>B<3>");
    app.set_version_flag("--version", std::string("awkstr ") + QV_VERSION);
    // Every message of the parser names the program, as the others do.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("awkstr: ") + e.what() + qv::text::kNewLine + "awkstr: " + qv::awkstr_messages::HelpHint() +
               qv::text::kNewLine;
    });
    app.require_subcommand(1);
    app.fallthrough();
    Settings settings;
    settings.raw = QV_CONSOLE_CP932 != 0;
    bool utf8Streams = false;
    std::optional<std::string> given;
    app.add_flag("--lf", settings.lf, "a line ends at LF for '$' (default: at the CR of CR LF)");
    app.add_flag("--fuzzy", settings.fuzzy, "equivalent characters match each other (が = ガ = ｶﾞ, ＡＢＣ = abc)");
    app.add_option("--synonyms", settings.synonyms, "synonym dictionary (CP932 text, one row a line, forms separated by commas)");
    CLI::Option* raw = app.add_flag_callback("--raw", [&settings] { settings.raw = true; },
                                             std::string("PATTERN, REPL and -s TEXT, and what -s prints, are CP932 bytes") +
                                                 (QV_CONSOLE_CP932 ? " (the default)" : " (default: UTF-8)"));
    CLI::Option* utf8 = app.add_flag("--utf8", utf8Streams, "FILEs and standard input are UTF-8 (default: CP932)");
    raw->excludes(utf8);
    app.add_option_function<std::string>("-s,--string", [&given](const std::string& v) { given = v; },
                                         "work on TEXT, in the encoding of PATTERN, instead of FILEs")
        ->type_name("TEXT");
    app.add_flag("--hex", settings.hex,
                 "PATTERN, REPL, -s TEXT (required) and results are hex byte strings ('-' for the\n"
                 "empty string); an engine error prints ERROR POS MSGHEX on standard output");
    // Described here; taken out of the arguments before parsing (see TakeInPlace).
    app.add_flag("-i,--in-place",
                 "-i[SUFFIX], --in-place[=SUFFIX]: sub and gsub edit each FILE in place (replaced whole,\n"
                 "permission bits kept; left as it is when nothing was replaced); with SUFFIX, attached\n"
                 "(-i.bak), the old contents are kept in FILE+SUFFIX");

    std::string pattern, repl;
    std::vector<std::string> files;
    auto addFiles = [&](CLI::App* sub) {
        sub->add_option("FILE", files, "files to work on, '-' for standard input (default: standard input)");
    };
    CLI::App* match = app.add_subcommand("match", "print START LEN of the leftmost-longest match of each line (1-based; 0 0 for none)");
    match->add_option("PATTERN", pattern)->required();
    addFiles(match);
    CLI::App* sub = app.add_subcommand("sub", "replace the first match of each line");
    sub->add_option("PATTERN", pattern)->required();
    sub->add_option("REPL", repl)->required();
    addFiles(sub);
    CLI::App* gsub = app.add_subcommand("gsub", "replace every match");
    gsub->add_option("PATTERN", pattern)->required();
    gsub->add_option("REPL", repl)->required();
    addFiles(gsub);
    CLI::App* split = app.add_subcommand("split", "print the fields between the matches, one a line");
    split->add_option("PATTERN", pattern)->required();
    addFiles(split);
    CLI::App* escape = app.add_subcommand("escape", "decode backslash escapes (\\n, \\t, \\x41, \\101, ...)");
    addFiles(escape);

    bool inPlace = false;
    std::string suffix;
    try {
        const std::vector<std::string> rest = TakeInPlace(args, inPlace, suffix);
        std::vector<std::string> reversed(rest.rbegin(), rest.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        errno = 0;
        const int code = app.exit(e, out, err);
        writeError = WriteError(out);
        return code == 0 ? kMatched : kError;
    }
    CLI::App* chosen = app.get_subcommands().front();
    const std::string name = chosen->get_name();
    const bool takesRepl = name == "sub" || name == "gsub";

    const auto flushOut = [&] {
        if (writeError != 0) return;
        errno = 0;
        out.flush();
        writeError = WriteError(out);
    };
    TAWKStr matcher;
    std::string patternCp932;
    std::string doing = "the pattern";  // what an out-of-memory message names
    try {
        if (given && !files.empty()) throw UsageError{qv::awkstr_messages::TextAndFilesExclusive()};
        if (settings.hex && !given) throw UsageError{qv::awkstr_messages::HexNeedsText()};
        if (inPlace) {
            if (!takesRepl) throw UsageError{qv::awkstr_messages::InPlaceSubOnly()};
            if (given) throw UsageError{qv::awkstr_messages::InPlaceNotText()};
            if (files.empty()) throw UsageError{qv::awkstr_messages::InPlaceNeedsFiles()};
        }
        // Windows hands the arguments over in the ANSI code page already. PATTERN and REPL
        // must be CP932 exactly when the text is CP932 bytes; UTF-8 text keeps what CP932 has
        // no form for (see LosslessText), in REPL and TEXT too.
        const bool argsCp932 = settings.raw;
        const bool utf8Text = given ? !settings.hex && !argsCp932 : utf8Streams;
        qv::text::LosslessText lossless;
        const Encoding encoding{!utf8Text, &lossless};
        // In UTF-8 text 〜 U+301C and its like stay themselves (see LosslessText::ExactToCp932).
        auto exact = [&](const std::string& value, const char* what) {
            try {
                return utf8Text ? lossless.ExactToCp932(value) : qv::text::Utf8ToCp932Exact(value);
            } catch (const qv::text::EUnconvertible& e) {
                throw UsageError{std::string(what) + ": " + e.what()};
            }
        };
        // An argument in CP932 for the text at hand (after each line's stand-ins are reset).
        auto arg = [&](const std::string& value, const char* what) {
            if (settings.hex) return FromHex(value, what);
            if (argsCp932) return value;
            return utf8Text ? lossless.ToCp932(value) : exact(value, what);
        };
        std::string& p = patternCp932;
        if (name != "escape") {
            if (settings.hex) p = FromHex(pattern, "PATTERN");
            else p = argsCp932 ? pattern : exact(pattern, "pattern");
        }
        matcher.LineSeparator = settings.lf ? mcls_LF : mcls_CRLF;
        if (!settings.synonyms.empty()) {
            matcher.GetListOfSynonymDic().push_back(std::make_shared<const REDictionary_t>(LoadSynonymDic(settings.synonyms)));
            matcher.SetUseSynonymDic(true);
        }
        if (settings.fuzzy) matcher.SetUseFuzzyCharDic(true);
        // Other syntaxes' constructs (\d, [[:alpha:]], {2}) would be plain characters here: refused,
        // as qvgrep refuses them. --hex hands the engine its bytes as they are.
        if (name != "escape" && !settings.hex) qv::tools::CheckEngineSyntax(p);
        if (name != "escape") matcher.SetRegExp(p);
        if (takesRepl) {
            const std::string r = arg(repl, "replacement");  // refused here, before any text is read
            const std::string lookalike = settings.hex ? std::string() : BackReferenceLookalike(r);
            if (!lookalike.empty())
                err << "awkstr: " << qv::awkstr_messages::LookalikeWarning(Message(lookalike)) << qv::text::kNewLine;
        }

        if (given) {
            doing = name + " on TEXT";
            Operation operation(name, settings, matcher, out, qv::text::kNewLine, encoding, writeError);
            const std::string r = takesRepl ? arg(repl, "REPL") : std::string();
            return operation.Run(r, arg(*given, "TEXT"), qv::text::kNewLine) ? kMatched : kNoMatch;
        }

        // Each line of a stream, which keeps the end it came with: a CR before the LF stays
        // part of it, and a last line without LF gets none. The status of the stream: 0 some
        // line matched, 1 none did, 2 it could not be read (said on err).
        const auto process = [&](std::istream& stream, std::ostream& to, const std::string& label) {
            Operation operation(name, settings, matcher, to, "\n", encoding, writeError);
            bool any = false;
            std::string line;
            qv::text::LineReader reader(stream, true, utf8Text ? &lossless : nullptr);
            // Standard input flushes standard output before each read (std::cin is tied to
            // std::cout): that flush is done here instead, where its failure can be told.
            struct Untie {
                std::istream& in;
                std::ostream* tied;
                ~Untie() { in.tie(tied); }
            } untie{stream, stream.tie()};
            const bool flushEachLine = untie.tied == &out;
            if (flushEachLine) stream.tie(nullptr);
            for (;;) {
                if (flushEachLine) flushOut();
                if (writeError != 0) return kError;
                try {
                    if (!reader.Next(line)) break;
                } catch (const std::bad_alloc&) {
                    flushOut();
                    err << "awkstr: line " << reader.LineNo() << " of " << label << " does not fit in memory ("
                        << reader.BytesHeld() << " bytes of it read)" << qv::text::kNewLine;
                    return kError;
                }
                doing = name + " on line " + std::to_string(reader.LineNo()) + " of " + label;
                const std::string r = takesRepl ? arg(repl, "REPL") : std::string();
                // The stream stopped at its end rather than at a line feed: the last line had none.
                if (operation.Run(r, std::move(line), stream.eof() ? "" : "\n")) any = true;
                if (writeError != 0) return kError;
            }
            if (reader.Failed()) {
                flushOut();
                err << "awkstr: " << qv::awkstr_messages::CannotRead(label, reader.LineNo()) << qv::text::kNewLine;
                return kError;
            }
            return any ? kMatched : kNoMatch;
        };

        // A file edited in place is read whole, worked on, and written back whole through a
        // temporary file renamed over it: a failure at any point leaves it as it was.
        const auto edit = [&](const std::string& file) {
            std::string contents;
            if (!qv::platform::ReadWholeFile(file, contents)) throw FileError{qv::awkstr_messages::FileError(file, ENOENT)};
            std::ostringstream result;
            int code = kNoMatch;
            {
                std::istringstream stream(suffix.empty() ? std::move(contents) : contents);
                code = process(stream, result, file);
            }
            if (code != kMatched) return code;  // nothing replaced: the file stays untouched
            // A file that will not be replaced gets no backup either.
            qv::platform::RefuseReadOnly(qv::platform::ResolveReplaceTarget(file));
            if (!suffix.empty()) WriteBackup(file, file + suffix, contents);
            qv::platform::ReplaceWholeFile(file, result.str());
            return code;
        };
        if (files.empty()) files.push_back("-");
        bool any = false, failed = false;
        for (const std::string& file : files) {
            int code = kError;
            try {
                if (file == "-") {
                    if (inPlace) throw FileError{qv::awkstr_messages::StdinNotEditable()};
                    code = process(in, out, "standard input");
                } else if (qv::platform::DirectoryExists(file)) {
                    throw FileError{qv::awkstr_messages::FileError(file, EISDIR)};
                } else if (inPlace) {
                    if (qv::platform::FileExists(file) && !IsRegularFile(file))
                        throw FileError{qv::awkstr_messages::NotRegularFile(file)};
                    code = edit(file);
                } else {
                    errno = 0;
                    std::ifstream stream(file, std::ios::binary);
                    const int error = errno != 0 ? errno : ENOENT;
                    if (!stream) throw FileError{qv::awkstr_messages::FileError(file, error)};
                    code = process(stream, out, file);
                }
            } catch (const FileError& e) {
                flushOut();
                err << "awkstr: " << e.message << qv::text::kNewLine;
            } catch (const qv::Exception& e) {  // a file that cannot be read or replaced
                flushOut();
                err << "awkstr: " << Message(e.what()) << qv::text::kNewLine;
            }
            if (writeError != 0) return kError;
            if (code == kMatched) any = true;
            if (code == kError) failed = true;
        }
        return failed ? kError : any ? kMatched : kNoMatch;
    } catch (const std::bad_alloc&) {
        flushOut();
        err << "awkstr: " << qv::awkstr_messages::OutOfMemory(doing) << qv::text::kNewLine;
    } catch (const UsageError& e) {
        flushOut();
        err << "awkstr: " << e.message << qv::text::kNewLine;
    } catch (const ERegExpParser& e) {
        if (settings.hex) {
            errno = 0;
            out << "ERROR " << e.ErrorPos << ' ' << ToHex(e.Message()) << qv::text::kNewLine;
            writeError = WriteError(out);
        } else {
            flushOut();
            // The position in the characters the pattern was typed in.
            err << "awkstr: "
                << qv::awkstr_messages::EngineError(e, qv::tools::CharacterCount(patternCp932, static_cast<std::size_t>(e.ErrorPos)) + 1)
                << qv::text::kNewLine;
        }
    } catch (const qv::tools::EPatternSyntax& e) {
        err << "awkstr: " << qv::awkstr_messages::SyntaxError(e.what(), qv::tools::CharacterCount(patternCp932, e.Position()) + 1)
            << qv::text::kNewLine;
    } catch (const ESynonymDicError& e) {
        err << "awkstr: " << Message(e.what()) << qv::text::kNewLine;
    } catch (const qv::Exception& e) {
        flushOut();
        err << "awkstr: " << Message(e.what()) << qv::text::kNewLine;
    } catch (const std::runtime_error& e) {
        flushOut();
        err << "awkstr: " << e.what() << qv::text::kNewLine;
    }
    return kError;
}

}  // namespace

int RunAwkstr(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    int writeError = 0;
    const int code = Run(args, in, out, err, writeError);
    if (writeError == 0) {
        errno = 0;
        out.flush();
        writeError = WriteError(out);
    }
    if (writeError == 0) return code;
    // As sed and grep: output that did not get written is a failure, whatever was matched.
    err << "awkstr: " << qv::awkstr_messages::WriteError(writeError) << qv::text::kNewLine;
    return kError;
}
