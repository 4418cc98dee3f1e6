#include "grep_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "dir_list.h"
#include "encoding_flags.h"
#include "grep_file.h"
#include "grep_messages.h"
#include "linesearch/grep.h"
#include "message_language.h"
#include "pattern_syntax.h"
#include "stdin_file.h"
#include "text/cp932.h"
#include "text_convert.h"

namespace {

using qv::grep_command::FileResult;
using qv::grep_command::FileSearcher;
using qv::grep_command::kError;
using qv::grep_command::kNone;
using qv::grep_command::kSelected;
using qv::grep_command::Options;
using qv::grep_command::Pattern;

const char kVersion[] = "qvgrep " QV_VERSION;

// Reads the state of out right after a call that wrote to it, before anything else can change
// errno: 0, or the errno of the write that failed (EIO when it left none).
int WriteError(const std::ostream& out) { return out.bad() ? (errno != 0 ? errno : EIO) : 0; }

// Writes text to out and flushes it; 0 or the errno of the failure.
int WriteAll(std::ostream& out, const std::string& text)
{
    errno = 0;
    out << text;
    out.flush();
    return WriteError(out);
}

// The run's end when the output could not be written, as GNU grep's.
int WriteFailure(std::ostream& err, int error)
{
    err << "qvgrep: " << qv::grep_messages::WriteError(error) << "\n";
    return kError;
}

// A message of the engine (CP932) in the terminal's encoding, whatever --raw says.
std::string Message(const std::string& cp932) { return QV_CONSOLE_CP932 ? cp932 : qv::text::Cp932ToUtf8(cp932); }

// A pattern that cannot be used; the message is ready to print after "qvgrep: ".
struct PatternError {
    std::string message;
};

// Whether name matches the shell wildcard glob (*, ?, [...] with ! or ^ to negate).
bool GlobMatch(std::string_view glob, std::string_view name)
{
    std::size_t g = 0, n = 0, starG = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (g < glob.size()) {
            const char c = glob[g];
            if (c == '*') {
                starG = g++;
                starN = n;
                continue;
            }
            if (c == '[') {
                std::size_t k = g + 1;
                bool negate = k < glob.size() && (glob[k] == '!' || glob[k] == '^');
                if (negate) ++k;
                bool found = false, first = true;
                for (; k < glob.size() && (glob[k] != ']' || first); ++k) {
                    first = false;
                    if (k + 2 < glob.size() && glob[k + 1] == '-' && glob[k + 2] != ']') {
                        if (name[n] >= glob[k] && name[n] <= glob[k + 2]) found = true;
                        k += 2;
                    } else if (glob[k] == name[n]) {
                        found = true;
                    }
                }
                if (k < glob.size() && found != negate) {
                    g = k + 1;
                    ++n;
                    continue;
                }
            } else if (c == '?' || c == name[n] || (c == '\\' && g + 1 < glob.size() && glob[g + 1] == name[n])) {
                g += c == '\\' ? 2 : 1;
                ++n;
                continue;
            }
        }
        if (starG == std::string_view::npos) return false;
        g = starG + 1;
        n = ++starN;
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

// Whether a name or any of its trailing parts after a slash matches the glob.
bool PathGlob(std::string_view glob, const std::string& path)
{
    for (std::size_t at = 0; at != std::string::npos;) {
        if (GlobMatch(glob, std::string_view(path).substr(at))) return true;
        at = path.find('/', at);
        if (at != std::string::npos) ++at;
    }
    return false;
}

// Whether a name or any of its trailing parts after a slash matches one of the globs.
bool AnyGlob(const std::vector<std::string>& globs, const std::string& path)
{
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& g) { return PathGlob(g, path); });
}

// Whether a file is searched by --include and --exclude, as grep's rules: the last rule whose
// glob matches decides; when none does, the file is searched unless the first rule is an
// --include. A name given on the command line may match by any trailing part after a slash; a
// name found below a directory is matched whole (it is its last part).
bool FileIncluded(const Options& o, const std::string& path)
{
    for (auto rule = o.fileRules.rbegin(); rule != o.fileRules.rend(); ++rule)
        if (PathGlob(rule->glob, path)) return rule->include;
    return o.fileRules.empty() || !o.fileRules.front().include;
}

std::vector<std::string> SplitLines(const std::string& text, bool dropLastEmpty)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos) {
            if (!(dropLastEmpty && at == text.size())) lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, lf - at));
        at = lf + 1;
    }
    return lines;
}

// The patterns as typed, from -e, -f and PATTERN.
std::vector<std::string> TypedPatterns(const Options& o)
{
    std::vector<std::string> typed;
    for (const std::string& e : o.patterns)
        for (std::string& line : SplitLines(e, false)) typed.push_back(std::move(line));
    for (const std::string& f : o.patternFiles) {
        std::string content;
        std::FILE* file = f == "-" ? stdin : std::fopen(f.c_str(), "rb");
        if (file == nullptr) throw PatternError{f + ": " + qv::tools::ErrorText(errno)};
        char piece[65536];
        std::size_t got;
        while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) content.append(piece, got);
        const bool failed = std::ferror(file) != 0;
        if (file != stdin) std::fclose(file);
        if (failed) throw PatternError{f + ": " + qv::grep_messages::ReadError()};
        for (std::string& line : SplitLines(content, true)) typed.push_back(std::move(line));
    }
    return typed;
}

// Where in pattern `index` of `count` something went wrong, for a message: " (position N...)".
std::string Where(std::size_t index, std::size_t count, const std::string& cp932, std::size_t bytePosition)
{
    return qv::grep_messages::Position(qv::tools::CharacterCount(cp932, bytePosition) + 1, index + 1, count);
}

// A plain string in the engine's syntax; a zero byte in it is written as kZeroByteMember, the
// code of a zero byte of the text.
std::string QuoteFixed(const std::string& s)
{
    std::string out;
    std::size_t at = 0;
    for (std::size_t zero; (zero = s.find('\0', at)) != std::string::npos; at = zero + 1)
        out += TGrep::QuoteRegExp(s.substr(at, zero - at)) + qv::tools::kZeroByteMember;
    return out + TGrep::QuoteRegExp(s.substr(at));
}

// A translated pattern whose zero bytes (written as kZeroByte, which matches nothing) match
// the zero bytes of the text.
std::string ZeroBytesMatched(std::string q)
{
    const std::string zero = qv::tools::kZeroByte;
    for (std::size_t at = 0; (at = q.find(zero, at)) != std::string::npos; at += std::strlen(qv::tools::kZeroByteMember))
        q.replace(at, zero.size(), qv::tools::kZeroByteMember);
    return q;
}

// An engine-syntax pattern with its zero bytes written as kZeroByteMember (the code of a zero
// byte of the text), an escaped one included.
std::string WithoutZeroBytes(const std::string& s)
{
    if (s.find('\0') == std::string::npos) return s;
    std::string out;
    bool inClass = false;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t at = i;  // the character, after a backslash that escapes it
        if (s[i] == '\\' && i + 1 < s.size()) {
            at = i + 1;
        } else if (!inClass && s[i] == '[') {
            inClass = true;
            const std::size_t n = i + 1 < s.size() && s[i + 1] == '^' ? 2 : 1;
            out += s.substr(i, n);
            i += n;
            continue;
        } else if (s[i] == ']') {
            inClass = false;
        }
        if (s[at] == '\0') {
            out += qv::tools::kZeroByteMember;
            i = at + 1;
            continue;
        }
        const std::size_t end = at + cp932::CharLength(s.data(), at, s.size());
        out += s.substr(i, end - i);
        i = end;
    }
    return out;
}

// The alternative of one engine-syntax pattern under -w: the pattern between non-word
// characters or line ends. A ^ or $ at its edge holds only where the match meets the line's
// own start or end, so each way the edges can meet the line has an alternative.
std::string WordAlternative(const std::string& q)
{
    const std::string other = qv::tools::WordClass(true);
    const std::string before = "(^|" + other + ")", after = "(" + other + "|$)";
    if (q.empty()) return before + after;
    bool start = false, end = false;
    qv::tools::EdgeAnchors(q, start, end);
    std::string out;
    for (const bool atStart : {true, false}) {
        if (atStart && !start) continue;
        for (const bool atEnd : {true, false}) {
            if (atEnd && !end) continue;
            out += (out.empty() ? "" : "|") + std::string(atStart ? "^" : before) + "(" +
                   qv::tools::WithEdgeAnchors(q, atStart, atEnd) + ")" + (atEnd ? "$" : after);
        }
    }
    return out;
}

// Builds the expression (or the plain string) that selects the lines; raises PatternError.
Pattern BuildPattern(const Options& o)
{
    const std::vector<std::string> typed = TypedPatterns(o);
    Pattern p;
    if (typed.empty()) {
        // No pattern at all (an empty -f file) selects nothing.
        p.text = "[^\\x0000-\\xFFFF]";
        p.noPatterns = true;
        return p;
    }
    std::vector<std::string> cp932;
    for (std::size_t k = 0; k < typed.size(); ++k) {
        if (o.raw || QV_CONSOLE_CP932) {
            cp932.push_back(typed[k]);
            continue;
        }
        try {
            cp932.push_back(qv::text::Utf8ToCp932Exact(typed[k]));
        } catch (const qv::text::EUnconvertible& e) {
            throw PatternError{qv::grep_messages::PatternUnconvertible(k + 1, typed.size() > 1, e.what())};
        }
    }
    const bool plainLiteral = o.fixed && !o.ignoreCase && !o.fuzzy && o.synonyms.empty() && cp932.size() == 1 &&
                              cp932.front().find('\0') == std::string::npos;
    std::vector<std::string> cores;  // each pattern in the engine's syntax
    for (std::size_t k = 0; k < cp932.size(); ++k) {
        const std::string& s = cp932[k];
        try {
            if (o.fixed) cores.push_back(QuoteFixed(s));
            else if (o.extended) cores.push_back(ZeroBytesMatched(qv::tools::TranslateExtended(s)));
            else if (o.awk) {
                qv::tools::CheckEngineSyntax(s);
                cores.push_back(WithoutZeroBytes(s));
            } else {
                cores.push_back(ZeroBytesMatched(qv::tools::TranslateBasic(s)));
            }
        } catch (const qv::tools::EPatternSyntax& e) {
            // A message about the whole pattern (position 0) is printed as grep words it.
            std::string message = Message(e.what());
            if (e.Position() > 0) message += Where(k, cp932.size(), s, e.Position());
            if (o.awk) message += qv::grep_messages::AwkSyntaxHint();
            throw PatternError{message};
        } catch (const ERegExpParser& e) {
            throw PatternError{qv::grep_messages::EngineError(e) + Where(k, cp932.size(), s, static_cast<std::size_t>(e.ErrorPos))};
        }
        if (o.ignoreCase) cores.back() = qv::tools::FoldCase(cores.back());
    }
    std::vector<std::string> alternatives, spans;
    for (const std::string& q : cores) {
        if (o.lineRegexp) {
            alternatives.push_back(q.empty() ? "^$" : "^(" + qv::tools::WithEdgeAnchors(q, true, true) + ")$");
        } else if (o.wordRegexp) {
            alternatives.push_back(WordAlternative(q));
        } else {
            // A pattern with an empty match selects every line; the others still show their
            // matches (-o, --color).
            if (q.empty() || qv::tools::MatchesEmpty(q)) p.selectAll = true;
            if (!q.empty()) alternatives.push_back(q);
        }
        if (!q.empty()) spans.push_back(q);
    }
    const auto join = [](const std::vector<std::string>& parts) {
        if (parts.size() == 1) return parts.front();
        std::string out;
        for (const std::string& a : parts) out += (out.empty() ? "(" : "|(") + a + ")";
        return out;
    };
    if (p.selectAll && alternatives.empty()) return p;
    if (plainLiteral && !o.wordRegexp && !o.lineRegexp) {
        p.literal = true;
        p.text = cp932.front();
    } else {
        p.text = join(alternatives);
    }
    if (plainLiteral && !spans.empty()) {
        p.spanLiteral = true;
        p.spanText = cp932.front();
    } else if (!spans.empty()) {
        p.spanText = join(spans);
    }
    // The engine's own refusals, named for the pattern they come from where it can be told.
    try {
        TGrep check;
        if (p.literal) check.SetLiteral(p.text);
        else check.SetRegExp(p.text);
    } catch (const ERegExpParser& e) {
        for (std::size_t k = 0; k < cores.size(); ++k) {
            if (cores[k].empty()) continue;
            try {
                TGrep one;
                one.SetRegExp(cores[k]);
            } catch (const ERegExpParser& inner) {
                if (cores[k] == cp932[k])
                    throw PatternError{qv::grep_messages::EngineError(inner) +
                                       Where(k, cores.size(), cp932[k], static_cast<std::size_t>(inner.ErrorPos))};
                throw PatternError{qv::grep_messages::EngineError(inner) +
                                   (cores.size() > 1 ? qv::grep_messages::InPattern(k + 1) : std::string())};
            }
        }
        throw PatternError{qv::grep_messages::EngineError(e)};
    }
    return p;
}

// The arguments as grep reads them, made ready for the parser: -NUM, the same as -C NUM (the
// digits of a group of short options such as "-2" or "-2n" become --context=NUM; digits in a
// later argument start a new number), and "--option=" with an empty value, which the parser
// would take as no value. Values of options and everything after "--" are left alone.
std::vector<std::string> GrepStyleArguments(const std::vector<std::string>& args)
{
    static const std::string kShortWithValue = "efmABCjdDX";
    static const char* const kLongWithValue[] = {"--regexp", "--file", "--max-count", "--after-context",
                                                 "--before-context", "--context", "--label", "--include",
                                                 "--exclude", "--exclude-dir", "--threads", "--binary-files",
                                                 "--synonyms", "--group-separator", "--directories", "--devices",
                                                 "--exclude-from"};
    std::vector<std::string> out;
    bool value = false, operands = false;
    for (const std::string& a : args) {
        if (value || operands || a.size() < 2 || a[0] != '-') {
            value = false;
            out.push_back(a);
            continue;
        }
        if (a[1] == '-') {
            const auto takesValue = [&](const std::string& name) {
                return std::find(std::begin(kLongWithValue), std::end(kLongWithValue), name) != std::end(kLongWithValue);
            };
            operands = a == "--";
            value = takesValue(a);
            if (a.back() == '=' && takesValue(a.substr(0, a.size() - 1))) {
                out.push_back(a.substr(0, a.size() - 1));
                out.emplace_back();
                continue;
            }
            out.push_back(a);
            continue;
        }
        std::string flags = "-", digits;
        for (std::size_t k = 1; k < a.size(); ++k) {
            if (a[k] >= '0' && a[k] <= '9') {
                digits += a[k];
            } else if (kShortWithValue.find(a[k]) != std::string::npos) {
                flags += a.substr(k);  // the rest is its value
                value = k + 1 == a.size();
                break;
            } else {
                flags += a[k];
            }
        }
        if (!digits.empty()) out.push_back("--context=" + digits);
        if (flags.size() > 1) out.push_back(flags);
    }
    return out;
}

// A command line that cannot be read; the message is ready to print after "qvgrep: ".
struct UsageError {
    std::string message;
};

// The arguments with each long option written out in full, as getopt_long takes them: a name
// may be cut short where it starts no other option's name ("--cou" is --count), an "=value"
// staying with it. Unknown options, cut names that fit several options, and values given to
// options that take none are refused with grep's messages. The names are those of the app.
std::vector<std::string> FullOptionNames(const std::vector<std::string>& args, const CLI::App& app)
{
    // --color takes its value only after an equals sign.
    const auto optionalValue = [](const std::string& name) { return name == "color" || name == "colour"; };
    const std::vector<const CLI::Option*> options = app.get_options();
    std::vector<std::string> out;
    bool value = false, operands = false;
    for (const std::string& a : args) {
        if (value || operands || a.size() < 2 || a[0] != '-') {
            value = false;
            out.push_back(a);
            continue;
        }
        if (a == "--") {
            operands = true;
            out.push_back(a);
            continue;
        }
        if (a[1] != '-') {
            // A group of short options: the first that takes a value takes the rest, or the next argument.
            for (std::size_t k = 1; k < a.size(); ++k) {
                if (a[k] >= '0' && a[k] <= '9') continue;  // -NUM
                const std::string letter(1, a[k]);
                const auto found = std::find_if(options.begin(), options.end(), [&](const CLI::Option* opt) {
                    const auto& names = opt->get_snames();
                    return std::find(names.begin(), names.end(), letter) != names.end();
                });
                if (found == options.end()) throw UsageError{qv::grep_messages::InvalidOption(letter)};
                if ((*found)->get_items_expected_max() > 0) {
                    value = k + 1 == a.size();
                    break;
                }
            }
            out.push_back(a);
            continue;
        }
        const std::size_t equals = a.find('=');
        const std::string name = a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const CLI::Option* chosen = nullptr;
        std::string chosenName;
        std::vector<std::string> candidates;
        bool ambiguous = false;
        for (const CLI::Option* opt : options) {
            for (const std::string& long_ : opt->get_lnames()) {
                if (long_ == name) {
                    chosen = opt;
                    chosenName = long_;
                    ambiguous = false;
                    candidates.clear();
                    break;
                }
                if (long_.compare(0, name.size(), name) != 0) continue;
                candidates.push_back("'--" + long_ + "'");
                if (chosen == nullptr) {
                    chosen = opt;
                    chosenName = long_;
                } else if (chosen != opt) {
                    ambiguous = true;
                }
            }
            if (chosenName == name) break;
        }
        if (ambiguous) {
            std::string message = qv::grep_messages::AmbiguousOption(a);
            for (const std::string& c : candidates) message += " " + c;
            throw UsageError{message};
        }
        if (chosen == nullptr) throw UsageError{qv::grep_messages::UnrecognizedOption(a)};
        const bool takesValue = chosen->get_items_expected_max() > 0;
        if (!takesValue && equals != std::string::npos)
            throw UsageError{qv::grep_messages::NoArgumentAllowed(chosenName)};
        value = takesValue && equals == std::string::npos && !optionalValue(chosenName);
        out.push_back("--" + chosenName + (equals == std::string::npos ? "" : a.substr(equals)));
    }
    return out;
}

// One file to search, or a message met while listing a directory, in output order.
struct Job {
    std::string path, label;
    bool showName = false;
    std::string error;  // set: only this message
    bool warning = false;  // the message does not make the run fail
};

// An output stream into a string that is handed over whole and started afresh: one for each
// worker, rather than a string stream (and its locale) made for every file.
class StringOut : public std::streambuf {
public:
    std::string Take()
    {
        std::string text;
        text.swap(text_);
        return text;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string text_;
};

class Search {
public:
    Search(const Options& o, std::ostream& out, std::ostream& err) : o_(o), out_(out), err_(err) {}
    int Run();

private:
    // Listing hands each job to add_ in output order; it returns false when the run has stopped.
    using AddJob = std::function<bool(Job&&)>;
    bool AddOperand(const std::string& operand, bool implicit, const AddJob& add);
    bool ListDirectory(const std::string& dir, bool implicit, const AddJob& add);
    // Writes one finished file's output, with the group separator it may need before it.
    void Emit(const std::string& out, const std::string& err, const FileResult& r);
    void Account(const FileResult& r);
    void RunSequential(const std::vector<Job>& jobs);
    // The workers search while the operands are listed here; false, with nothing done, when
    // the system gives no thread at all.
    bool RunParallel(const std::vector<std::string>& operands, bool implicit, unsigned threads);

    const Options& o_;
    std::ostream& out_;
    std::ostream& err_;
    Pattern pattern_;
    bool color_ = false;
    bool showNames_ = false;
    bool contextGiven_ = false;
    bool printedGroup_ = false;
    bool selected_ = false;
    bool failed_ = false;
    int writeError_ = 0;  // errno of the write to the output that failed: the run stops
    bool utf8Hinted_ = false;  // a file that looks like UTF-8 was named
    std::vector<qv::tools::DirIdentity> listing_;  // the directories being listed, outermost first
};

Job ErrorJob(const std::string& label, const std::string& message)
{
    Job j;
    j.label = label;
    j.error = message;
    return j;
}

bool Search::AddOperand(const std::string& operand, bool implicit, const AddJob& add)
{
    namespace fs = std::filesystem;
    if (operand == "-") return add({"-", o_.label, showNames_, {}});
    std::error_code ec;
    const fs::file_status status = fs::status(operand, ec);
    if (!fs::is_directory(status)) {
        if (!FileIncluded(o_, operand)) return true;
        if (o_.skipDevices && (fs::is_character_file(status) || fs::is_block_file(status) || fs::is_fifo(status) ||
                               fs::is_socket(status)))
            return true;
        return add({operand, operand, showNames_, {}});
    }
    if (o_.skipDirectories) return true;
    if (!o_.recursive) return add(ErrorJob(operand, qv::grep_messages::IsADirectory()));
    // A directory named on the command line is matched as a file's name is there ("dir/" is
    // not "dir"); the "." that -r searches when no file is named is never left out.
    if (!implicit && AnyGlob(o_.excludeDir, operand)) return true;
    return ListDirectory(operand, implicit, add);
}

// Adds the files below dir in name order; a directory that cannot be read is named and the
// listing goes on (the run then ends with an error, as GNU grep's does). A directory met again
// below itself through symbolic links (-R) is named in a warning and not listed again.
bool Search::ListDirectory(const std::string& dir, bool implicit, const AddJob& add)
{
    using qv::tools::DirEntry;
    std::vector<DirEntry> entries;
    qv::tools::DirIdentity identity;
    std::string error;
    if (!qv::tools::ListDirectory(dir, o_.dereference, entries, identity, error)) return add(ErrorJob(dir, error));
    if (std::find(listing_.begin(), listing_.end(), identity) != listing_.end()) {
        Job warning = ErrorJob(dir, qv::grep_messages::RecursiveLoop());
        warning.warning = true;
        return add(std::move(warning));
    }
    for (const DirEntry& e : entries)
        if (e.kind == DirEntry::Kind::Error && !add(ErrorJob(qv::tools::EntryPath(dir, e.name), e.error))) return false;
    if (!error.empty() && !add(ErrorJob(dir, error))) return false;
    std::vector<const DirEntry*> sorted;
    sorted.reserve(entries.size());
    for (const DirEntry& e : entries)
        if (e.kind != DirEntry::Kind::Error) sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](const DirEntry* a, const DirEntry* b) { return a->name < b->name; });
    listing_.push_back(identity);
    bool go = true;
    for (const DirEntry* p : sorted) {
        const DirEntry& e = *p;
        const std::string path = qv::tools::EntryPath(dir, e.name);
        if (e.kind == DirEntry::Kind::Directory) {
            if (!AnyGlob(o_.excludeDir, e.name)) go = ListDirectory(path, implicit, add);
        } else if (FileIncluded(o_, e.name)) {
            go = add({path, implicit && path.rfind("./", 0) == 0 ? path.substr(2) : path, o_.withFilename || !o_.noFilename, {}});
        }
        if (!go) break;
    }
    listing_.pop_back();
    return go;
}

void Search::Account(const FileResult& r)
{
    if (r.selected) selected_ = true;
    if (r.failed) failed_ = true;
    if (!r.looksUtf8.empty() && !utf8Hinted_) {
        // Once a run, for the first such file in the output's order.
        utf8Hinted_ = true;
        err_ << "qvgrep: " << qv::grep_messages::LooksUtf8(r.looksUtf8) << "\n";
    }
}

void Search::Emit(const std::string& out, const std::string& err, const FileResult& r)
{
    errno = 0;
    if (contextGiven_ && r.printedGroup && printedGroup_ && !o_.noGroupSeparator) {
        if (color_) out_ << o_.colors.Start(o_.colors.separator) << o_.groupSeparator << o_.colors.End(o_.colors.separator) << '\n';
        else out_ << o_.groupSeparator << '\n';
    }
    if (r.printedGroup) printedGroup_ = true;
    if (!out.empty()) out_ << out;
    if (writeError_ == 0) writeError_ = WriteError(out_);
    if (!err.empty()) err_ << err;  // standard error writes at once: nothing for nothing
    Account(r);
}

void Search::RunSequential(const std::vector<Job>& jobs)
{
    FileSearcher searcher(o_, pattern_, color_);
    for (const Job& job : jobs) {
        if (!job.error.empty()) {
            if (!job.warning) failed_ = true;
            if (!o_.noMessages) err_ << "qvgrep: " << job.label << ": " << job.error << "\n";
            continue;
        }
        FileResult r;
        if (job.path == "-") {
            const qv::text::StdinFile input;
            r = input.Descriptor() >= 0
                    ? searcher.SearchStandardInput(input.Descriptor(), job.label, job.showName, printedGroup_, out_, err_)
                    : searcher.Search(input.Path(), job.label, job.showName, printedGroup_, out_, err_);
        } else {
            r = searcher.Search(job.path, job.label, job.showName, printedGroup_, out_, err_);
        }
        if (r.printedGroup) printedGroup_ = true;
        Account(r);
        if (r.writeError != 0) {
            writeError_ = r.writeError;
            return;
        }
        if (o_.quiet && selected_) return;
    }
}

bool Search::RunParallel(const std::vector<std::string>& operands, bool implicit, unsigned threads)
{
    // Files are searched on the workers into buffers of their own and printed in order: the
    // worker that finishes the file next in line prints it and whatever finished after it.
    // Workers keep at most kWindow files, and kHeldBytes of output, ahead of the printing: far
    // enough that a worker the system stops for a while does not stop the others. This thread
    // lists the operands meanwhile, so that the search starts with the first file found.
    constexpr std::size_t kWindow = 1024;
    constexpr std::size_t kHeldBytes = std::size_t{32} << 20;
    struct Slot {
        std::string out, err;
        FileResult result;
        bool done = false;
    };
    std::deque<Job> jobs;  // grows while the workers read it: its elements never move
    std::deque<Slot> slots;
    std::mutex mutex;
    std::condition_variable wake;
    std::size_t next = 0, printed = 0, held = 0;
    unsigned workersWaiting = 0;
    bool listed = false, stop = false;
    const auto work = [&] {
        std::unique_ptr<FileSearcher> searcher;
        StringOut outText, errText;
        std::ostream out(&outText), err(&errText);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            while (!stop && (next < jobs.size() ? next >= printed + kWindow || held > kHeldBytes : !listed)) {
                ++workersWaiting;
                wake.wait(lock);
                --workersWaiting;
            }
            if (stop || next >= jobs.size()) return;
            const std::size_t i = next++;
            const Job& job = jobs[i];
            lock.unlock();
            FileResult r;
            if (!job.error.empty()) {
                r.failed = !job.warning;
                if (!o_.noMessages) err << "qvgrep: " << job.label << ": " << job.error << "\n";
            } else {
                try {
                    if (!searcher) searcher = std::make_unique<FileSearcher>(o_, pattern_, color_);
                    r = searcher->Search(job.path, job.label, job.showName, false, out, err);
                } catch (const std::bad_alloc&) {
                    r.failed = true;
                    err << "qvgrep: " << job.label << ": " << qv::grep_messages::OutOfMemory() << "\n";
                }
            }
            Slot done{outText.Take(), errText.Take(), r, true};
            lock.lock();
            held += done.out.size() + done.err.size();
            slots[i] = std::move(done);
            if (i != printed) continue;
            // This file is next: print it and those finished after it.
            while (printed < jobs.size() && slots[printed].done && !stop) {
                Slot slot = std::move(slots[printed]);
                slots[printed] = Slot();
                held -= slot.out.size() + slot.err.size();
                lock.unlock();
                Emit(slot.out, slot.err, slot.result);
                if (o_.lineBuffered && writeError_ == 0) {
                    errno = 0;
                    out_.flush();
                    writeError_ = WriteError(out_);
                }
                lock.lock();
                ++printed;
                // A write error ends the run: the workers and the listing stop.
                if ((o_.quiet && selected_) || writeError_ != 0) stop = true;
            }
            if (workersWaiting > 0 || stop) wake.notify_all();
        }
    };
    // As many workers as the system gives (std::thread raises std::system_error when it gives
    // no more); none: the caller searches on its own thread.
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            workers.push_back(qv::grep_command::StartThread(work));
        } catch (const std::system_error&) {
            break;
        }
    }
    if (workers.empty()) return false;
    const AddJob add = [&](Job&& job) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop) return false;
        jobs.push_back(std::move(job));
        slots.emplace_back();
        if (workersWaiting > 0) wake.notify_one();
        return true;
    };
    for (const std::string& operand : operands)
        if (!AddOperand(operand, implicit, add)) break;
    {
        std::lock_guard<std::mutex> lock(mutex);
        listed = true;
    }
    wake.notify_all();
    for (std::thread& t : workers) t.join();
    return true;
}

int Search::Run()
{
    try {
        pattern_ = BuildPattern(o_);
        if (!o_.synonyms.empty() || o_.fuzzy) FileSearcher check(o_, pattern_, false);
    } catch (const PatternError& e) {
        err_ << "qvgrep: " << e.message << "\n";
        return kError;
    } catch (const ERegExpParser& e) {
        err_ << "qvgrep: " << qv::grep_messages::EngineError(e) << "\n";
        return kError;
    } catch (const qv::Exception& e) {
        err_ << "qvgrep: " << (o_.synonyms.empty() ? "" : o_.synonyms + ": ") << Message(e.what()) << "\n";
        return kError;
    }
    // As grep: what can select nothing ends the run at once (-L excepted).
    const bool emptyInverted = o_.invert && !o_.lineRegexp && !o_.wordRegexp && o_.patternFiles.empty() &&
                               o_.patterns.size() == 1 && o_.patterns.front().empty();
    // So does no pattern at all (-f /dev/null): no file is even opened. (-v then selects every line.)
    const bool nothing = pattern_.noPatterns && !o_.invert;
    if ((o_.maxCount == 0 || emptyInverted || nothing) && !o_.filesWithoutMatch) return kNone;
    color_ = o_.color == "always" || (o_.color == "auto" && &out_ == &std::cout && ::isatty(1) != 0);
    if (color_ && !o_.colorWarning.empty()) err_ << "qvgrep: " << o_.colorWarning << "\n";
    contextGiven_ = o_.after >= 0 || o_.before >= 0 || o_.context >= 0;
    std::vector<std::string> operands = o_.files;
    const bool implicit = operands.empty() && o_.recursive;
    if (operands.empty()) operands.push_back(o_.recursive ? "." : "-");
    showNames_ = o_.withFilename || (!o_.noFilename && operands.size() > 1);
    unsigned threads = o_.jobs > 0 ? static_cast<unsigned>(o_.jobs) : std::max(1u, std::thread::hardware_concurrency());
    if (!o_.recursive) threads = static_cast<unsigned>(std::min<std::size_t>(threads, operands.size()));
    const bool stdinJob = std::find(operands.begin(), operands.end(), "-") != operands.end();
    if (!(threads > 1 && !stdinJob && (o_.recursive || operands.size() > 1) && RunParallel(operands, implicit, threads))) {
        std::vector<Job> jobs;
        const AddJob add = [&jobs](Job&& job) {
            jobs.push_back(std::move(job));
            return true;
        };
        for (const std::string& operand : operands) AddOperand(operand, implicit, add);
        RunSequential(jobs);
    }
    if (writeError_ == 0) {
        errno = 0;
        out_.flush();
        writeError_ = WriteError(out_);
    }
    if (writeError_ != 0) return WriteFailure(err_, writeError_);
    if (o_.quiet && selected_) return kSelected;
    if (failed_) return kError;
    return selected_ ? kSelected : kNone;
}

}  // namespace

qv::grep_command::ThreadStarter qv::grep_command::StartThread = [](std::function<void()> body) {
    return std::thread(std::move(body));
};

int RunGrepCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    CLI::App app(
        "Searches CP932 text files for lines that hold a match of PATTERN, with GNU grep's options,\n"
        "output and exit status (0 a line selected, 1 none, 2 an error). PATTERN is POSIX basic\n"
        "syntax as grep reads it ($ before the CR of CR LF); -E takes POSIX extended syntax, -F a\n"
        "plain string, --awk-regexp (-X awk) the engine's own AWK-style syntax. Examples:\n"
        "  qvgrep -n '設定.*ファイル' notes.txt\n"
        "  qvgrep -E -w '[[:digit:]]{3}-[[:digit:]]{4}' -r --include='*.txt' docs\n"
        "  qvgrep -i -C 2 -e error -e 警告 log.txt",
        "qvgrep");
    app.set_help_flag("--help", "Print this help message and exit");
    const CLI::Validator kNotNegative(
        [](std::string& value) { return !value.empty() && value[0] == '-' ? "must not be negative" : ""; }, "");
    bool version = false;
    std::vector<std::string> operands;
    app.add_flag("-V,--version", version, "Print the version and exit");
    app.add_option("-e,--regexp", o.patterns, "A pattern (repeatable: a line is selected when any matches)")
        ->allow_extra_args(false);
    app.add_option("-f,--file", o.patternFiles, "Patterns from FILE, one a line (in the text encoding)")
        ->allow_extra_args(false);
    app.add_flag("-E,--extended-regexp", o.extended, "PATTERN is POSIX extended syntax ({m,n}, [[:alpha:]], \\w, \\d, \\s)");
    app.add_flag("-F,--fixed-strings", o.fixed, "PATTERN is a plain string, not an expression");
    app.add_flag("-G,--basic-regexp", o.basic, "PATTERN is POSIX basic syntax (\\( \\) \\{m,n\\} \\| \\+ \\?), the default");
    app.add_flag("-P,--perl-regexp", o.perl, "Perl syntax: not supported (an error; -E takes POSIX extended syntax)");
    app.add_flag("--awk-regexp", o.awk,
                 "PATTERN is the engine's own syntax (AWK style: ( ) | + ? operators, \\ escapes, no intervals)");
    std::vector<std::string> matchers;
    app.add_option("-X", matchers, "Syntax by name: grep (-G), egrep (-E), fgrep (-F) or awk (--awk-regexp)")
        ->type_name("NAME")->allow_extra_args(false);
    app.add_flag("-i,--ignore-case", o.ignoreCase, "Letters match in either case (ASCII, full-width, Greek, Cyrillic)");
    app.add_flag_callback("-y", [&o] { o.ignoreCase = true; }, "The same as -i (an old name)");
    app.add_flag_callback("--no-ignore-case", [&o] { o.ignoreCase = false; }, "Letters match in their own case (the default)");
    app.add_flag("-v,--invert-match", o.invert, "Select the lines without a match");
    app.add_flag("-w,--word-regexp", o.wordRegexp, "Match whole words only (letters of any script, digits, _)");
    app.add_flag("-x,--line-regexp", o.lineRegexp, "Match whole lines only");
    app.add_flag("-c,--count", o.count, "Print only the number of selected lines per file");
    app.add_option("--color,--colour", o.color, "Show matches in colour: auto, always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    // The last given of -l and -L wins, and of -H and -h, as in grep.
    app.add_flag_callback("-L,--files-without-match", [&o] { o.filesWithoutMatch = !(o.filesWithMatches = false); },
                          "Print only the names of files without selected lines")
        ->trigger_on_parse();
    app.add_flag_callback("-l,--files-with-matches", [&o] { o.filesWithMatches = !(o.filesWithoutMatch = false); },
                          "Print only the names of files with selected lines")
        ->trigger_on_parse();
    app.add_option("-m,--max-count", o.maxCount, "Stop after NUM selected lines per file")->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-o,--only-matching", o.onlyMatching, "Print only the matched parts, one a line");
    app.add_flag("-q,--quiet,--silent", o.quiet, "Print nothing; exit 0 at the first selected line");
    app.add_flag("-s,--no-messages", o.noMessages, "Suppress messages about unreadable files");
    app.add_flag("-b,--byte-offset", o.byteOffset, "Prefix each line with its byte offset in the file");
    app.add_flag_callback("-H,--with-filename", [&o] { o.withFilename = !(o.noFilename = false); },
                          "Prefix each line with its file name")
        ->trigger_on_parse();
    app.add_flag_callback("-h,--no-filename", [&o] { o.noFilename = !(o.withFilename = false); },
                          "Never prefix lines with file names")
        ->trigger_on_parse();
    app.add_option("--label", o.label, "Name standard input LABEL in the output")->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-n,--line-number", o.lineNumber, "Prefix each line with its line number");
    app.add_flag("-Z,--null", o.nullAfterName, "Write a zero byte after each file name");
    app.add_flag("-U,--binary", o.binaryOutput,
                 "Print lines as the file holds them, CR included, also where the console adds its own (no effect on Linux)");
    app.add_flag("-T,--initial-tab", o.initialTab, "A tab before each line's text, numbers padded so that a file's lines line up");
    app.add_option("-A,--after-context", o.after, "Print NUM lines after each selected line")
        ->check(kNotNegative)->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("-B,--before-context", o.before, "Print NUM lines before each selected line")
        ->check(kNotNegative)->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("-C,--context", o.context, "Print NUM lines before and after; -- between groups (-NUM: the same)")
        ->check(kNotNegative)->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The last of these two given wins, as in grep.
    app.add_option_function<std::string>(
           "--group-separator",
           [&o](const std::string& sep) {
               o.groupSeparator = sep;
               o.noGroupSeparator = false;
           },
           "Print SEP between groups of context instead of --")
        ->trigger_on_parse()->allow_extra_args(false);
    app.add_flag_callback("--no-group-separator", [&o] { o.noGroupSeparator = true; }, "Print nothing between groups of context")
        ->trigger_on_parse();
    app.add_flag_callback("-a,--text", [&o] { o.binaryFiles = "text"; }, "Search binary files as text");
    app.add_flag_callback("-I", [&o] { o.binaryFiles = "without-match"; }, "Take binary files as holding no match");
    app.add_option("--binary-files", o.binaryFiles,
                   "binary (a file with a zero byte, or a line to print that is not text in the file's encoding, is "
                   "reported as \"binary file matches\"; such a line is left out), text or without-match")
        ->check(CLI::IsMember({"binary", "text", "without-match"}))->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // -r, -R and -d: the last given says what a directory operand is for.
    const auto directories = [&o](bool recurse, bool skip) {
        o.recursive = recurse;
        o.skipDirectories = skip;
    };
    app.add_flag_callback("-r,--recursive", [directories] { directories(true, false); },
                          "Search the files below each directory (in parallel, printed in order)")
        ->trigger_on_parse();
    app.add_flag_callback("-R,--dereference-recursive", [&o, directories] {
        directories(true, false);
        o.dereference = true;
    }, "As -r, following every symbolic link")->trigger_on_parse();
    app.add_option_function<std::string>(
           "-d,--directories",
           [directories](const std::string& action) {
               if (action == "read" || action == "skip" || action == "recurse") directories(action == "recurse", action == "skip");
               else
                   throw CLI::ValidationError("invalid argument '" + action + "' for '--directories'\n"
                                              "Valid arguments are:\n  - 'read'\n  - 'recurse'\n  - 'skip'");
           },
           "What a directory operand is for: read (an error, \"Is a directory\"; the default), skip, or "
           "recurse (as -r)")
        ->type_name("ACTION")->trigger_on_parse()->allow_extra_args(false);
    std::string devices;
    app.add_option("-D,--devices", devices,
                   "A device, pipe or socket named as an operand: read (the default) or skip (standard input is "
                   "read whatever this says; -r never reads those it finds)")
        ->type_name("ACTION")->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    const auto fileRule = [&o](bool include) {
        return [&o, include](const std::string& glob) { o.fileRules.push_back({include, glob}); };
    };
    app.add_option_function<std::string>("--include", fileRule(true),
                                         "Search only files whose name matches GLOB; of several --include and "
                                         "--exclude, the last that matches a name decides")
        ->type_name("GLOB")->trigger_on_parse()->allow_extra_args(false);
    app.add_option_function<std::string>("--exclude", fileRule(false), "Skip files whose name matches GLOB")
        ->type_name("GLOB")->trigger_on_parse()->allow_extra_args(false);
    std::string excludeFromError;
    app.add_option_function<std::string>(
           "--exclude-from",
           [&o, &excludeFromError](const std::string& file) {
               std::ifstream in(file, std::ios::binary);
               if (!in) {
                   if (excludeFromError.empty()) excludeFromError = file + ": " + qv::tools::ErrorText(errno);
                   return;
               }
               // One glob a line, as --exclude; blanks at a line's end are dropped, blank lines skipped.
               for (std::string line; std::getline(in, line);) {
                   while (!line.empty() && std::string_view(" \t\r\v\f").find(line.back()) != std::string_view::npos)
                       line.pop_back();
                   if (!line.empty()) o.fileRules.push_back({false, line});
               }
           },
           "Skip files whose name matches a glob of FILE (one a line)")
        ->type_name("FILE")->trigger_on_parse()->allow_extra_args(false);
    app.add_option("--exclude-dir", o.excludeDir,
                   "Skip directories whose name matches GLOB (a directory operand: its name as given, or a "
                   "part after a slash)")
        ->type_name("GLOB")->allow_extra_args(false);
    app.add_option("-j,--threads", o.jobs,
                   "Files searched at once under -r (default: one per core; at most " +
                       std::to_string(qv::grep_command::kMaxThreads) + ", fewer when the system gives fewer threads)")
        ->check(CLI::PositiveNumber)->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--line-buffered", o.lineBuffered, "Flush the output after each line");
    app.add_flag("--any-line-end", o.anyLineEnd,
                 "A line ends at CR, LF or CR LF (old Mac text too), as the library's reader reads it; lines are "
                 "printed without their ends, zero bytes as spaces; -n and -b count by these lines");
    app.add_flag("--fuzzy", o.fuzzy, "Equivalent characters match each other (ガ = が = ｶﾞ, ＡＢＣ = ABC)");
    app.add_option("--synonyms", o.synonyms, "Synonym dictionary: CP932 lines of comma-separated forms")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    qv::text::AddEncodingFlags(app, o.raw, "PATTERN and the printed lines are");
    app.footer(
        "Read as CP932, the first file that looks like UTF-8 is named once on standard error (not under -s, -q).\n"
        "Environment: GREP_COLORS sets the colours of --color as in GNU grep 3.8 (ms= mc= mt= sl= cx= fn= ln= bn=\n"
        "se= SGR values, and rv, ne); GREP_COLOR (deprecated) sets the match colours, with a warning.");
    app.add_option("--encoding", o.encoding,
                   "How files are read: cp932 (the default), utf8, or auto (UTF-8 where the first block starts with "
                   "a byte-order mark or is UTF-8 holding non-ASCII, else CP932); lines print in the output's encoding")
        ->check(CLI::IsMember({"cp932", "utf8", "auto"}))->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--reference", o.reference, "Use the reference search only (the DFA restarted at every character), to check the fast search");
    app.add_option("ARGS", operands, "PATTERN (unless -e or -f gives it), then files; - or none for standard input");

    // "--color" alone means auto, as in grep; a value only ever follows an equals sign. CLI11
    // would split "[a,b]" into a list: such an argument is marked for the parse and restored.
    const char kMark = '\x01';
    std::vector<std::string> expanded;
    try {
        expanded = GrepStyleArguments(FullOptionNames(args, app));
    } catch (const UsageError& e) {
        err << "qvgrep: " << e.message << "\n" << qv::grep_messages::UsageHint() << "\n";
        return kError;
    }
    std::vector<std::string> reversed;
    for (auto it = expanded.rbegin(); it != expanded.rend(); ++it) {
        if (*it == "--color" || *it == "--colour") reversed.push_back("--color=auto");
        else if (it->size() >= 2 && it->front() == '[' && it->back() == ']') reversed.push_back(*it + kMark);
        else reversed.push_back(*it);
    }
    const auto unmark = [kMark](std::vector<std::string>& values) {
        for (std::string& v : values)
            if (v.size() >= 3 && v.front() == '[' && v.back() == kMark && v[v.size() - 2] == ']') v.pop_back();
    };
    try {
        app.parse(reversed);
        for (auto* values : {&operands, &o.patterns, &o.patternFiles, &o.excludeDir})
            unmark(*values);
        for (Options::FileRule& rule : o.fileRules) {
            std::vector<std::string> glob = {rule.glob};
            unmark(glob);
            rule.glob = glob.front();
        }
        // As grep: "dir/" stands for "dir".
        for (std::string& dir : o.excludeDir)
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        std::vector<std::string> single = {o.label, o.synonyms, o.groupSeparator};
        unmark(single);
        o.label = single[0];
        o.synonyms = single[1];
        o.groupSeparator = single[2];
        if (!version && o.patterns.empty() && o.patternFiles.empty()) {
            if (operands.empty()) throw CLI::RequiredError("PATTERN");
            o.patterns.push_back(operands.front());
            operands.erase(operands.begin());
        }
    } catch (const CLI::CallForHelp&) {
        const int error = WriteAll(out, app.help());
        return error != 0 ? WriteFailure(err, error) : kSelected;
    } catch (const CLI::ParseError& e) {
        if (version) {
            const int error = WriteAll(out, std::string(kVersion) + "\n");
            return error != 0 ? WriteFailure(err, error) : kSelected;
        }
        err << "qvgrep: " << e.what() << "\n" << qv::grep_messages::UsageHint() << "\n";
        return kError;
    }
    if (version) {
        const int error = WriteAll(out, std::string(kVersion) + "\n");
        return error != 0 ? WriteFailure(err, error) : kSelected;
    }
    if (!devices.empty() && devices != "read" && devices != "skip") {
        err << "qvgrep: " << qv::grep_messages::UnknownDevicesMethod() << "\n";
        return kError;
    }
    o.skipDevices = devices == "skip";
    if (!excludeFromError.empty()) {
        err << "qvgrep: " << excludeFromError << "\n";
        return kError;
    }
    if (o.jobs > qv::grep_command::kMaxThreads) {
        err << "qvgrep: " << qv::grep_messages::TooManyThreads(qv::grep_command::kMaxThreads) << "\n"
            << qv::grep_messages::UsageHint() << "\n";
        return kError;
    }
    for (const std::string& name : matchers) {
        if (name == "grep") o.basic = true;
        else if (name == "egrep") o.extended = true;
        else if (name == "fgrep") o.fixed = true;
        else if (name == "awk") o.awk = true;
        else {
            err << "qvgrep: " << qv::grep_messages::InvalidMatcher(name) << "\n";
            return kError;
        }
    }
    if (int{o.extended} + int{o.fixed} + int{o.basic} + int{o.perl} + int{o.awk} > 1) {
        err << "qvgrep: " << qv::grep_messages::ConflictingMatchers() << "\n";
        return kError;
    }
    if (o.perl) {
        err << "qvgrep: " << qv::grep_messages::PerlUnsupported() << "\n";
        return kError;
    }
    o.files = std::move(operands);
#ifndef _WIN32
    // (Windows has no inode numbers to tell one file from another.)
    struct stat st {};
    if (&out == &std::cout && ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
        o.outputIsFile = true;
        o.outputDevice = static_cast<std::uint64_t>(st.st_dev);
        o.outputInode = static_cast<std::uint64_t>(st.st_ino);
    }
#endif
    try {
        o.colorWarning = qv::grep_command::ColorsFromEnvironment(std::getenv("GREP_COLOR"), std::getenv("GREP_COLORS"), o.colors);
        Search search(o, out, err);
        return search.Run();
    } catch (const std::bad_alloc&) {
        out.flush();
        err << "qvgrep: " << qv::grep_messages::OutOfMemory() << "\n";
        return kError;
    }
}
