#include "awkstr_command.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "regexp/awkstr.h"
#include "encoding_flags.h"
#include "line_reader.h"
#include "pattern_syntax.h"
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
    bool raw = false;  // CP932 text instead of UTF-8 (see AddEncodingFlags)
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

// One operation on one text; writes its result and says whether something matched. The first
// write that out refuses is kept in writeError (an errno); nothing is written after it.
class Operation {
public:
    // `newline` ends each printed line.
    Operation(const std::string& name, const Settings& settings, TAWKStr& matcher, std::ostream& out,
              const char* newline, qv::text::LosslessText& lossless, int& writeError)
        : name_(name), settings_(settings), matcher_(matcher), out_(out), newline_(newline), lossless_(lossless),
          writeError_(writeError)
    {
    }

    // text is taken over: a long line is worked on where it lies, not copied.
    bool Run(const std::string& repl, std::string text)
    {
        if (name_ == "match") {
            std::size_t start = 0, len = 0;
            matcher_.Match(text, start, len);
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
            Out(newline_);
            return count > 0;
        }
        if (name_ == "sub" || name_ == "gsub") {
            const int count = name_ == "sub" ? (matcher_.Sub(repl, text) ? 1 : 0) : matcher_.GSub(repl, text);
            if (settings_.hex) {
                Hex(text);
                Out(' ', count, newline_);
            } else {
                Show(text);
                Out(newline_);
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
        Out(newline_);
        return true;
    }

private:
    static constexpr std::size_t kOutputChunk = std::size_t{1} << 16;

    // Writes CP932 text as the output's encoding, piece by piece.
    void Show(std::string_view cp932)
    {
        if (settings_.raw) {
            Write(cp932.data(), cp932.size());
            return;
        }
        lossless_.FromCp932(cp932, [this](const char* piece, std::size_t size) { Write(piece, size); });
    }
    // Every write checks the stream at once: the conversion between two writes may set errno.
    void Write(const char* bytes, std::size_t size)
    {
        if (writeError_ != 0) return;
        errno = 0;
        out_.write(bytes, static_cast<std::streamsize>(size));
        writeError_ = WriteError(out_);
    }
    template <class... Parts>
    void Out(const Parts&... parts)
    {
        if (writeError_ != 0) return;
        errno = 0;
        (out_ << ... << parts);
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
    qv::text::LosslessText& lossless_;
    int& writeError_;
};

// A message of the engine (CP932) in the terminal's encoding, whatever --raw says.
std::string Message(const std::string& cp932) { return QV_CONSOLE_CP932 ? cp932 : qv::text::Cp932ToUtf8(cp932); }

// The command; a write that out refused sets writeError and ends it.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err, int& writeError)
{
    CLI::App app{
        "Matches, substitutes and splits CP932 text with the engine's regular expressions, as AWK's\n"
        "match, sub, gsub and split do: the leftmost-longest match, '&' in REPL for the matched\n"
        "text. Without TEXT every line of standard input is processed in turn. PATTERN is in the\n"
        "engine's syntax: other syntaxes' \\w \\d \\s \\b, [[:alpha:]] and intervals such as a{2} are\n"
        "refused (\\{ is a brace).",
        "awkstr"};
    app.footer(
        "REPL: '&' is the matched text, '\\&' a plain '&', '\\\\' a backslash, '\\n' '\\t' '\\r' '\\b' control\n"
        "characters, '\\xHHHH' a character by its code, and octal such as '\\1' or '\\101' the byte of that\n"
        "value: '\\1' is byte 1, not a back-reference (there are none).\n"
        "Empty matches: at each place the longest match is taken; an empty one puts REPL before the\n"
        "character there, also right after a replaced match, but not after the last character of\n"
        "a non-empty text: gsub 'x*' - abxc prints -a-b--c (awk prints -a-b-c-).\n"
        "In UTF-8 (the default), characters with no CP932 form (é, 😀, ¥ as U+00A5) and bytes that are\n"
        "not UTF-8 pass through unchanged (only '.' and negated classes match them); PATTERN must\n"
        "be CP932 exactly. Examples:\n"
        "  awkstr gsub '[0-9]+' '<&>' 'A12B3'      prints A<12>B<3>\n"
        "  printf '会議\\n' | awkstr sub '会' '打合せ・&'");
    app.set_version_flag("--version", std::string("awkstr ") + QV_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    Settings settings;
    app.add_flag("--lf", settings.lf, "a line ends at LF for '$' (default: at the CR of CR LF)");
    app.add_flag("--fuzzy", settings.fuzzy, "equivalent characters match each other (が = ガ = ｶﾞ, ＡＢＣ = abc)");
    app.add_option("--synonyms", settings.synonyms, "synonym dictionary (CP932 text, one row a line, forms separated by commas)");
    qv::text::AddEncodingFlags(app, settings.raw, "arguments, input and output are");
    app.add_flag("--hex", settings.hex,
                 "arguments and results are hex byte strings ('-' for the empty string), TEXT required;\n"
                 "an engine error prints ERROR POS MSGHEX on standard output");

    std::string pattern, repl, text;
    std::optional<std::string> given;
    auto addText = [&](CLI::App* sub) {
        sub->add_option("TEXT", text, "the text (default: every line of standard input)");
    };
    CLI::App* match = app.add_subcommand("match", "print START LEN of the leftmost-longest match (1-based; 0 0 for none)");
    match->add_option("PATTERN", pattern)->required();
    addText(match);
    CLI::App* sub = app.add_subcommand("sub", "replace the first match");
    sub->add_option("PATTERN", pattern)->required();
    sub->add_option("REPL", repl)->required();
    addText(sub);
    CLI::App* gsub = app.add_subcommand("gsub", "replace every match");
    gsub->add_option("PATTERN", pattern)->required();
    gsub->add_option("REPL", repl)->required();
    addText(gsub);
    CLI::App* split = app.add_subcommand("split", "print the fields between the matches, one a line");
    split->add_option("PATTERN", pattern)->required();
    addText(split);
    CLI::App* escape = app.add_subcommand("escape", "decode backslash escapes (\\n, \\t, \\x41, \\101, ...)");
    addText(escape);

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        errno = 0;
        const int code = app.exit(e, out, err);
        writeError = WriteError(out);
        return code == 0 ? kMatched : kError;
    }
    CLI::App* chosen = app.get_subcommands().front();
    const std::string name = chosen->get_name();
    const bool hasText = chosen->get_option("TEXT")->count() > 0;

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
        // Windows hands the arguments over in the ANSI code page already.
        // Text in UTF-8 keeps what CP932 has no form for (see LosslessText); the pattern must
        // be CP932 exactly.
        const bool utf8 = !settings.hex && !settings.raw && !QV_CONSOLE_CP932;
        qv::text::LosslessText lossless;
        auto arg = [&](const std::string& value, const char* what) {
            if (settings.hex) return FromHex(value, what);
            return utf8 ? lossless.ToCp932(value) : value;
        };
        if (settings.hex && !hasText) throw UsageError{"--hex needs TEXT"};
        const bool takesRepl = name == "sub" || name == "gsub";
        std::string& p = patternCp932;
        if (name != "escape") {
            if (settings.hex) p = FromHex(pattern, "PATTERN");
            else if (!utf8) p = pattern;
            else {
                try {
                    p = qv::text::Utf8ToCp932Exact(pattern);
                } catch (const qv::text::EUnconvertible& e) {
                    throw UsageError{std::string("pattern: ") + e.what()};
                }
            }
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

        if (hasText) {
            doing = name + " on TEXT";
            Operation operation(name, settings, matcher, out, qv::text::kNewLine, lossless, writeError);
            const std::string r = takesRepl ? arg(repl, "REPL") : std::string();
            return operation.Run(r, arg(text, "TEXT")) ? kMatched : kNoMatch;
        }
        // Each input line keeps the end it came with: a CR before the LF stays part of it.
        Operation operation(name, settings, matcher, out, "\n", lossless, writeError);
        bool any = false;
        std::string line;
        qv::text::LineReader reader(in, settings.raw || utf8, utf8 ? &lossless : nullptr);
        // Standard input flushes standard output before each read (std::cin is tied to
        // std::cout): that flush is done here instead, where its failure can be told.
        struct Untie {
            std::istream& in;
            std::ostream* tied;
            ~Untie() { in.tie(tied); }
        } untie{in, in.tie()};
        const bool flushEachLine = untie.tied == &out;
        if (flushEachLine) in.tie(nullptr);
        for (;;) {
            if (flushEachLine) flushOut();
            if (writeError != 0) return kError;
            try {
                if (!reader.Next(line)) break;
            } catch (const std::bad_alloc&) {
                flushOut();
                err << "awkstr: line " << reader.LineNo() << " of standard input does not fit in memory ("
                    << reader.BytesHeld() << " bytes of it read)" << qv::text::kNewLine;
                return kError;
            }
            doing = name + " on line " + std::to_string(reader.LineNo()) + " of standard input";
            const std::string r = takesRepl ? arg(repl, "REPL") : std::string();
            if (operation.Run(r, std::move(line))) any = true;
            if (writeError != 0) return kError;
        }
        if (reader.Failed()) {
            flushOut();
            err << "awkstr: cannot read standard input after line " << reader.LineNo() << qv::text::kNewLine;
            return kError;
        }
        return any ? kMatched : kNoMatch;
    } catch (const std::bad_alloc&) {
        flushOut();
        err << "awkstr: out of memory (" << doing << ")" << qv::text::kNewLine;
    } catch (const UsageError& e) {
        err << "awkstr: " << e.message << qv::text::kNewLine;
    } catch (const ERegExpParser& e) {
        if (settings.hex) {
            errno = 0;
            out << "ERROR " << e.ErrorPos << ' ' << ToHex(e.Message()) << qv::text::kNewLine;
            writeError = WriteError(out);
        } else {
            // The position in the characters the pattern was typed in.
            err << "awkstr: " << Message(e.Message()) << " (position "
                << qv::tools::CharacterCount(patternCp932, static_cast<std::size_t>(e.ErrorPos)) + 1 << ")"
                << qv::text::kNewLine;
        }
    } catch (const qv::tools::EPatternSyntax& e) {
        err << "awkstr: " << Message(e.what()) << " (position " << qv::tools::CharacterCount(patternCp932, e.Position()) + 1
            << ")" << qv::text::kNewLine;
    } catch (const ESynonymDicError& e) {
        err << "awkstr: " << Message(e.what()) << qv::text::kNewLine;
    } catch (const std::runtime_error& e) {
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
    err << "awkstr: write error: " << std::strerror(writeError) << qv::text::kNewLine;
    return kError;
}
